// The chat screen inside the application as it is registered, signed in as alice against the
// stand-in server: the ways back from a chat however it was opened, the open chat across
// changes of the window's width, a chat opened again from the list, and what a sign-out leaves.
#include "core/async/detached.h"
#include "core/di/service_locator.h"
#include "core/intl/locale_id.h"
#include "core/layout/right_panel_controller.h"
#include "core/navigation/app_navigator.h"
#include "core/navigation/app_router.h"
#include "core/navigation/app_routes.h"
#include "core/navigation/auth_guard.h"
#include "core/navigation/back_navigation.h"
#include "core/navigation/page_stack.h"
#include "data/local/local_database.h"
#include "data/sync/sync_service.h"
#include "integration/net/api_fixture.h"
#include "presentation/my_app.h"
#include "presentation/pages/auth/auth_form_parts.h"
#include "presentation/pages/auth/login_screen.h"
#include "presentation/pages/chats/chat_list_model.h"
#include "presentation/pages/chats/chat_list_rules.h"
#include "presentation/pages/chats/chat_list_view.h"
#include "presentation/pages/chats/chats_list_page.h"
#include "presentation/pages/chat/chat_screen.h"
#include "presentation/pages/chat/message_list_view.h"
#include "presentation/pages/chat_info/chat_info_screen.h"
#include "presentation/pages/territory/chat_map_page.h"
#include "core/navigation/routes.h"
#include "presentation/pages/map/map_page.h"
#include "presentation/pages/points/point_details_screen.h"
#include "presentation/pages/profile/profile_widgets.h"
#include "presentation/pages/profile/user_profile_page.h"
#include "presentation/widgets/reputation/reputation_widgets.h"
#include "support/app_services.h"
#include "support/await_task.h"
#include "support/event_loop.h"
#include "texts/l10n/app_localizations.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QTabBar>
#include "presentation/pages/chat/chat_composer.h"
#include "presentation/pages/chat/message_list_model.h"
#include <QTest>

#include <gtest/gtest.h>

using namespace zelmo;
using test::drainEvents;
using test::waitUntil;

namespace {

class ChatAppTest : public test::ApiAgainstDevServer {
protected:
    void SetUp() override
    {
        ApiAgainstDevServer::SetUp();
        AppLocalizations::load(LocaleId(QStringLiteral("en")));
        test::startAppServices();
        signIn();
    }
    void TearDown() override
    {
        app.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        drainEvents();
        test::stopAppServices();
    }

    // The application at this width, signed in, on the chats.
    void start(int width)
    {
        MyApp::Options options;
        options.router = &router;
        options.signInActions = SignInActions{};
        options.checkForUpdate = [](QWidget*) {};
        options.handleDeepLink = [](const QString&) {};
        app = std::make_unique<MyApp>(std::nullopt, options);
        app->resize(width, 800);
        app->show();
        app->activateWindow();
        QApplication::setActiveWindow(app.get());
        ASSERT_TRUE(waitUntil(
            [&] {
                QWidget* top = app->pageStack()->topPage();
                auto* guard = top ? top->findChild<AuthGuard*>() : nullptr;
                return router.top().pageId == Pages::chatsList && guard && !guard->showsLoading();
            },
            10000));
    }

