// The chats page against the stand-in server: alice signs in, the sync fills the store, and
// the page shows, follows and searches what the server seeded. Screenshots of each look are
// kept under the build directory's "screenshots" folder.
#include "core/intl/locale_id.h"
#include "core/layout/right_panel_controller.h"
#include "core/navigation/app_router.h"
#include "core/navigation/app_routes.h"
#include "core/theme/app_theme.h"
#include "data/repositories/search_repository.h"
#include "data/repositories/wallet_repository_impl.h"
#include "domain/usecases/universal_search_usecase.h"
#include "domain/usecases/wallet_usecase.h"
#include "generated/l10n/app_localizations.h"
#include "integration/realtime/realtime_fixture.h"
#include "presentation/bloc/chats_list/chats_list_bloc.h"
#include "presentation/bloc/wallet/wallet_bloc.h"
#include "presentation/layout/create_bottom_sheet.h"
#include "presentation/layout/main_layout.h"
#include "presentation/pages/chats/chat_list_view.h"
#include "presentation/pages/chats/chats_list_page.h"
#include "presentation/pages/chats/universal_search_bar.h"
#include "support/await_task.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QTabBar>
#include <QTest>

#include <gtest/gtest.h>

using namespace zelmo;
using zelmo::test::drainEvents;
using zelmo::test::waitUntil;

namespace {

class ChatsPageDevserverTest : public test::RealtimeTest {
protected:
    AppRouter router{appRoutes(), QStringLiteral("/chats")};
    std::shared_ptr<WalletBloc> wallet;
    std::vector<QString> wentTo;

    void SetUp() override
    {
        RealtimeTest::SetUp();
        AppLocalizations::load(LocaleId(QStringLiteral("en")));
        signIn(1);  // alice
        test::awaitTask(sync->initialize(1));
        ASSERT_TRUE(waitUntil([&] { return test::awaitTask(db.getChats()).size() == 3; }, 10000));
        wallet = std::make_shared<WalletBloc>(std::make_shared<WalletUsecase>(std::make_shared<WalletRepositoryImpl>(api)),
                                              db);
        wallet->add(LoadWalletEvent{});
    }
    void TearDown() override
    {
        wallet->close();
        RightPanelController::instance().discardPane();
        RightPanelController::instance().clearSelection();
        AppTheme::apply(*qApp, AppTheme::light());
        AppLocalizations::load(LocaleId(QStringLiteral("en")));
        drainEvents();
        RealtimeTest::TearDown();
    }

    ChatsListPage* makePage()
    {
        ChatsListPage::Dependencies d;
        d.bloc = std::make_shared<ChatsListBloc>(db, [this] { return sync->forceSync(); });
        d.bloc->add(LoadChatsEvent{});
        d.wallet = wallet;
        d.router = &router;
        d.store = &db;
        d.myPoints = [api = api] { return api->getMyPoints(); };
        d.favoritePoints = [api = api] { return api->getFavoritePoints(); };
        auto search = std::make_shared<UniversalSearchUsecase>(std::make_shared<SearchRepository>(api, HttpClient::create()));
        d.serverSearch = [search](QString q) { return (*search)(std::move(q)); };
        d.localSearch = [this](QString q) { return searchStoredMessages(&db, std::move(q)); };
        return new ChatsListPage(std::move(d));
    }

    std::unique_ptr<MainLayout> show(ChatsListPage* page, int width)
    {
        auto layout = std::make_unique<MainLayout>(page, 0, makeCreateFloatingButton(router), router, nullptr);
        layout->resize(width, 720);
        layout->show();
        EXPECT_TRUE(waitUntil([&] { return page->chatsTabMode() == QLatin1String("list"); }));
        EXPECT_TRUE(waitUntil([&] { return page->tabBar()->isVisible(); })) << "alice owns a point";
        EXPECT_TRUE(waitUntil([&] { return std::holds_alternative<WalletLoaded>(wallet->state()); }));
        drainEvents();
        return layout;
    }

