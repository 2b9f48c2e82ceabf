// The chat screen against the stand-in server: alice opens a seeded chat, sees the stored and
// fetched messages, pages back through a long history without the view moving, keeps a bounded
// list while a long run of messages arrives and still pages back through all of it, receives a
// message live, sends one, opens the chat at a message from a link, and sees what bob does
// (reactions, pins, messages while she reads) as it happened; one text sent twice stays two
// sends, and a flood into the open chat leaves the window answering.
#include "integration/chat/chat_screen_fixture.h"
#include "core/intl/locale_id.h"
#include "presentation/pages/chat/chat_composer.h"
#include "presentation/pages/chat/message_list_view.h"
#include "presentation/pages/chat/message_rules.h"
#include "support/request_settle.h"

#include <QLabel>
#include <QLineEdit>
#include <QNetworkReply>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QToolButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace zelmo;
using zelmo::test::drainEvents;
using zelmo::test::waitUntil;
using zelmo::test::ChatScreenDevserverTest;
using zelmo::test::ChatWindow;

TEST_F(ChatScreenDevserverTest, SeededMessagesLiveMessagesAndSending)
{
    auto screen = open({QStringLiteral("1"), QStringLiteral("Old Town")});
    ASSERT_TRUE(waitUntil([&] { return lists(*screen, QStringLiteral("Market opens at nine")); }, 10000));
    EXPECT_EQ(socket->currentChatId(), QStringLiteral("1")) << "the screen joined its chat";

    postAs(2, QStringLiteral("1"), QStringLiteral("Seen from the bridge"));
    ASSERT_TRUE(waitUntil([&] { return lists(*screen, QStringLiteral("Seen from the bridge")); }, 10000));
    EXPECT_EQ(screen->messageModel()->messageAt(0).content(), QStringLiteral("Seen from the bridge"));

    ComposerTextEdit* field = screen->composer()->field();
    ASSERT_TRUE(waitUntil([&] { return screen->composer()->sendButton()->isEnabled(); }));
    QTest::keyClicks(field, QStringLiteral("Hello from alice"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_TRUE(field->text().isEmpty());
    ASSERT_TRUE(waitUntil(
        [&] {
            const Message& newest = screen->messageModel()->messageAt(0);
            return newest.content() == QStringLiteral("Hello from alice") && newest.status() == MessageStatus::sent &&
                   !newest.id().startsWith(QStringLiteral("local-"));
        },
        10000));
    drainEvents();
    int copies = 0;
    for (const Message& m : screen->messageModel()->messages())
        copies += m.content() == QStringLiteral("Hello from alice") ? 1 : 0;
    EXPECT_EQ(copies, 1) << "the realtime echo and the answer make one message";
}

// A chat the server does not know shows why in place of the chat, with nothing to retry.
TEST_F(ChatScreenDevserverTest, AChatTheServerDoesNotKnowSaysSoWithoutRetry)
{
    auto screen = open({QStringLiteral("987654"), QStringLiteral("Gone")});
    const auto shownFailure = [&]() -> QLabel* {
        for (auto* label : screen->findChildren<QLabel*>(QStringLiteral("loadErrorText"))) {
            if (label->isVisible())
                return label;
        }
        return nullptr;
    };
    ASSERT_TRUE(waitUntil([&] { return shownFailure() != nullptr; }, 10000));
    EXPECT_EQ(shownFailure()->text(), AppLocalizations::current().chatNotFound());
    for (auto* retry : screen->findChildren<QPushButton*>(QStringLiteral("retryButton")))
        EXPECT_FALSE(retry->isVisible());
    EXPECT_FALSE(screen->composer()->isVisible()) << "no chat to write in";
}

// A chat the store holds is read at once while the server holds its details, and stays readable
// when they fail: the composer waits for them, Retry brings them.
TEST_F(ChatScreenDevserverTest, AStoredChatIsReadWhileItsDetailsAreHeldOrFailedAndRetryBringsThem)
{
    const QString stored = QStringLiteral("Market opens at nine");
    {
        auto first = open({QStringLiteral("1"), QStringLiteral("Old Town")});
        ASSERT_TRUE(waitUntil([&] { return lists(*first, stored); }, 10000));
    }
    ASSERT_TRUE(test::settleRequests());
    const QString info = QStringLiteral("/api/chats/1");

    server.holdAnswers(info);
    auto held = open({QStringLiteral("1"), QStringLiteral("Old Town")});
    ASSERT_TRUE(waitUntil([&] { return lists(*held, stored); }));
    EXPECT_EQ(server.heldAnswers(info), 1) << "listed before the details came";
    EXPECT_TRUE(held->messageList()->isVisible());
    EXPECT_FALSE(held->bottomBar()->isVisible()) << "the composer waits for the details";
    server.releaseAnswers(info);
    ASSERT_TRUE(waitUntil([&] { return held->composer()->isVisible(); }));
    held.reset();
    ASSERT_TRUE(test::settleRequests());

    server.failNextAnswer(info, 503, R"({"error":"Service unavailable"})");
    auto failed = open({QStringLiteral("1"), QStringLiteral("Old Town")});
    const auto* bar = failed->findChild<QWidget*>(QStringLiteral("detailsFailedBar"));
    ASSERT_TRUE(waitUntil([&] { return bar && bar->isVisible(); }, 10000));
    ASSERT_TRUE(waitUntil([&] { return lists(*failed, stored); }));
    EXPECT_TRUE(failed->messageList()->isVisible()) << "the failure does not take the messages away";
    EXPECT_FALSE(failed->bottomBar()->isVisible());
    auto* retry = bar->findChild<QPushButton*>(QStringLiteral("detailsRetry"));
    ASSERT_TRUE(retry && retry->isVisible());
    QTest::mouseClick(retry, Qt::LeftButton);
    ASSERT_TRUE(waitUntil(
        [&] { return failed->composer()->isVisible() && failed->composer()->sendButton()->isEnabled(); }, 10000));
    EXPECT_FALSE(bar->isVisible());
}

// The chat opened again while its first screen still stands (a click on its row asks again): the
// first one going away leaves the chat open in the second, and what arrives counts as read.
TEST_F(ChatScreenDevserverTest, AChatOpenedAgainStaysReadWhenItsFirstScreenGoes)
{
    auto first = open({QStringLiteral("1"), QStringLiteral("Old Town")});
    ASSERT_TRUE(waitUntil([&] { return first->controller().hasDetails(); }, 10000));
    auto second = open({QStringLiteral("1"), QStringLiteral("Old Town")});
    ASSERT_TRUE(waitUntil([&] { return second->controller().hasDetails(); }, 10000));
    first.reset();
    ASSERT_EQ(callAs(2, "POST", QStringLiteral("/api/messages"), Json{{"chat_id", "1"}, {"content", "Still open?"}}),
              201);
    ASSERT_TRUE(waitUntil([&] { return lists(*second, QStringLiteral("Still open?")); }, 10000));
    drainEvents();
    EXPECT_EQ(test::awaitTask(db.getChatById(1))->unreadCount(), 0);
}

// Details that failed for want of the server come by themselves once the socket is back.
TEST_F(ChatScreenDevserverTest, DetailsThatCouldNotReachTheServerComeOnceTheSocketIsBack)
{
    ASSERT_TRUE(waitUntil([&] { return server.socketCount() >= 1; }, 10000));
    pointClientAt(unusedOrigin());
    auto screen = open({QStringLiteral("1"), QStringLiteral("Old Town")});
    const auto* bar = screen->findChild<QWidget*>(QStringLiteral("detailsFailedBar"));
    ASSERT_TRUE(waitUntil([&] { return bar && bar->isVisible(); }, 10000));
    EXPECT_TRUE(screen->controller().errorText().contains(AppLocalizations::current().failureNoConnection()))
        << screen->controller().errorText().toStdString();

    // The server is back and the socket connects to it again.
    pointClientAt(server.origin());
    server.dropConnections();
    EXPECT_TRUE(waitUntil([&] { return !bar->isVisible() && screen->composer()->isVisible(); }, 20000))
        << "without Retry";
}

// Named by its username and not stored, the chat is looked up first: failed details fill the
// screen, with a Retry that brings them.
TEST_F(ChatScreenDevserverTest, AChatLookedUpByNameWhoseDetailsFailOffersRetry)
{
    server.failNextAnswer(QStringLiteral("/api/routing/chat/gardenclub"), 503, R"({"error":"Service unavailable"})");
    auto screen = open({QStringLiteral("gardenclub"), QStringLiteral("Garden Club")});
    QPushButton* retry = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            for (auto* b : screen->findChildren<QPushButton*>(QStringLiteral("retryButton"))) {
                if (b->isVisible())
                    retry = b;
            }
            return retry != nullptr;
        },
        10000));
    QTest::mouseClick(retry, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return screen->controller().phase() == ChatScreenController::Phase::loaded; }, 10000));
}

