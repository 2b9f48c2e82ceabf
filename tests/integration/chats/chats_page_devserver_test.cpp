// The chats page against the stand-in server: alice signs in, the sync fills the store, and
// the page shows, follows and searches what the server seeded. Screenshots of each look are
// kept under the build directory's "screenshots" folder.
#include "core/utils/text_direction.h"
#include "core/intl/locale_id.h"
#include "core/layout/right_panel_controller.h"
#include "core/navigation/app_router.h"
#include "core/navigation/app_navigator.h"
#include "core/navigation/app_routes.h"
#include "core/navigation/route_arguments.h"
#include "core/theme/app_theme.h"
#include "data/repositories/chat_actions_repository_impl.h"
#include "data/repositories/search_repository_impl.h"
#include "data/repositories/wallet_repository_impl.h"
#include "domain/usecases/universal_search_usecase.h"
#include "domain/usecases/wallet_usecase.h"
#include "texts/l10n/app_localizations.h"
#include "integration/realtime/realtime_fixture.h"
#include "presentation/bloc/chats_list/chats_list_bloc.h"
#include "presentation/bloc/wallet/wallet_bloc.h"
#include "presentation/layout/create_bottom_sheet.h"
#include "presentation/layout/main_layout.h"
#include "presentation/pages/chats/chat_list_view.h"
#include "presentation/pages/chats/chats_list_page.h"
#include "presentation/pages/chat_info/person_rows.h"
#include "presentation/pages/chat_info/start_direct_chat_page.h"
#include "presentation/pages/chats/universal_search_bar.h"
#include "data/local/sqlite/database.h"
#include "presentation/widgets/overlay_host.h"
#include "support/await_task.h"
#include "support/fake_scheduler.h"
#include "support/full_disk.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTabBar>
#include <QTest>

#include <gtest/gtest.h>

using namespace zelmo;
using zelmo::test::drainEvents;
using zelmo::test::waitUntil;

namespace {

// Fixture for the page tests. Each test gets its own router, wallet and pane on top of the
// services of RealtimeTest, but no user: a test signs in itself or uses ChatsPageDevserverTest.
class ChatsPageTest : public test::RealtimeTest {
protected:
    AppRouter router{appRoutes(), QStringLiteral("/chats")};
    std::shared_ptr<WalletBloc> wallet;
    std::shared_ptr<ChatsListBloc> bloc;  // the last page's
    std::vector<QString> wentTo;

    void SetUp() override
    {
        // The base comes first, since the wallet below is built from its api and db.
        RealtimeTest::SetUp();
        AppLocalizations::load(LocaleId(QStringLiteral("en")));
        wallet = std::make_shared<WalletBloc>(
            std::make_shared<WalletUsecase>(std::make_shared<WalletRepositoryImpl>(api)), db);
        // Only queues the load. show() later waits for WalletLoaded, so no test needs to wait for
        // the wallet here.
        wallet->add(LoadWalletEvent{});
    }
    void TearDown() override
    {
        // A test's page builder may capture that test's locals by reference, and they are gone by
        // now. It is dropped before the pane is touched, so nothing below can call it.
        panel->setPageBuilder({});
        wallet->close();
        panel->discardPane();
        panel->clearSelection();
        // Theme and language belong to the whole process rather than to the fixture, so whatever a
        // test chose is put back for the next one.
        AppTheme::apply(*qApp, AppTheme::light());
        AppLocalizations::load(LocaleId(QStringLiteral("en")));
        // Lets the events queued by the steps above run while the base's services still exist.
        drainEvents();
        RealtimeTest::TearDown();
    }

    // A page whose navigator leads on the test's router and asks the window the page ends up in
    // (built after it) whether it is wide.
    template <typename Make>
    auto onRouter(Make make)
    {
        // The navigator has to be made before the page it asks about, so it gets a shared slot
        // that is filled once make() returns. Until then the slot answers null, and as a QPointer
        // it answers null again after the page is deleted.
        auto shown = std::make_shared<QPointer<QWidget>>();
        auto* page = make(PageContext{standardNavigator(
            router, [shown] { return shown->data(); }, panel)});
        *shown = page;
        return page;
    }