    static void save(QWidget* w, const QString& name)
    {
        const QString dir = QStringLiteral(ZELMO_BINARY_DIR) + QStringLiteral("/screenshots");
        QDir().mkpath(dir);
        EXPECT_TRUE(w->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"))) << name.toStdString();
    }

    static QStringList titles(ChatsListPage* page)
    {
        QStringList out;
        for (const Chat& c : page->chatModel()->chats())
            out << c.name();
        return out;
    }
};

}  // namespace

TEST_F(ChatsPageDevserverTest, SeededChatsShowAndANewMessageMovesItsChatUpWithTheBadgeRaised)
{
    ChatsListPage* page = makePage();
    auto layout = show(page, 400);
    EXPECT_EQ(titles(page), (QStringList{QStringLiteral("Old Town"), QStringLiteral("Riverside"),
                                         QStringLiteral("Bob")}))
        << "the server names a direct chat after the peer";
    const qint64 before = page->chatModel()->chats().at(1).unreadCount();

    postAs(2, QStringLiteral("2"), QStringLiteral("Boats leave at six"));
    ASSERT_TRUE(waitUntil([&] {
        const auto& chats = page->chatModel()->chats();
        return !chats.isEmpty() && chats.first().id() == 2;
    })) << titles(page).join(QLatin1Char(',')).toStdString();
    const Chat& top = page->chatModel()->chatAt(0);
    EXPECT_EQ(top.unreadCount(), before + 1);
    EXPECT_EQ(top.lastMessage().value_or(QString()), QStringLiteral("Boats leave at six"));
    EXPECT_EQ(page->chatsTabMode(), QStringLiteral("list")) << "no reload, no spinner";
    save(layout.get(), QStringLiteral("chats_live_update_400"));
}

TEST_F(ChatsPageDevserverTest, SearchShowsServerSectionsAndLocalMessages)
{
    // The sync keeps no history: a message that arrives live is what the store can search.
    const QString id = postAs(2, QStringLiteral("2"), QStringLiteral("Coffee by the river"));
    ASSERT_TRUE(waitUntil([&] { return hasMessage(QStringLiteral("2"), id); }));
    ChatsListPage* page = makePage();
    auto layout = show(page, 400);
    auto searchFor = [&](const QString& q) {
        QLineEdit* field = page->searchBar()->field();
        field->clear();
        QTest::keyClicks(field, q);
        return waitUntil([&] {
            return page->search()->query() == q && !page->search()->searching() &&
                   page->chatsTabMode() != QLatin1String("list");
        });
    };
    ASSERT_TRUE(searchFor(QStringLiteral("ve")));
    ASSERT_TRUE(page->search()->result().has_value());
    EXPECT_EQ(page->search()->result()->chats.size(), 1);   // Riverside
    EXPECT_EQ(page->search()->result()->users.size(), 1);   // dave
    EXPECT_EQ(page->search()->messageHits().size(), 1);     // "Coffee by the river"
    save(layout.get(), QStringLiteral("chats_search_400_light_en"));

    ASSERT_TRUE(searchFor(QStringLiteral("cof")));
    EXPECT_EQ(page->search()->result()->points.size(), 1);  // Coffee Corner
    EXPECT_EQ(page->search()->messageHits().size(), 1);
}

TEST_F(ChatsPageDevserverTest, Screenshots)
{
    test::awaitTask(db.saveDraft(QStringLiteral("2"), QStringLiteral("Bring the map\nand some snacks")));
    for (const char* theme : {"light", "dark"}) {
        for (const char* lang : {"en", "ru"}) {
            for (int width : {400, 800, 1280}) {
                AppTheme::apply(*qApp, QLatin1String(theme) == QLatin1String("dark") ? AppTheme::dark()
                                                                                       : AppTheme::light());
                AppLocalizations::load(LocaleId(QString::fromLatin1(lang)));
                drainEvents();
                ChatsListPage* page = makePage();
                auto layout = show(page, width);
                if (width >= 800) {
                    RightPanelController::instance().replaceWith(new EmptyPanePage, QStringLiteral("oldtown"));
                    drainEvents();
                }
                save(layout.get(), QStringLiteral("chats_list_%1_%2_%3").arg(width).arg(QLatin1String(theme),
                                                                                          QLatin1String(lang)));
                if (width == 400 && QLatin1String(lang) == QLatin1String("en")) {
                    page->tabBar()->setCurrentIndex(1);
                    drainEvents();
                    save(layout.get(), QStringLiteral("chats_points_400_%1").arg(QLatin1String(theme)));
                }
                layout.reset();
                RightPanelController::instance().clearSelection();
                drainEvents();
            }
        }
    }
}