// Bob changes alice's role in Riverside and bans her while she has it open: her bar follows at
// once and names the reason in her language; a send or a reaction the server refuses before the
// ban is heard of tells the same, never the server's own words.
TEST_F(ChatScreenDevserverTest, RolesAndBansAreFollowedLiveAndRefusalsNameTheReason)
{
    const QString member = QStringLiteral("/api/chats/2/members/1");
    for (const char* code : {"en", "ar"}) {
        AppLocalizations::load(LocaleId(QString::fromLatin1(code)));
        const AppLocalizations l10n = AppLocalizations::current();
        auto screen = open({QStringLiteral("2"), QStringLiteral("Riverside")});
        ChatBottomBar* bar = screen->bottomBar();
        const auto shows = [&](BottomBarKind kind) { return waitUntil([&] { return bar->kind() == kind; }, 10000); };
        ASSERT_TRUE(shows(BottomBarKind::input)) << code;

        ASSERT_EQ(callAs(2, "PUT", member, Json{{"role", "viewer"}}), 200);
        ASSERT_TRUE(shows(BottomBarKind::readOnly)) << code << ": made a viewer";
        EXPECT_EQ(bar->findChild<QLabel*>(QStringLiteral("readOnlyText"))->text(), l10n.readOnlyViewer()) << code;
        ASSERT_EQ(callAs(2, "PUT", member, Json{{"role", "member"}}), 200);
        ASSERT_TRUE(shows(BottomBarKind::input)) << code << ": a member again, without reopening";

        ASSERT_EQ(callAs(2, "POST", member + QStringLiteral("/ban"), Json{{"is_permanent", true}}), 200);
        ASSERT_TRUE(shows(BottomBarKind::banned)) << code;
        EXPECT_EQ(bar->bannedText()->text(), l10n.bannedFromChat()) << code;
        EXPECT_FALSE(mayReact(screen->controller().actions())) << code << ": no reactions offered";
        const int detailReads = requestsTo(QStringLiteral("GET"), QStringLiteral("/api/chats/2"));
        ASSERT_EQ(callAs(2, "DELETE", member + QStringLiteral("/ban")), 200);
        ASSERT_TRUE(shows(BottomBarKind::input)) << code << ": unbanned";
        // The unban asks for the chat's details again; that read reaches the server before the
        // next ban, or its answer would tell the ban ahead of the refusals below.
        ASSERT_TRUE(waitUntil([&] {
            return requestsTo(QStringLiteral("GET"), QStringLiteral("/api/chats/2")) > detailReads;
        })) << code;

        // Banned while the ban's notice is held back: the refusals say why.
        server.holdFrames();
        ASSERT_EQ(
            callAs(2, "POST", member + QStringLiteral("/ban"), Json{{"is_permanent", false}, {"duration_hours", 2}}),
            200);
        Message bobs;
        for (const Message& m : screen->messageModel()->messages()) {
            if (m.content() == QStringLiteral("Riverside is open"))
                bobs = m;
        }
        const std::optional<QString> refused =
            test::awaitTask(screen->controller().reactions().toggle(bobs, QStringLiteral("👍")));
        EXPECT_EQ(refused.value_or(QString()), l10n.reactionNotAllowed()) << code;
        ASSERT_TRUE(shows(BottomBarKind::banned)) << code << ": the details tell the ban";
        EXPECT_EQ(bar->bannedText()->text(), l10n.bannedFromChat()) << code;
        server.releaseFrames();
        ASSERT_EQ(callAs(2, "DELETE", member + QStringLiteral("/ban")), 200);
        ASSERT_TRUE(shows(BottomBarKind::input)) << code;

        server.holdFrames();
        ASSERT_EQ(callAs(2, "POST", member + QStringLiteral("/ban"), Json{{"is_permanent", true}}), 200);
        QTest::keyClicks(screen->composer()->field(), QStringLiteral("Still here?"));
        QTest::keyClick(screen->composer()->field(), Qt::Key_Return);
        ASSERT_TRUE(shows(BottomBarKind::banned)) << code << ": a refused send";
        EXPECT_EQ(bar->bannedText()->text(), l10n.bannedFromChat()) << code;
        server.releaseFrames();
        ASSERT_EQ(callAs(2, "DELETE", member + QStringLiteral("/ban")), 200);
        ASSERT_TRUE(shows(BottomBarKind::input)) << code;
        screen.reset();
        ASSERT_TRUE(test::settleRequests());
    }
    AppLocalizations::load(LocaleId(QStringLiteral("en")));
}

// Bob turns "only the owner writes" on and off in Riverside: the server tells it only as the
// chat's information having changed, and alice's bar follows each turn without her doing anything.
TEST_F(ChatScreenDevserverTest, TheOwnersWritingSettingIsFollowedLiveInTheOpenChat)
{
    auto screen = open({QStringLiteral("2"), QStringLiteral("Riverside")});
    ChatBottomBar* bar = screen->bottomBar();
    ASSERT_TRUE(waitUntil([&] { return bar->kind() == BottomBarKind::input; }, 10000));
    const struct {
        bool allowMessages;
        BottomBarKind bar;
    } turns[] = {{false, BottomBarKind::readOnly}, {true, BottomBarKind::input}, {false, BottomBarKind::readOnly}};
    for (const auto& turn : turns) {
        const Json settings{{"name", "Riverside"}, {"color", "#00BCD4"}, {"allow_messages", turn.allowMessages}};
        ASSERT_EQ(callAs(2, "PUT", QStringLiteral("/api/chats/2"), settings), 200);
        ASSERT_TRUE(waitUntil([&] { return bar->kind() == turn.bar; }, 10000))
            << "members may write: " << turn.allowMessages;
        if (turn.bar == BottomBarKind::readOnly) {
            EXPECT_EQ(bar->findChild<QLabel*>(QStringLiteral("readOnlyText"))->text(),
                      AppLocalizations::current().readOnlyOwnerOnly());
        }
    }
}

