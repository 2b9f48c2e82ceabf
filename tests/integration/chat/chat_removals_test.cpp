// What went stays gone, against the stand-in server with a real store: answers that come after a
// sign-out write nothing into the next account's store; what the server removed while a page or a
// sync was on its way stays removed from the store, the open chat and the chat's line; and only what
// was on screen counts as read.
#include "integration/chat/chat_screen_fixture.h"

#include "core/async/detached.h"
#include "presentation/pages/chat/chat_reading_position.h"
#include "support/fake_scheduler.h"

#include <QLabel>

#include <functional>

using namespace zelmo;
using zelmo::test::ChatScreenDevserverTest;
using zelmo::test::ChatWindow;
using zelmo::test::drainEvents;
using zelmo::test::waitUntil;

namespace {

class LateAnswersTest : public ChatScreenDevserverTest {
protected:
    // As the application signs out: the store is emptied, then the sync service is reset.
    void signOut()
    {
        test::awaitTask(db.clearAll());
        test::awaitTask(sync->reset());
    }
    void signInAs(qint64 userId, qsizetype chats)
    {
        signIn(userId);
        test::awaitTask(sync->initialize(userId));
        ASSERT_TRUE(waitUntil([&] { return test::awaitTask(db.getChats()).size() == chats && lastSyncAt(); }, 10000));
        drainEvents();
    }
    // A chat's messages loaded, the server's first page included.
    std::shared_ptr<ChatBloc> loadedBloc(const QString& chatId)
    {
        ReplyWatch firstPage(QStringLiteral("/api/messages/chat/") + chatId);
        auto bloc = deps().makeChatBloc(chatId, false);
        bloc->add(LoadChatMessagesEvent{});
        EXPECT_TRUE(firstPage.wait());
        EXPECT_TRUE(std::holds_alternative<ChatLoaded>(bloc->state()));
        return bloc;
    }
};

Message textFromAlice(const QString& chatId, const QString& content)
{
    Message::Data d;
    d.chatId = chatId;
    d.senderId = 1;
    d.content = content;
    d.sentAt = DateTime::now();
    return Message(std::move(d));
}

}  // namespace