    // The chat of the router's top page once it shows its messages.
    ChatScreen* chatOnTop()
    {
        ChatScreen* chat = nullptr;
        waitUntil(
            [&] {
                QWidget* top = app->pageStack()->topPage();
                chat = top ? top->findChild<ChatScreen*>() : nullptr;
                return chat && chat->isVisible() && chat->controller().phase() == ChatScreenController::Phase::loaded;
            },
            10000);
        return chat;
    }
    // The chat the right pane shows on top once it shows its messages.
    ChatScreen* chatInPane()
    {
        ChatScreen* chat = nullptr;
        waitUntil(
            [&] {
                RightPane* pane = app->pageContext().navigator->rightPanel()->pane();
                chat = pane ? qobject_cast<ChatScreen*>(pane->topPage()) : nullptr;
                return chat && chat->isVisible() && chat->controller().phase() == ChatScreenController::Phase::loaded;
            },
            10000);
        return chat;
    }
    // Clicks the chat's row in the list beside the pane.
    void clickChatRow(qint64 chatId)
    {
        auto* page = app->findChild<ChatsListPage*>();
        ASSERT_NE(page, nullptr);
        int row = -1;
        ASSERT_TRUE(waitUntil(
            [&] {
                row = int(page->chatModel()->ids().indexOf(chatId));
                return row >= 0;
            },
            10000));
        OpeningListView* list = page->chatList();
        const QRect rect = list->visualRect(page->chatModel()->index(row));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    }
    // The listed message with this text, once the chat lists it (an empty one when it does not).
    static Message listed(ChatScreen* chat, const QString& content)
    {
        Message found;
        waitUntil(
            [&] {
                for (const Message& m : chat->messageModel()->messages()) {
                    if (m.content() == content)
                        found = m;
                }
                return !found.id().isEmpty();
            },
            10000);
        return found;
    }
    // The chat the pane shows on top, as it is now.
    ChatScreen* paneChat()
    {
        RightPane* pane = app->pageContext().navigator->rightPanel()->pane();
        return pane ? qobject_cast<ChatScreen*>(pane->topPage()) : nullptr;
    }
    // The chat the pane shows once its details came or failed.
    ChatScreen* settledChatInPane()
    {
        ChatScreen* chat = nullptr;
        waitUntil(
            [&] {
                chat = paneChat();
                return chat && chat->isVisible() &&
                       (chat->controller().hasDetails() || chat->controller().detailsFailed());
            },
            10000);
        return chat;
    }
    void saveShot(const QString& name)
    {
        const QString dir = QStringLiteral(ZELMO_BINARY_DIR "/artifacts/chat");
        QDir().mkpath(dir);
        EXPECT_TRUE(app->grab().save(dir + QStringLiteral("/") + name + QStringLiteral(".png")));
    }

    AppRouter router{appRoutes(), QStringLiteral("/chats")};
    std::unique_ptr<MyApp> app;
};

}  // namespace

TEST_F(ChatAppTest, AChatOpenedFromAMessageLinkIsLeftWithTheBackKeysLikeOneOpenedByName)
{
    start(400);
    struct Way {
        const char* what;
        std::function<void()> open;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } ways[] = {
        {"link, Esc", [&] { router.go(QStringLiteral("/chats/oldtown?messageId=3")); }, Qt::Key_Escape, Qt::NoModifier},
        {"link, Alt+Left", [&] { router.go(QStringLiteral("/chats/oldtown?messageId=3")); }, Qt::Key_Left,
         Qt::AltModifier},
        {"name, Esc", [&] { detached(router.push(QStringLiteral("/chats/oldtown")), QStringLiteral("test push")); },
         Qt::Key_Escape, Qt::NoModifier},
    };
    for (const Way& way : ways) {
        router.go(QStringLiteral("/chats"));
        way.open();
        ChatScreen* chat = chatOnTop();
        ASSERT_NE(chat, nullptr) << way.what;
        chat->messageList()->setFocus(Qt::TabFocusReason);
        drainEvents();
        QTest::keyClick(QApplication::focusWidget(), way.key, way.modifiers);
        EXPECT_TRUE(waitUntil([&] { return router.location() == QLatin1String("/chats"); })) << way.what;
        EXPECT_EQ(router.stack().size(), 1u) << way.what;
    }
}