// What bob does in Riverside while alice has it open, as alice's screen and store see it.
TEST_F(ChatScreenDevserverTest, ReactionsPinsReadMarksAndLateSendsStayTrue)
{
    const QString first = postAs(2, QStringLiteral("2"), QStringLiteral("Pin me later"));
    ReplyWatch firstPage(QStringLiteral("/api/messages/chat/2"));
    auto screen = open({QStringLiteral("2"), QStringLiteral("Riverside")});
    ChatScreenController& c = screen->controller();
    ASSERT_TRUE(firstPage.wait());
    ASSERT_TRUE(waitUntil([&] { return lists(*screen, QStringLiteral("Pin me later")); }, 10000));
    const auto shown = [&] { return reactionsOf(screen->messageModel()->messages(), first); };
    const auto stored = [&] { return reactionsOf(messages(QStringLiteral("2")), first); };

    // Bob's reaction is stored, and the next message of the chat does not take it away.
    ASSERT_EQ(callAs(2, "POST", QStringLiteral("/api/messages/") + first + QStringLiteral("/reactions"),
                     Json{{"emoji", "🔥"}}),
              200);
    ASSERT_TRUE(waitUntil([&] { return shown() == QStringList{QStringLiteral("2:🔥")}; }));
    postAs(2, QStringLiteral("2"), QStringLiteral("After the reaction"));
    ASSERT_TRUE(waitUntil([&] { return lists(*screen, QStringLiteral("After the reaction")); }));
    drainEvents();
    EXPECT_EQ(shown(), QStringList{QStringLiteral("2:🔥")});
    EXPECT_EQ(stored(), QStringList{QStringLiteral("2:🔥")});

    // Alice's own reaction: refused, it is taken back with the server's reason; taken, it stays.
    const auto firstMessage = [&] {
        for (const Message& m : screen->messageModel()->messages())
            if (m.id() == first)
                return m;
        return Message();
    };
    server.respondOnce(QStringLiteral("/api/messages/") + first + QStringLiteral("/reactions"), 403,
                       R"({"error":"Reactions are closed"})");
    const std::optional<QString> refused = test::awaitTask(c.reactions().toggle(firstMessage(), QStringLiteral("👍")));
    ASSERT_TRUE(refused);
    EXPECT_TRUE(refused->contains(QStringLiteral("Reactions are closed"))) << refused->toStdString();
    drainEvents();
    EXPECT_EQ(shown(), QStringList{QStringLiteral("2:🔥")});
    EXPECT_EQ(stored(), QStringList{QStringLiteral("2:🔥")});
    EXPECT_FALSE(test::awaitTask(c.reactions().toggle(firstMessage(), QStringLiteral("👍"))));
    postAs(2, QStringLiteral("2"), QStringLiteral("After alice reacted"));
    ASSERT_TRUE(waitUntil([&] { return lists(*screen, QStringLiteral("After alice reacted")); }));
    drainEvents();
    const QStringList both{QStringLiteral("1:👍"), QStringLiteral("2:🔥")};
    EXPECT_EQ(shown(), both);
    EXPECT_EQ(stored(), both);

    // Messages that arrive while the chat is open are read, also after the chat's information
    // comes again from the server (which counted them).
    for (int i = 0; i < 3; ++i)
        postAs(2, QStringLiteral("2"), QStringLiteral("Unread? %1").arg(i));
    ASSERT_TRUE(waitUntil([&] { return lists(*screen, QStringLiteral("Unread? 2")); }));
    const int fetches = requestsTo(QStringLiteral("GET"), QStringLiteral("/api/chats/2"));
    server.pushFrame(1, Json{{"type", "chat_updated"}, {"data", Json{{"chat_id", 2}}}});
    ASSERT_TRUE(waitUntil([&] { return requestsTo(QStringLiteral("GET"), QStringLiteral("/api/chats/2")) > fetches; }));
    ASSERT_TRUE(test::settleRequests());
    EXPECT_EQ(unread(2), 0);

    // Bob pins and unpins: alice's banner follows at once, from its first pin.
    ASSERT_EQ(
        callAs(2, "POST", QStringLiteral("/api/messages/") + first + QStringLiteral("/pin"), Json{{"is_pinned", true}}),
        200);
    ASSERT_TRUE(waitUntil([&] { return c.pins().messages().size() == 1; }));
    EXPECT_EQ(c.pins().messages().first().id(), first);
    EXPECT_EQ(c.pins().index(), 0);
    ASSERT_EQ(callAs(2, "POST", QStringLiteral("/api/messages/") + first + QStringLiteral("/pin"),
                     Json{{"is_pinned", false}}),
              200);
    ASSERT_TRUE(waitUntil([&] { return c.pins().messages().isEmpty(); }));

    // A send that failed although the server stored it: the server's copy takes its place.
    server.respondOnce(QStringLiteral("/api/messages"), 504, R"({"error":"Gateway Timeout"})", "application/json",
                       QStringLiteral("POST"));
    ComposerTextEdit* field = screen->composer()->field();
    QTest::keyClicks(field, QStringLiteral("Are you there?"));
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] {
        const Message& newest = screen->messageModel()->messageAt(0);
        return newest.content() == QStringLiteral("Are you there?") && newest.status() == MessageStatus::failed;
    }));
    postAs(1, QStringLiteral("2"), QStringLiteral("Are you there?"));
    ASSERT_TRUE(
        waitUntil([&] { return !screen->messageModel()->messageAt(0).id().startsWith(QStringLiteral("local-")); }));
    drainEvents();
    EXPECT_EQ(copiesOf(*screen, QStringLiteral("Are you there?")), 1);
    int storedCopies = 0;
    for (const Message& m : messages(QStringLiteral("2")))
        storedCopies += m.content() == QStringLiteral("Are you there?") ? 1 : 0;
    EXPECT_EQ(storedCopies, 1);

    // Leaving the chat tells the server what was read: its next answer counts nothing unread.
    postAs(2, QStringLiteral("2"), QStringLiteral("Read before leaving"));
    ASSERT_TRUE(waitUntil([&] { return lists(*screen, QStringLiteral("Read before leaving")); }));
    const int pageReads = requestsTo(QStringLiteral("GET"), QStringLiteral("/api/messages/chat/2"));
    screen.reset();
    // The newest page is read once more: the server counts the chat as read.
    ASSERT_TRUE(waitUntil(
        [&] { return requestsTo(QStringLiteral("GET"), QStringLiteral("/api/messages/chat/2")) > pageReads; }));
    const int later = requestsTo(QStringLiteral("GET"), QStringLiteral("/api/chats/2"));
    server.pushFrame(1, Json{{"type", "chat_updated"}, {"data", Json{{"chat_id", 2}}}});
    ASSERT_TRUE(waitUntil([&] { return requestsTo(QStringLiteral("GET"), QStringLiteral("/api/chats/2")) > later; }));
    ASSERT_TRUE(test::settleRequests());
    EXPECT_EQ(unread(2), 0);
}

