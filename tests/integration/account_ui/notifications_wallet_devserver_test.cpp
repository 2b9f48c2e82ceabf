// The notifications page and the wallet screen against the stand-in server: alice signs in, the
// seeded notifications and transactions show, a pushed notification arrives live, swipes reach
// the server, a top-up opens the payment page. Screenshots of each look are kept under the build
// directory's "screenshots" folder.
#include "core/intl/locale_id.h"
#include "core/layout/right_panel_controller.h"
#include "core/navigation/app_navigator.h"
#include "core/navigation/app_router.h"
#include "core/navigation/app_routes.h"
#include "core/theme/app_theme.h"
#include "data/repositories/notification_repository_impl.h"
#include "data/repositories/wallet_repository_impl.h"
#include "domain/usecases/notification_usecase.h"
#include "domain/usecases/wallet_usecase.h"
#include "texts/l10n/app_localizations.h"
#include "integration/realtime/realtime_fixture.h"
#include "presentation/bloc/notification/notification_bloc.h"
#include "presentation/bloc/wallet/wallet_bloc.h"
#include "presentation/layout/main_layout.h"
#include "presentation/layout/navigation_bar.h"
#include "presentation/pages/notifications/notification_list.h"
#include "presentation/pages/notifications/notifications_page.h"
#include "presentation/pages/wallet/transactions_table.h"
#include "presentation/pages/wallet/wallet_rules.h"
#include "presentation/pages/wallet/wallet_screen.h"
#include "presentation/widgets/overlay_host.h"
#include "core/async/detached.h"
#include "integration/account_ui/page_window.h"
#include "support/await_task.h"
#include "support/recording_navigator.h"

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace zelmo;
using zelmo::test::drainEvents;
using zelmo::test::waitUntil;

namespace {

// Signs alice in, waits for her socket and builds one notification bloc and one wallet bloc over
// the same api. The tests act through widgets, bloc events or frames pushed by the server, and
// compare what is shown with what the server holds. The pages made in one test share these blocs,
// so a change heard by one reaches the others.
class AccountPagesDevserverTest : public test::RealtimeTest {
protected:
    AppRouter router{appRoutes(), QStringLiteral("/notifications")};
    std::shared_ptr<NotificationBloc> notifications;
    std::shared_ptr<WalletBloc> wallet;
    // Addresses the wallet asked to open, in order. The openUrl callback records them here and
    // reports success, so no browser starts.
    QStringList opened;
    // Given to the notifications page, so that a test can read its navigation from lines().
    std::shared_ptr<test::RecordingNavigator> nav = std::make_shared<test::RecordingNavigator>();
    // The pane the shell shows, shared by the navigators of one window.
    std::shared_ptr<RightPanelController> panel = std::make_shared<RightPanelController>();

    void SetUp() override
    {
        RealtimeTest::SetUp();
        AppLocalizations::load(LocaleId(QStringLiteral("en")));
        signIn(1);  // alice
        test::awaitTask(sync->initialize(1));
        // Tests push frames to alice, so her socket has to be up before any of them starts.
        ASSERT_TRUE(waitUntil([&] { return server.socketCount() >= 1; }, 10000));
        // Besides the repository the bloc gets the socket's frames and its connection events; the
        // live and the reconnect tests rest on these two.
        notifications = std::make_shared<NotificationBloc>(
            std::make_shared<NotificationUsecase>(std::make_shared<NotificationRepositoryImpl>(api)), socket->stream(),
            &socket->connections());
        wallet = std::make_shared<WalletBloc>(
            std::make_shared<WalletUsecase>(std::make_shared<WalletRepositoryImpl>(api)), db);
        wallet->add(LoadWalletEvent{});
    }
    // The blocs and the pane go before the base fixture takes down what they use. Theme, layout
    // direction and language belong to the whole process and would carry over into the next test,
    // so they are put back. The drain runs what these steps queued while the fixture still stands.
    void TearDown() override
    {
        notifications->close();
        wallet->close();
        panel->discardPane();
        AppTheme::apply(*qApp, AppTheme::light());
        QApplication::setLayoutDirection(Qt::LeftToRight);
        AppLocalizations::load(LocaleId(QStringLiteral("en")));
        drainEvents();
        RealtimeTest::TearDown();
    }