// A point opened from the Points tab of a narrow window: Back, by the bar's arrow or by Esc, leads
// to the chats page with the Points tab still picked.
TEST_F(ChatAppTest, BackFromAPointOpenedOnThePointsTabReturnsToThatTab)
{
    start(400);
    const auto listOnTop = [&]() -> ChatsListPage* {
        QWidget* top = app->pageStack()->topPage();
        return top ? top->findChild<ChatsListPage*>() : nullptr;
    };
    struct Way {
        const char* what;
        std::function<void(PointDetailsScreen*)> back;
    } ways[] = {
        {"the bar's arrow",
         [](PointDetailsScreen* p) { QTest::mouseClick(p->topBar()->backButton(), Qt::LeftButton); }},
        {"Esc", [](PointDetailsScreen*) { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.what);
        ChatsListPage* list = nullptr;
        ASSERT_TRUE(waitUntil(
            [&] {
                list = listOnTop();
                return list && list->tabBar()->isVisible();
            },
            10000))
            << "alice owns a point";
        QTest::mouseClick(list->tabBar(), Qt::LeftButton, {}, list->tabBar()->tabRect(1).center());
        ASSERT_EQ(list->tabBar()->currentIndex(), 1);
        ASSERT_TRUE(waitUntil([&] { return list->pointList()->model()->rowCount() > 1; }, 10000));
        drainEvents();
        const QRect row = list->pointList()->visualRect(list->pointList()->model()->index(1, 0));  // under the header
        QTest::mouseClick(list->pointList()->viewport(), Qt::LeftButton, {}, row.center());

        PointDetailsScreen* point = nullptr;
        ASSERT_TRUE(waitUntil(
            [&] {
                QWidget* top = app->pageStack()->topPage();
                point = top ? top->findChild<PointDetailsScreen*>() : nullptr;
                return point && point->isVisible() && point->mode() == QLatin1String("point");
            },
            10000))
            << router.location().toStdString();
        point->setFocus(Qt::TabFocusReason);
        drainEvents();
        way.back(point);
        ASSERT_TRUE(waitUntil([&] { return router.location() == QLatin1String("/chats") && listOnTop(); }, 10000));
        EXPECT_EQ(listOnTop()->tabBar()->currentIndex(), 1) << "back on the Points tab";
        listOnTop()->tabBar()->setCurrentIndex(0);
    }
}

TEST_F(ChatAppTest, TheOpenChatStaysOpenWhenTheWindowNarrowsAndWidens)
{
    start(1280);
    RightPanelController& panel = *app->pageContext().navigator->rightPanel();
    std::shared_ptr<AppNavigator> nav = app->pageContext().navigator;
    nav->replacePane(routes::chat(QStringLiteral("1"), QStringLiteral("Old Town")), QStringLiteral("1"));
    ASSERT_NE(chatInPane(), nullptr);
    saveShot(QStringLiteral("resize-1280-pane"));

    // Narrowed: the chat opens full-window over the list it was chosen from.
    app->resize(400, 800);
    ChatScreen* full = chatOnTop();
    ASSERT_NE(full, nullptr) << router.location().toStdString();
    EXPECT_EQ(full->controller().session().chatId, QStringLiteral("1"));
    EXPECT_EQ(full->titleLabel()->text(), QStringLiteral("Old Town"));
    EXPECT_TRUE(router.canPop()) << "the list lies under it";
    saveShot(QStringLiteral("resize-400-full"));

    // Widened: it goes back into the pane, selected in the list.
    app->resize(1280, 800);
    ChatScreen* inPane = chatInPane();
    ASSERT_NE(inPane, nullptr);
    EXPECT_EQ(inPane->controller().session().chatId, QStringLiteral("1"));
    EXPECT_EQ(router.top().pageId, Pages::chatsList);
    EXPECT_EQ(panel.selectedChatId(), QStringLiteral("1"));

    // A chat opened on a narrow window (the list's "go") moves into the pane as well.
    app->resize(799, 800);
    ASSERT_NE(chatOnTop(), nullptr);
    router.go(QStringLiteral("/chats/2"), QStringLiteral("Riverside"));
    ASSERT_NE(chatOnTop(), nullptr);
    app->resize(800, 800);
    inPane = chatInPane();
    ASSERT_NE(inPane, nullptr);
    EXPECT_EQ(inPane->controller().session().chatId, QStringLiteral("2"));
    EXPECT_EQ(router.location(), QStringLiteral("/chats"));
    EXPECT_EQ(panel.selectedChatId(), QStringLiteral("2"));
    saveShot(QStringLiteral("resize-800-pane"));
}

TEST_F(ChatAppTest, TheOpenPointAndMapStayOpenWhenTheWidthChanges)
{
    start(1280);
    RightPanelController& panel = *app->pageContext().navigator->rightPanel();
    const auto paneShows = [&](const char* className) {
        return waitUntil([&] { return panel.pane() && panel.pane()->topPage()->inherits(className); }, 10000);
    };
    // The router's top page is (or holds, behind its sign-in guard) a page of that class.
    const auto windowShows = [&](const char* className) {
        return waitUntil(
            [&] {
                QWidget* top = app->pageStack()->topPage();
                if (!top || !top->isVisible())
                    return false;
                const QList<QWidget*> inside = top->findChildren<QWidget*>();
                return top->inherits(className) ||
                       std::any_of(inside.begin(), inside.end(), [&](QWidget* w) { return w->inherits(className); });
            },
            10000);
    };

    std::shared_ptr<AppNavigator> nav = app->pageContext().navigator;
    nav->replacePane(routes::pointDetails(QStringLiteral("1")), std::nullopt, QStringLiteral("1"));
    ASSERT_TRUE(paneShows("zelmo::PointDetailsScreen"));
    app->resize(400, 800);
    ASSERT_TRUE(windowShows("zelmo::PointDetailsScreen")) << router.location().toStdString();
    EXPECT_EQ(router.location(), QStringLiteral("/point/1"));
    app->resize(1280, 800);
    ASSERT_TRUE(paneShows("zelmo::PointDetailsScreen"));
    EXPECT_EQ(router.location(), QStringLiteral("/chats"));
    EXPECT_EQ(panel.selectedPointId(), QStringLiteral("1"));

    // The pane's map becomes the map tab of the narrow window.
    panel.showMap();
    ASSERT_TRUE(paneShows("zelmo::MapPage"));
    app->resize(400, 800);
    ASSERT_TRUE(waitUntil([&] { return router.location() == QLatin1String("/map"); }, 10000));
    ASSERT_TRUE(windowShows("zelmo::MapPage"));
}

// Pages opened over a chat follow it across a change of width: widened, they stand in the pane
// over the chat beside the list, and one Back leaves each; narrowed, they stand over the chat on
// the router, Back leading through them to the chat and then to the list.
TEST_F(ChatAppTest, PagesOpenOverAChatMoveBetweenTheWindowAndThePaneWithTheChat)
{
    start(400);
    std::shared_ptr<AppNavigator> nav = app->pageContext().navigator;
    RightPanelController& panel = *nav->rightPanel();
    // What the window shows: the router's top page, or the pane's beside the list.
    const auto windowTop = [&]() -> QWidget* { return app->pageStack()->topPage(); };
    const auto paneTop = [&]() -> QWidget* { return panel.pane() ? panel.pane()->topPage() : nullptr; };
    const auto shows = [&](const std::function<QWidget*()>& where, const char* className) {
        return waitUntil(
            [&] {
                QWidget* top = where();
                const QList<QWidget*> inside = top ? top->findChildren<QWidget*>() : QList<QWidget*>();
                return top && top->isVisible() &&
                       (top->inherits(className) ||
                        std::any_of(inside.begin(), inside.end(), [&](QWidget* w) { return w->inherits(className); }));
            },
            10000);
    };
    const auto back = [&](QWidget* page) {
        page->setFocus(Qt::OtherFocusReason);
        drainEvents();
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : page, Qt::Key_Escape);
    };
    const auto className = [](QWidget* w) { return std::string(w ? w->metaObject()->className() : "nothing"); };

    router.go(QStringLiteral("/chats/1"), QStringLiteral("Old Town"));
    ChatScreen* chat = chatOnTop();
    ASSERT_NE(chat, nullptr);
    QTest::mouseClick(chat->findChild<QWidget*>(QStringLiteral("chatTitleArea")), Qt::LeftButton);
    ASSERT_TRUE(shows(windowTop, "zelmo::ChatInfoScreen")) << className(windowTop());
    detached(nav->openOver(routes::chatMap(QStringLiteral("1"))), QStringLiteral("test territory"));
    ASSERT_TRUE(shows(windowTop, "zelmo::ChatMapPage")) << className(windowTop());

    app->resize(1280, 800);
    ASSERT_TRUE(shows(paneTop, "zelmo::ChatMapPage"))
        << className(paneTop()) << " in the pane, " << router.location().toStdString() << " on the router";
    EXPECT_EQ(router.top().pageId, Pages::chatsList) << "the list beside the pane";
    EXPECT_EQ(panel.selectedChatId(), QStringLiteral("1"));
    saveShot(QStringLiteral("widened-territory-1280"));
    back(paneTop());
    ASSERT_TRUE(shows(paneTop, "zelmo::ChatInfoScreen")) << className(paneTop());
    back(paneTop());
    ASSERT_TRUE(shows(paneTop, "zelmo::ChatScreen")) << className(paneTop());
    EXPECT_EQ(router.top().pageId, Pages::chatsList);

    // Chat info open in the pane, then narrowed: over the chat, full-window.
    QTest::mouseClick(paneTop()->findChild<QWidget*>(QStringLiteral("chatTitleArea")), Qt::LeftButton);
    ASSERT_TRUE(shows(paneTop, "zelmo::ChatInfoScreen")) << className(paneTop());
    app->resize(400, 800);
    ASSERT_TRUE(shows(windowTop, "zelmo::ChatInfoScreen"))
        << className(windowTop()) << " at " << router.location().toStdString();
    saveShot(QStringLiteral("narrowed-chat-info-400"));
    back(windowTop());
    ASSERT_TRUE(waitUntil([&] { return chatOnTop() != nullptr; }, 10000)) << className(windowTop());
    back(windowTop());
    EXPECT_TRUE(waitUntil([&] { return router.location() == QLatin1String("/chats"); }, 10000))
        << router.location().toStdString();
}