TEST_F(ChatScreenDevserverTest, OlderPagesArriveWithoutMovingTheReader)
{
    const qsizetype seeded = messages(QStringLiteral("2")).size();
    for (int i = 0; i < 120; ++i)
        postAs(2, QStringLiteral("2"), QStringLiteral("History line %1").arg(i));
    // The whole history is stored before the chat opens: the reader pages back through it.
    ASSERT_TRUE(waitUntil([&] { return messages(QStringLiteral("2")).size() == seeded + 120; }, 10000));
    drainEvents();
    auto screen = open({QStringLiteral("2"), QStringLiteral("Riverside")});
    MessageListView* list = screen->messageList();
    ASSERT_TRUE(waitUntil([&] { return screen->messageModel()->rowCount() >= 50; }, 10000));
    const int before = screen->messageModel()->rowCount();

    // Scroll up until an older page is asked for; the row on screen keeps its place.
    QString watched;
    QRect watchedRect;
    for (int step = 0; step < 200 && screen->messageModel()->rowCount() == before; ++step) {
        list->scrollBy(300);
        watched = screen->messageModel()->messageAt(std::min(before - 1, 45)).id();
        watchedRect = list->rowRect(watched);
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(waitUntil([&] { return screen->messageModel()->rowCount() > before; }, 10000));
    drainEvents();
    EXPECT_EQ(list->rowRect(watched), watchedRect);
    EXPECT_TRUE(lists(*screen, QStringLiteral("History line 0")) || screen->messageModel()->rowCount() >= 100);
}

// A catch-up bigger than a page while the reader is far up keeps the page being read; the reader
// then scrolls down through what came, without a gap.
TEST_F(ChatScreenDevserverTest, ABigCatchUpKeepsThePageTheReaderIsReading)
{
    const qsizetype seeded = messages(QStringLiteral("2")).size();
    for (int i = 0; i < 150; ++i)
        postAs(2, QStringLiteral("2"), QStringLiteral("Earlier line %1").arg(i));
    ASSERT_TRUE(waitUntil([&] { return messages(QStringLiteral("2")).size() == seeded + 150; }, 10000));
    drainEvents();
    auto screen = open({QStringLiteral("2"), QStringLiteral("Riverside")});
    ASSERT_TRUE(waitUntil([&] { return screen->controller().phase() == ChatScreenController::Phase::loaded; }, 10000));
    MessageListView* list = screen->messageList();
    for (int step = 0; step < 400 && screen->messageModel()->rowCount() < 150; ++step) {
        list->scrollBy(2000);
        QCoreApplication::processEvents();
    }
    ASSERT_GE(screen->messageModel()->rowCount(), 150);
    list->scrollBy(100000);  // at the oldest listed
    drainEvents();
    const QString read = screen->messageModel()->messageAt(screen->messageModel()->rowCount() - 1).id();

    // Sixty come while the channel is down; the reconnection's catch-up brings them at once.
    socket->disconnect();
    ASSERT_TRUE(waitUntil([&] { return server.socketCount() == 0; }));
    QString newest;
    for (int i = 0; i < 60; ++i)
        newest = postAs(2, QStringLiteral("2"), QStringLiteral("Caught up %1").arg(i));
    socket->connect();
    ASSERT_TRUE(waitUntil([&] { return hasMessage(QStringLiteral("2"), newest); }, 10000));
    drainEvents();
    EXPECT_GE(screen->messageModel()->rowOf(read), 0) << "the page being read stays";

    // Back down at the newest end, everything is listed once, in order.
    for (int step = 0; step < 400 && screen->messageModel()->messageAt(0).id() != newest; ++step) {
        list->scrollBy(-100000);
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(waitUntil([&] { return screen->messageModel()->messageAt(0).id() == newest; }, 10000));
    QStringList shown;
    for (const Message& m : screen->messageModel()->messages())
        shown << m.content();
    for (int i = 0; i < 60; ++i)
        EXPECT_EQ(shown.count(QStringLiteral("Caught up %1").arg(i)), 1) << i;
}

TEST_F(ChatScreenDevserverTest, ALongRunIntoTheOpenChatKeepsTheListBoundedAndScrollingBackReachesEachOnce)
{
    auto screen = open({QStringLiteral("2"), QStringLiteral("Riverside")});
    ASSERT_TRUE(waitUntil([&] { return screen->controller().phase() == ChatScreenController::Phase::loaded; }, 10000));
    drainEvents();
    const std::shared_ptr<ChatBloc>& bloc = screen->controller().chatBloc();
    qsizetype mostListed = 0;
    Subscription listed = bloc->listen([&](const ChatState& s) {
        if (const auto* l = std::get_if<ChatLoaded>(&s))
            mostListed = std::max(mostListed, l->messages.size());
    });

    // Bob writes on while alice stays at the newest end: each message arrives live, one by one.
    constexpr int kRun = 3 * ChatBloc::kLiveWindow / 2;
    for (int i = 0; i < kRun; ++i)
        postAs(2, QStringLiteral("2"), QStringLiteral("Run line %1").arg(i));
    const QString last = QStringLiteral("Run line %1").arg(kRun - 1);
    ASSERT_TRUE(waitUntil([&] { return screen->messageModel()->messageAt(0).content() == last; }, 20000));
    drainEvents();
    EXPECT_LE(mostListed, ChatBloc::kLiveWindow) << "the list at the newest end keeps a bounded window";

    // The server's history, newest first.
    MessageRepositoryImpl server(api);
    QStringList history;
    for (qint64 offset = 0;; offset += ChatBloc::kPageSize) {
        const QList<Message> page =
            test::awaitTask(server.getMessagesForChat(QStringLiteral("2"), ChatBloc::kPageSize, offset));
        for (const Message& m : page)
            history << m.id();
        if (page.size() < ChatBloc::kPageSize)
            break;
    }
    ASSERT_GT(history.size(), kRun);

    // Scrolling back reaches every message, in order, once.
    MessageListView* list = screen->messageList();
    for (int step = 0; step < 2000; ++step) {
        const auto* l = std::get_if<ChatLoaded>(&bloc->state());
        if (l && !l->hasMore && !l->isLoadingMore)
            break;
        list->scrollBy(2000);
        QCoreApplication::processEvents();
        waitUntil(
            [&] {
                const auto* now = std::get_if<ChatLoaded>(&bloc->state());
                return !now || !now->isLoadingMore;
            },
            10000);
    }
    drainEvents();
    QStringList shown;
    for (const Message& m : screen->messageModel()->messages())
        shown << m.id();
    EXPECT_EQ(shown, history);

    // Away from the newest end, a new message drops nothing the reader paged back to.
    postAs(2, QStringLiteral("2"), QStringLiteral("After the run"));
    ASSERT_TRUE(waitUntil(
        [&] { return screen->messageModel()->messageAt(0).content() == QStringLiteral("After the run"); }, 10000));
    EXPECT_EQ(screen->messageModel()->rowCount(), history.size() + 1);
}

TEST_F(ChatScreenDevserverTest, AMessageDeletedWhileTheFirstPageLoadsStaysDeleted)
{
    const QString text = QStringLiteral("Delete me while the page loads");
    const QString doomed = postAs(2, QStringLiteral("1"), text);
    ASSERT_TRUE(waitUntil([&] { return hasMessage(QStringLiteral("1"), doomed); }));
    // The page is worked out with the message in it, and reaches the client after its deletion.
    const QString page = QStringLiteral("/api/messages/chat/1");
    server.holdAnswers(page);
    auto screen = open({QStringLiteral("1"), QStringLiteral("Old Town")});
    ASSERT_TRUE(
        waitUntil([&] { return server.heldAnswers(page) == 1 && socket->currentChatId() == QStringLiteral("1"); }));
    ASSERT_EQ(callAs(2, "DELETE", QStringLiteral("/api/messages/") + doomed), 200);
    ASSERT_TRUE(waitUntil([&] { return !hasMessage(QStringLiteral("1"), doomed); }));
    ReplyWatch answer(page);
    server.releaseAnswers(page);
    ASSERT_TRUE(answer.wait());
    EXPECT_FALSE(hasMessage(QStringLiteral("1"), doomed));
    EXPECT_FALSE(lists(*screen, text));
    EXPECT_TRUE(lists(*screen, QStringLiteral("Market opens at nine")));
}

// Bob pins one message and unpins another while alice's screen waits for the chat's information.
TEST_F(ChatScreenDevserverTest, PinsChangedWhileTheChatLoadsReachTheBanner)
{
    const QString before = postAs(2, QStringLiteral("2"), QStringLiteral("Pinned before"));
    const QString meanwhile = postAs(2, QStringLiteral("2"), QStringLiteral("Pinned meanwhile"));
    const auto pin = [&](const QString& id, bool pinned) {
        return callAs(2, "POST", QStringLiteral("/api/messages/") + id + QStringLiteral("/pin"),
                      Json{{"is_pinned", pinned}});
    };
    ASSERT_EQ(pin(before, true), 200);
    const QString info = QStringLiteral("/api/chats/2");
    server.holdAnswers(info);
    ReplyWatch page(QStringLiteral("/api/messages/chat/2"));
    auto screen = open({QStringLiteral("2"), QStringLiteral("Riverside")});
    ASSERT_TRUE(waitUntil([&] { return server.heldAnswers(info) >= 1; }));
    ASSERT_EQ(pin(meanwhile, true), 200);
    ASSERT_EQ(pin(before, false), 200);
    const auto storedPinned = [&](const QString& id) {
        for (const Message& m : messages(QStringLiteral("2")))
            if (m.id() == id)
                return m.isPinned();
        return false;
    };
    ASSERT_TRUE(waitUntil([&] { return storedPinned(meanwhile) && !storedPinned(before); }));
    server.releaseAnswers(info);
    ASSERT_TRUE(page.wait());
    // Stored messages show before the details; the pins follow them.
    const auto banner = [&] {
        QStringList ids;
        for (const Message& m : screen->controller().pins().messages())
            ids << m.id();
        return ids;
    };
    // The pin notices ask for the details again: the banner settles on the later answer.
    EXPECT_TRUE(waitUntil([&] { return screen->controller().hasDetails() && banner() == QStringList{meanwhile}; }))
        << banner().join(u',').toStdString();
}

// Bob bans alice while her screen waits for the chat's information, which still lets her write.
TEST_F(ChatScreenDevserverTest, ABanWhileTheChatLoadsHoldsAfterItsAnswer)
{
    const QString info = QStringLiteral("/api/chats/2");
    server.holdAnswers(info);
    ReplyWatch page(QStringLiteral("/api/messages/chat/2"));
    auto screen = open({QStringLiteral("2"), QStringLiteral("Riverside")});
    ASSERT_TRUE(waitUntil([&] { return server.heldAnswers(info) >= 1; }));
    bool heard = false;
    const Subscription hook =
        socket->stream().listen([&](const SocketEvent& e) { heard |= e.type == QStringLiteral("user_banned"); });
    ASSERT_EQ(callAs(2, "POST", QStringLiteral("/api/chats/2/members/1/ban"),
                     Json{{"is_permanent", false}, {"duration_hours", 2}}),
              200);
    ASSERT_TRUE(waitUntil([&] { return heard; }));
    server.releaseAnswers(info);
    ASSERT_TRUE(page.wait());
    ASSERT_TRUE(waitUntil([&] { return screen->controller().hasDetails(); }));
    EXPECT_TRUE(screen->controller().actions().isBanned());
    EXPECT_FALSE(screen->controller().actions().canWrite());
}

// Alice's message is deleted on the server after its copy came in on the socket and before the
// send's own answer arrives.
TEST_F(ChatScreenDevserverTest, AMessageDeletedBeforeItsSendIsAnsweredStaysDeleted)
{
    auto screen = open({QStringLiteral("2"), QStringLiteral("Riverside")});
    ComposerTextEdit* field = screen->composer()->field();
    ASSERT_TRUE(waitUntil([&] { return screen->composer()->sendButton()->isEnabled(); }, 10000));
    drainEvents();
    const QString posts = QStringLiteral("/api/messages");
    const QString text = QStringLiteral("Gone before the answer");
    server.holdAnswers(posts);
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Return);
    QString id;
    ASSERT_TRUE(waitUntil([&] {
        for (const Message& m : messages(QStringLiteral("2")))
            if (m.content() == text && !m.id().startsWith(QStringLiteral("local-")))
                id = m.id();
        return !id.isEmpty();
    }));
    ASSERT_EQ(callAs(1, "DELETE", QStringLiteral("/api/messages/") + id), 200);
    ASSERT_TRUE(waitUntil([&] { return !hasMessage(QStringLiteral("2"), id); }));
    ReplyWatch answer(posts);
    server.releaseAnswers(posts);
    ASSERT_TRUE(answer.wait());
    EXPECT_FALSE(hasMessage(QStringLiteral("2"), id));
    EXPECT_EQ(copiesOf(*screen, text), 0);
}

TEST_F(ChatScreenDevserverTest, AMessageLinkOpensAtTheMessageAndOddIdsStayInTheirSegment)
{
    for (int i = 0; i < 40; ++i)
        postAs(3, QStringLiteral("1"), QStringLiteral("Filler %1").arg(i));
    drainEvents();
    auto screen = open({QStringLiteral("oldtown"), QStringLiteral("Old Town"), QStringLiteral("3")});
    ASSERT_TRUE(waitUntil([&] { return lists(*screen, QStringLiteral("Market opens at nine")); }, 10000));
    drainEvents();
    EXPECT_EQ(screen->messageList()->highlightedId(), QStringLiteral("3"));
    const QRect row = screen->messageList()->rowRect(QStringLiteral("3"));
    EXPECT_FALSE(row.isNull());
    EXPECT_TRUE(screen->messageList()->viewport()->rect().intersects(row)) << "the target is on screen";

    // An id from a link reaches the path only percent-encoded; the failed look-up opens the newest.
    server.clearRequests();
    auto odd = open({QStringLiteral("1"), QStringLiteral("Old Town"), QStringLiteral("4/../../users/me?x=1")});
    ASSERT_TRUE(waitUntil([&] { return lists(*odd, QStringLiteral("Filler 39")); }, 10000));
    bool sawContext = false;
    for (const RecordedRequest& r : server.requests()) {
        if (r.path.endsWith(QStringLiteral("/context"))) {
            sawContext = true;
            EXPECT_EQ(r.rawPath, QStringLiteral("/api/messages/4%2F..%2F..%2Fusers%2Fme%3Fx%3D1/context"));
        }
        EXPECT_NE(r.path, QStringLiteral("/api/users/me"));
    }
    EXPECT_TRUE(sawContext);
}

// Alice sends "ok" twice; the server takes the first and refuses the second, and the first's
// copy comes in on the socket while both sends still wait for their answers.
TEST_F(ChatScreenDevserverTest, TheSameTextTwiceWithTheSecondRefusedShowsOneSentAndOneFailed)
{
    auto screen = open({QStringLiteral("2"), QStringLiteral("Riverside")});
    ComposerTextEdit* field = screen->composer()->field();
    ASSERT_TRUE(waitUntil([&] { return screen->composer()->sendButton()->isEnabled(); }, 10000));
    drainEvents();
    QSignalSpy failures(&screen->controller().outbox(), &ChatOutbox::sendFailed);
    const QString posts = QStringLiteral("/api/messages");
    const QString ok = QStringLiteral("ok");
    const auto kinds = [&](const QList<Message>& list) {
        QStringList out;
        for (const Message& m : list) {
            if (m.content() == ok)
                out << (m.id().startsWith(QStringLiteral("local-")) ? messageStatusName(m.status())
                                                                    : QStringLiteral("server"));
        }
        out.sort();
        return out;
    };

    // The server's copy of the first send, answered only when the test says so; the second is refused.
    const Json copy{{"id", "9001"},
                    {"chat_id", "2"},
                    {"sender_id", 1},
                    {"content", "ok"},
                    {"sent_at", DateTime::now().toUtc().toIso8601String().toStdString()}};
    server.respondOnce(posts, 201, QByteArray::fromStdString(copy.dump()), "application/json", QStringLiteral("POST"));
    server.respondOnce(posts, 403, R"({"error":"Slow down"})", "application/json", QStringLiteral("POST"));
    server.holdAnswers(posts);
    for (int i = 1; i <= 2; ++i) {
        QTest::keyClicks(field, ok);
        QTest::keyClick(field, Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return requestsTo(QStringLiteral("POST"), posts) == i; }));
    }
    server.pushFrame(1, Json{{"type", "new_message"}, {"data", copy}});
    ASSERT_TRUE(
        waitUntil([&] { return kinds(screen->messageModel()->messages()).contains(QStringLiteral("server")); }));
    drainEvents();
    EXPECT_EQ(kinds(screen->messageModel()->messages()),
              (QStringList{QStringLiteral("sending"), QStringLiteral("server")}))
        << "the copy answers one of the two sends";

    server.releaseAnswers(posts);
    const QStringList oneOfEach{QStringLiteral("failed"), QStringLiteral("server")};
    ASSERT_TRUE(waitUntil([&] { return kinds(screen->messageModel()->messages()) == oneOfEach; }))
        << kinds(screen->messageModel()->messages()).join(QLatin1Char(',')).toStdString();
    drainEvents();
    EXPECT_EQ(kinds(screen->messageModel()->messages()), oneOfEach);
    EXPECT_EQ(kinds(messages(QStringLiteral("2"))), oneOfEach);
    // Told after the state it tells of, which a loaded machine may reach after the drain above.
    EXPECT_TRUE(waitUntil([&] { return failures.count() > 0; }));
    drainEvents();
    ASSERT_EQ(failures.count(), 1);
    EXPECT_TRUE(failures.at(0).at(1).toString().contains(QStringLiteral("Slow down")))
        << failures.at(0).at(1).toString().toStdString();
}