    NotificationsPage* makeNotificationsPage()
    {
        NotificationsPage::Dependencies d;
        d.bloc = notifications;
        d.wallet = wallet;
        // Captures a copy of the api member instead of the fixture's this pointer.
        d.approveReport = [api = api](QString chatId, qint64 reportId, bool ban) {
            return api->approveReport(std::move(chatId), reportId, ban);
        };
        return new NotificationsPage(PageContext{nav}, std::move(d));
    }

    WalletScreen* makeWalletScreen()
    {
        WalletScreen::Dependencies d;
        d.wallet = wallet;
        auto usecase = std::make_shared<WalletUsecase>(std::make_shared<WalletRepositoryImpl>(api));
        // The callback receives the year first while getTransactions takes the month first, so the
        // swap is intended; two integers in the wrong order would still compile.
        d.transactions = [usecase](int year, int month) { return usecase->getTransactions(month, year); };
        d.initPayment = [usecase](qint64 vantles) { return usecase->initRobokassaPayment(vantles); };
        d.openUrl = [this](QUrl url) -> QCoro::Task<bool> {
            opened << url.toString();
            co_return true;
        };
        return new WalletScreen(PageContext{standardNavigator(
                                    router, [] { return static_cast<const QWidget*>(nullptr); }, panel)},
                                std::move(d));
    }

    // Puts the page in a full layout 760 pixels high, with an overlay host for it. The drain after
    // show() lets the first layout and paint happen before a test measures or clicks. Keep the
    // returned layout for as long as the page is used.
    std::unique_ptr<MainLayout> show(QWidget* page, int width)
    {
        auto layout =
            std::make_unique<MainLayout>(page, 2, nullptr, standardNavigator(router, page, panel), notifications);
        layout->resize(width, 760);
        new OverlayHost(layout.get());
        layout->show();
        drainEvents();
        return layout;
    }

    static std::unique_ptr<QWidget> showAlone(QWidget* page, int width) { return test::showAlone(page, width); }
    static void save(QWidget* w, const QString& name) { test::saveScreenshot(w, name); }

    // Asks the server itself and goes past the bloc, which tells a change that reached the server
    // from one that is only on the screen.
    qint64 serverUnread() { return test::awaitTask(api->getNotificationUnreadCount()); }

    // Drags a row towards its leading side far enough to open its pane, then clicks `action`
    // (0 read, 1 delete) in it.
    static void swipeAndPress(NotificationListView* list, int row, int action, bool unread)
    {
        QWidget* vp = list->viewport();
        const QRect r = list->visualRect(list->model()->index(row, 0));
        // The drag begins 20 pixels inside the right edge, at the row's middle, and runs to the
        // left, so the helper suits left-to-right layouts only.
        const QPoint from(r.right() - 20, r.center().y());
        QTest::mousePress(vp, Qt::LeftButton, {}, from);
        // Small steps make the list see a drag in progress instead of one jump.
        for (int dx = 10; dx <= 400; dx += 10)
            QTest::mouseMove(vp, from - QPoint(dx, 0));
        QTest::mouseRelease(vp, Qt::LeftButton, {}, from - QPoint(400, 0));
        // An unread row's pane has two slots over 0.4 of the width; a read row's has one, delete,
        // over 0.2, so `action` is disregarded there. In a viewport 400 wide an unread row has a
        // pane of 160 and slots of 80: read is clicked at x = 400 - 160 + 40 = 280, delete at 360.
        // A read row's delete is at 400 - 80 + 40 = 360. The fractions must agree with the list's
        // own geometry.
        const qreal pane = vp->width() * (unread ? 0.4 : 0.2);
        const qreal slot = unread ? pane / 2 : pane;
        const int index = unread ? action : 0;
        QTest::mouseClick(vp, Qt::LeftButton, {},
                          QPoint(int(vp->width() - pane + slot * index + slot / 2), r.center().y()));
    }
};

// Data of an unread notification dated now, which makes it newer than the seeded ones. The id must
// differ from the seeded 1 and 2.
Json pushedNotification(qint64 id)
{
    return Json{{"id", id},
                {"type", "square_attack"},
                {"is_read", false},
                {"created_at", DateTime::now().toUtc().toIso8601String().toStdString()},
                {"chat_id", 1},
                {"chat_name", "Old Town"},
                {"actor_name", "Riverside"}};
}

}  // namespace