// The reply chosen in the pane stays chosen when the window narrows and widens: its bar, the room
// the counter leaves for the quote, and the quote in what is sent.
TEST_F(ChatAppTest, TheChosenReplySurvivesNarrowingAndWidening)
{
    start(1280);
    std::shared_ptr<AppNavigator> nav = app->pageContext().navigator;
    nav->replacePane(routes::chat(QStringLiteral("1"), QStringLiteral("Old Town")), QStringLiteral("1"));
    ChatScreen* chat = chatInPane();
    ASSERT_NE(chat, nullptr);
    const Message replied = listed(chat, QStringLiteral("Market opens at nine"));
    ASSERT_FALSE(replied.id().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return chat->composer()->sendButton()->isEnabled(); }, 10000));
    chat->controller().outbox().setReplyTo(replied);
    QTest::keyClicks(chat->composer()->field(), QStringLiteral("See you there"));
    const QString counter = chat->composer()->counter()->text();
    ASSERT_FALSE(counter.contains(QStringLiteral("/ 3000"))) << "the quote takes room";

    app->resize(400, 800);
    chat = chatOnTop();
    ASSERT_NE(chat, nullptr);
    app->resize(1280, 800);
    chat = chatInPane();
    ASSERT_NE(chat, nullptr);
    ASSERT_TRUE(waitUntil([&] { return chat->composer()->field()->text() == QStringLiteral("See you there"); }, 10000));
    EXPECT_TRUE(chat->composer()->replyBar()->isVisibleTo(chat->composer())) << "the reply bar stays";
    EXPECT_EQ(chat->composer()->counter()->text(), counter) << "the room left for the quote";
    ASSERT_TRUE(waitUntil([&] { return chat->composer()->sendButton()->isEnabled(); }, 10000));
    QTest::keyClick(chat->composer()->field(), Qt::Key_Return);
    EXPECT_TRUE(waitUntil(
        [&] {
            for (const Message& m : chat->messageModel()->messages()) {
                if (m.content().endsWith(QStringLiteral("See you there")))
                    return m.content().startsWith(QStringLiteral("> @carol: Market opens at nine\n"));
            }
            return false;
        },
        10000))
        << "posted with its quote";
}