// In a chat where nothing of hers is listed, alice's copies being sent and failed carry her own
// card (her avatar, not the grey placeholder), also when the chat is read again from the store.
TEST_F(ChatScreenDevserverTest, OwnCopiesBeingSentOrFailedCarryTheUsersOwnCard)
{
    test::awaitTask(api->getCurrentUser());  // kept as a sign-in keeps it
    const QString posts = QStringLiteral("/api/messages");
    const auto cardOf = [](ChatScreen& s, const QString& content) -> std::optional<Message> {
        for (const Message& m : s.messageModel()->messages()) {
            if (m.content() == content)
                return m;
        }
        return std::nullopt;
    };
    const auto expectAlices = [](const Message& m, const char* what) {
        ASSERT_TRUE(m.sender().has_value()) << what;
        EXPECT_EQ(m.sender()->avatarEmoji().value_or(QString()), QStringLiteral("🦊")) << what;
        EXPECT_EQ(m.sender()->avatarColor().value_or(QString()), QStringLiteral("#FF9800")) << what;
        EXPECT_EQ(senderAvatarColor(m), QColor(0xFF, 0x98, 0x00)) << what;
    };
    auto screen = open({QStringLiteral("2"), QStringLiteral("Riverside")});
    ComposerTextEdit* field = screen->composer()->field();
    ASSERT_TRUE(waitUntil([&] { return screen->composer()->sendButton()->isEnabled(); }, 10000));
    const auto send = [&](const QString& text) {
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
    };

    server.respondOnce(posts, 400, R"({"error":"Bad request"})", "application/json", QStringLiteral("POST"));
    send(QStringLiteral("Refused one"));
    std::optional<Message> failed;
    ASSERT_TRUE(waitUntil(
        [&] {
            failed = cardOf(*screen, QStringLiteral("Refused one"));
            return failed && failed->status() == MessageStatus::failed;
        },
        10000));
    expectAlices(*failed, "failed");

    // Neither the answer nor the live copy comes until the test says so.
    server.holdAnswers(posts);
    server.holdFrames();
    send(QStringLiteral("Held one"));
    std::optional<Message> sending;
    ASSERT_TRUE(waitUntil([&] { return (sending = cardOf(*screen, QStringLiteral("Held one"))).has_value(); }));
    EXPECT_EQ(sending->status(), MessageStatus::sending);
    expectAlices(*sending, "sending");
    server.releaseAnswers(posts);
    server.releaseFrames();
    ASSERT_TRUE(waitUntil(
        [&] {
            sending = cardOf(*screen, QStringLiteral("Held one"));
            return sending && sending->status() == MessageStatus::sent;
        },
        10000));
    screen.reset();
    ASSERT_TRUE(test::settleRequests());

    auto again = open({QStringLiteral("2"), QStringLiteral("Riverside")});
    ASSERT_TRUE(waitUntil([&] { return (failed = cardOf(*again, QStringLiteral("Refused one"))).has_value(); }, 10000));
    EXPECT_EQ(failed->status(), MessageStatus::failed);
    expectAlices(*failed, "failed, from the store");
}