// Takes one window through the seeded list, a push and two swipes. After each swipe the page and
// the server are checked separately, as either could change without the other.
TEST_F(AccountPagesDevserverTest, SeededNotificationsShowAPushedOneArrivesLiveAndSwipesReachTheServer)
{
    notifications->add(RefreshUnreadCountEvent{});
    NotificationsPage* page = makeNotificationsPage();
    auto layout = show(page, 400);
    ASSERT_TRUE(waitUntil([&] { return page->model()->rowCount() == 2; }));
    EXPECT_EQ(layout->navigationBar()->badgeText(), QStringLiteral("1"));
    EXPECT_TRUE(page->markAllButton()->isVisible());

    server.pushFrame(1, Json{{"type", "new_notification"}, {"data", pushedNotification(900)}});
    ASSERT_TRUE(waitUntil([&] { return page->model()->rowCount() == 3; }));
    EXPECT_EQ(page->model()->at(0).id(), 900) << "a pushed notification goes on top";
    EXPECT_EQ(layout->navigationBar()->badgeText(), QStringLiteral("2"));
    save(layout.get(), QStringLiteral("notifications_live_400"));

    // Seeded: 1 unread check-in at alice's point, 2 read commission.
    const int checkinRow = page->model()->at(1).id() == 1 ? 1 : 2;
    // Row 0 holds the pushed notification, so the seeded pair fills rows 1 and 2, and looking at
    // row 1 settles which is which. The check-in is unread, so action 0 hits the read slot.
    swipeAndPress(page->list(), checkinRow, 0, true);
    // The pushed notification is a frame only and is not stored on the server, so reading the
    // check-in leaves nothing unread there.
    ASSERT_TRUE(waitUntil([&] { return serverUnread() == 0; }));
    ASSERT_TRUE(waitUntil([&] {
        for (const AppNotification& n : page->model()->notifications())
            if (n.id() == 1)
                return n.isRead();
        return false;
    }));

    const int commissionRow = page->model()->at(1).id() == 2 ? 1 : 2;
    // This row is already read, so its pane offers delete alone.
    swipeAndPress(page->list(), commissionRow, 1, false);
    ASSERT_TRUE(waitUntil([&] { return page->model()->rowCount() == 2; }));
    // The page still has two rows, the pushed one among them, while the server is left with the
    // check-in.
    const QList<AppNotification> left = test::awaitTask(api->getNotifications());
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left.first().id(), 1);

    // A tap opens what the notification concerns (the point of the check-in).
    ASSERT_TRUE(left.first().pointId().has_value());
    // Row 0 is still the pushed notification, which puts the check-in in row 1.
    page->tap(1);
    EXPECT_EQ(nav->lines(), (QStringList{QStringLiteral("push /point/%1").arg(*left.first().pointId())}));
}

// The count refreshed at sign-in is no list: with the server gone the page says it could not load
// (Retry says it again), and the server's return loads the list.
TEST_F(AccountPagesDevserverTest, NotificationsOfflineSayTheyCouldNotLoadAndLoadWhenTheServerReturns)
{
    notifications->add(RefreshUnreadCountEvent{});
    // The count alone already puts the bloc in the loaded state, though no list was asked for. The
    // page must not take that state for an empty list.
    ASSERT_TRUE(waitUntil([&] { return std::holds_alternative<NotificationLoaded>(notifications->state()); }));
    const qint64 unread = NotificationBloc::unreadCountOf(notifications->state());
    ASSERT_GT(unread, 0);

    // The address changes before the connections drop; the other way round the client could
    // reconnect to the live server.
    pointClientAt(unusedOrigin());
    server.dropConnections();
    NotificationsPage* page = makeNotificationsPage();
    auto layout = show(page, 400);
    ASSERT_TRUE(waitUntil([&] { return page->mode() == QLatin1String("error"); }, 10000)) << page->mode().toStdString();
    EXPECT_EQ(page->errorText(), AppLocalizations::current().failureNoConnection());
    EXPECT_TRUE(page->retryButton()->isVisibleTo(page));
    EXPECT_EQ(layout->navigationBar()->badgeText(), notificationBadgeLabel(unread)) << "the count stays";

    // A retry aimed at the unused address must not reach the server, so its count of list requests
    // has to stay as it was.
    const int loadsBefore = requestsTo(QStringLiteral("GET"), QStringLiteral("/api/notifications"));
    QTest::mouseClick(page->retryButton(), Qt::LeftButton);
    drainEvents();
    ASSERT_TRUE(waitUntil([&] { return page->mode() == QLatin1String("error"); }, 10000));
    EXPECT_EQ(requestsTo(QStringLiteral("GET"), QStringLiteral("/api/notifications")), loadsBefore) << "still gone";

    // Retry is not pressed this time: the page has to load its list because the connection is
    // back.
    pointClientAt(server.origin());
    ASSERT_TRUE(waitUntil([&] { return page->mode() == QLatin1String("list"); }, 15000)) << page->mode().toStdString();
    EXPECT_GT(page->model()->rowCount(), 0);
}