// With the server gone, the chat opened again from the list shows what the store holds of it and
// offers Retry; once the server is back, a click on its row, selected as it is, asks again.
TEST_F(ChatAppTest, AChatOpenedAgainFromTheListShowsItsStoredMessagesAndAsksForItsDetailsAgain)
{
    // The list holds what the sign-in's sync stored.
    std::shared_ptr<SyncService> sync = sl().get<SyncService>();
    test::awaitTask(sync->initialize(1));
    ASSERT_TRUE(waitUntil([&] { return test::awaitTask(LocalDatabase::instance().getChats()).size() == 3; }, 10000));
    start(1280);
    // Pinned, so the store keeps it past the clean-up of older messages.
    const QString stored = QStringLiteral("Welcome to Old Town!");
    clickChatRow(1);
    ChatScreen* chat = settledChatInPane();
    ASSERT_NE(chat, nullptr);
    ASSERT_TRUE(chat->controller().hasDetails());
    ASSERT_FALSE(listed(chat, stored).id().isEmpty());
    EXPECT_EQ(app->pageContext().navigator->rightPanel()->selectedChatId(), QStringLiteral("oldtown"));

    pointClientAt(unusedOrigin());
    clickChatRow(1);
    ASSERT_TRUE(waitUntil([&] { return paneChat() != chat; }, 10000)) << "opened again";
    chat = settledChatInPane();
    ASSERT_NE(chat, nullptr);
    const auto* bar = chat->findChild<QWidget*>(QStringLiteral("detailsFailedBar"));
    ASSERT_TRUE(waitUntil([&] { return bar && bar->isVisible(); }, 10000)) << "Retry is offered";
    EXPECT_FALSE(listed(chat, stored).id().isEmpty()) << "the stored messages are read";
    EXPECT_FALSE(chat->bottomBar()->isVisible());

    pointClientAt(server.origin());
    clickChatRow(1);
    EXPECT_TRUE(waitUntil(
        [&] {
            ChatScreen* now = paneChat();
            return now && now->controller().hasDetails() && now->composer()->isVisible() &&
                   !now->findChild<QWidget*>(QStringLiteral("detailsFailedBar"))->isVisible();
        },
        10000))
        << "the details came on the click";
    test::awaitTask(sync->reset());
}