// Alice signs out while an answer to her is on its way; Carol (in none of Alice's chats 2 and 3)
// signs in, then the answer arrives: the store holds Carol's account only.
TEST_F(LateAnswersTest, NothingOfAnAccountReachesTheStoreAfterItSignsOut)
{
    server.addHistory(2, 60);  // an older page to scroll back to
    ASSERT_TRUE(waitUntil([&] { return messages(QStringLiteral("2")).size() >= 60; }, 10000));
    const QString unsent = QStringLiteral("Alice's words, never sent");
    struct Case {
        const char* name;
        QString path;  // whose answer comes late
        // Holds the path's answers and starts the request while Alice is signed in; what it
        // returns lives until the answer is in.
        std::function<std::shared_ptr<ChatBloc>()> start;
    };
    const QList<Case> cases = {
        {"a send that fails", QStringLiteral("/api/messages"),
         [&] {
             auto bloc = loadedBloc(QStringLiteral("2"));
             server.holdAnswers(QStringLiteral("/api/messages"));
             server.respondOnce(QStringLiteral("/api/messages"), 500, R"({"error":"Server busy"})");
             bloc->add(SendMessageEvent(textFromAlice(QStringLiteral("2"), unsent)));
             return bloc;
         }},
        {"the first page", QStringLiteral("/api/messages/chat/2"),
         [&] {
             server.holdAnswers(QStringLiteral("/api/messages/chat/2"));
             auto bloc = deps().makeChatBloc(QStringLiteral("2"), false);
             bloc->add(LoadChatMessagesEvent{});
             return bloc;
         }},
        {"an older page", QStringLiteral("/api/messages/chat/2"),
         [&] {
             auto bloc = loadedBloc(QStringLiteral("2"));
             server.holdAnswers(QStringLiteral("/api/messages/chat/2"));
             bloc->add(LoadMoreMessagesEvent{});
             return bloc;
         }},
        {"a chat refresh", QStringLiteral("/api/chats/2"),
         [&] {
             server.holdAnswers(QStringLiteral("/api/chats/2"));
             server.pushFrame(1, Json{{"type", "chat_updated"}, {"data", {{"chat_id", 2}}}});
             return std::shared_ptr<ChatBloc>();
         }},
        {"the wallet", QStringLiteral("/api/wallet"),
         [&] {
             // The catch-up fails, and its fallback asks for the wallet.
             server.holdAnswers(QStringLiteral("/api/wallet"));
             server.respondOnce(QStringLiteral("/api/sync"), 500, R"({"error":"Server busy"})");
             detached(sync->forceSync(), QStringLiteral("test sync"));
             return std::shared_ptr<ChatBloc>();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::shared_ptr<ChatBloc> bloc = c.start();
        ASSERT_TRUE(waitUntil([&] { return server.heldAnswers(c.path) == 1; }, 10000));
        signOut();
        signInAs(3, 2);  // carol: chats 1 and 4
        ReplyWatch late(c.path);
        server.releaseAnswers(c.path);
        ASSERT_TRUE(late.wait());

        QList<qint64> chats;
        for (const Chat& chat : test::awaitTask(db.getChats()))
            chats << chat.id();
        EXPECT_EQ(chats, (QList<qint64>{1, 4}));
        EXPECT_TRUE(messages(QStringLiteral("2")).isEmpty()) << messages(QStringLiteral("2")).size() << " of chat 2";
        EXPECT_TRUE(messages(QStringLiteral("3")).isEmpty());
        EXPECT_EQ(test::awaitTask(db.getBalance()), 40) << "carol's balance";

        if (bloc)
            bloc->close();
        signOut();
        signInAs(1, 3);
    }
}

namespace {

class RemovalRaceTest : public ChatScreenDevserverTest {
protected:
    QStringList stored(const QString& chatId)
    {
        QStringList out;
        for (const Message& m : messages(chatId))
            out << m.content();
        return out;
    }
    static QStringList listed(ChatScreen& screen)
    {
        QStringList out;
        for (const Message& m : screen.messageModel()->messages())
            out << m.content();
        return out;
    }
    QString line(qint64 chatId)
    {
        const std::optional<Chat> c = chat(chatId);
        return c ? c->lastMessage().value_or(QString()) : QStringLiteral("(no chat)");
    }
    std::unique_ptr<ChatScreen> openChat(const QString& chatId)
    {
        auto screen = open({chatId, QStringLiteral("Chat ") + chatId});
        EXPECT_TRUE(waitUntil([&] { return screen->messageModel()->rowCount() > 0; }, 10000));
        drainEvents();
        return screen;
    }
};

// Notes when the client hears an event of a type; start it before what sends the event.
class Heard {
public:
    Heard(SocketDataSource& socket, const char* type)
        : m_watch(socket.stream().listen(
              [this, type](const SocketEvent& e) { m_heard = m_heard || (e.type && *e.type == QLatin1String(type)); }))
    {
    }
    // Waits for it, then lets what it started settle.
    bool wait()
    {
        const bool ok = waitUntil([this] { return m_heard; });
        drainEvents();
        return ok;
    }

private:
    bool m_heard = false;
    Subscription m_watch;
};

}  // namespace

// Each removal races a page or a sync that was worked out before it; afterwards neither the store,
// nor the open chat's list, nor the chat's line in the chat list shows what went.
TEST_F(RemovalRaceTest, WhatTheServerRemovedMeanwhileStaysOffTheStoreTheListAndTheLine)
{
    struct Outcome {
        std::unique_ptr<ChatScreen> screen;
        QStringList gone;      // in neither the store nor the list
        QStringList kept;      // in both
        bool emptied = false;  // the chat holds nothing at all
        std::optional<QString> line;
    };
    struct Case {
        const char* name;
        qint64 chatId;
        std::function<Outcome()> race;
    };
    const QList<Case> cases = {
        {"a clear before a late first page", 1,
         [&] {
             // The store holds Bob's note only: the seeded messages are older than its first sync.
             postAs(2, QStringLiteral("1"), QStringLiteral("Bob's note before the clear"));
             const QString page = QStringLiteral("/api/messages/chat/1");
             server.holdAnswers(page);
             Outcome o;
             o.screen = open({QStringLiteral("1"), QStringLiteral("Old Town")});
             EXPECT_TRUE(waitUntil(
                 [&] { return server.heldAnswers(page) == 1 && socket->currentChatId() == QStringLiteral("1"); }));
             Heard cleared(*socket, "chat_cleared");
             ReplyWatch refresh(QStringLiteral("/api/chats/1"));  // what the clear leaves of the chat
             // Alice on another device, naming the chat by its username: the held page keeps its path.
             EXPECT_EQ(callAs(1, "DELETE", QStringLiteral("/api/messages/chat/oldtown")), 200);
             EXPECT_TRUE(cleared.wait());
             EXPECT_TRUE(refresh.wait());
             ReplyWatch late(page);
             server.releaseAnswers(page);
             EXPECT_TRUE(late.wait());
             o.gone = {QStringLiteral("Market opens at nine"), QStringLiteral("Bob's note before the clear")};
             o.emptied = true;
             o.line = QString();
             return o;
         }},
        {"a deletion of a message on an older page", 2,
         [&] {
             server.addHistory(2, 70);
             EXPECT_TRUE(waitUntil([&] { return messages(QStringLiteral("2")).size() >= 70; }, 10000));
             Outcome o;
             o.screen = openChat(QStringLiteral("2"));
             ChatBloc& bloc = *o.screen->controller().chatBloc();
             bloc.add(LoadMoreMessagesEvent{});
             EXPECT_TRUE(waitUntil([&] { return o.screen->messageModel()->rowCount() > 50; }, 10000));
             drainEvents();
             // Older than the store's newest page: listed from the page loaded on scrolling back.
             const QList<Message> shown = o.screen->messageModel()->messages();
             const Message older = shown.at(shown.size() - 5);
             Heard deleted(*socket, "delete_message");
             EXPECT_EQ(callAs(2, "DELETE", QStringLiteral("/api/messages/") + older.id()), 200)
                 << older.id().toStdString();
             EXPECT_TRUE(deleted.wait());
             o.gone = {older.content()};
             return o;
         }},
        {"an edit of the newest message", 2,
         [&] {
             Outcome o;
             o.screen = openChat(QStringLiteral("2"));
             const QString id = postAs(2, QStringLiteral("2"), QStringLiteral("Original words"));
             EXPECT_TRUE(waitUntil([&] {
                 return line(2) == QStringLiteral("Original words") &&
                        lists(*o.screen, QStringLiteral("Original words"));
             }));
             Message edited;
             for (const Message& m : messages(QStringLiteral("2")))
                 edited = m.id() == id ? m.copyWith({.content = QStringLiteral("Edited words")}) : edited;
             Heard heard(*socket, "update_message");
             Json data = edited.toJson();
             data["sent_at"] = json::str(edited.sentAt().toUtc().toIso8601String());  // as the server writes it
             server.pushFrame(1, Json{{"type", "update_message"}, {"data", data}});
             EXPECT_TRUE(heard.wait());
             EXPECT_TRUE(
                 waitUntil([&] { return stored(QStringLiteral("2")).contains(QStringLiteral("Edited words")); }));
             drainEvents();
             o.gone = {QStringLiteral("Original words")};
             o.kept = {QStringLiteral("Edited words")};
             o.line = QStringLiteral("Edited words");
             return o;
         }},
        {"a clear held during a sync", 2,
         [&] {
             postAs(2, QStringLiteral("2"), QStringLiteral("Before the clear"));
             Outcome o;
             o.screen = openChat(QStringLiteral("2"));
             EXPECT_TRUE(waitUntil([&] { return lists(*o.screen, QStringLiteral("Before the clear")); }));
             const QString syncPath = QStringLiteral("/api/sync");
             server.holdAnswers(syncPath);
             detached(sync->forceSync(), QStringLiteral("test sync"));
             EXPECT_TRUE(waitUntil([&] { return server.heldAnswers(syncPath) == 1; }));
             Heard cleared(*socket, "chat_cleared");
             EXPECT_EQ(callAs(2, "DELETE", QStringLiteral("/api/messages/chat/2")), 200);
             EXPECT_TRUE(cleared.wait());
             ReplyWatch answer(syncPath);
             ReplyWatch refresh(QStringLiteral("/api/chats/2"));  // what the held clear leaves of the chat
             server.releaseAnswers(syncPath);
             EXPECT_TRUE(answer.wait());
             EXPECT_TRUE(refresh.wait());
             o.gone = {QStringLiteral("Before the clear")};
             o.emptied = true;
             o.line = QString();
             return o;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome o = c.race();
        ASSERT_TRUE(o.screen);
        const QString chatId = QString::number(c.chatId);
        const QStringList inStore = stored(chatId), onScreen = listed(*o.screen);
        for (const QString& text : o.gone) {
            EXPECT_FALSE(inStore.contains(text)) << text.toStdString() << " stored";
            EXPECT_FALSE(onScreen.contains(text)) << text.toStdString() << " listed";
        }
        for (const QString& text : o.kept) {
            EXPECT_TRUE(inStore.contains(text)) << text.toStdString() << " not stored";
            EXPECT_TRUE(onScreen.contains(text)) << text.toStdString() << " not listed";
        }
        if (o.emptied) {
            EXPECT_EQ(inStore, QStringList());
            EXPECT_EQ(onScreen, QStringList());
        }
        if (o.line) {
            EXPECT_EQ(line(c.chatId), *o.line);
        }
    }
}

namespace {
using CoveredChatTest = ChatScreenDevserverTest;
}  // namespace

// Wide window, chat open in the right pane, a page (the chat's information, its bans) on top of it:
// a message that comes meanwhile counts as unread and is not read on the server until the chat shows.
TEST_F(CoveredChatTest, AMessageWhileAPageCoversTheChatIsReadOnlyOnceItShows)
{
    auto timers = std::make_shared<test::FakeScheduler>();
    ChatWindow w = openInWindow({QStringLiteral("1"), QStringLiteral("Old Town")}, true, db, timers);
    ASSERT_TRUE(w.pane);
    ASSERT_TRUE(waitUntil([&] { return w.screen->messageModel()->rowCount() > 0; }, 10000));
    drainEvents();
    const QString page = QStringLiteral("/api/messages/chat/1");
    const auto readMarks = [&] { return requestsTo(page).size(); };

    auto* bans = new QLabel(QStringLiteral("Bans"));
    auto covered = w.pane->push(bans);
    drainEvents();
    ASSERT_FALSE(w.screen->isVisible());
    const qsizetype marksBefore = readMarks();
    postAs(2, QStringLiteral("1"), QStringLiteral("While the bans were open"));
    ASSERT_TRUE(waitUntil([&] { return unread(1) == 1; })) << "the badge counts it";
    timers->advance(std::chrono::seconds(5));
    drainEvents();
    EXPECT_EQ(readMarks(), marksBefore) << "the server was told nothing";

    ASSERT_TRUE(w.pane->pop());
    ASSERT_TRUE(waitUntil([&] { return unread(1) == 0 && readMarks() == marksBefore + 1; }));
    drainEvents();
}
