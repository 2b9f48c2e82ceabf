// What alice sends, however its request ends: the client dies while a piece is on its way, the
// server stores it and answers 500, the answer never comes while the chat is closed, two sends of
// one text cross, the server refuses. Each outcome as the store file keeps it (read by a fresh
// store object, as the next run reads it) and as the chat screen shows it.
#include "integration/chat/chat_screen_fixture.h"
#include "core/time/clock.h"
#include "support/fake_scheduler.h"
#include "presentation/pages/chat/chat_composer.h"
#include "presentation/pages/chat/message_options.h"
#include "presentation/widgets/shared_dialogs.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace zelmo;
using zelmo::test::ChatScreenDevserverTest;
using zelmo::test::ChatWindow;
using zelmo::test::drainEvents;
using zelmo::test::waitUntil;

namespace {

const QString kChat = QStringLiteral("2");
const QString kPosts = QStringLiteral("/api/messages");

// The device's clock stepped by `step` from the system's, for a scope: the server's stays.
class SteppedClock : public Clock {
public:
    explicit SteppedClock(std::chrono::milliseconds step) : m_stepUs(step.count() * 1000) {}
    qint64 nowMicroseconds() const override { return SystemClock().nowMicroseconds() + m_stepUs; }

private:
    qint64 m_stepUs;
};

struct ClockStep {
    explicit ClockStep(std::chrono::milliseconds step) { Clock::install(std::make_shared<SteppedClock>(step)); }
    ~ClockStep() { Clock::install(nullptr); }
    ClockStep(const ClockStep&) = delete;
    ClockStep& operator=(const ClockStep&) = delete;
};

class SendOutcomesTest : public ChatScreenDevserverTest {
protected:
    // The messages carrying the marker, each as "server" or its local status, sorted.
    static QStringList kinds(const QList<Message>& list, const QString& marker)
    {
        QStringList out;
        for (const Message& m : list) {
            if (m.content().contains(marker))
                out << (m.id().startsWith(QStringLiteral("local-")) ? messageStatusName(m.status())
                                                                    : QStringLiteral("server"));
        }
        out.sort();
        return out;
    }
    static std::string text(const QStringList& kinds) { return kinds.join(QLatin1Char(',')).toStdString(); }
    static QStringList shown(const ChatWindow& w, const QString& marker)
    {
        return kinds(w.screen->messageModel()->messages(), marker);
    }
    // What the next run reads from the store file.
    QStringList storedAtNextStart(const QString& marker)
    {
        std::unique_ptr<LocalDatabase> nextOwned = LocalDatabase::create();
        LocalDatabase& next = *nextOwned;
        test::awaitTask(next.init(platform.paths->databasesPath()));
        test::awaitTask(next.failInterruptedSends(kChat));
        return kinds(test::awaitTask(next.getMessages(kChat, 1000)), marker);
    }
    bool storeHoldsServerCopy(const QString& marker)
    {
        for (const Message& m : messages(kChat))
            if (m.content().contains(marker) && !m.id().startsWith(QStringLiteral("local-")))
                return true;
        return false;
    }
    static void send(const ChatWindow& w, const QString& text)
    {
        ComposerTextEdit* field = w.screen->composer()->field();
        ASSERT_TRUE(waitUntil([&] { return w.screen->composer()->sendButton()->isEnabled(); }, 10000));
        field->setFocus();
        field->setTextSilently(text);
        QTest::keyClick(field, Qt::Key_Return);
    }
    int posts() const { return requestsTo(QStringLiteral("POST"), kPosts); }
    // A text of three pieces, each carrying the marker.
    static QString threePieces(const QString& marker)
    {
        QString text;
        for (int i = 0; text.size() < 2400; ++i)
            text += marker + QString::number(i) + QLatin1Char(' ');
        return text;
    }
    // The copies of the marker the server holds.
    int serverCopies(const QString& marker)
    {
        int n = 0;
        for (const Message& m : test::awaitTask(api->getMessagesForChat(kChat, 200, 0)))
            n += m.content().contains(marker) ? 1 : 0;
        return n;
    }
    // The texts of the marker's messages as they read, oldest first.
    static QStringList reading(QList<Message> list, const QString& marker)
    {
        list.removeIf([&](const Message& m) { return !m.content().contains(marker); });
        std::sort(list.begin(), list.end(), [](const Message& a, const Message& b) { return b.isNewerThan(a); });
        QStringList out;
        for (const Message& m : list)
            out << m.content();
        return out;
    }
    static QStringList storedReading(LocalDatabase& store, const QString& marker)
    {
        return reading(test::awaitTask(store.getMessages(kChat, 1000)), marker);
    }
    // Sends the text with the device's clock `ageMs` behind, the server answering 500 without
    // storing it: a failed copy whose first send lies that far back.
    void sendFailedAgo(const ChatWindow& w, const QString& marker, qint64 ageMs)
    {
        ScopedFixedClock clock(DateTime::fromMillisecondsSinceEpoch(DateTime::now().millisecondsSinceEpoch() - ageMs));
        server.respondOnce(kPosts, 500, R"({"error":"Internal server error"})", "application/json",
                           QStringLiteral("POST"));
        send(w, marker);
        EXPECT_TRUE(waitUntil([&] { return shown(w, marker) == QStringList{"failed"}; })) << text(shown(w, marker));
        drainEvents();
    }
    static void resendOldestFailed(const ChatWindow& w, const QString& marker)
    {
        const std::optional<Message> failed = oldestFailed(w, marker);
        ASSERT_TRUE(failed.has_value());
        EXPECT_TRUE(visibleMessageOptions(*failed, w.screen->controller().actions()).contains(MessageOption::resend));
        w.screen->controller().outbox().resend(*failed);
    }
    // Opens the message's options by keys and presses the entry.
    static bool pickOption(const ChatWindow& w, const QString& id, const QString& entry)
    {
        if (!openSheetByKeys(w, id))
            return false;
        for (QAbstractButton* button : w.overlay->topContent()->findChildren<QAbstractButton*>()) {
            if (button->text() == entry) {
                button->click();
                return true;
            }
        }
        return false;
    }
    // The texts of the marker's messages in the order the list has them, oldest first.
    static QString listedText(const QList<Message>& newestFirst, const QString& marker)
    {
        QStringList out;
        for (auto it = newestFirst.crbegin(); it != newestFirst.crend(); ++it)
            if (it->content().contains(marker))
                out << it->content();
        return out.join(QLatin1Char(' '));
    }
    static std::optional<Message> oldestFailed(const ChatWindow& w, const QString& marker)
    {
        std::optional<Message> oldest;
        for (const Message& m : w.screen->messageModel()->messages())
            if (m.content().contains(marker) && m.status() == MessageStatus::failed &&
                (!oldest || oldest->isNewerThan(m)))
                oldest = m;
        return oldest;
    }
};

}  // namespace