// A chat opened by a click on its row takes what is typed next in its composer, in the pane
// beside the list and on its own page.
TEST_F(ChatAppTest, AChatOpenedByAClickTakesTypingInItsComposer)
{
    // The list holds what the sign-in's sync stored.
    std::shared_ptr<SyncService> sync = sl().get<SyncService>();
    test::awaitTask(sync->initialize(1));
    ASSERT_TRUE(waitUntil([&] { return test::awaitTask(LocalDatabase::instance().getChats()).size() == 3; }, 10000));
    for (const int width : {1280, 400}) {
        start(width);
        clickChatRow(1);
        ChatScreen* chat = nullptr;
        ASSERT_TRUE(waitUntil(
            [&] {
                chat = width >= 800 ? paneChat() : app->findChild<ChatScreen*>();
                return chat && chat->isVisible() && chat->controller().hasDetails() && chat->composer()->isVisible();
            },
            10000))
            << width;
        EXPECT_TRUE(waitUntil([&] { return QApplication::focusWidget() == chat->composer()->field(); }))
            << width << ": focus on "
            << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing");
        if (QWidget* focused = QApplication::focusWidget())
            QTest::keyClicks(focused, QStringLiteral("typed at once"));
        EXPECT_EQ(chat->composer()->field()->toPlainText(), QStringLiteral("typed at once")) << width;
        chat->composer()->field()->clear();
        app.reset();
        drainEvents();
    }
    test::awaitTask(sync->reset());
}

// A reply one account chose is not offered to the next one that opens the chat.
TEST_F(ChatAppTest, AReplyChosenBeforeSigningOutIsNotOfferedToTheNextAccount)
{
    start(1280);
    const std::shared_ptr<AppNavigator> nav = app->pageContext().navigator;
    nav->replacePane(routes::chat(QStringLiteral("1"), QStringLiteral("Old Town")), QStringLiteral("1"));
    ChatScreen* chat = settledChatInPane();
    ASSERT_NE(chat, nullptr);
    const Message replied = listed(chat, QStringLiteral("Market opens at nine"));
    ASSERT_FALSE(replied.id().isEmpty());
    chat->controller().outbox().setReplyTo(replied);
    ASSERT_TRUE(chat->composer()->replyBar()->isVisibleTo(chat->composer()));

    app->authBloc()->add(LogoutRequested{});
    LoginScreen* login = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            QWidget* top = app->pageStack()->topPage();
            login = qobject_cast<LoginScreen*>(top);
            if (!login && top)
                login = top->findChild<LoginScreen*>();
            return router.top().pageId == Pages::login && login;
        },
        10000));
    login->emailField()->edit()->setText(QStringLiteral("bob@zelmo.test"));
    login->passwordField()->edit()->setText(QStringLiteral("bob-pass-2"));
    login->signInButton()->click();
    ASSERT_TRUE(waitUntil(
        [&] {
            QWidget* top = app->pageStack()->topPage();
            auto* guard = top ? top->findChild<AuthGuard*>() : nullptr;
            return router.top().pageId == Pages::chatsList && guard && !guard->showsLoading();
        },
        10000));

    nav->replacePane(routes::chat(QStringLiteral("1"), QStringLiteral("Old Town")), QStringLiteral("1"));
    chat = settledChatInPane();
    ASSERT_NE(chat, nullptr);
    ASSERT_TRUE(waitUntil([&] { return chat->composer()->isVisible(); }, 10000));
    EXPECT_EQ(chat->controller().userId().value_or(0), 2) << "bob";
    EXPECT_FALSE(chat->composer()->replyBar()->isVisibleTo(chat->composer())) << "alice's reply stayed with her";
}