    // Builds a page wired to the fixture's store, sync and api, and replaces bloc with the new
    // page's. The user's data is not waited for here; show() or the test does that.
    ChatsListPage* makePage()
    {
        ChatsListPage::Dependencies d;
        // The lambda looks up sync when it is called, but sync.get() is fixed here. A page must
        // therefore be made after the SyncService it is to follow, which matters to a test that
        // replaces sync.
        d.bloc = std::make_shared<ChatsListBloc>(
            db, db, [this] { return sync->forceSync(); }, sync.get());
        d.bloc->add(LoadChatsEvent{});
        bloc = d.bloc;
        d.wallet = wallet;
        d.store = &db;
        d.myPoints = [api = api] { return api->getMyPoints(); };
        d.favoritePoints = [api = api] { return api->getFavoritePoints(); };
        auto search =
            std::make_shared<UniversalSearchUsecase>(std::make_shared<SearchRepositoryImpl>(api, HttpClient::create()));
        d.serverSearch = [search](QString q) { return (*search)(std::move(q)); };
        d.localSearch = [this](QString q) { return searchStoredMessages(&db, std::move(q)); };
        d.pane = panel.get();
        // Capturing d by reference works because onRouter() calls the lambda before it returns.
        // The lambda moves d away, so it can run only once.
        return onRouter([&d](PageContext context) { return new ChatsListPage(std::move(context), std::move(d)); });
    }

    // The router, never wide: what the shell's buttons lead through.
    std::shared_ptr<AppNavigator> shellNav()
    {
        // The cast gives the null a widget type, as opposed to the function onRouter() passes, so
        // the navigator is tied to no window.
        return standardNavigator(router, static_cast<const QWidget*>(nullptr), panel);
    }
    // The pane the shell shows, shared by the navigators of one window.
    std::shared_ptr<RightPanelController> panel = std::make_shared<RightPanelController>();

    // Puts the page in a window and returns once the list, the points tab and the wallet have
    // settled. It expects a user with chats and a point, so tests for an empty account or a full
    // disk build their MainLayout themselves. The checks are EXPECT because a gtest ASSERT cannot
    // be used in a function that returns a value.
    std::unique_ptr<MainLayout> show(ChatsListPage* page, int width)
    {
        auto layout = std::make_unique<MainLayout>(page, 0, makeCreateFloatingButton(shellNav()), shellNav(), nullptr);
        layout->resize(width, 720);
        layout->show();
        EXPECT_TRUE(waitUntil([&] { return page->chatsTabMode() == QLatin1String("list"); }));
        EXPECT_TRUE(waitUntil([&] { return page->tabBar()->isVisible(); })) << "alice owns a point";
        EXPECT_TRUE(waitUntil([&] { return std::holds_alternative<WalletLoaded>(wallet->state()); }));
        drainEvents();
        return layout;
    }