// A notification made while the connection was down sends no live frame to this device: the
// badge takes the server's count once the connection is back.
TEST_F(AccountPagesDevserverTest, TheBadgeTakesTheServersCountAfterAReconnect)
{
    notifications->add(RefreshUnreadCountEvent{});
    // An empty widget takes the place of the page, so no notifications page is there to load a
    // list, and the badge depends on the bloc alone.
    auto layout = show(new QWidget, 400);
    ASSERT_TRUE(waitUntil([&] { return layout->navigationBar()->badgeText() == QLatin1String("1"); }));

    pointClientAt(unusedOrigin());
    server.dropConnections();
    ASSERT_TRUE(waitUntil([&] { return !socket->isConnected(); }));
    // Bob reports carol's message in alice's chat: alice, its owner, is told while away.
    ASSERT_EQ(callAs(2, "POST", QStringLiteral("/api/messages/3/report"), Json{{"reason", "spam"}}), 200);
    // No frame came and nothing was asked again, so the old count stands until the reconnect.
    EXPECT_EQ(layout->navigationBar()->badgeText(), QStringLiteral("1"));

    pointClientAt(server.origin());
    // A handshake beyond this number proves a new connection, not a leftover of the old one.
    const quint64 handshakes = socket->handshakes();
    ASSERT_TRUE(waitUntil([&] { return socket->handshakes() > handshakes; }, 15000));
    const qint64 onServer = serverUnread();
    // The seeded unread check-in and the report made while alice was away: 1 + 1 = 2.
    ASSERT_EQ(onServer, 2);
    EXPECT_TRUE(waitUntil([&] { return layout->navigationBar()->badgeText() == notificationBadgeLabel(onServer); }))
        << layout->navigationBar()->badgeText().toStdString();
}

// Two actions wait for their answers while a push changes the list. Each answer must be applied to
// the list as it is on arrival; a list remembered from the time of sending would bring back old
// entries or lose the pushed one.
TEST_F(AccountPagesDevserverTest, OverlappingSlowActionsEachApplyTheirOwnChange)
{
    QList<qint64> shown;
    // Keeps the ids of the latest loaded list in their order; states of another kind leave `shown`
    // as it is.
    auto sub = notifications->listen([&](const NotificationState& state) {
        if (const auto* l = std::get_if<NotificationLoaded>(&state)) {
            shown.clear();
            for (const AppNotification& n : l->notifications)
                shown << n.id();
        }
    });
    notifications->add(LoadNotificationsEvent{});
    ASSERT_TRUE(waitUntil([&] { return shown.size() == 2; }));

    // A read and a delete answered late, a notification pushed while they wait; the later
    // answer must not undo the earlier one nor drop the pushed notification.
    const QString read = QStringLiteral("/api/notifications/1/read"), removal = QStringLiteral("/api/notifications/2");
    // The holds are set before the events are added, or an answer could get through first.
    server.holdAnswers(read);
    server.holdAnswers(removal);
    notifications->add(MarkOneReadEvent(1));
    notifications->add(DeleteOneNotificationEvent(2));
    // Both requests have to be waiting at the server before the push, otherwise the three changes
    // would not overlap.
    ASSERT_TRUE(waitUntil([&] { return server.heldAnswers(read) == 1 && server.heldAnswers(removal) == 1; }));
    server.pushFrame(1, Json{{"type", "new_notification"}, {"data", pushedNotification(900)}});
    ASSERT_TRUE(waitUntil([&] { return shown.size() == 3; }));

    server.releaseAnswers(read);
    // The seeded check-in and the pushed notification make two unread; reading the first leaves 1.
    ASSERT_TRUE(waitUntil([&] { return NotificationBloc::unreadCountOf(notifications->state()) == 1; }));
    server.releaseAnswers(removal);
    // The pushed 900 stays on top, 1 is kept and 2 is gone.
    ASSERT_TRUE(waitUntil([&] { return shown == QList<qint64>{900, 1}; }));
    const auto& list = std::get<NotificationLoaded>(notifications->state()).notifications;
    EXPECT_TRUE(list.at(1).isRead()) << "the read stays";
    EXPECT_EQ(NotificationBloc::unreadCountOf(notifications->state()), 1);
}