// The header of a direct chat opens the peer's profile, in the pane beside the list or on its own
// page: the peer is loaded by id either way (reputation, chats and points asked for), and the
// page shows the peer's display name, avatar, About and overall reputation. A direct chat keeps
// no reputation of its own, so no tab shows one.
TEST_F(ChatAppTest, APeersProfileOpenedFromADirectChatLoadsThePeerOnEveryWidth)
{
    signIn("bob@zelmo.test", "bob-pass-2");  // bob looks at alice
    std::shared_ptr<SyncService> sync = sl().get<SyncService>();
    test::awaitTask(sync->initialize(2));
    ASSERT_TRUE(waitUntil([&] { return test::awaitTask(LocalDatabase::instance().getChats()).size() == 3; }, 10000));
    // Each width is a row: a failed check ends its row, not the table.
    const auto openFromHeader = [&](int width) {
        start(width);
        clickChatRow(3);
        ChatScreen* chat = nullptr;
        ASSERT_TRUE(waitUntil(
            [&] {
                chat = width >= 800 ? paneChat() : chatOnTop();
                return chat && chat->isVisible() && chat->controller().hasDetails();
            },
            10000));
        auto* header = chat->findChild<QWidget*>(QStringLiteral("chatTitleArea"));
        ASSERT_NE(header, nullptr);
        QTest::mouseClick(header, Qt::LeftButton);

        UserProfilePage* profile = nullptr;
        ASSERT_TRUE(waitUntil(
            [&] {
                if (width >= 800) {
                    RightPane* pane = app->pageContext().navigator->rightPanel()->pane();
                    profile = pane ? qobject_cast<UserProfilePage*>(pane->topPage()) : nullptr;
                } else {
                    // Not guarded: the page is the router's top page itself.
                    profile = qobject_cast<UserProfilePage*>(app->pageStack()->topPage());
                }
                return profile && profile->isVisible();
            },
            10000))
            << router.location().toStdString();
        EXPECT_EQ(profile->nameLabel()->text(), QStringLiteral("Alice"));
        const auto* avatar = profile->findChild<ProfileAvatarView*>();
        ASSERT_NE(avatar, nullptr);
        EXPECT_EQ(avatar->emoji().value_or(QString()), QStringLiteral("🦊"));
        const auto* bio = profile->findChild<QLabel*>(QStringLiteral("userBio"));
        EXPECT_TRUE(bio && bio->text() == QLatin1String("Owner of Old Town"));
        EXPECT_NE(profile->directMessageButton(), nullptr);
        ASSERT_NE(profile->reputation(), nullptr) << "no reputation without the peer's id";
        ASSERT_TRUE(waitUntil([&] { return !profile->reputation()->isLoading(); }, 10000));
        EXPECT_EQ(profile->reputation()->globalMeter()->score(), 140);
        EXPECT_TRUE(profile->reputation()->globalMeter()->isVisibleTo(profile));
        EXPECT_FALSE(profile->reputation()->tabs()->isVisibleTo(profile));
        EXPECT_FALSE(profile->reputation()->chatMeter()->isVisibleTo(profile));
        EXPECT_TRUE(waitUntil([&] { return profile->chatsBlock()->isVisible(); }, 10000));
        EXPECT_GE(requestsTo(QStringLiteral("GET"), QStringLiteral("/api/users/1/reputation")), 1);
        EXPECT_GE(requestsTo(QStringLiteral("GET"), QStringLiteral("/api/users/1/chats")), 1);
        EXPECT_GE(requestsTo(QStringLiteral("GET"), QStringLiteral("/api/users/1/points")), 1);
        saveShot(QStringLiteral("peer-profile-%1").arg(width));
    };
    for (const int width : {600, 1280}) {
        SCOPED_TRACE(width);
        server.clearRequests();
        openFromHeader(width);
        app.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        drainEvents();
        router.go(QStringLiteral("/chats"));
    }
    test::awaitTask(sync->reset());
}