TEST_F(ChatScreenDevserverTest, AFloodIntoTheOpenChatIsStoredInBatchesWhileTheLoopAnswers)
{
    auto screen = open({QStringLiteral("1"), QStringLiteral("Old Town")});
    ASSERT_TRUE(waitUntil([&] { return lists(*screen, QStringLiteral("Market opens at nine")); }, 10000));
    drainEvents();
    const qint64 unreadBefore = unread(1);

    // Every tenth frame repeats the one before it.
    constexpr int kFrames = 10'000;
    int distinct = 0;
    for (int i = 0; i < kFrames; ++i)
        distinct += i % 10 == 9 ? 0 : 1;
    // Each state of the list is drawn: it changes once per batch, not once per message.
    int states = 0;
    Subscription listed = screen->controller().chatBloc()->listen([&](const ChatState&) { ++states; });
    int turns = 0;
    QTimer ticker;
    ticker.setInterval(0);
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++turns; });
    ticker.start();
    const qint64 start = DateTime::now().millisecondsSinceEpoch() - kFrames;
    for (int i = 0; i < kFrames; ++i) {
        const int id = i % 10 == 9 ? i - 1 : i;
        server.pushFrame(
            1, Json{{"type", "new_message"},
                    {"data",
                     {{"id", "flood-" + std::to_string(id)},
                      {"chat_id", "1"},
                      {"sender_id", 2},
                      {"content", "flood " + std::to_string(id)},
                      {"sent_at",
                       DateTime::fromMillisecondsSinceEpoch(start + id, true).toIso8601String().toStdString()}}}});
    }
    const QString last = QStringLiteral("flood 9998");
    ASSERT_TRUE(waitUntil(
        [&] {
            const QList<Message> newest = test::awaitTask(db.getMessages(QStringLiteral("1"), 1));
            return !newest.isEmpty() && newest.first().content() == last;
        },
        120'000));
    ASSERT_TRUE(waitUntil([&] { return screen->messageModel()->messageAt(0).content() == last; }, 10000));
    drainEvents();
    ticker.stop();

    // The store keeps the chat's newest messages only (a bounded number), each once.
    QSet<QString> stored;
    int storedRows = 0;
    for (const Message& m : test::awaitTask(db.getMessages(QStringLiteral("1"), 2 * kFrames))) {
        if (m.id().startsWith(QStringLiteral("flood-"))) {
            stored.insert(m.id());
            ++storedRows;
        }
    }
    EXPECT_EQ(stored.size(), storedRows);
    EXPECT_GE(storedRows, std::min(distinct, LocalDatabase::kKeptPerChat));
    EXPECT_LE(storedRows, LocalDatabase::kKeptPerChat + LocalDatabase::kTrimEvery);
    EXPECT_EQ(unread(1), unreadBefore) << "the open chat counts nothing unread";
    EXPECT_EQ(screen->messageModel()->messageAt(0).content(), last);
    QSet<QString> shown;
    for (const Message& m : screen->messageModel()->messages())
        shown.insert(m.id());
    EXPECT_EQ(shown.size(), screen->messageModel()->rowCount()) << "each message listed once";
    EXPECT_GT(turns, 10) << "the event loop turned between batches";
    EXPECT_LT(states, kFrames / 20);
}

#include "core/layout/right_panel_controller.h"
#include "core/navigation/app_router.h"
#include "core/navigation/app_routes.h"
#include "core/theme/app_theme.h"
#include "presentation/layout/main_layout.h"
#include "core/navigation/routes.h"

#include <QApplication>
#include <QDir>
#include <QLabel>

TEST_F(ChatScreenDevserverTest, TheChatInTheRightPaneOfTheWideLayout)
{
    AppRouter router{appRoutes(), QStringLiteral("/chats")};
    auto shared = std::make_shared<RightPanelController>();
    RightPanelController& panel = *shared;
    panel.setPageBuilder([this, &router](const QString& pageId, const RouteState& state, QWidget* parent) -> QWidget* {
        if (pageId != Pages::chat)
            return nullptr;
        return new ChatScreen(context(), deps(), ChatScreen::argsFromRoute(state), parent);
    });
    const QString dir = QStringLiteral(ZELMO_BINARY_DIR "/artifacts/chat");
    QDir().mkpath(dir);
    for (const bool dark : {false, true}) {
        AppTheme::apply(*qApp, dark ? AppTheme::dark() : AppTheme::light());
        auto* chats = new QLabel(QStringLiteral("Chats"));
        chats->setAlignment(Qt::AlignCenter);
        MainLayout layout(chats, 0, nullptr, standardNavigator(router, chats, shared), nullptr);
        layout.resize(1280, 720);
        layout.show();
        drainEvents();
        const Destination oldTown = routes::chat(QStringLiteral("1"), QStringLiteral("Old Town"));
        panel.replaceWith(panel.buildPage(oldTown.pageId, oldTown.state), QStringLiteral("1"));
        ChatScreen* screen = nullptr;
        ASSERT_TRUE(waitUntil(
            [&] {
                screen = panel.pane() ? qobject_cast<ChatScreen*>(panel.pane()->topPage()) : nullptr;
                return screen && lists(*screen, QStringLiteral("Market opens at nine"));
            },
            10000));
        drainEvents();
        EXPECT_FALSE(screen->findChild<QToolButton*>(QStringLiteral("backButton"))->isVisible())
            << "the pane's chat has nowhere to go back to";
        EXPECT_TRUE(layout.grab().save(
            dir + (dark ? QStringLiteral("/chat-wide-pane-dark.png") : QStringLiteral("/chat-wide-pane-light.png"))));
        panel.discardPane();
        panel.clearSelection();
        // The pane's pages go now, while the connection they leave their chat on still exists.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        drainEvents();
    }
    AppTheme::apply(*qApp, AppTheme::light());
    panel.setPageBuilder({});
}

#include "presentation/pages/chat/message_options.h"
#include "presentation/pages/chat/pinned_banner.h"
#include "presentation/widgets/overlay_host.h"

#include <QVBoxLayout>

namespace {

class ChatScreenWindowTest : public ChatScreenDevserverTest {
protected:
    // The widget with the keyboard when it is inside the open overlay, or null.
    static QWidget* focusInSheet(ChatWindow& w)
    {
        QWidget* focus = QApplication::focusWidget();
        QWidget* sheet = w.overlay->topContent();
        return sheet && focus && sheet->isAncestorOf(focus) ? focus : nullptr;
    }
};

}  // namespace

// Every way a pinned message goes is seen at once: alice deletes her own, bob deletes his, alice
// deletes all of bob's; a later copy of the chat from the store does not bring one back.
TEST_F(ChatScreenWindowTest, DeletedPinsLeaveTheBannerAtOnceAndStayGone)
{
    const QString own = postAs(1, QStringLiteral("1"), QStringLiteral("Alice's pinned note"));
    const QString bobs = postAs(2, QStringLiteral("1"), QStringLiteral("Bob's pinned note"));
    const QString bobsOther = postAs(2, QStringLiteral("1"), QStringLiteral("Bob's other pin"));
    for (const QString& id : {own, bobs, bobsOther})
        ASSERT_EQ(callAs(1, "POST", QStringLiteral("/api/messages/") + id + QStringLiteral("/pin"),
                         Json{{"is_pinned", true}}),
                  200);
    ChatWindow w = openInWindow({QStringLiteral("1"), QStringLiteral("Old Town")}, false);
    ChatScreenController& c = w.screen->controller();
    const auto pinned = [&] {
        QStringList ids;
        for (const Message& m : c.pins().messages())
            ids << m.id();
        return ids;
    };
    const auto showsAny = [&](const QStringList& ids) {
        return std::any_of(ids.begin(), ids.end(), [&](const QString& id) { return pinned().contains(id); });
    };
    ASSERT_TRUE(waitUntil(
        [&] { return pinned().contains(own) && pinned().contains(bobs) && pinned().contains(bobsOther); }, 10000))
        << pinned().join(u',').toStdString();
    ASSERT_TRUE(w.screen->pinnedBanner()->isVisible());

    ASSERT_TRUE(test::awaitTask(c.messageActions().deleteMessage(own)));
    EXPECT_FALSE(pinned().contains(own)) << "the own delete, as soon as the server took it";
    ASSERT_EQ(callAs(2, "DELETE", QStringLiteral("/api/messages/") + bobs), 200);
    EXPECT_TRUE(waitUntil([&] { return !pinned().contains(bobs); })) << "the live deletion";
    ASSERT_EQ(callAs(1, "DELETE", QStringLiteral("/api/chats/1/members/2/messages")), 200);
    EXPECT_TRUE(waitUntil([&] { return !pinned().contains(bobsOther); })) << "all of bob's messages";

    // The stored chat changes with the next message; its copy of the pins is older.
    postAs(3, QStringLiteral("1"), QStringLiteral("After the deletions"));
    ASSERT_TRUE(waitUntil([&] { return lists(*w.screen, QStringLiteral("After the deletions")); }, 10000));
    ASSERT_TRUE(test::settleRequests());
    EXPECT_FALSE(showsAny({own, bobs, bobsOther})) << pinned().join(u',').toStdString();
    EXPECT_EQ(w.screen->pinnedBanner()->isVisible(), !pinned().isEmpty());
}

// Deleted or absorbed while open: the pane empties (wide) or the window goes back to the chats
// (narrow), with a word in the interface's language; another chat's deletion changes nothing.
TEST_F(ChatScreenWindowTest, AChatDeletedWhileOpenClosesSayingSo)
{
    AppLocalizations::load(LocaleId(QStringLiteral("ru")));
    const struct {
        bool inPane;
        const char* chatId;
        QStringList expected;
    } cases[] = {
        {true, "2", {QStringLiteral("clear")}},
        {false, "1", {QStringLiteral("go /chats")}},
    };
    for (const auto& k : cases) {
        const QString id = QString::fromLatin1(k.chatId);
        ChatWindow w = openInWindow({id, std::nullopt}, k.inPane);
        ASSERT_TRUE(waitUntil([&] { return socket->currentChatId() == id; }, 10000));
        server.pushFrame(1, Json{{"type", "chat_deleted"}, {"data", Json{{"chat_id", 4}}}});
        server.pushFrame(1, Json{{"type", "chat_deleted"}, {"data", Json{{"chat_id", id.toLongLong()}}}});
        ASSERT_TRUE(waitUntil([&] { return !w.nav->calls.empty(); }, 10000)) << k.chatId;
        drainEvents();
        EXPECT_EQ(w.nav->lines(), k.expected) << k.chatId;
        EXPECT_EQ(w.overlay->currentSnackBarText(), AppLocalizations::current().chatNoLongerExists()) << k.chatId;
    }
    const QString russian = AppLocalizations::current().chatNoLongerExists();
    EXPECT_NE(russian, AppLocalizations::load(LocaleId(QStringLiteral("en"))).chatNoLongerExists());
}

// Up and Down move a current message over the rows on screen; Shift+F10, the Menu key and Enter
// open its options as a right click does.
TEST_F(ChatScreenWindowTest, TheKeyboardPicksAMessageAndOpensItsOptions)
{
    postAs(2, QStringLiteral("1"), QStringLiteral("Older by keyboard"));
    const QString newest = postAs(2, QStringLiteral("1"), QStringLiteral("Picked by keyboard"));
    ChatWindow w = openInWindow({QStringLiteral("1"), QStringLiteral("Old Town")}, false);
    ASSERT_TRUE(waitUntil([&] { return lists(*w.screen, QStringLiteral("Picked by keyboard")); }, 10000));
    drainEvents();
    MessageListView* list = w.screen->messageList();
    MessageListModel* model = w.screen->messageModel();
    ASSERT_EQ(model->messageAt(0).id(), newest);
    list->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(list->currentId().isEmpty());
    QTest::keyClick(list, Qt::Key_Up);
    EXPECT_EQ(list->currentId(), newest) << "the first key picks the newest row on screen";
    QTest::keyClick(list, Qt::Key_Up);
    EXPECT_EQ(list->currentId(), model->messageAt(1).id());
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(list->currentId(), newest) << "the newest stays current at the end";

    QStringList asked;
    QObject::connect(list, &MessageListView::contextMenuRequested, list,
                     [&asked](const Message& m, QPoint) { asked << m.id(); });
    const std::pair<Qt::Key, Qt::KeyboardModifiers> keys[] = {
        {Qt::Key_F10, Qt::ShiftModifier}, {Qt::Key_Menu, Qt::NoModifier}, {Qt::Key_Return, Qt::NoModifier}};
    for (const auto& [key, modifiers] : keys) {
        QTest::keyClick(list, key, modifiers);
        ASSERT_TRUE(waitUntil([&] { return w.overlay->modalCount() == 1; })) << key;
        EXPECT_NE(qobject_cast<MessageOptionsSheet*>(w.overlay->topContent()), nullptr) << key;
        EXPECT_EQ(asked.value(asked.size() - 1), newest) << key;
        w.overlay->dismissTop();
        ASSERT_TRUE(waitUntil([&] { return w.overlay->modalCount() == 0; })) << key;
    }
}

#include "presentation/pages/chat/composer_rules.h"

#include <QClipboard>

// The options sheet worked by keys alone: the keyboard starts inside it, Tab and the arrows go
// round its reactions and entries without leaving it, Enter picks one, and closing it gives the
// keyboard back to the message.
TEST_F(ChatScreenWindowTest, TheOptionsSheetIsWorkedByKeysAlone)
{
    const QString bobs = postAs(2, QStringLiteral("1"), QStringLiteral("Bob asks by keyboard"));
    const QString own = postAs(1, QStringLiteral("1"), QStringLiteral("Alice deletes by keyboard"));
    ChatWindow w = openInWindow({QStringLiteral("1"), QStringLiteral("Old Town")}, false);
    ASSERT_TRUE(waitUntil([&] { return lists(*w.screen, QStringLiteral("Alice deletes by keyboard")); }, 10000));
    server.respondOnce(QStringLiteral("/api/messages"), 504, R"({"error":"Gateway Timeout"})", "application/json",
                       QStringLiteral("POST"));
    QTest::keyClicks(w.screen->composer()->field(), QStringLiteral("Alice sends again"));
    QTest::keyClick(w.screen->composer()->field(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return w.screen->messageModel()->messageAt(0).status() == MessageStatus::failed; }));
    const QString failed = w.screen->messageModel()->messageAt(0).id();
    drainEvents();

    MessageListView* list = w.screen->messageList();
    MessageListModel* model = w.screen->messageModel();
    const AppLocalizations l10n = AppLocalizations::current();
    const auto inSheet = [&] { return focusInSheet(w); };
    const auto textOf = [](QWidget* widget) {
        auto* button = qobject_cast<QAbstractButton*>(widget);
        return button ? button->text() : QString();
    };
    const auto openOn = [&](const QString& id) { return openSheetByKeys(w, id); };
    // Presses the key until the focus shows the text, never leaving the sheet.
    const auto moveTo = [&](Qt::Key key, const QString& text) {
        for (int i = 0; i < 20; ++i) {
            QWidget* focus = inSheet();
            if (!focus)
                return false;
            if (textOf(focus) == text)
                return true;
            QTest::keyClick(focus, key);
        }
        return false;
    };

    // Escape gives the keyboard back to the message it was opened on.
    ASSERT_TRUE(openOn(bobs));
    EXPECT_NE(inSheet(), nullptr) << "the keyboard starts inside the sheet";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return w.overlay->modalCount() == 0; }));
    EXPECT_EQ(QApplication::focusWidget(), list);
    EXPECT_EQ(list->currentId(), bobs);

    const QString thumbs = quickReactions().first();
    const struct {
        const char* name;
        QString id;
        Qt::Key key;
        QString entry;
        std::function<bool()> done;
    } cases[] = {
        {"reply", bobs, Qt::Key_Down, l10n.reply(),
         [&] {
             const auto& to = w.screen->controller().outbox().replyTo();
             return to && to->id() == bobs && w.screen->composer()->field()->hasFocus();
         }},
        {"copy", bobs, Qt::Key_Tab, l10n.copy(),
         [&] { return QGuiApplication::clipboard()->text() == QStringLiteral("Bob asks by keyboard"); }},
        {"reaction", bobs, Qt::Key_Backtab, thumbs,
         [&] { return reactionsOf(model->messages(), bobs).contains(QStringLiteral("1:") + thumbs); }},
        {"delete", own, Qt::Key_Up, l10n.delete_(), [&] { return model->rowOf(own) < 0; }},
        {"send again", failed, Qt::Key_Down, l10n.resendMessage(),
         [&] {
             const Message newest = model->messageAt(0);
             return newest.content() == QStringLiteral("Alice sends again") && newest.status() == MessageStatus::sent;
         }},
    };
    for (const auto& k : cases) {
        ASSERT_TRUE(openOn(k.id)) << k.name;
        ASSERT_TRUE(moveTo(k.key, k.entry))
            << k.name << ": focus on " << textOf(QApplication::focusWidget()).toStdString();
        EXPECT_TRUE(AppTheme::hasKeyboardFocus(QApplication::focusWidget()))
            << k.name << ": the ring shows where the keys are";
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return w.overlay->modalCount() == 0; })) << k.name;
        EXPECT_TRUE(waitUntil(k.done, 10000)) << k.name;
    }
}