// Walks through the wallet with the seeded data: a month that has transactions, a top-up as far as
// the payment address, then a month that has none.
TEST_F(AccountPagesDevserverTest, WalletShowsTheBalanceAndAMonthOfTransactionsAndStartsATopUp)
{
    WalletScreen* screen = makeWalletScreen();
    auto root = showAlone(screen, 400);
    ASSERT_TRUE(waitUntil([&] { return screen->transactionsMode() != QLatin1String("loading"); }));
    screen->selectPeriod(2026, 2);
    ASSERT_TRUE(waitUntil([&] { return screen->transactionsMode() == QLatin1String("table"); }));
    ASSERT_TRUE(waitUntil([&] { return screen->balanceText() == QLatin1String("500"); }));
    EXPECT_EQ(screen->table()->transactions().size(), 2);
    // Received, spent and the difference: 600 - 100 = 500, which is also the balance shown above.
    EXPECT_EQ(screen->table()->summaryTexts(), (QStringList{"600", "100", "500"}));
    EXPECT_EQ(screen->table()->rowTexts(0).at(2), amountText(-100)) << "the server's order: newest first";

    test::awaitTask(screen->buy(100));
    // One address was opened, and below no snack bar is expected: a top-up that starts well shows
    // no message in the wallet.
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(opened.first().startsWith(server.origin() + QStringLiteral("/pay/robokassa?invoice=")));
    EXPECT_TRUE(OverlayHost::of(screen)->currentSnackBarText().isEmpty());

    screen->selectPeriod(2025, 1);
    ASSERT_TRUE(waitUntil([&] { return screen->transactionsMode() == QLatin1String("empty"); }));
    EXPECT_EQ(screen->transactionsMessage(), QStringLiteral("No transactions for selected period"));
}

// The balance asked for before a live change is answered after it: the screen keeps the newer one.
TEST_F(AccountPagesDevserverTest, ABalanceAnsweredAfterALiveUpdateKeepsTheUpdate)
{
    WalletScreen* screen = makeWalletScreen();
    auto root = showAlone(screen, 400);
    ASSERT_TRUE(waitUntil([&] { return screen->balanceText() == QLatin1String("500"); }));
    // The opening loads must be over before the hold is set, so that the held answers belong to
    // the period change below.
    ASSERT_TRUE(waitUntil([&] { return screen->transactionsMode() != QLatin1String("loading"); }));
    const QString path = QStringLiteral("/api/wallet");
    server.holdAnswers(path);
    screen->selectPeriod(2026, 2);  // reloads the balance too, at the start and the end of the load
    // The month's load ends although a balance answer is still held, so the transactions do not
    // wait for the balance.
    ASSERT_TRUE(waitUntil(
        [&] { return screen->transactionsMode() != QLatin1String("loading") && server.heldAnswers(path) >= 1; },
        10000));
    // The server's own figure is changed along with the frame, so a balance asked for from now on
    // is 420 as well.
    server.setBalance(1, 420);
    server.pushFrame(1, Json{{"type", "balance_update"}, {"data", {{"balance", 420}, {"user_id", 1}}}});
    ASSERT_TRUE(waitUntil([&] { return screen->balanceText() == QLatin1String("420"); }, 10000));
    // The watch exists before the release, so it cannot miss a reply. Waiting for as many replies
    // as were held makes the last check meaningful: made sooner, it would pass before the late
    // answers had come in.
    ReplyWatch answers(path);
    const int held = server.heldAnswers(path);
    server.releaseAnswers(path);
    ASSERT_TRUE(answers.wait(held));
    EXPECT_EQ(screen->balanceText(), QStringLiteral("420"));
}