// A peer who made no username (every account made through sign-up) is found by id: the header
// of the direct chat opens their profile, not the chat's information, and its message button
// goes back to the chat under it rather than opening a second copy.
TEST_F(ChatAppTest, APeerWithoutAUsernameOpensTheirProfileFromTheDirectChat)
{
    const AuthResult erin = test::awaitTask(
        api.register_(QStringLiteral("erin@zelmo.test"), QStringLiteral("erin-pass-5"), QStringLiteral("Erin"), {}));
    ASSERT_FALSE(erin.user.username().has_value());
    test::awaitTask(api.updateUser(erin.user.copyWith({.bio = QStringLiteral("New in town")})));
    signIn("bob@zelmo.test", "bob-pass-2");
    const Chat direct = test::awaitTask(api.startDirectChat(erin.user.id()));
    std::shared_ptr<SyncService> sync = sl().get<SyncService>();
    test::awaitTask(sync->initialize(2));
    ASSERT_TRUE(waitUntil([&] { return test::awaitTask(LocalDatabase::instance().getChats()).size() == 4; }, 10000));

    for (const int width : {400, 1280}) {
        SCOPED_TRACE(width);
        const bool wide = width >= 800;
        server.clearRequests();
        start(width);
        clickChatRow(direct.id());
        ChatScreen* chat = nullptr;
        ASSERT_TRUE(waitUntil(
            [&] {
                chat = wide ? paneChat() : chatOnTop();
                return chat && chat->isVisible() && chat->controller().hasDetails();
            },
            10000));
        const size_t depth = router.stack().size();
        QTest::mouseClick(chat->findChild<QWidget*>(QStringLiteral("chatTitleArea")), Qt::LeftButton);

        RightPane* pane = app->pageContext().navigator->rightPanel()->pane();
        const auto shown = [&]() -> QWidget* { return wide ? pane->topPage() : app->pageStack()->topPage(); };
        UserProfilePage* profile = nullptr;
        ASSERT_TRUE(waitUntil(
            [&] {
                profile = qobject_cast<UserProfilePage*>(shown());
                return profile && profile->isVisible();
            },
            10000))
            << router.location().toStdString() << " shows "
            << (shown() ? shown()->metaObject()->className() : "nothing");
        EXPECT_EQ(app->findChild<ChatInfoScreen*>(), nullptr);
        EXPECT_EQ(profile->nameLabel()->text(), QStringLiteral("Erin"));
        EXPECT_EQ(profile->topBar()->title(), QStringLiteral("Erin")) << "no bare @";
        const auto* bio = profile->findChild<QLabel*>(QStringLiteral("userBio"));
        EXPECT_TRUE(bio && bio->text() == QLatin1String("New in town"));
        ASSERT_NE(profile->directMessageButton(), nullptr);
        const QString byId = QStringLiteral("/api/users/%1/").arg(erin.user.id());
        EXPECT_TRUE(waitUntil(
            [&] {
                return requestsTo(QStringLiteral("GET"), byId + QStringLiteral("chats")) >= 1 &&
                       requestsTo(QStringLiteral("GET"), byId + QStringLiteral("reputation")) >= 1;
            },
            10000))
            << "loaded by id";
        saveShot(QStringLiteral("peer-without-username-%1").arg(width));

        QTest::mouseClick(profile->directMessageButton(), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return shown() == chat || (shown() && shown()->isAncestorOf(chat)); }, 10000))
            << "back to the open chat, " << (shown() ? shown()->metaObject()->className() : "nothing");
        EXPECT_EQ(router.stack().size(), depth) << "no second copy";
        app.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        drainEvents();
        router.go(QStringLiteral("/chats"));
    }
    test::awaitTask(sync->reset());
}

// A peer's new display name reaches the chat list (and the store's row) when the direct chat is
// opened: its details are stored as they are read.
TEST_F(ChatAppTest, APeersNewNameReachesTheListWhenTheirChatIsOpened)
{
    signIn("bob@zelmo.test", "bob-pass-2");
    std::shared_ptr<SyncService> sync = sl().get<SyncService>();
    test::awaitTask(sync->initialize(2));
    ASSERT_TRUE(waitUntil([&] { return test::awaitTask(LocalDatabase::instance().getChats()).size() == 3; }, 10000));
    start(1280);
    auto* page = app->findChild<ChatsListPage*>();
    ASSERT_NE(page, nullptr);
    const auto listedTitle = [&] {
        const ChatListModel* model = page->chatModel();
        const qsizetype at = model->ids().indexOf(3);
        return at < 0 ? QString() : chatDisplayTitle(model->rowAt(int(at)));
    };
    ASSERT_TRUE(waitUntil([&] { return listedTitle() == QLatin1String("Alice"); }, 10000));

    // Alice renames herself on her own device.
    QNetworkAccessManager nam;
    QNetworkRequest request(QUrl(server.origin() + QStringLiteral("/api/users/me")));
    request.setRawHeader("Authorization", "Bearer " + server.issueToken(1).toUtf8());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    QNetworkReply* reply = nam.put(request, QByteArray(R"({"name":"Alicia"})"));
    ASSERT_TRUE(waitUntil([&] { return reply->isFinished(); }));
    ASSERT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    reply->deleteLater();

    clickChatRow(3);
    ChatScreen* chat = settledChatInPane();
    ASSERT_NE(chat, nullptr);
    ASSERT_TRUE(chat->controller().hasDetails());
    EXPECT_EQ(chat->titleLabel()->text(), QStringLiteral("Alicia"));
    EXPECT_TRUE(waitUntil([&] { return listedTitle() == QLatin1String("Alicia"); }, 10000))
        << listedTitle().toStdString();
    const std::optional<Chat> stored = test::awaitTask(LocalDatabase::instance().getChatById(3));
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(chatDisplayTitle(ChatRow::of(*stored)), QStringLiteral("Alicia"));
    saveShot(QStringLiteral("peer-renamed-1280"));
    test::awaitTask(sync->reset());
}