    // The picture is written but compared with nothing: only a failed write fails the test. A
    // second picture of the same name replaces the first, so names have to carry whatever varies,
    // such as width, theme and language.
    static void save(QWidget* w, const QString& name)
    {
        const QString dir = QStringLiteral(ZELMO_BINARY_DIR) + QStringLiteral("/screenshots");
        QDir().mkpath(dir);
        EXPECT_TRUE(w->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"))) << name.toStdString();
    }

    // The names in row order, so comparing the list checks the sorting as well as the content.
    static QStringList titles(ChatsListPage* page)
    {
        QStringList out;
        for (int row = 0; row < page->chatModel()->rowCount(); ++row)
            out << page->chatModel()->rowAt(row).name();
        return out;
    }
};

// Starts each test with alice signed in and her three seeded chats already in the store, so a page
// made in the test body has rows to load.
class ChatsPageDevserverTest : public ChatsPageTest {
protected:
    void SetUp() override
    {
        ChatsPageTest::SetUp();
        signIn(1);  // alice
        test::awaitTask(sync->initialize(1));
        // Polls the store itself instead of relying on initialize() having returned. A failed
        // ASSERT in SetUp makes gtest skip the test body, so no test runs on a half-filled store.
        ASSERT_TRUE(waitUntil([&] { return test::awaitTask(db.getChats()).size() == 3; }, 10000));
    }
};

using NewUserChatsPageTest = ChatsPageTest;

// Member objects are constructed before gtest calls SetUp(), which is what puts disk in place
// before the base opens the store.
class FullDiskChatsPageTest : public ChatsPageTest {
protected:
    test::FullDisk disk;  // the store opens through it in SetUp
};

}  // namespace

TEST_F(FullDiskChatsPageTest, AFullDiskIsSaidAboveTheListInTheUsersLanguageUntilAWriteGoesThrough)
{
    // SetUp() has loaded English, so this has to come after it and before the page is made.
    AppLocalizations::load(LocaleId(QStringLiteral("ru")));
    // Retries run only when the test calls fire(), so no back-off time is waited for and the
    // number of attempts is exact. It is installed before the first sync that can fail.
    auto retries = std::make_shared<test::FakeScheduler>();
    sync->setScheduler(retries);
    signIn(1);
    ChatsListPage* page = makePage();
    auto layout = std::make_unique<MainLayout>(page, 0, makeCreateFloatingButton(shellNav()), shellNav(), nullptr);
    new OverlayHost(layout.get());  // the window's, as the application has one
    layout->resize(400, 720);
    layout->show();
    auto* notice = page->findChild<QLabel*>(QStringLiteral("storageFullNotice"));
    ASSERT_NE(notice, nullptr);
    EXPECT_FALSE(notice->isVisible());
    // Moves everything in SQLite's write-ahead log into the database file and cuts the log to zero
    // bytes. The next write then has to grow the log and needs disk space, instead of fitting into
    // space the log already holds. It must run while the disk still has room.
    sql::Database::open(LocalDatabase::filePath(platform.paths->databasesPath()))
        ->exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    disk.setFull(true);

    test::awaitTask(sync->forceSync());
    const QString full = AppLocalizations::current().storageFull();
    // Makes sure the Russian text is really loaded; otherwise the comparison with the notice below
    // could pass on a text in another language.
    ASSERT_TRUE(full.contains(QStringLiteral("Диск"))) << full.toStdString();
    ASSERT_TRUE(waitUntil([&] { return notice->isVisible(); }));
    EXPECT_EQ(notice->text(), full);
    // The retries on the back-off meet the same full disk: it stays said, with no snack bar.
    for (int i = 0; i < 2; ++i) {
        // Runs the waiting retry. A pending count of 1 afterwards means the attempt has failed and
        // queued its successor, which the next round needs, as does the fire() after room returns.
        ASSERT_TRUE(retries->fire());
        ASSERT_TRUE(waitUntil([&] { return retries->pendingCount() == 1; }));
        drainEvents();
    }
    EXPECT_TRUE(notice->isVisible());
    EXPECT_TRUE(OverlayHost::of(page)->currentSnackBarText().isEmpty());
    for (const char* theme : {"light", "dark"}) {
        AppTheme::apply(*qApp, QLatin1String(theme) == QLatin1String("dark") ? AppTheme::dark() : AppTheme::light());
        drainEvents();
        save(layout.get(), QStringLiteral("chats_storage_full_400_%1_ru").arg(QLatin1String(theme)));
    }
    // No retry is fired between this and the check below, so the notice has to change its own
    // text; no new failure sets it again.
    AppLocalizations::load(LocaleId(QStringLiteral("en")));
    drainEvents();
    EXPECT_EQ(notice->text(), AppLocalizations::current().storageFull()) << "said again in the new language";
    for (const char* theme : {"dark", "light"}) {
        AppTheme::apply(*qApp, QLatin1String(theme) == QLatin1String("dark") ? AppTheme::dark() : AppTheme::light());
        drainEvents();
        save(layout.get(), QStringLiteral("chats_storage_full_400_%1_en").arg(QLatin1String(theme)));
    }

    // Room again: the next retry's write goes through, and the notice goes.
    disk.setFull(false);
    // Fires the retry left pending by the last round of the loop above.
    ASSERT_TRUE(retries->fire());
    ASSERT_TRUE(waitUntil([&] { return !notice->isVisible(); }));
}

TEST_F(NewUserChatsPageTest, AUserWithoutChatsSeesTheEmptyViewOnEveryStart)
{
    // Erin registers elsewhere and signs in here.
    QNetworkRequest request(QUrl(server.origin() + QStringLiteral("/api/auth/register")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    QNetworkReply* reply = nam.post(request, R"({"email":"erin@zelmo.test","password":"erin-pass-5","name":"Erin"})");
    ASSERT_TRUE(waitUntil([&] { return reply->isFinished(); }));
    const QByteArray body = reply->readAll();
    reply->deleteLater();
    const Json answer = Json::parse(body.constBegin(), body.constEnd(), nullptr, false);
    // Accepts the user either under "data" or at the top level of the answer.
    const Json& user = answer.contains("data") ? answer["data"]["user"] : answer["user"];
    ASSERT_TRUE(user.is_object()) << body.toStdString();
    const qint64 erin = user["id"].get<qint64>();
    signIn(erin);
    // show() cannot be used here, as it waits for a list this user never gets.
    auto page = [&] {
        ChatsListPage* p = makePage();
        auto layout = std::make_unique<MainLayout>(p, 0, makeCreateFloatingButton(shellNav()), shellNav(), nullptr);
        layout->resize(400, 720);
        layout->show();
        return std::make_pair(p, std::move(layout));
    };

    // First start: the spinner until the first sync ends, then the empty view.
    auto [first, firstLayout] = page();
    // Checked without waiting: no sync has been started yet, so nothing can have ended the
    // spinner.
    EXPECT_EQ(first->chatsTabMode(), QStringLiteral("spinner"));
    test::awaitTask(sync->initialize(erin));
    ASSERT_TRUE(waitUntil([&] { return first->chatsTabMode() == QLatin1String("empty"); }));
    // The second start depends on the stored sync point, so it has to be written before the first
    // window goes.
    ASSERT_TRUE(waitUntil([&] { return lastSyncAt().has_value(); }));
    firstLayout.reset();

    // A later start over the same store: the sync point says it has synced, and the empty
    // answer of the next sync or refresh changes nothing.
    sync = std::make_unique<SyncService>(api, db, SyncService::EncryptedMessageHandler(), *socket);
    auto [second, secondLayout] = page();
    // The new service has not been initialized yet, so only what is in the store can take this
    // page past the spinner.
    ASSERT_TRUE(waitUntil([&] { return second->chatsTabMode() != QLatin1String("spinner"); }));
    EXPECT_EQ(second->chatsTabMode(), QStringLiteral("empty"));
    // initialize() and the refresh are each expected to ask once. If the count is 1 here, the wait
    // below ends at 3, so the mode is not checked before both requests have been made.
    const int syncs = requestsTo(QStringLiteral("GET"), QStringLiteral("/api/sync"));
    test::awaitTask(sync->initialize(erin));
    ChatsListBloc::triggerRefresh();
    ASSERT_TRUE(waitUntil([&] { return requestsTo(QStringLiteral("GET"), QStringLiteral("/api/sync")) >= syncs + 2; }));
    drainEvents();
    EXPECT_EQ(second->chatsTabMode(), QStringLiteral("empty"));
}

TEST_F(NewUserChatsPageTest, BeforeTheFirstSyncEndsARowWithoutItsLineSaysNothingOfIt)
{
    // A chat list answer without the chats' lines (the server may leave the field out): the first
    // sync is still to bring them, so no row may say its chat has no messages until it has run.
    server.rewriteNextAnswer(QStringLiteral("/api/chats"), [](QByteArray body) {
        // Removes the field from each chat of the answer and leaves the rest as the server sent
        // it. The rewrite is set up before signing in, so it is there when the chats are first
        // asked for.
        Json answer = Json::parse(body.constBegin(), body.constEnd());
        for (Json& chat : answer["data"])
            chat.erase("last_message");
        return QByteArray::fromStdString(answer.dump());
    });
    server.holdAnswers(QStringLiteral("/api/sync"));
    signIn(1);
    ChatsListPage* page = makePage();
    // Has to return while the sync's answer is held back: the rows come from the chat list answer
    // alone.
    test::awaitTask(sync->initialize(1));
    auto layout = show(page, 400);
    // One held answer proves that the sync has been asked for and has not ended, which is the
    // state the checks below are about.
    ASSERT_TRUE(waitUntil([&] { return server.heldAnswers(QStringLiteral("/api/sync")) == 1; }));
    ASSERT_EQ(page->chatModel()->rowCount(), 3);

    // Whether anything is drawn where the row's line goes.
    const auto lineDrawn = [&](int row) {
        // Takes a picture of one row and looks for a pixel that differs from the background inside
        // the subtitle's rectangle. The rectangle comes from the delegate's own layout for the
        // same width and font, so it follows changes to the row's design.
        QListView* view = page->chatList();
        const QRect rowRect = view->visualRect(page->chatModel()->index(row));
        const auto* delegate = qobject_cast<ChatRowDelegate*>(view->itemDelegate());
        const QRect line =
            delegate->layoutFor(page->chatModel()->rowAt(row), rowRect.width(), view->font()).subtitle.toAlignedRect();
        const QImage image = view->viewport()->grab(rowRect).toImage();
        // This sample, 4 pixels in at the line's mid-height, stands for the background. It must
        // stay clear of text, and the background behind the line must be one plain colour, or an
        // empty line would count as drawn.
        const QRgb background = image.pixel(4, line.center().y());
        for (int y = line.top(); y <= line.bottom(); ++y)
            for (int x = line.left(); x <= line.right(); ++x)
                if (image.pixel(x, y) != background)
                    return true;
        return false;
    };
    drainEvents();
    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(row);
        EXPECT_FALSE(page->chatModel()->rowAt(row).lastMessage().has_value());
        EXPECT_FALSE(lineDrawn(row)) << "a row said its chat has no messages while the sync still ran";
    }

    // Once the sync has run, a chat still without a line has none.
    server.releaseAnswers(QStringLiteral("/api/sync"));
    ASSERT_TRUE(waitUntil([&] { return lastSyncAt().has_value(); }));
    drainEvents();
    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(row);
        // The store still has no line for these chats. What is drawn now is the row saying so,
        // which the finished sync allows.
        EXPECT_TRUE(lineDrawn(row));
    }
}

TEST_F(ChatsPageDevserverTest, SeededChatsShowAndANewMessageMovesItsChatUpWithTheBadgeRaised)
{
    ChatsListPage* page = makePage();
    auto layout = show(page, 400);
    EXPECT_EQ(titles(page),
              (QStringList{QStringLiteral("Old Town"), QStringLiteral("Riverside"), QStringLiteral("Bob")}))
        << "the server names a direct chat after the peer";
    // Row 1 is Riverside, whose id is 2. Its count is read before the post, because the post moves
    // it to row 0.
    const qint64 before = page->chatModel()->rowAt(1).unreadCount();

    // Posted by user 2, not by alice, so it counts as unread for her: a count of 0 before has to
    // become 1.
    postAs(2, QStringLiteral("2"), QStringLiteral("Boats leave at six"));
    ASSERT_TRUE(waitUntil([&] {
        const QList<qint64>& chats = page->chatModel()->ids();
        return !chats.isEmpty() && chats.first() == 2;
    })) << titles(page).join(QLatin1Char(',')).toStdString();
    const ChatRow top = page->chatModel()->rowAt(0);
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
    // The text is typed key by key, so a search for "v" may start before "ve" is complete. Waiting
    // for the full query, for the search to end and for the list to give way keeps an earlier
    // answer from being checked.
    auto searchFor = [&](const QString& q) {
        QLineEdit* field = page->searchBar()->field();
        field->clear();
        QTest::keyClicks(field, q);
        return waitUntil([&] {
            return page->search()->query() == q && !page->search()->searching() &&
                   page->chatsTabMode() != QLatin1String("list");
        });
    };
    // These letters occur inside Riverside, dave and river, so one query fills the chat, user and
    // message sections together.
    ASSERT_TRUE(searchFor(QStringLiteral("ve")));
    ASSERT_TRUE(page->search()->result().has_value());
    EXPECT_EQ(page->search()->result()->chats.size(), 1);  // Riverside
    EXPECT_EQ(page->search()->result()->users.size(), 1);  // dave
    EXPECT_EQ(page->search()->messageHits().size(), 1);    // "Coffee by the river"
    save(layout.get(), QStringLiteral("chats_search_400_light_en"));

    ASSERT_TRUE(searchFor(QStringLiteral("cof")));
    EXPECT_EQ(page->search()->result()->points.size(), 1);  // Coffee Corner
    EXPECT_EQ(page->search()->messageHits().size(), 1);
}

// Two themes, four languages and three widths give 24 pictures of the list. The 400 width adds 8
// of the removed-chat message and, in English only, 2 of the points tab, 34 in all.
TEST_F(ChatsPageDevserverTest, Screenshots)
{
    // Saved before the first page is made, so the draft is in the store for every picture.
    test::awaitTask(db.saveDraft(QStringLiteral("2"), QStringLiteral("Bring the map\nand some snacks")));
    for (const char* theme : {"light", "dark"}) {
        for (const char* lang : {"en", "ru", "ar", "hi"}) {
            for (int width : {400, 800, 1280}) {
                AppTheme::apply(*qApp,
                                QLatin1String(theme) == QLatin1String("dark") ? AppTheme::dark() : AppTheme::light());
                AppLocalizations::load(LocaleId(QString::fromLatin1(lang)));
                // Arabic is the only right-to-left language in the list. Theme, language and
                // direction are all set before the page is built.
                qApp->setLayoutDirection(qstrcmp(lang, "ar") == 0 ? Qt::RightToLeft : Qt::LeftToRight);
                drainEvents();
                ChatsListPage* page = makePage();
                auto layout = show(page, width);
                if (width >= 800) {
                    panel->replaceWith(new EmptyPanePage, QStringLiteral("oldtown"));
                    drainEvents();
                }
                save(layout.get(),
                     QStringLiteral("chats_list_%1_%2_%3").arg(width).arg(QLatin1String(theme), QLatin1String(lang)));
                if (width == 400) {
                    // The word a chat that went with the user's unsent messages leaves on the list.
                    auto* host = new OverlayHost(layout.get());
                    ChatStore::RemovedChat gone{db.readChatRows({2}).value(0), 3, true};
                    // Published by hand instead of removing the chat, so chat 2 stays in the store
                    // for the later rounds to read.
                    sync->ownTextLostNotices().publish(gone);
                    EXPECT_TRUE(waitUntil([&] { return !host->currentSnackBarText().isEmpty(); }));
                    save(layout.get(),
                         QStringLiteral("chats_chat_gone_400_%1_%2").arg(QLatin1String(theme), QLatin1String(lang)));
                    // Takes the message away before the points tab of the same window is pictured.
                    delete host;
                }
                if (width == 400 && QLatin1String(lang) == QLatin1String("en")) {
                    page->tabBar()->setCurrentIndex(1);
                    drainEvents();
                    save(layout.get(), QStringLiteral("chats_points_400_%1").arg(QLatin1String(theme)));
                }
                layout.reset();
                // The panel is shared by all rounds and outlives each window, so the selection
                // made at the wider sizes has to be cleared before the next one.
                panel->clearSelection();
                drainEvents();
            }
        }
    }
    // TearDown() restores theme and language but not the direction, so this test puts it back
    // itself.
    qApp->setLayoutDirection(Qt::LeftToRight);
}

TEST_F(ChatsPageDevserverTest, AWideWindowStartsADirectMessageAndOpensAFoundPersonsFullProfile)
{
    // The pane builds the direct-message page for real and records every other page it is asked for.
    std::vector<std::pair<QString, RouteState>> built;
    // Captures built by reference; TearDown() removes the builder before anything else can use it.
    // Returning null leaves a page unbuilt, but its id and arguments are recorded first, and those
    // are what the checks read.
    panel->setPageBuilder([&](const QString& id, const RouteState& state, QWidget*) -> QWidget* {
        built.emplace_back(id, state);
        if (id != Pages::startDirectChat)
            return nullptr;
        StartDirectChatPage::Dependencies d =
            StartDirectChatPage::Dependencies::over(std::make_shared<ChatActionsRepositoryImpl>(api));
        return onRouter(
            [&d](PageContext context) { return new StartDirectChatPage(std::move(context), std::move(d)); });
    });
    ChatsListPage* page = makePage();
    auto layout = show(page, 1280);
    EXPECT_FALSE(page->newDirectChatButton()->isVisible()) << "no floating button in the wide layout";
    auto* appBarButton = page->findChild<WideOnlyButton*>(QStringLiteral("desktopNewDirectChatButton"));
    ASSERT_TRUE(appBarButton && appBarButton->isShown());

    appBarButton->button()->click();
    // The pane is expected as soon as click() returns, so nothing is waited for. hasPane() is
    // asked first because pane() is dereferenced.
    auto* dm = panel->hasPane() ? qobject_cast<StartDirectChatPage*>(panel->pane()->topPage()) : nullptr;
    ASSERT_TRUE(dm) << "the page opens in the right pane";
    QTest::keyClicks(dm->field(), QStringLiteral("carol"));
    ASSERT_TRUE(waitUntil([&] { return dm->controller()->results().size() == 1; }));
    // Counted just before the click, so the check below proves that choosing carol sends exactly
    // one request.
    const qint64 directChats = requestsTo(QStringLiteral("POST"), QStringLiteral("/api/chats/direct"));
    const QRect r = dm->list()->visualRect(dm->list()->model()->index(0, 0));
    // visualRect() is in viewport coordinates, so the click goes to the viewport and not to the
    // list around it.
    QTest::mouseClick(dm->list()->viewport(), Qt::LeftButton, {}, r.center());
    // built cannot be empty here, as opening the direct-message page has already added an entry.
    ASSERT_TRUE(waitUntil([&] { return built.back().first == Pages::chat; }));
    EXPECT_EQ(requestsTo(QStringLiteral("POST"), QStringLiteral("/api/chats/direct")), directChats + 1);
    const QString key = built.back().second.pathParameters.value(QStringLiteral("chatId"));
    EXPECT_FALSE(key.isEmpty());
    EXPECT_EQ(panel->selectedChatId(), std::optional<QString>(key)) << "the chat's row is the selected one";
    save(layout.get(), QStringLiteral("chats_new_direct_1280"));

    // A person found by search opens with their id, so the profile can load everything.
    QTest::keyClicks(page->searchBar()->field(), QStringLiteral("bob"));
    ASSERT_TRUE(waitUntil([&] { return page->chatsTabMode() == QLatin1String("results"); }));
    // The position of a person depends on what else was found, so the row is looked up by the
    // handle it displays. With no match it stays -1 and the ASSERT below stops the test before a
    // click.
    int userRow = -1;
    for (int row = 0; row < page->searchList()->model()->rowCount(); ++row)
        if (page->searchList()->model()->index(row, 0).data(Qt::DisplayRole).toString() ==
            usernameHandle(QStringLiteral("bob")))
            userRow = row;
    ASSERT_GE(userRow, 0);
    const QRect hit = page->searchList()->visualRect(page->searchList()->model()->index(userRow, 0));
    QTest::mouseClick(page->searchList()->viewport(), Qt::LeftButton, {}, hit.center());
    ASSERT_TRUE(waitUntil([&] { return built.back().first == Pages::userProfile; }));
    // Bob is user 2 on the server, so the id has come along from the search result to the route's
    // arguments.
    EXPECT_EQ(userProfileArguments(built.back().second).userId, std::optional<qint64>(2));
}