// Top-ups paid on the payment page while the wallet is open: the month's history and sums follow
// each balance the wallet hears, as they would after reopening it.
TEST_F(AccountPagesDevserverTest, TopUpsPaidWhileTheWalletIsOpenReachItsHistoryAndSums)
{
    WalletScreen* screen = makeWalletScreen();
    auto root = showAlone(screen, 400);
    ASSERT_TRUE(waitUntil([&] { return screen->balanceText() == QLatin1String("500"); }));
    // The month the wallet opens on has no seeded transactions, so the rows counted at the end all
    // come from the top-ups below.
    ASSERT_TRUE(waitUntil([&] { return screen->transactionsMode() == QLatin1String("empty"); }));
    for (int i = 1; i <= 4; ++i) {
        test::awaitTask(screen->buy(100));
        ASSERT_EQ(opened.size(), i);
        // Fetching the payment address is what pays the top-up here, as the user's browser would.
        QNetworkReply* paid = nam.get(QNetworkRequest(QUrl(opened.last())));
        ASSERT_TRUE(waitUntil([&] { return paid->isFinished(); }));
        ASSERT_EQ(paid->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        paid->deleteLater();
        // The balance goes 600, 700, 800, 900. Waiting in each round makes the wallet hear four
        // separate changes instead of one final sum.
        ASSERT_TRUE(waitUntil([&] { return screen->balanceText() == QString::number(500 + 100 * i); }, 10000));
    }
    // The test never selects a period or reloads; the four rows must appear because the wallet
    // follows its balance.
    ASSERT_TRUE(waitUntil(
        [&] {
            return screen->transactionsMode() == QLatin1String("table") && screen->table()->transactions().size() == 4;
        },
        10000))
        << screen->transactionsMode().toStdString();
    // Four top-ups of 100 give 400 received, 0 spent and a difference of 400, with the seeded
    // month left out.
    EXPECT_EQ(screen->table()->summaryTexts(), (QStringList{"400", "0", "400"}));
}

// Draws both pages in 2 themes, 3 languages and 3 widths. That makes 18 pictures of each page, and
// 6 more of the wallet's lower end at width 400, 42 in all. A wait that fails ends the whole run,
// so the later pictures are then not made.
TEST_F(AccountPagesDevserverTest, Screenshots)
{
    // Bob reports carol's message in alice's chat: alice, its owner, is told.
    QNetworkRequest request(QUrl(server.origin() + QStringLiteral("/api/messages/3/report")));
    // The report is sent with a token for user 2, so alice's own client has no part in it.
    request.setRawHeader("Authorization", "Bearer " + server.issueToken(2).toUtf8());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    QNetworkReply* reply = nam.post(request, QByteArray(R"({"reason":"spam"})"));
    ASSERT_TRUE(waitUntil([&] { return reply->isFinished(); }));
    EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200)
        << reply->readAll().toStdString();
    reply->deleteLater();
    ASSERT_TRUE(waitUntil([&] { return std::holds_alternative<NotificationLoaded>(notifications->state()); }));
    for (const char* theme : {"light", "dark"}) {
        for (const char* lang : {"en", "ru", "ar"}) {
            for (int width : {400, 800, 1280}) {
                // Gives names such as notifications_400_light_en.
                const QString tag =
                    QStringLiteral("%1_%2_%3").arg(width).arg(QLatin1String(theme), QLatin1String(lang));
                // Theme, direction and language are set before the widgets of this round are
                // built, so each page is made in the look it is saved in.
                AppTheme::apply(*qApp,
                                QLatin1String(theme) == QLatin1String("dark") ? AppTheme::dark() : AppTheme::light());
                QApplication::setLayoutDirection(QLatin1String(lang) == QLatin1String("ar") ? Qt::RightToLeft
                                                                                            : Qt::LeftToRight);
                AppLocalizations::load(LocaleId(QString::fromLatin1(lang)));
                drainEvents();
                {
                    NotificationsPage* page = makeNotificationsPage();
                    auto layout = show(page, width);
                    // The two seeded notifications and the one about bob's report.
                    ASSERT_TRUE(waitUntil([&] { return page->model()->rowCount() == 3; }));
                    drainEvents();
                    // The middle width also shows a row with its swipe pane open.
                    if (width == 800) {
                        page->list()->setOpen(page->model()->at(1).id(), true);
                        drainEvents();
                    }
                    save(layout.get(), QStringLiteral("notifications_") + tag);
                }
                // The block above has destroyed its layout; the drain runs what that left queued
                // before the wallet is built.
                drainEvents();
                {
                    // Narrow windows show the wallet alone, wide ones on top of the right pane.
                    WalletScreen* screen = makeWalletScreen();
                    // Declared outside the branches because the window must live until the
                    // pictures are saved.
                    std::unique_ptr<QWidget> layout;
                    if (width < 800) {
                        layout = showAlone(screen, width);
                    } else {
                        layout = show(makeNotificationsPage(), width);
                        // The push is not awaited; the drain after it lets the screen be placed in
                        // the pane.
                        detached(panel->pushOnTop(screen), QStringLiteral("wallet"));
                        drainEvents();
                    }
                    screen->selectPeriod(2026, 2);
                    ASSERT_TRUE(waitUntil([&] { return screen->transactionsMode() == QLatin1String("table"); }));
                    // The dash is what the balance shows until a figure is there, so a picture
                    // taken sooner would lack it.
                    ASSERT_TRUE(waitUntil([&] { return screen->balanceText() != QStringLiteral("–"); }));
                    drainEvents();
                    save(layout.get(), QStringLiteral("wallet_") + tag);
                    if (width == 400) {
                        // At this width the wallet is scrolled to its end for a second picture,
                        // which shows what lies below the first.
                        auto* scroll = screen->findChild<QScrollArea*>();
                        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
                        drainEvents();
                        save(layout.get(), QStringLiteral("wallet_bottom_") + tag);
                    }
                }
                // The panel belongs to the fixture, so without this the wallet of one round would
                // still be in the pane in the next.
                panel->discardPane();
                drainEvents();
            }
        }
    }
}