#include "core/theme/theme.h"

// The full emoji grid behind "more" worked by keys alone: the keyboard lands on its first emoji
// with the ring, the arrows move it the way they point and stop at the edges, Enter reacts with
// it, Escape closes the sheet; either way the message has the keyboard again.
TEST_F(ChatScreenWindowTest, TheFullEmojiGridIsWorkedByKeysAlone)
{
    const QString bobs = postAs(2, QStringLiteral("1"), QStringLiteral("Bob waits for an emoji"));
    ChatWindow w = openInWindow({QStringLiteral("1"), QStringLiteral("Old Town")}, false);
    ASSERT_TRUE(waitUntil([&] { return lists(*w.screen, QStringLiteral("Bob waits for an emoji")); }, 10000));
    drainEvents();
    MessageListView* list = w.screen->messageList();
    const auto openGrid = [&]() -> EmojiGrid* {
        if (!openSheetByKeys(w, bobs))
            return nullptr;
        for (int i = 0; i < 12 && focusInSheet(w) && focusInSheet(w)->objectName() != QLatin1String("moreReactions");
             ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        if (!focusInSheet(w))
            return nullptr;
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        auto* sheet = qobject_cast<MessageOptionsSheet*>(w.overlay->topContent());
        return sheet && sheet->showsAllEmoji() ? sheet->emojiGrid() : nullptr;
    };

    EmojiGrid* grid = openGrid();
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(QApplication::focusWidget(), grid);
    EXPECT_TRUE(AppTheme::hasKeyboardFocus(grid));
    EXPECT_EQ(grid->currentIndex(), 0);
    QTest::keyClick(grid, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return w.overlay->modalCount() == 0; }));
    EXPECT_EQ(QApplication::focusWidget(), list);
    EXPECT_EQ(list->currentId(), bobs);

    grid = openGrid();
    ASSERT_NE(grid, nullptr);
    const struct {
        Qt::Key key;
        Qt::LayoutDirection direction;
        int expected;
    } moves[] = {
        {Qt::Key_Up, Qt::LeftToRight, 0},    {Qt::Key_Left, Qt::LeftToRight, 0},   {Qt::Key_Right, Qt::LeftToRight, 1},
        {Qt::Key_Right, Qt::LeftToRight, 2}, {Qt::Key_Down, Qt::LeftToRight, 12},  {Qt::Key_Left, Qt::LeftToRight, 11},
        {Qt::Key_Left, Qt::RightToLeft, 12}, {Qt::Key_Right, Qt::RightToLeft, 11},
    };
    for (const auto& m : moves) {
        grid->setLayoutDirection(m.direction);
        QTest::keyClick(grid, m.key);
        EXPECT_EQ(grid->currentIndex(), m.expected) << m.key << " " << m.direction;
    }
    grid->setLayoutDirection(Qt::LeftToRight);
    // The ring is drawn round the current emoji, in the theme's primary colour.
    const QColor primary = schemeFor(grid).primary;
    const QImage drawn = grid->grab(grid->cellRect(11).toAlignedRect()).toImage();
    int ring = 0;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x) {
            const QColor c(drawn.pixel(x, y));
            ring += std::abs(c.red() - primary.red()) + std::abs(c.green() - primary.green()) +
                                std::abs(c.blue() - primary.blue()) <
                            40
                        ? 1
                        : 0;
        }
    EXPECT_GT(ring, drawn.width()) << "the focus ring";

    const QString chosen = composerEmoji().at(11);
    QTest::keyClick(grid, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return w.overlay->modalCount() == 0; }));
    EXPECT_EQ(QApplication::focusWidget(), list);
    EXPECT_TRUE(waitUntil(
        [&] { return reactionsOf(w.screen->messageModel()->messages(), bobs).contains(QStringLiteral("1:") + chosen); },
        10000));
}
