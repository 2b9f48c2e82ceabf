/*
 * Runs a real WalletBalanceBadge, WalletBloc and local store over a repository that answers with a
 * balance of 15. The fixture puts the badge into a plain window and hands it a navigator built
 * from the router, that window and the panel. A load goes from an event through the bloc to the
 * badge's text; a click goes through the navigator to the pane or the router. Events are drained
 * before the outcome of either is read.
 */
#include "core/layout/right_panel_controller.h"
#include "core/navigation/app_navigator.h"
#include "core/navigation/app_router.h"
#include "core/navigation/app_routes.h"
#include "core/navigation/page_registry.h"
#include "data/local/local_database.h"
#include "presentation/bloc/wallet/wallet_bloc.h"
#include "presentation/widgets/wallet_balance_badge.h"
#include "support/await_task.h"
#include "support/event_loop.h"
#include "support/fake_platform.h"

#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace zelmo;
using zelmo::test::awaitTask;
using zelmo::test::drainEvents;

namespace {

class OneWallet : public WalletRepository {
public:
    QCoro::Task<Wallet> getUserWallet() override
    {
        Wallet::Data d;
        d.userId = 1;
        d.balance = 15;
        co_return Wallet(d);
    }
    QCoro::Task<QList<WalletTransaction>> getTransactions(int, int) override { co_return {}; }
    QCoro::Task<QString> initRobokassaPayment(qint64) override { co_return QString(); }
};

struct BadgeFixture : ::testing::Test {
    test::FakePlatform platform;
    std::unique_ptr<LocalDatabase> storeOwned = LocalDatabase::create();
    LocalDatabase& store = *storeOwned;
    std::shared_ptr<WalletBloc> bloc;
    AppRouter router{appRoutes(), QStringLiteral("/chats")};
    // Declared after the store, bloc and router, so it is destroyed before them and takes its
    // child badge along.
    QWidget window;
    WalletBalanceBadge* badge = nullptr;
    std::shared_ptr<RightPanelController> panel = std::make_shared<RightPanelController>();

    void SetUp() override
    {
        awaitTask(store.init(platform.paths->databasesPath()));
        bloc = std::make_shared<WalletBloc>(std::make_shared<WalletUsecase>(std::make_shared<OneWallet>()), store);
        auto* column = new QVBoxLayout(&window);
        badge = new WalletBalanceBadge(bloc, standardNavigator(router, &window, panel), &window);
        column->addWidget(badge);
        window.show();
    }
    void TearDown() override
    {
        // The pane goes first and the queue is drained while the window and the bloc still exist.
        panel->discardPane();
        drainEvents();
        bloc->close();
    }
};

}  // namespace

TEST_F(BadgeFixture, ShowsDashUntilLoaded)
{
    EXPECT_EQ(badge->balanceText(), QStringLiteral("–"));
    bloc->add(LoadWalletEvent{});
    drainEvents();
    EXPECT_EQ(badge->balanceText(), QStringLiteral("15"));
}

TEST_F(BadgeFixture, TapOpensTheWalletInTheRightPaneWhenWide)
{
    window.resize(800, 600);
    RightPane* pane = panel->acquirePane(&window);
    QTest::mouseClick(badge, Qt::LeftButton);
    drainEvents();
    ASSERT_EQ(pane->depth(), 2);
    auto* page = qobject_cast<PlaceholderPage*>(pane->topPage());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->pageId(), Pages::wallet);
    EXPECT_EQ(router.location(), QStringLiteral("/chats"));
}

TEST_F(BadgeFixture, TapGoesToTheWalletRouteWhenNarrow)
{
    // One pixel below the 800 of the wide case, and no pane is acquired, so the tap has to change
    // the router's location.
    window.resize(799, 600);
    QTest::mouseClick(badge, Qt::LeftButton);
    drainEvents();
    EXPECT_EQ(router.location(), QStringLiteral("/wallet"));
}