// Colours a page sets on its own widgets survive the application's theme changing under it: the
// wallet switched live to dark is drawn as one built in dark.
TEST_F(AccountPagesDevserverTest, AThemeSwitchedLiveLooksLikeThePageBuiltInIt)
{
    // Both calls end in the dark theme with the same month and balance shown. One builds the
    // wallet in dark; the other builds it in light and switches when its data is in place, so a
    // colour left over from light shows up as a difference.
    auto grabWallet = [&](bool switchLive) {
        AppTheme::apply(*qApp, switchLive ? AppTheme::light() : AppTheme::dark());
        drainEvents();
        WalletScreen* screen = makeWalletScreen();
        auto layout = showAlone(screen, 400);
        screen->selectPeriod(2026, 2);
        // EXPECT is needed here: ASSERT returns without a value, which a lambda returning an image
        // does not allow.
        EXPECT_TRUE(waitUntil([&] { return screen->transactionsMode() == QLatin1String("table"); }));
        EXPECT_TRUE(waitUntil([&] { return screen->balanceText() != QStringLiteral("–"); }));
        drainEvents();
        if (switchLive) {
            AppTheme::apply(*qApp, AppTheme::dark());
            drainEvents();
        }
        return layout->grab().toImage();
    };
    const QImage built = grabWallet(false);
    const QImage switched = grabWallet(true);
    AppTheme::apply(*qApp, AppTheme::light());
    // The loop below takes its bounds from one image and reads both, so the sizes must match
    // first.
    ASSERT_EQ(built.size(), switched.size());
    // Each unequal pixel adds 1, so a failure reports how many differ.
    int differing = 0;
    for (int y = 0; y < built.height(); ++y)
        for (int x = 0; x < built.width(); ++x)
            differing += built.pixel(x, y) != switched.pixel(x, y);
    EXPECT_EQ(differing, 0);
}