TEST_F(SendOutcomesTest, WhatIsSentIsKeptUntilTheServerHasItAndShownOnce)
{
    const ChatScreenArgs riverside{kChat, QStringLiteral("Riverside")};
    struct Row {
        const char* what;
        QString marker;
        // Sends the row's text from the window, stages the server, and leaves the window (or a
        // new one) showing the outcome; returns the window to look at.
        std::function<ChatWindow(ChatWindow)> run;
        QStringList expected;
        // A failure told on the screen, and whether the failed copy may be sent again.
        std::optional<QString> snack{};
        bool resendable = true;
        // Requests the row posted, and the copies the server holds after it.
        std::optional<int> posted{};
        std::optional<int> onServer{};
    };
    // Stores the next run opens; they outlive the rows' windows.
    std::vector<std::unique_ptr<LocalDatabase>> nextRuns;
    // The client dies while `lost` is on its way; the next run opens the chat over a fresh store
    // object, finds every piece failed, and sends the oldest again: once.
    const auto killedWhileOnItsWay = [&](int sentBefore, QString marker, QStringList atRestart) {
        return [&, sentBefore, marker, atRestart](ChatWindow w) {
            const int before = posts();
            server.loseRequest(kPosts, sentBefore);
            send(w, threePieces(marker));
            EXPECT_TRUE(waitUntil([&] { return posts() == before + sentBefore + 1; }));
            drainEvents();
            w = {};  // the process dies: nothing more of it runs
            nextRuns.push_back(LocalDatabase::create());
            LocalDatabase& next = *nextRuns.back();
            test::awaitTask(next.init(platform.paths->databasesPath()));
            ChatWindow again = openInWindow(riverside, false, next);
            EXPECT_TRUE(waitUntil([&] { return shown(again, marker) == atRestart; })) << text(shown(again, marker));
            // The pieces read in order, the failed ones after the one the server has.
            const QString whole = threePieces(marker).trimmed();
            EXPECT_EQ(reading(again.screen->messageModel()->messages(), marker).join(QLatin1Char(' ')), whole)
                << "shown";
            EXPECT_EQ(storedReading(next, marker).join(QLatin1Char(' ')), whole) << "stored";
            const std::optional<Message> failed = oldestFailed(again, marker);
            EXPECT_TRUE(failed.has_value());
            if (failed) {
                EXPECT_TRUE(visibleMessageOptions(*failed, again.screen->controller().actions())
                                .contains(MessageOption::resend));
                const int resent = posts();
                again.screen->controller().outbox().resend(*failed);
                EXPECT_TRUE(waitUntil([&] { return posts() == resent + 1 && oldestFailed(again, marker) != failed; }));
                drainEvents();
                EXPECT_EQ(posts(), resent + 1) << "sent again once";
            }
            return again;
        };
    };
    const Row rows[] = {
        {"killed while piece 1 of 3 is on its way",
         QStringLiteral("firstpiece"),
         killedWhileOnItsWay(0, QStringLiteral("firstpiece"), {"failed", "failed", "failed"}),
         {"failed", "failed", "server"}},
        {"killed while piece 2 of 3 is on its way",
         QStringLiteral("secondpiece"),
         killedWhileOnItsWay(1, QStringLiteral("secondpiece"), {"failed", "failed", "server"}),
         {"failed", "server", "server"}},
        {"stored, then 500, the live copy before the answer",
         QStringLiteral("fivehundredbefore"),
         [&](ChatWindow w) {
             server.failNextAnswer(kPosts, 500, R"({"error":"Internal server error"})", QStringLiteral("POST"));
             server.holdAnswers(kPosts);
             send(w, QStringLiteral("fivehundredbefore"));
             EXPECT_TRUE(waitUntil([&] { return storeHoldsServerCopy(QStringLiteral("fivehundredbefore")); }));
             test::RealtimeTest::ReplyWatch answer(kPosts);
             server.releaseAnswers(kPosts);
             EXPECT_TRUE(answer.wait());
             return w;
         },
         {"server"}},
        {"stored, then 500, the live copy held back: settled before it comes",
         QStringLiteral("fivehundredafter"),
         [&](ChatWindow w) {
             server.failNextAnswer(kPosts, 500, R"({"error":"Internal server error"})", QStringLiteral("POST"));
             server.holdFrames();
             test::RealtimeTest::ReplyWatch answer(kPosts);
             send(w, QStringLiteral("fivehundredafter"));
             EXPECT_TRUE(answer.wait());
             // The newest page tells at once that the server has it.
             EXPECT_TRUE(
                 waitUntil([&] { return shown(w, QStringLiteral("fivehundredafter")) == QStringList{"server"}; }));
             server.releaseFrames();
             EXPECT_TRUE(waitUntil([&] { return storeHoldsServerCopy(QStringLiteral("fivehundredafter")); }));
             drainEvents();
             return w;
         },
         {"server"},
         {},
         true,
         1,
         1},
        {"no answer, the live copy stored while the chat is closed",
         QStringLiteral("closedchat"),
         [&](ChatWindow w) {
             server.failNextAnswer(kPosts, 0, {}, QStringLiteral("POST"));
             server.holdAnswers(kPosts);
             send(w, QStringLiteral("closedchat"));
             EXPECT_TRUE(waitUntil([&] { return server.heldAnswers(kPosts) == 1; }));
             w = {};
             EXPECT_TRUE(waitUntil([&] { return storeHoldsServerCopy(QStringLiteral("closedchat")); }));
             test::RealtimeTest::ReplyWatch answer(kPosts);
             server.releaseAnswers(kPosts);
             EXPECT_TRUE(answer.wait());
             return openInWindow(riverside, false);
         },
         {"server"}},
        {"one text twice, the first request lost, the second's copy first",
         QStringLiteral("twiceok"),
         [&](ChatWindow w) {
             const int before = posts();
             server.loseRequest(kPosts);
             send(w, QStringLiteral("twiceok"));
             EXPECT_TRUE(waitUntil([&] { return posts() == before + 1; }));
             server.holdAnswers(kPosts);
             send(w, QStringLiteral("twiceok"));
             EXPECT_TRUE(waitUntil([&] { return storeHoldsServerCopy(QStringLiteral("twiceok")); }));
             drainEvents();
             test::RealtimeTest::ReplyWatch answers(kPosts);
             server.releaseAnswers(kPosts);
             EXPECT_TRUE(answers.wait());
             server.closeLostRequests();
             EXPECT_TRUE(answers.wait(2));
             return w;
         },
         {"failed", "server"},
         AppLocalizations::current().failureUnexpected()},
        {"one text twice, the first request lost while the second's answer is held: told at once",
         QStringLiteral("firstlost"),
         [&](ChatWindow w) {
             const int before = posts();
             server.loseRequest(kPosts);
             send(w, QStringLiteral("firstlost"));
             EXPECT_TRUE(waitUntil([&] { return posts() == before + 1; }));
             server.holdAnswers(kPosts);
             send(w, QStringLiteral("firstlost"));
             EXPECT_TRUE(waitUntil([&] { return storeHoldsServerCopy(QStringLiteral("firstlost")); }));
             drainEvents();
             server.closeLostRequests();
             // The server copy is the one of the send still on its way: the first failed.
             const QStringList told = {"failed", "server"};
             EXPECT_TRUE(waitUntil([&] { return shown(w, QStringLiteral("firstlost")) == told; }))
                 << text(shown(w, QStringLiteral("firstlost")));
             // The snack bar is queued behind the state it tells of.
             EXPECT_TRUE(waitUntil([&] {
                 return w.overlay->currentSnackBarText() == AppLocalizations::current().failureUnexpected();
             })) << "before the second's answer";
             test::RealtimeTest::ReplyWatch answer(kPosts);
             server.releaseAnswers(kPosts);
             EXPECT_TRUE(answer.wait());
             return w;
         },
         {"failed", "server"},
         AppLocalizations::current().failureUnexpected(),
         true,
         2,
         1},
        {"resent 6 minutes after its first send, the answer held",
         QStringLiteral("sixminutes"),
         [&](ChatWindow w) {
             sendFailedAgo(w, QStringLiteral("sixminutes"), 6 * 60'000);
             server.holdAnswers(kPosts);
             resendOldestFailed(w, QStringLiteral("sixminutes"));
             EXPECT_TRUE(waitUntil([&] { return storeHoldsServerCopy(QStringLiteral("sixminutes")); }));
             drainEvents();
             EXPECT_EQ(text(shown(w, QStringLiteral("sixminutes"))), "server") << "while the answer is on its way";
             test::RealtimeTest::ReplyWatch answer(kPosts);
             server.releaseAnswers(kPosts);
             EXPECT_TRUE(answer.wait());
             return w;
         },
         {"server"},
         {},
         true,
         2,
         1},
        {"resent a day after its first send, stored, then 500",
         QStringLiteral("adaylater"),
         [&](ChatWindow w) {
             sendFailedAgo(w, QStringLiteral("adaylater"), 24 * 3'600'000LL);
             server.failNextAnswer(kPosts, 500, R"({"error":"Internal server error"})", QStringLiteral("POST"));
             test::RealtimeTest::ReplyWatch answer(kPosts);
             resendOldestFailed(w, QStringLiteral("adaylater"));
             EXPECT_TRUE(answer.wait());
             EXPECT_TRUE(waitUntil([&] { return storeHoldsServerCopy(QStringLiteral("adaylater")); }));
             return w;
         },
         {"server"},
         {},
         true,
         2,
         1},
        {"one text twice, the second request lost, then resent",
         QStringLiteral("secondlost"),
         [&](ChatWindow w) {
             const int before = posts();
             send(w, QStringLiteral("secondlost"));
             EXPECT_TRUE(waitUntil([&] { return shown(w, QStringLiteral("secondlost")) == QStringList{"server"}; }));
             server.loseRequest(kPosts);
             send(w, QStringLiteral("secondlost"));
             EXPECT_TRUE(waitUntil([&] { return posts() == before + 2; }));
             server.closeLostRequests();
             EXPECT_TRUE(waitUntil([&] { return oldestFailed(w, QStringLiteral("secondlost")).has_value(); }));
             drainEvents();
             resendOldestFailed(w, QStringLiteral("secondlost"));
             EXPECT_TRUE(waitUntil([&] { return posts() == before + 3; })) << "sent again";
             return w;
         },
         {"server", "server"},
         {},
         true,
         3,
         2},
        {"three pieces, the first answered and the second failing",
         QStringLiteral("piecesorder"),
         [&](ChatWindow w) {
             server.loseRequest(kPosts, 1);
             const int before = posts();
             send(w, threePieces(QStringLiteral("piecesorder")));
             EXPECT_TRUE(waitUntil([&] { return posts() == before + 2; }));
             server.closeLostRequests();
             const QStringList expected = {"failed", "failed", "server"};
             EXPECT_TRUE(waitUntil([&] { return shown(w, QStringLiteral("piecesorder")) == expected; }));
             drainEvents();
             const QString whole = threePieces(QStringLiteral("piecesorder")).trimmed();
             EXPECT_EQ(
                 reading(w.screen->messageModel()->messages(), QStringLiteral("piecesorder")).join(QLatin1Char(' ')),
                 whole)
                 << "shown";
             EXPECT_EQ(storedReading(db, QStringLiteral("piecesorder")).join(QLatin1Char(' ')), whole) << "stored";
             return w;
         },
         {"failed", "failed", "server"},
         AppLocalizations::current().failureUnexpected(),
         true,
         2,
         1},
        {"a send answered without its live copy moves the chat's line",
         QStringLiteral("nolivecopy"),
         [&](ChatWindow w) {
             server.holdFrames();
             test::RealtimeTest::ReplyWatch answer(kPosts);
             send(w, QStringLiteral("nolivecopy"));
             EXPECT_TRUE(answer.wait());
             EXPECT_TRUE(waitUntil([&] { return chat(2) && chat(2)->lastMessage() == QStringLiteral("nolivecopy"); }))
                 << chat(2)->lastMessage().value_or(QString()).toStdString();
             server.releaseFrames();
             return w;
         },
         {"server"},
         {},
         true,
         1,
         1},
        {"an unconfirmed copy deleted, its server copy arriving later",
         QStringLiteral("deletedunsure"),
         [&](ChatWindow w) {
             server.failNextAnswer(kPosts, 500, R"({"error":"Internal server error"})", QStringLiteral("POST"));
             server.holdFrames();
             // Nor does the newest page tell: the outcome stays unknown.
             server.respondOnce(QStringLiteral("/api/messages/chat/2"), 500, R"({"error":"Internal server error"})",
                                "application/json", QStringLiteral("GET"));
             test::RealtimeTest::ReplyWatch answer(kPosts);
             send(w, QStringLiteral("deletedunsure"));
             EXPECT_TRUE(answer.wait());
             EXPECT_TRUE(waitUntil([&] { return oldestFailed(w, QStringLiteral("deletedunsure")).has_value(); }));
             drainEvents();
             const std::optional<Message> unsure = oldestFailed(w, QStringLiteral("deletedunsure"));
             if (unsure) {
                 EXPECT_TRUE(pickOption(w, unsure->id(), AppLocalizations::current().delete_()));
                 // Told that it may already be delivered before it goes.
                 EXPECT_TRUE(
                     waitUntil([&] { return qobject_cast<AlertDialogContent*>(w.overlay->topContent()) != nullptr; }));
                 bool told = false;
                 if (QWidget* dialog = w.overlay->topContent())
                     for (QLabel* label : dialog->findChildren<QLabel*>())
                         told = told || label->text() == AppLocalizations::current().deleteMayBeDelivered();
                 EXPECT_TRUE(told);
                 EXPECT_TRUE(lists(*w.screen, QStringLiteral("deletedunsure")));
                 if (auto* dialog = qobject_cast<AlertDialogContent*>(w.overlay->topContent()))
                     dialog->action(1)->click();
                 EXPECT_TRUE(waitUntil([&] { return !lists(*w.screen, QStringLiteral("deletedunsure")); }));
             }
             server.releaseFrames();
             EXPECT_TRUE(waitUntil([&] { return storeHoldsServerCopy(QStringLiteral("deletedunsure")); }));
             return w;
         },
         {"server"},
         {},
         true,
         1,
         1},
        {"refused with a reason",
         QStringLiteral("refusedtext"),
         [&](ChatWindow w) {
             server.respondOnce(kPosts, 403, R"({"error":"You cannot write in this chat"})", "application/json",
                                QStringLiteral("POST"));
             test::RealtimeTest::ReplyWatch answer(kPosts);
             send(w, QStringLiteral("refusedtext"));
             EXPECT_TRUE(answer.wait());
             return w;
         },
         // The refusal is told in the user's words; the chat's details, asked for again, still
         // let her write (the stand-in refused this one send only), so the copy stays resendable.
         {"failed"},
         AppLocalizations::current().readOnlyViewer()},
        // Last: alice stays banned in the chat.
        {"banned while typing",
         QStringLiteral("bannedtext"),
         [&](ChatWindow w) {
             server.holdFrames();  // the ban reaches alice after her send leaves
             EXPECT_EQ(callAs(2, "POST", QStringLiteral("/api/chats/2/members/1/ban"),
                              Json{{"is_permanent", false}, {"duration_hours", 2}}),
                       200);
             test::RealtimeTest::ReplyWatch answer(kPosts);
             send(w, QStringLiteral("bannedtext"));
             EXPECT_TRUE(answer.wait());
             server.releaseFrames();
             EXPECT_TRUE(waitUntil([&] { return w.screen->controller().actions().isBanned(); }));
             return w;
         },
         {"failed"},
         AppLocalizations::current().bannedFromChat(),
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // The window's own newest page is in before the row stages the server.
        test::RealtimeTest::ReplyWatch firstPage(QStringLiteral("/api/messages/chat/2"));
        ChatWindow w = openInWindow(riverside, false);
        // The snack bar stays until the row has looked at it: a loaded machine can take longer
        // than its time on screen.
        w.overlay->setScheduler(std::make_shared<test::FakeScheduler>());
        EXPECT_TRUE(firstPage.wait());
        const int postedBefore = posts();
        w = row.run(std::move(w));
        ASSERT_TRUE(w.screen);
        EXPECT_TRUE(waitUntil([&] { return shown(w, row.marker) == row.expected; })) << text(shown(w, row.marker));
        drainEvents();
        EXPECT_EQ(text(shown(w, row.marker)), text(row.expected)) << "shown";
        EXPECT_EQ(text(storedAtNextStart(row.marker)), text(row.expected)) << "stored";
        if (row.posted) {
            EXPECT_EQ(posts() - postedBefore, *row.posted) << "requests";
        }
        if (row.onServer) {
            EXPECT_EQ(serverCopies(row.marker), *row.onServer) << "on the server";
        }
        if (row.snack) {
            // Told after the state it tells of, which a loaded machine may reach after the drain.
            EXPECT_TRUE(waitUntil([&] { return w.overlay->currentSnackBarText() == *row.snack; }))
                << w.overlay->currentSnackBarText().toStdString();
        }
        if (!row.resendable) {
            const std::optional<Message> failed = oldestFailed(w, row.marker);
            ASSERT_TRUE(failed.has_value());
            const QList<MessageOption> options = visibleMessageOptions(*failed, w.screen->controller().actions());
            EXPECT_FALSE(options.contains(MessageOption::resend)) << "it would fail again";
            EXPECT_FALSE(options.contains(MessageOption::reply));
        }
    }
    server.closeLostRequests();
}

TEST_F(SendOutcomesTest, ASendIntoAChatLeftMeanwhileLeavesNothingBehind)
{
    ChatWindow w = openInWindow({kChat, QStringLiteral("Riverside")}, false);
    const int before = posts();
    // One send is on its way when the user leaves on another device, and one is made after the
    // leave, before this device hears of it: the server refuses that one. Both answers come
    // after the leave has reached this device's store while the chat's screen is open. (Once it
    // has, the screen takes the composer away: no send is made then.)
    server.holdAnswers(kPosts);
    send(w, QStringLiteral("leftchat"));
    ASSERT_TRUE(waitUntil([&] { return server.heldAnswers(kPosts) == 1; }));
    EXPECT_EQ(callAs(1, "DELETE", QStringLiteral("/api/chats/2/leave")), 200);
    send(w, QStringLiteral("leftbefore"));
    ASSERT_TRUE(waitUntil([&] { return server.heldAnswers(kPosts) == 2; }));
    test::awaitTask(db.removeChat(2));
    test::RealtimeTest::ReplyWatch answers(kPosts);
    server.releaseAnswers(kPosts);
    ASSERT_TRUE(answers.wait(2));
    EXPECT_EQ(posts() - before, 2);
    w = {};
    for (const QString& marker : {QStringLiteral("leftchat"), QStringLiteral("leftbefore")}) {
        SCOPED_TRACE(marker.toStdString());
        EXPECT_TRUE(test::awaitTask(db.searchMessages(marker)).isEmpty()) << "nothing stored";
        EXPECT_TRUE(kinds(messages(kChat), marker).isEmpty())
            << kinds(messages(kChat), marker).join(u',').toStdString();
        EXPECT_TRUE(storedAtNextStart(marker).isEmpty());
    }
}

// The device's clock steps after the server's offset was measured, then alice sends: the server's
// copy answers the send whichever way it comes, shown once and stored once.
TEST_F(SendOutcomesTest, ASendAfterTheDeviceClockSteppedIsAnsweredOnce)
{
    using namespace std::chrono_literals;
    enum class Answer { held, fiveHundredAfterStore };
    struct Row {
        std::chrono::milliseconds step;
        Answer answer;
    };
    const Row rows[] = {
        {30s, Answer::held},   {30s, Answer::fiveHundredAfterStore},
        {10min, Answer::held}, {10min, Answer::fiveHundredAfterStore},
        {-6min, Answer::held}, {-6min, Answer::fiveHundredAfterStore},
    };
    int n = 0;
    for (const Row& row : rows) {
        const QString marker = QStringLiteral("stepped%1").arg(++n);
        SCOPED_TRACE(
            QStringLiteral("%1 ms, %2")
                .arg(row.step.count())
                .arg(row.answer == Answer::held ? QStringLiteral("answer held") : QStringLiteral("500 after storing"))
                .toStdString());
        test::RealtimeTest::ReplyWatch firstPage(QStringLiteral("/api/messages/chat/2"));
        ChatWindow w = openInWindow({kChat, QStringLiteral("Riverside")}, false);
        EXPECT_TRUE(firstPage.wait());
        const int before = posts();
        {
            const ClockStep stepped(row.step);
            if (row.answer == Answer::fiveHundredAfterStore)
                server.failNextAnswer(kPosts, 500, R"({"error":"Internal server error"})", QStringLiteral("POST"));
            server.holdAnswers(kPosts);
            send(w, marker);
            // The live copy is in while the answer is on its way.
            EXPECT_TRUE(waitUntil([&] { return storeHoldsServerCopy(marker); }));
            drainEvents();
            EXPECT_EQ(text(shown(w, marker)), "server") << "while the answer is on its way";
            test::RealtimeTest::ReplyWatch answer(kPosts);
            server.releaseAnswers(kPosts);
            EXPECT_TRUE(answer.wait());
            drainEvents();
            EXPECT_EQ(text(shown(w, marker)), "server");
            EXPECT_TRUE(w.overlay->currentSnackBarText().isEmpty()) << w.overlay->currentSnackBarText().toStdString();
            // The user sends again what shows failed.
            if (oldestFailed(w, marker)) {
                test::RealtimeTest::ReplyWatch again(kPosts);
                resendOldestFailed(w, marker);
                EXPECT_TRUE(again.wait());
            }
            drainEvents();
        }
        EXPECT_EQ(text(storedAtNextStart(marker)), "server") << "stored";
        EXPECT_EQ(posts() - before, 1) << "requests";
        EXPECT_EQ(serverCopies(marker), 1) << "on the server";
    }
}

// Failed copies lie a day or three back, or behind sixty newer messages: the chat lists them at
// its newest end, also when opened again, and each is sent again once.
TEST_F(SendOutcomesTest, FailedCopiesOlderThanTheFirstPageStayListedAndResendable)
{
    struct Row {
        const char* marker;
        qint64 ageMs;
    };
    const Row rows[] = {{"onedayback", 24 * 3'600'000LL}, {"threedaysback", 72 * 3'600'000LL}, {"sixtybehind", 0}};
    const ChatScreenArgs riverside{kChat, QStringLiteral("Riverside")};
    for (const Row& row : rows) {
        const QString marker = QString::fromLatin1(row.marker);
        SCOPED_TRACE(row.marker);
        ChatWindow w = openInWindow(riverside, false);
        sendFailedAgo(w, marker, row.ageMs);
        // Sixty newer messages from bob, each reaching the store live.
        for (int i = 0; i < 60; ++i)
            ASSERT_EQ(callAs(2, "POST", kPosts,
                             Json{{"chat_id", "2"}, {"content", QStringLiteral("newer %1").arg(i).toStdString()}}),
                      201);
        EXPECT_TRUE(waitUntil([&] {
            const QList<Message> stored = messages(kChat);
            return std::any_of(stored.begin(), stored.end(),
                               [](const Message& m) { return m.content() == QStringLiteral("newer 59"); });
        }));
        drainEvents();
        EXPECT_EQ(text(shown(w, marker)), "failed") << "in the open chat";
        w = {};
        ChatWindow again = openInWindow(riverside, false);
        drainEvents();
        EXPECT_EQ(text(shown(again, marker)), "failed") << "opened again";
        // At the newest end.
        const QList<Message> listed = again.screen->messageModel()->messages();
        EXPECT_TRUE(!listed.isEmpty() && listed.first().content() == marker);
        const int before = posts();
        // The answer is slow: the live copy comes first and answers the send, shown once all the while.
        server.holdAnswers(kPosts);
        resendOldestFailed(again, marker);
        EXPECT_TRUE(waitUntil([&] { return server.heldAnswers(kPosts) == 1 && storeHoldsServerCopy(marker); }));
        drainEvents();
        EXPECT_EQ(text(shown(again, marker)), "server") << "before the answer";
        server.releaseAnswers(kPosts);
        EXPECT_TRUE(waitUntil([&] { return shown(again, marker) == QStringList{"server"}; }))
            << text(shown(again, marker));
        drainEvents();
        EXPECT_EQ(posts() - before, 1) << "sent again once";
        EXPECT_EQ(serverCopies(marker), 1);
        EXPECT_EQ(text(storedAtNextStart(marker)), "server");
    }
}

// The client dies while the first of three pieces is on its way and the server stores it: after
// the restart and after each piece is sent again, the text reads 1, 2, 3 on the screen and in the
// store.
TEST_F(SendOutcomesTest, APieceStoredAsTheClientDiesKeepsItsTextInOrderThroughEachResend)
{
    const QString marker = QStringLiteral("killedpiece");
    const QString whole = threePieces(marker).trimmed();
    const ChatScreenArgs riverside{kChat, QStringLiteral("Riverside")};
    const QString path = platform.paths->databasesPath();
    // The run that dies has a store object of its own over the file (the sync stores the live
    // copy); what it started may still run after its death, against the closed store.
    std::unique_ptr<LocalDatabase> dyingOwned = LocalDatabase::create();
    LocalDatabase& dying = *dyingOwned;
    {
        test::awaitTask(dying.init(path));
        ChatWindow w = openInWindow(riverside, false, dying);
        server.failNextAnswer(kPosts, 0, {}, QStringLiteral("POST"));
        server.holdAnswers(kPosts);
        send(w, threePieces(marker));
        EXPECT_TRUE(waitUntil([&] { return server.heldAnswers(kPosts) == 1 && storeHoldsServerCopy(marker); }));
        drainEvents();
        // The process dies: its store takes nothing more, and what it started learns nothing that
        // would send the rest (its check of the newest page fails).
        w = {};
        dying.closeForTesting();
        server.respondOnce(QStringLiteral("/api/messages/chat/2"), 500, R"({"error":"Internal server error"})",
                           "application/json", QStringLiteral("GET"));
        test::RealtimeTest::ReplyWatch answer(kPosts);
        test::RealtimeTest::ReplyWatch check(QStringLiteral("/api/messages/chat/2"));
        server.releaseAnswers(kPosts);
        EXPECT_TRUE(answer.wait());
        EXPECT_TRUE(check.wait());
        EXPECT_EQ(serverCopies(marker), 1) << "only the first piece reached the server";
    }
    std::unique_ptr<LocalDatabase> nextOwned = LocalDatabase::create();
    LocalDatabase& next = *nextOwned;
    test::awaitTask(next.init(path));
    ChatWindow again = openInWindow(riverside, false, next);
    const auto inOrder = [&](const char* when) {
        SCOPED_TRACE(when);
        EXPECT_EQ(listedText(again.screen->messageModel()->messages(), marker), whole) << "shown";
        EXPECT_EQ(listedText(test::awaitTask(next.getNewestPage(kChat)), marker), whole) << "stored page";
        EXPECT_EQ(storedReading(next, marker).join(QLatin1Char(' ')), whole) << "stored times";
    };
    EXPECT_TRUE(waitUntil([&] {
        return shown(again, marker) == QStringList{"failed", "failed", "server"};
    })) << text(shown(again, marker));
    drainEvents();
    inOrder("after the restart");
    for (const QStringList& after :
         {QStringList{"failed", "server", "server"}, QStringList{"server", "server", "server"}}) {
        const int before = posts();
        resendOldestFailed(again, marker);
        EXPECT_TRUE(waitUntil([&] { return shown(again, marker) == after; })) << text(shown(again, marker));
        drainEvents();
        EXPECT_EQ(posts() - before, 1);
        inOrder(after.count(QStringLiteral("failed")) == 1 ? "after resending piece 2" : "after resending piece 3");
    }
    EXPECT_EQ(serverCopies(marker), 3);
}
