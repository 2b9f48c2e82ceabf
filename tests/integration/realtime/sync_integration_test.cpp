// The sync service with a real store, the REST client and the realtime channel against the
// stand-in server. Seed: Alice (1) owns chat 1 with Bob (2) and Carol (3); chat 3 is Alice and Bob's direct chat.
#include "integration/realtime/realtime_fixture.h"
#include "support/await_task.h"

#include "core/time/clock.h"
#include "data/local/sqlite/database.h"
#include "support/fake_scheduler.h"
#include "support/full_disk.h"
#include "support/sync_service_access.h"

#include <QTest>
#include <QTimer>

#include <cstdio>
#include <functional>

namespace zelmo::test {
namespace {

class SyncIntegrationTest : public RealtimeTest {};

TEST_F(SyncIntegrationTest, SignInSyncsAndLiveMessagesCountAsUnread)
{
    startAsAlice();
    EXPECT_EQ(SyncService::sharedUserId(), 1);
    ASSERT_TRUE(chat(1).has_value());
    ASSERT_TRUE(chat(3).has_value());
    EXPECT_EQ(test::awaitTask(db.getBalance()), server.balanceOf(1));
    const qint64 before = unread(1);

    const QString fromBob = postAs(2, QStringLiteral("1"), QStringLiteral("hello from Bob"));
    ASSERT_TRUE(waitUntil([&] { return unread(1) == before + 1; }));
    EXPECT_TRUE(hasMessage(QStringLiteral("1"), fromBob));
    EXPECT_EQ(chat(1)->lastMessage(), QStringLiteral("hello from Bob"));

    // One's own message lands without counting.
    const QString own = postAs(1, QStringLiteral("1"), QStringLiteral("mine"));
    ASSERT_TRUE(waitUntil([&] { return hasMessage(QStringLiteral("1"), own); }));
    ASSERT_TRUE(waitUntil([&] { return chat(1)->lastMessage() == QStringLiteral("mine"); }));
    EXPECT_EQ(unread(1), before + 1);

    // The open chat does not count either, until it is closed.
    test::awaitTask(sync->markChatRead(QStringLiteral("1")));
    EXPECT_EQ(unread(1), 0);
    const QString whileOpen = postAs(2, QStringLiteral("1"), QStringLiteral("seen"));
    ASSERT_TRUE(waitUntil([&] { return chat(1)->lastMessage() == QStringLiteral("seen"); }));
    EXPECT_EQ(unread(1), 0);
    sync->markChatInactive(QStringLiteral("1"));
    postAs(2, QStringLiteral("1"), QStringLiteral("later"));
    ASSERT_TRUE(waitUntil([&] { return unread(1) == 1; }));
    EXPECT_TRUE(hasMessage(QStringLiteral("1"), whileOpen));
}

TEST_F(SyncIntegrationTest, SecondInitializeDoesNothingAndResetAllowsANewOne)
{
    startAsAlice();
    const auto syncs = [&] {
        int n = 0;
        for (const RecordedRequest& r : server.requests())
            n += r.path == QLatin1String("/api/sync") ? 1 : 0;
        return n;
    };
    // The sign-in sync and the catch-up after the socket's first registration.
    test::awaitTask(sync->initialize(1));
    drainEvents();
    EXPECT_EQ(syncs(), 2);
    EXPECT_EQ(server.socketCount(), 1);

    test::awaitTask(sync->reset());
    EXPECT_TRUE(test::awaitTask(db.getChats()).isEmpty());
    ASSERT_TRUE(waitUntil([&] { return server.socketCount() == 0; }));
    test::awaitTask(sync->initialize(1));
    ASSERT_TRUE(waitUntil([&] { return lastSyncAt().has_value() && framesFrom(1, "register_user") == 2; }));
    ASSERT_TRUE(waitUntil([&] { return syncs() == 4; }));
}

TEST_F(SyncIntegrationTest, AChatListAskedAheadServesTheFirstSyncAndAFailedOneIsAskedAgain)
{
    const auto listRequests = [&] { return requestsTo(QStringLiteral("GET"), QStringLiteral("/api/chats")); };
    signIn(1);
    sync->fetchChatListAhead();  // while the window would be built
    ASSERT_TRUE(waitUntil([&] { return listRequests() == 1; }));
    test::awaitTask(sync->initialize(1));
    ASSERT_TRUE(waitUntil([&] { return lastSyncAt().has_value(); }));
    EXPECT_EQ(listRequests(), 1) << "the sync took the answer asked ahead";
    EXPECT_TRUE(chat(1).has_value());
    EXPECT_TRUE(chat(3).has_value());

    test::awaitTask(sync->reset());
    server.respondOnce(QStringLiteral("/api/chats"), 500, R"({"error":"busy"})");
    sync->fetchChatListAhead();
    ASSERT_TRUE(waitUntil([&] { return listRequests() == 2; }));
    test::awaitTask(sync->initialize(1));
    ASSERT_TRUE(waitUntil([&] { return lastSyncAt().has_value(); }));
    EXPECT_EQ(listRequests(), 3) << "the failed answer is asked for again";
    EXPECT_TRUE(chat(1).has_value());
}

TEST_F(SyncIntegrationTest, DroppedConnectionComesBackWithoutLossOrDoubles)
{
    startAsAlice();
    test::awaitTask(sync->markChatRead(QStringLiteral("1")));
    sync->markChatInactive(QStringLiteral("1"));

    server.dropConnections();
    ASSERT_TRUE(waitUntil([&] { return framesFrom(1, "register_user") == 2 && server.socketCount() == 1; }));
    const QString id = postAs(2, QStringLiteral("1"), QStringLiteral("after the drop"));
    ASSERT_TRUE(waitUntil([&] { return hasMessage(QStringLiteral("1"), id); }));
    ASSERT_TRUE(waitUntil([&] { return unread(1) == 1; }));
    // A second, stale connection would deliver the frame again and count it twice.
    postAs(2, QStringLiteral("1"), QStringLiteral("marker"));
    ASSERT_TRUE(waitUntil([&] { return chat(1)->lastMessage() == QStringLiteral("marker"); }));
    drainEvents();
    EXPECT_EQ(unread(1), 2);
    EXPECT_EQ(scheduler->delays.size(), 1u);

    // What was said while the channel was down arrives with the next sync.
    socket->disconnect();
    ASSERT_TRUE(waitUntil([&] { return server.socketCount() == 0; }));
    const QString missed = postAs(2, QStringLiteral("1"), QStringLiteral("while away"));
    test::awaitTask(sync->forceSync());
    EXPECT_TRUE(hasMessage(QStringLiteral("1"), missed));
    int copies = 0;
    for (const Message& m : messages(QStringLiteral("1")))
        copies += m.id() == missed ? 1 : 0;
    EXPECT_EQ(copies, 1);
}

TEST_F(SyncIntegrationTest, AReconnectCatchesUpOnWhatWasSentWhileTheChannelWasDown)
{
    startAsAlice();
    const qint64 before = unread(1);
    socket->disconnect();
    ASSERT_TRUE(waitUntil([&] { return server.socketCount() == 0; }));
    const QString missed = postAs(2, QStringLiteral("1"), QStringLiteral("while away"));
    drainEvents();
    ASSERT_FALSE(hasMessage(QStringLiteral("1"), missed));

    socket->connect();
    ASSERT_TRUE(waitUntil([&] { return hasMessage(QStringLiteral("1"), missed); }));
    drainEvents();
    EXPECT_EQ(unread(1), before + 1);
    EXPECT_EQ(chat(1)->lastMessage(), QStringLiteral("while away"));
    // After the catch-up the live fold goes on, counting once.
    postAs(2, QStringLiteral("1"), QStringLiteral("back again"));
    ASSERT_TRUE(waitUntil([&] { return chat(1)->lastMessage() == QStringLiteral("back again"); }));
    drainEvents();
    EXPECT_EQ(unread(1), before + 2);
}

TEST_F(SyncIntegrationTest, ResetEmptiesTheStoreAndAnEventHandlerInFlightWritesNothing)
{
    startAsAlice();
    ASSERT_FALSE(test::awaitTask(db.getChats()).isEmpty());
    // Chat 1 forgotten locally: its next message makes the handler fetch it from the server.
    test::awaitTask(db.deleteChat(1));
    QMetaObject::Connection c = QObject::connect(&server, &DevServer::requestReceived,
                                                 [&](const QString&, const QString& path) {
                                                     if (path == QLatin1String("/api/chats/1"))
                                                         test::awaitTask(sync->reset());
                                                 });
    ReplyWatch fetch(QStringLiteral("/api/chats/1"));
    postAs(2, QStringLiteral("1"), QStringLiteral("just before sign-out"));
    ASSERT_TRUE(fetch.wait());
    QObject::disconnect(c);
    EXPECT_FALSE(sync->isInitialized());
    EXPECT_TRUE(test::awaitTask(db.getChats()).isEmpty());
    EXPECT_TRUE(messages(QStringLiteral("1")).isEmpty());
    EXPECT_EQ(test::awaitTask(db.getBalance()), 0);
}

TEST_F(SyncIntegrationTest, ASyncInFlightAtResetWritesNothing)
{
    signIn(1);
    QMetaObject::Connection c = QObject::connect(&server, &DevServer::requestReceived,
                                                 [&](const QString&, const QString& path) {
                                                     if (path == QLatin1String("/api/sync"))
                                                         test::awaitTask(sync->reset());
                                                 });
    ReplyWatch syncAnswer(QStringLiteral("/api/sync"));
    test::awaitTask(sync->initialize(1));
    ASSERT_TRUE(syncAnswer.wait());
    QObject::disconnect(c);
    EXPECT_TRUE(test::awaitTask(db.getChats()).isEmpty());
    EXPECT_FALSE(lastSyncAt().has_value());
}

// ---- retries: a chat fetch that failed, live messages a full disk refused

class SyncRetryTest : public SyncIntegrationTest {
protected:
    FullDisk disk;  // the store opens through it in SetUp
    std::shared_ptr<FakeScheduler> retries = std::make_shared<FakeScheduler>();

    void SetUp() override
    {
        SyncIntegrationTest::SetUp();
        sync->setRetryScheduler(retries);
    }
    // From here no file may grow: every write that commits fails as on a full disk.
    void fillDisk()
    {
        sql::Database::open(LocalDatabase::filePath())->exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        disk.setFull(true);
    }
    // Fires the pending retry and waits until it has failed again and planned the next one.
    bool retryFailingAgain()
    {
        return retries->fire() && waitUntil([&] { return retries->pendingCount() == 1; }) && (drainEvents(), true);
    }
};

TEST_F(SyncRetryTest, AChatWhoseFetchFailedIsFetchedAgainWithBackOff)
{
    startAsAlice();
    // Chat 1 unknown locally: its next live message makes the service fetch it, and that fails twice.
    test::awaitTask(db.deleteChat(1));
    server.respondOnce(QStringLiteral("/api/chats/1"), 500, R"({"error":"down"})");
    server.respondOnce(QStringLiteral("/api/chats/1"), 503, R"({"error":"still down"})");
    const QString id = postAs(2, QStringLiteral("1"), QStringLiteral("while the chat was away"));
    ASSERT_TRUE(waitUntil([&] { return hasMessage(QStringLiteral("1"), id) && retries->pendingCount() == 1; }));
    EXPECT_FALSE(chat(1).has_value());

    ASSERT_TRUE(retryFailingAgain());
    EXPECT_FALSE(chat(1).has_value());
    ASSERT_TRUE(retries->fire());
    ASSERT_TRUE(waitUntil([&] { return chat(1).has_value(); })) << "the chat shows without another message or a restart";
    drainEvents();
    EXPECT_EQ(retries->pendingCount(), 0);
    EXPECT_EQ(chat(1)->lastMessage(), QStringLiteral("while the chat was away"));
    EXPECT_EQ(retries->delaysInSeconds(), (std::vector<int>{2, 4}));
    EXPECT_EQ(requestsTo(QStringLiteral("/api/chats/1")).size(), 3);
}

TEST_F(SyncRetryTest, LiveMessagesAFullDiskRefusedAreFetchedOnceThereIsRoom)
{
    startAsAlice();
    fillDisk();
    const QString id = postAs(2, QStringLiteral("1"), QStringLiteral("while the disk is full"));
    ASSERT_TRUE(waitUntil([&] { return retries->pendingCount() == 1; }));
    EXPECT_FALSE(hasMessage(QStringLiteral("1"), id));

    ASSERT_TRUE(retryFailingAgain()) << "still full: tried, and planned again later";
    EXPECT_FALSE(hasMessage(QStringLiteral("1"), id));

    disk.setFull(false);
    ASSERT_TRUE(retries->fire());
    ASSERT_TRUE(waitUntil([&] { return hasMessage(QStringLiteral("1"), id); })) << syncLogs.join(QLatin1Char('\n')).toStdString();
    drainEvents();
    EXPECT_EQ(retries->pendingCount(), 0);
    EXPECT_EQ(chat(1)->lastMessage(), QStringLiteral("while the disk is full"));
    EXPECT_EQ(retries->delaysInSeconds(), (std::vector<int>{2, 4}));
}

// ---- the sync answer, shaped by the test

class SyncAnswerTest : public SyncIntegrationTest {
protected:
    void SetUp() override
    {
        SyncIntegrationTest::SetUp();
        now = DateTime::fromMillisecondsSinceEpoch(QDateTime::currentMSecsSinceEpoch(), true);
        clock = std::make_unique<ScopedFixedClock>(now);
    }
    void TearDown() override
    {
        clock.reset();
        SyncIntegrationTest::TearDown();
    }
    void answerSyncWith(const Json& data, int status = 200)
    {
        server.respondOnce(QStringLiteral("/api/sync"), status, QByteArray::fromStdString(Json{{"data", data}}.dump()));
    }
    QString sinceSent() const
    {
        for (const RecordedRequest& r : server.requests())
            if (r.path == QLatin1String("/api/sync"))
                return r.queryValue(QStringLiteral("since"));
        return {};
    }
    Message stored(const char* id)
    {
        return Message::fromJson(Json{{"id", id}, {"chat_id", "1"}, {"sender_id", 2}, {"content", id}, {"sent_at", 1}});
    }

    DateTime now;
    std::unique_ptr<ScopedFixedClock> clock;
};

TEST_F(SyncAnswerTest, AppliesDeletionsSkipsDecimalBalanceAndKeepsThePointWithoutAServerTime)
{
    test::awaitTask(db.insertMessages({stored("5"), stored("abc"), stored("7")}));
    test::awaitTask(db.updateBalance(40));
    test::awaitTask(db.setSyncMeta(QStringLiteral("last_sync_at"), QStringLiteral("not a time")));
    answerSyncWith(Json::parse(R"({"chats":[],"messages":[],"deleted_message_ids":[5,"abc",null,""],"balance":12.5})"));
    signIn(1);
    test::awaitTask(sync->forceSync());

    EXPECT_EQ(sinceSent(), now.addMicroseconds(-48LL * 3600 * 1'000'000).toIso8601String());
    // The device's clock is not the server's: without "sync_at" the point does not move.
    EXPECT_EQ(lastSyncAt(), QStringLiteral("not a time"));
    QStringList ids;
    for (const Message& m : messages(QStringLiteral("1")))
        ids << m.id();
    EXPECT_EQ(ids, QStringList{QStringLiteral("7")});
    EXPECT_EQ(test::awaitTask(db.getBalance()), 40);
    EXPECT_TRUE(syncLogs.filter(QStringLiteral("Sync endpoint failed")).isEmpty());
}

TEST_F(SyncAnswerTest, StoredSyncTimeIsTheNextStartAMillisecondBeforeTheServerStamp)
{
    test::awaitTask(db.setSyncMeta(QStringLiteral("last_sync_at"), QStringLiteral("2026-12-01T08:00:00.000Z")));
    answerSyncWith(Json::parse(R"({"balance":15,"sync_at":"2026-12-02T09:00:00.000Z"})"));
    signIn(1);
    test::awaitTask(sync->forceSync());
    EXPECT_EQ(sinceSent(), QStringLiteral("2026-12-01T08:00:00.000Z"));
    // The stamp's own millisecond is asked for again: the server may store more within it.
    EXPECT_EQ(lastSyncAt(), QStringLiteral("2026-12-02T08:59:59.999Z"));
    EXPECT_EQ(test::awaitTask(db.getBalance()), 15);
}

TEST_F(SyncAnswerTest, AFailedAnswerFallsBackAndAnUnreadablePartIsSkippedAndNeitherMovesThePoint)
{
    const QString point = QStringLiteral("2026-12-01T08:00:00.000Z");
    struct Case {
        const char* name;
        int status;
        Json data;
        QByteArray body;  // sent as it is instead of the data
        const char* log;  // the one line logged
        std::function<bool()> applied;  // what of the answer is stored
    };
    const auto hasM1 = [&] { return hasMessage(QStringLiteral("1"), QStringLiteral("m1")); };
    const Case cases[] = {
        {"server error", 500, Json::object(), {}, "Sync endpoint failed (", {}},
        {"malformed", 200, {}, R"({"data":{"chats":[{"id":1,"name":"a"}],"messages":[{"id":)", "Sync endpoint failed (", {}},
        {"answer not an object", 200, {}, R"({"data":[1]})", "Sync endpoint failed (", {}},
        {"number too large", 200, {}, R"({"data":{"chats":[],"balance":1e400}})", "Sync endpoint failed (", {}},
        {"sync_at not text", 200, Json::parse(R"({"balance":3,"sync_at":5})"), {}, "The sync answer carries no",
         [&] { return test::awaitTask(db.getBalance()) == 3; }},
        {"message not an object", 200, Json::parse(R"({"messages":[1,{"id":"m1","chat_id":"1","sender_id":2,"content":"a",
            "sent_at":"2026-12-13T10:00:00.000Z"}],"sync_at":"2026-12-13T11:00:00.000Z"})"), {},
         "Skipped an unreadable element of \"messages\"", hasM1},
        {"chat unreadable", 200, Json::parse(R"({"chats":[{"id":"x","name":1}],"messages":[{"id":"m1","chat_id":"1",
            "sender_id":2,"content":"a","sent_at":"2026-12-13T10:00:00.000Z"}],"sync_at":"2026-12-13T11:00:00.000Z"})"), {},
         "Skipped an unreadable element of \"chats\"", hasM1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::awaitTask(sync->reset());
        test::awaitTask(db.setSyncMeta(QStringLiteral("last_sync_at"), point));
        syncLogs.clear();
        if (c.body.isEmpty())
            answerSyncWith(c.data, c.status);
        else
            server.respondOnce(QStringLiteral("/api/sync"), c.status, c.body);
        signIn(1);
        test::awaitTask(sync->forceSync());
        ASSERT_EQ(syncLogs.size(), 1) << syncLogs.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(syncLogs[0].startsWith(QStringLiteral("[SyncService] ") + QLatin1String(c.log)))
            << syncLogs[0].toStdString();
        if (c.applied) {
            EXPECT_TRUE(c.applied());
        } else {
            // The separate calls: the chat list and the balance.
            EXPECT_TRUE(syncLogs[0].endsWith(QStringLiteral("), falling back to individual calls")));
            EXPECT_TRUE(chat(1).has_value());
            EXPECT_EQ(test::awaitTask(db.getBalance()), server.balanceOf(1));
        }
        // The next sync asks for the same range again.
        EXPECT_EQ(lastSyncAt(), point);
    }
}

TEST_F(SyncAnswerTest, ChatsWithMessagesInTheAnswerMoveAboveChatsUpdatedLaterWithoutAny)
{
    test::awaitTask(db.setSyncMeta(QStringLiteral("last_sync_at"), QStringLiteral("2026-12-13T09:00:00.000Z")));
    // Chat 60 changed later than chat 50's newest message, but holds no message of its own.
    answerSyncWith(Json::parse(R"({"chats":[
        {"id":50,"name":"Busy","type":1,"owner_id":1,"updated_at":"2026-12-13T09:30:00.000Z"},
        {"id":60,"name":"Renamed","type":1,"owner_id":1,"updated_at":"2026-12-13T10:00:00.000Z"}],
        "messages":[{"id":"b1","chat_id":"50","sender_id":2,"content":"news","sent_at":"2026-12-13T10:30:00.000Z"}],
        "sync_at":"2026-12-13T11:00:00.000Z"})"));
    signIn(1);
    test::awaitTask(sync->forceSync());
    QList<qint64> order;
    for (const Chat& c : test::awaitTask(db.getChats()))
        if (c.id() == 50 || c.id() == 60)
            order << c.id();
    EXPECT_EQ(order, (QList<qint64>{50, 60}));

    // A later copy of the chat with an older update time keeps it where its message put it.
    answerSyncWith(Json::parse(R"({"chats":[{"id":50,"name":"Busy","type":1,"owner_id":1,
        "updated_at":"2026-12-13T09:30:00.000Z"}],"sync_at":"2026-12-13T12:00:00.000Z"})"));
    test::awaitTask(sync->forceSync());
    order.clear();
    for (const Chat& c : test::awaitTask(db.getChats()))
        if (c.id() == 50 || c.id() == 60)
            order << c.id();
    EXPECT_EQ(order, (QList<qint64>{50, 60}));
}

TEST_F(SyncAnswerTest, AnAnswerLongerThanAPageIsStoredWhole)
{
    Json chats = Json::array(), history = Json::array();
    for (int i = 0; i < 450; ++i) {
        chats.push_back({{"id", 1000 + i}, {"name", "chat " + std::to_string(i)}, {"type", 0}, {"owner_id", 1},
                         {"unread_count", i % 3}});
        history.push_back({{"id", "p" + std::to_string(i)}, {"chat_id", "1000"}, {"sender_id", 2},
                            {"content", "m" + std::to_string(i)}, {"sent_at", "2026-12-13T10:00:00.000Z"}});
    }
    answerSyncWith(Json{{"chats", chats}, {"messages", history}, {"sync_at", "2026-12-13T11:00:00.000Z"}});
    signIn(1);
    test::awaitTask(sync->forceSync());
    EXPECT_TRUE(syncLogs.filter(QStringLiteral("Sync endpoint failed")).isEmpty());
    int stored = 0;
    for (const Chat& c : test::awaitTask(db.getChats()))
        stored += c.id() >= 1000 ? 1 : 0;
    EXPECT_EQ(stored, 450);
    EXPECT_EQ(unread(1449), 2);
    EXPECT_EQ(messages(QStringLiteral("1000")).size(), 450);
    EXPECT_EQ(lastSyncAt(), QStringLiteral("2026-12-13T10:59:59.999Z"));
}

TEST_F(SyncAnswerTest, AWholeChatListShowsItsNewestChatsFirstAndAnUnreadableChatKeepsThePoint)
{
    // Newest first, as the server orders the list; `unreadable` is not an object.
    const auto chatList = [](int n, int unreadable) {
        Json list = Json::array();
        for (int i = 0; i < n; ++i) {
            char at[32];
            std::snprintf(at, sizeof at, "2026-12-13T10:%02d:%02d.000Z", 59 - i / 60, 59 - i % 60);
            list.push_back(i == unreadable ? Json("not a chat")
                                           : Json{{"id", 2000 + i}, {"name", "chat " + std::to_string(i)}, {"type", 0},
                                                  {"owner_id", 1}, {"updated_at", at}, {"unread_count", 1}});
        }
        return QByteArray::fromStdString(Json{{"data", list}}.dump());
    };
    const auto ids = [](const QList<Chat>& chats) {
        QList<qint64> out;
        for (const Chat& c : chats)
            out << c.id();
        return out;
    };
    QList<QList<qint64>> published;
    Subscription listening = db.chatListUpdates().listen([&](const ChatListUpdate& u) {
        if (u.whole)
            published << ids(u.chats);
    });
    const Json emptySync{{"chats", Json::array()}, {"messages", Json::array()}, {"sync_at", "2026-12-13T11:00:00.000Z"}};
    signIn(1);

    // An unreadable chat fails the list: what was stored before it stays, the point does not move.
    server.respondOnce(QStringLiteral("/api/chats"), 200, chatList(120, 100));
    answerSyncWith(emptySync);
    test::awaitTask(sync->forceSync());
    ASSERT_TRUE(waitUntil([&] { return !published.isEmpty(); }));
    const QList<qint64> first = published.front();
    ASSERT_FALSE(first.isEmpty());
    EXPECT_LT(first.size(), 100);
    for (qsizetype i = 0; i < first.size(); ++i)
        EXPECT_EQ(first[i], 2000 + i) << "the newest chats come first";
    EXPECT_EQ(syncLogs.filter(QStringLiteral("Chat list fetch failed")).size(), 1);
    EXPECT_EQ(lastSyncAt(), std::nullopt);
    EXPECT_TRUE(chat(2000).has_value());

    // The next sync asks for the whole list again; the newest rows are published before the rest.
    published.clear();
    server.respondOnce(QStringLiteral("/api/chats"), 200, chatList(120, -1));
    answerSyncWith(emptySync);
    test::awaitTask(sync->forceSync());
    ASSERT_TRUE(waitUntil([&] { return !published.isEmpty() && published.back().size() == 120; }));
    EXPECT_LT(published.front().size(), 120);
    EXPECT_EQ(published.back(), ids(test::awaitTask(db.getChats())));
    EXPECT_EQ(unread(2119), 1);
    EXPECT_EQ(lastSyncAt(), QStringLiteral("2026-12-13T10:59:59.999Z"));
}

TEST_F(SyncAnswerTest, MessagesArrivingDuringTheSyncCountOnceAgainstTheAnswersCount)
{
    // The answer was made before the live messages: it holds x1 (counted in its 7) but not x2.
    answerSyncWith(Json::parse(R"({"chats":[{"id":3,"name":"Direct","type":4,"owner_id":1,"unread_count":7}],
        "messages":[{"id":"x1","chat_id":"3","sender_id":2,"content":"one","sent_at":"2026-12-13T10:00:00.000Z"}],
        "sync_at":"2026-12-13T11:00:00.000Z"})"));
    QMetaObject::Connection c = QObject::connect(&server, &DevServer::requestReceived,
                                                 [&](const QString&, const QString& path) {
                                                     if (path != QLatin1String("/api/sync"))
                                                         return;
                                                     for (const char* id : {"x1", "x2"})
                                                         server.pushFrame(1, Json{{"type", "new_message"},
                                                                                  {"data", {{"id", id},
                                                                                            {"chat_id", "3"},
                                                                                            {"sender_id", 2},
                                                                                            {"content", id},
                                                                                            {"sent_at", "2026-12-13T10:00:01.000Z"}}}});
                                                 });
    startAsAlice();
    QObject::disconnect(c);
    ASSERT_TRUE(waitUntil([&] { return hasMessage(QStringLiteral("3"), QStringLiteral("x2")); }));
    drainEvents();
    EXPECT_EQ(unread(3), 8);
    EXPECT_EQ(messages(QStringLiteral("3")).size(), 2);
}

// ---- events, pushed by the server

class SyncEventTest : public SyncIntegrationTest {
protected:
    void SetUp() override
    {
        SyncIntegrationTest::SetUp();
        startAsAlice();
    }
    void push(const char* frame) { server.pushFrame(1, Json::parse(frame)); }
    qint64 balance() { return test::awaitTask(db.getBalance()); }
};

TEST_F(SyncEventTest, BalanceUpdatesAreReadAsIntegers)
{
    push(R"({"type":"balance_update","data":{"balance":12.5}})");
    ASSERT_TRUE(waitUntil([&] { return balance() == 12; }));
    push(R"({"type":"balance_update","data":{"balance":"15"}})");
    ASSERT_TRUE(waitUntil([&] { return balance() == 15; }));
    push(R"({"type":"balance_update","data":{"balance":"many"}})");
    push(R"({"type":"balance_update","data":null})");
    push(R"({"type":"balance_update"})");
    push(R"({"type":"balance_update","data":{"balance":21}})");
    ASSERT_TRUE(waitUntil([&] { return balance() == 21; }));
}

TEST_F(SyncEventTest, ChatAndMessageEvents)
{
    push(R"({"type":"chat_deleted","data":{"id":"x"}})");
    push(R"({"type":"chat_deleted","data":{"chat_id":null,"id":"3"}})");
    ASSERT_TRUE(waitUntil([&] { return !chat(3).has_value(); }));
    EXPECT_TRUE(chat(1).has_value());

    push(R"({"type":"new_message","data":{"id":"m1","chat_id":"1","sender_id":2,"type":"image","content":"u","sent_at":"2026-12-13T10:00:00.000Z"}})");
    ASSERT_TRUE(waitUntil([&] { return chat(1)->lastMessage() == QStringLiteral("📷 Photo"); }));
    push(R"({"type":"update_message","data":{"id":"m1","chat_id":"1","sender_id":2,"content":"edited","sent_at":"2026-12-13T10:00:00.000Z"}})");
    ASSERT_TRUE(waitUntil([&] {
        const auto list = messages(QStringLiteral("1"));
        return std::any_of(list.begin(), list.end(), [](const Message& m) { return m.content() == QStringLiteral("edited"); });
    }));
    push(R"({"type":"delete_message","data":{"message_id":null,"id":"m1"}})");
    ASSERT_TRUE(waitUntil([&] { return !hasMessage(QStringLiteral("1"), QStringLiteral("m1")); }));
    push(R"({"type":"chat_cleared","data":{"chat_id":1}})");
    ASSERT_TRUE(waitUntil([&] { return messages(QStringLiteral("1")).isEmpty(); }));

    push(R"({"type":"new_message","data":[1]})");
    ASSERT_TRUE(waitUntil([&] { return !syncLogs.isEmpty(); }));
    EXPECT_TRUE(syncLogs[0].startsWith(QStringLiteral("[SyncService] Error handling event \"new_message\": ")))
        << syncLogs[0].toStdString();
}

TEST_F(SyncEventTest, AChatAnswerOlderThanAMessageFoldedMeanwhileKeepsThatMessagesLineAndCount)
{
    // The refreshed chat is worked out before Bob's second message and stored after it.
    postAs(2, QStringLiteral("3"), QStringLiteral("before"));
    ASSERT_TRUE(waitUntil([&] { return chat(3)->lastMessage() == QStringLiteral("before"); }));
    const QString path = QStringLiteral("/api/chats/3");
    server.holdAnswers(path);
    ReplyWatch answer(path);
    push(R"({"type":"chat_updated","data":{"chat_id":3}})");
    ASSERT_TRUE(waitUntil([&] { return server.heldAnswers(path) == 1; }));
    postAs(2, QStringLiteral("3"), QStringLiteral("after"));
    ASSERT_TRUE(waitUntil([&] { return chat(3)->lastMessage() == QStringLiteral("after"); }));
    const qint64 count = unread(3);
    server.releaseAnswers(path);
    ASSERT_TRUE(answer.wait());
    EXPECT_EQ(chat(3)->lastMessage(), QStringLiteral("after"));
    EXPECT_EQ(unread(3), count);

    // An answer as new as the store's last message is the server's word.
    ReplyWatch again(path);
    push(R"({"type":"chat_updated","data":{"chat_id":3}})");
    ASSERT_TRUE(again.wait());
    EXPECT_EQ(chat(3)->lastMessage(), QStringLiteral("after"));
    EXPECT_EQ(unread(3), count);
}

TEST_F(SyncEventTest, AChatAnswerAskedBeforeTheUserReadTheChatDoesNotBringBackItsUnreadCount)
{
    postAs(2, QStringLiteral("3"), QStringLiteral("unread"));
    ASSERT_TRUE(waitUntil([&] { return unread(3) > 0; }));
    const QString path = QStringLiteral("/api/chats/3");
    server.holdAnswers(path);
    ReplyWatch answer(path);
    push(R"({"type":"chat_updated","data":{"chat_id":3}})");
    ASSERT_TRUE(waitUntil([&] { return server.heldAnswers(path) == 1; }));
    // The chat is opened, read here and on the server, and closed while the answer waits.
    test::awaitTask(sync->markChatRead(QStringLiteral("3")));
    test::awaitTask(api->getMessagesForChat(QStringLiteral("3"), 1, 0));
    sync->markChatInactive(QStringLiteral("3"));
    ASSERT_EQ(unread(3), 0);
    server.releaseAnswers(path);
    ASSERT_TRUE(answer.wait());
    EXPECT_EQ(unread(3), 0);

    // A message after the read counts again, and the server's later answer agrees.
    postAs(2, QStringLiteral("3"), QStringLiteral("later"));
    ASSERT_TRUE(waitUntil([&] { return unread(3) == 1; }));
    ReplyWatch again(path);
    push(R"({"type":"chat_updated","data":{"chat_id":3}})");
    ASSERT_TRUE(again.wait());
    EXPECT_EQ(unread(3), 1);
}

TEST_F(SyncEventTest, AChatAnswerAskedWhileTheChatWasOpenDoesNotCountWhatWasReadThere)
{
    // The server counts what Bob writes while the chat is open; the store does not.
    test::awaitTask(sync->markChatRead(QStringLiteral("3")));
    postAs(2, QStringLiteral("3"), QStringLiteral("read while open"));
    ASSERT_TRUE(waitUntil([&] { return chat(3)->lastMessage() == QStringLiteral("read while open"); }));
    const QString path = QStringLiteral("/api/chats/3");
    server.holdAnswers(path);
    ReplyWatch answer(path);
    push(R"({"type":"chat_updated","data":{"chat_id":3}})");
    ASSERT_TRUE(waitUntil([&] { return server.heldAnswers(path) == 1; }));
    // Closed before the answer comes, as the server is told what was read.
    sync->markChatInactive(QStringLiteral("3"));
    test::awaitTask(api->getMessagesForChat(QStringLiteral("3"), 1, 0));
    server.releaseAnswers(path);
    ASSERT_TRUE(answer.wait());
    EXPECT_EQ(unread(3), 0);
}

TEST_F(SyncEventTest, AChatAnswerAskedBeforeTheChatWasRemovedDoesNotBringItBack)
{
    ASSERT_TRUE(chat(3).has_value());
    const QString path = QStringLiteral("/api/chats/3");
    server.holdAnswers(path);
    ReplyWatch answer(path);
    push(R"({"type":"chat_updated","data":{"chat_id":3}})");
    ASSERT_TRUE(waitUntil([&] { return server.heldAnswers(path) == 1; }));
    push(R"({"type":"chat_deleted","data":{"chat_id":3}})");
    ASSERT_TRUE(waitUntil([&] { return !chat(3).has_value(); }));
    server.releaseAnswers(path);
    ASSERT_TRUE(answer.wait());
    EXPECT_FALSE(chat(3).has_value());

    // A copy asked for after the removal is stored again (the user joined once more).
    ReplyWatch again(path);
    push(R"({"type":"chat_updated","data":{"chat_id":3}})");
    ASSERT_TRUE(again.wait());
    EXPECT_TRUE(chat(3).has_value());
}

TEST_F(SyncEventTest, ALiveMessageWaitingForItsBatchGoesInBeforeASyncAnswerThatHoldsItsEdit)
{
    // The answer is applied in the turn the live message arrives, before the message's batch.
    std::optional<QCoro::Task<bool>> applying;
    const Subscription hook = socket->stream().listen([&](const SocketEvent& e) {
        if (e.type != QLatin1String("new_message") || applying)
            return;
        applying = SyncServiceTestAccess::applySyncData(*sync, SyncAnswer::fromBody(R"({"data":{"chats":[],
            "messages":[{"id":"m9","chat_id":"1","sender_id":2,"content":"edited","sent_at":"2026-12-13T10:00:00.000Z"}],
            "sync_at":"2026-12-13T10:00:01.000Z"}})"));
    });
    push(R"({"type":"new_message","data":{"id":"m9","chat_id":"1","sender_id":2,"content":"as sent","sent_at":"2026-12-13T10:00:00.000Z"}})");
    ASSERT_TRUE(waitUntil([&] { return applying && applying->isReady() && hasMessage(QStringLiteral("1"), QStringLiteral("m9")); }));
    drainEvents();
    EXPECT_EQ(messages(QStringLiteral("1")).at(0).content(), QStringLiteral("edited"));
}

TEST_F(SyncEventTest, ReactionsReachTheStoredMessageAndIncompleteOnesAreSkipped)
{
    push(R"({"type":"new_message","data":{"id":"41","chat_id":"1","sender_id":2,"content":"hi","sent_at":"2026-12-13T10:00:00.000Z"}})");
    ASSERT_TRUE(waitUntil([&] { return hasMessage(QStringLiteral("1"), QStringLiteral("41")); }));
    const auto reactionsOf41 = [&] {
        QStringList shown;
        for (const Message& m : messages(QStringLiteral("1")))
            if (m.id() == QStringLiteral("41"))
                for (const MessageReaction& r : m.reactions())
                    shown << r.userId() + QLatin1Char(' ') + r.emoji();
        return shown;
    };
    push(R"({"type":"message_reaction","data":{"chat_id":1,"message_id":41,"user_id":3,"emoji":""}})");
    push(R"({"type":"message_reaction","data":{"chat_id":1,"message_id":41,"emoji":"🔥"}})");
    push(R"({"type":"message_reaction","data":{"chat_id":1,"message_id":41,"user_id":3,"emoji":"👍","action":"add"}})");
    ASSERT_TRUE(waitUntil([&] { return reactionsOf41() == QStringList{QStringLiteral("3 👍")}; }))
        << reactionsOf41().join(u',').toStdString();
    push(R"({"type":"message_reaction","data":{"chat_id":1,"message_id":"41","user_id":"3","emoji":"👍","action":"remove"}})");
    ASSERT_TRUE(waitUntil([&] { return reactionsOf41().isEmpty(); }));
}

TEST_F(SyncEventTest, TheSyncPointFollowsAppliedLiveMessagesButNotPastAFailedEvent)
{
    const auto sentAt = [&](const QString& id) {
        for (const Message& m : messages(QStringLiteral("1")))
            if (m.id() == id)
                return std::optional<DateTime>(m.sentAt());
        return std::optional<DateTime>();
    };
    // Just before the message's own time: the next start asks for nothing it already has. The
    // point also stays some seconds behind the server's clock, as estimated from the sync's
    // answer and this device's clock since: a minute passes on the device's clock.
    ScopedFixedClock clock(DateTime::now().addMicroseconds(60'000'000));
    const auto pointBefore = [&](const QString& id) { return sentAt(id)->addMilliseconds(-1).toUtc().toIso8601String(); };
    const QString first = postAs(2, QStringLiteral("1"), QStringLiteral("first"));
    ASSERT_TRUE(waitUntil([&] { return sentAt(first) && lastSyncAt() == pointBefore(first); }))
        << lastSyncAt().value_or(QString()).toStdString();

    // A chat refresh that fails: the point waits for a sync to cover it.
    server.respondOnce(QStringLiteral("/api/chats/1"), 500, R"({"error":"down"})");
    push(R"({"type":"chat_updated","data":{"chat_id":1}})");
    ASSERT_TRUE(waitUntil([&] { return !syncLogs.filter(QStringLiteral("Failed to refresh chat 1")).isEmpty(); }));
    const QString held = postAs(2, QStringLiteral("1"), QStringLiteral("held"));
    ASSERT_TRUE(waitUntil([&] { return chat(1)->lastMessage() == QStringLiteral("held"); }));
    // The point is written at most once a second: give it longer than that to move.
    EXPECT_FALSE(waitUntil([&] { return lastSyncAt() != pointBefore(first); }, 1500));

    test::awaitTask(sync->forceSync());
    const std::optional<QString> synced = lastSyncAt();
    EXPECT_NE(synced, pointBefore(first));
    clock.clock().advanceMicroseconds(60'000'000);
    const QString after = postAs(2, QStringLiteral("1"), QStringLiteral("after"));
    ASSERT_TRUE(waitUntil([&] { return sentAt(after) && lastSyncAt() == pointBefore(after); }))
        << lastSyncAt().value_or(QString()).toStdString() << " after sync point " << synced.value_or(QString()).toStdString();
}

TEST_F(SyncEventTest, ChatAndPinEventsReachTheStore)
{
    // Stale local copies, so a refresh from the server shows.
    for (qint64 id : {1, 2}) {
        Chat::Data stale = chat(id)->data();
        stale.name = QStringLiteral("Stale");
        test::awaitTask(db.upsertChat(Chat(stale)));
    }
    const auto name = [&](qint64 id) { return chat(id) ? chat(id)->name() : QString(); };
    struct Case {
        const char* frame;
        std::function<bool()> stored;
    };
    const Case cases[] = {
        {R"({"type":"chat_created","data":{"id":50,"name":"Fresh","owner_id":1,"type":1,"unread_count":0}})",
         [&] { return name(50) == QStringLiteral("Fresh"); }},
        {R"({"type":"chat_updated","data":{"chat_id":2}})", [&] { return name(2) == QStringLiteral("Riverside"); }},
        {R"({"type":"chat_info_updated","data":{"chat_id":null,"id":"1"}})",
         [&] { return name(1) == QStringLiteral("Old Town"); }},
        {R"({"type":"message_pinned","data":{"id":"p1","chat_id":"1","sender_id":2,"content":"pin me","is_pinned":true,"sent_at":"2026-12-13T10:00:00.000Z"}})",
         [&] {
             const auto list = messages(QStringLiteral("1"));
             return std::any_of(list.begin(), list.end(),
                                [](const Message& m) { return m.id() == QStringLiteral("p1") && m.isPinned(); });
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame);
        push(c.frame);
        EXPECT_TRUE(waitUntil(c.stored));
    }
    EXPECT_TRUE(syncLogs.isEmpty()) << syncLogs.join(QLatin1Char('\n')).toStdString();
}

TEST_F(SyncEventTest, AChatLeftOnAnotherDeviceOrDeletedLeavesTheStoreWithItsMessages)
{
    const QString inRiverside = postAs(2, QStringLiteral("2"), QStringLiteral("river news"));
    const QString inDirect = postAs(2, QStringLiteral("3"), QStringLiteral("just us"));
    ASSERT_TRUE(waitUntil([&] { return hasMessage(QStringLiteral("2"), inRiverside) && hasMessage(QStringLiteral("3"), inDirect); }));
    test::awaitTask(db.saveDraft(QStringLiteral("2"), QStringLiteral("unsent")));

    // Alice leaves Riverside from another client: the server's "chat_updated" is all this one hears.
    test::awaitTask(api->leaveChat(QStringLiteral("2")));
    ASSERT_TRUE(waitUntil([&] { return !chat(2).has_value(); }));
    EXPECT_TRUE(messages(QStringLiteral("2")).isEmpty());
    EXPECT_FALSE(test::awaitTask(db.getDraft(QStringLiteral("2"))).has_value());

    push(R"({"type":"chat_deleted","data":{"chat_id":3}})");
    ASSERT_TRUE(waitUntil([&] { return !chat(3).has_value(); }));
    EXPECT_TRUE(messages(QStringLiteral("3")).isEmpty());
    EXPECT_TRUE(chat(1).has_value());
}

TEST_F(SyncEventTest, DeletingTheLastMessageOrClearingTheHistoryKeepsThePreviewTrue)
{
    const auto preview = [&](qint64 id) { return chat(id)->lastMessage().value_or(QStringLiteral("<none>")); };
    const auto sentAt = [&](const QString& id) {
        for (const Message& m : messages(QStringLiteral("1")))
            if (m.id() == id)
                return m.sentAt().millisecondsSinceEpoch();
        return qint64(-1);
    };
    const QString first = postAs(2, QStringLiteral("1"), QStringLiteral("first"));
    QTest::qWait(5);  // a later millisecond for the second
    const QString second = postAs(2, QStringLiteral("1"), QStringLiteral("> @alice: and?\nsecond"));
    ASSERT_TRUE(waitUntil([&] { return preview(1) == QStringLiteral("second"); })) << "a reply by its own text";
    ASSERT_LT(sentAt(first), sentAt(second));
    EXPECT_EQ(chat(1)->lastActivityAt().millisecondsSinceEpoch(), sentAt(second));

    test::awaitTask(api->deleteMessage(second));  // Alice owns the chat
    ASSERT_TRUE(waitUntil([&] { return preview(1) == QStringLiteral("first"); })) << "the newest stored one";
    EXPECT_EQ(chat(1)->lastActivityAt().millisecondsSinceEpoch(), sentAt(first)) << "the row's time follows the newest one left";

    test::awaitTask(api->clearChatMessages(QStringLiteral("1")));
    ASSERT_TRUE(waitUntil([&] { return preview(1) == QStringLiteral("<none>"); })) << "nothing is left";
}

TEST_F(SyncIntegrationTest, AWatchedChatThatIsNotTheUsersStaysOutOfTheList)
{
    // Dave is no member of Old Town; he has it open, so his channel joined its room.
    signIn(4);
    test::awaitTask(sync->initialize(4));
    ASSERT_TRUE(waitUntil([&] { return lastSyncAt().has_value() && framesFrom(4, "register_user") == 1; }));
    ASSERT_FALSE(chat(1).has_value());
    socket->joinChat(QStringLiteral("1"));
    ASSERT_TRUE(waitUntil([&] { return framesFrom(4, "join_chat") == 1; }));

    ReplyWatch fetch(QStringLiteral("/api/chats/1"));
    postAs(2, QStringLiteral("1"), QStringLiteral("for the members"));
    ASSERT_TRUE(fetch.wait());
    EXPECT_FALSE(chat(1).has_value());
}

TEST_F(SyncEventTest, AMessageForAnUnknownChatStoresTheServersCount)
{
    test::awaitTask(db.deleteChat(1));
    const QString content = QStringLiteral("to a chat this device forgot");
    postAs(2, QStringLiteral("1"), content);
    ASSERT_TRUE(waitUntil([&] { return chat(1) && chat(1)->lastMessage() == content; }));
    drainEvents();
    const qint64 server = test::awaitTask(api->getChatById(QStringLiteral("1"))).chat.unreadCount();
    EXPECT_GE(server, 1);
    EXPECT_EQ(unread(1), server);
}

TEST_F(SyncEventTest, AFloodOfMessagesIsFoldedInBatchesWithExactCountsWhileTheLoopAnswers)
{
    const qint64 before = unread(1);
    // Every tenth frame repeats the one before it; every hundredth message is Alice's own.
    constexpr int kFrames = 10'000;
    const auto senderOf = [](int id) { return id % 100 == 50 ? 1 : 2; };
    int counted = 0;
    int distinct = 0;
    for (int i = 0; i < kFrames; ++i) {
        const int id = i % 10 == 9 ? i - 1 : i;
        if (id == i) {
            ++distinct;
            counted += senderOf(id) == 2 ? 1 : 0;
        }
    }

    QList<qint64> published;
    Subscription chats = db.chatsStream().listen([&](const QList<Chat>& list) {
        for (const Chat& c : list)
            if (c.id() == 1)
                published << c.unreadCount();
    });
    int turns = 0;
    QTimer ticker;
    ticker.setInterval(0);
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++turns; });
    ticker.start();
    const qint64 start = 1'765'000'000'000;
    for (int i = 0; i < kFrames; ++i) {
        const int id = i % 10 == 9 ? i - 1 : i;
        server.pushFrame(1, Json{{"type", "new_message"},
                                 {"data", {{"id", "flood-" + std::to_string(id)}, {"chat_id", "1"},
                                           {"sender_id", senderOf(id)}, {"content", "flood " + std::to_string(id)},
                                           {"sent_at", DateTime::fromMillisecondsSinceEpoch(start + id, true)
                                                           .toIso8601String().toStdString()}}}});
    }
    ASSERT_TRUE(waitUntil([&] { return unread(1) == before + counted; }, 120'000)) << unread(1);
    drainEvents();
    EXPECT_EQ(unread(1), before + counted);
    int stored = 0;
    for (const Message& m : test::awaitTask(db.getMessages(QStringLiteral("1"), 2 * kFrames)))
        stored += m.id().startsWith(QStringLiteral("flood-")) ? 1 : 0;
    // The counts take every message; the store keeps the chat's newest ones only.
    EXPECT_GE(stored, std::min(distinct, LocalDatabase::kKeptPerChat));
    EXPECT_LE(stored, LocalDatabase::kKeptPerChat + LocalDatabase::kTrimEvery);
    EXPECT_EQ(test::awaitTask(db.getMessages(QStringLiteral("1"), 1)).at(0).id(), QStringLiteral("flood-9998"));
    EXPECT_EQ(chat(1)->lastMessage(), QStringLiteral("flood 9998"));
    // The chat list was published part-way through: the event loop turned between batches.
    EXPECT_TRUE(std::any_of(published.begin(), published.end(),
                            [&](qint64 n) { return n > before && n < before + counted; }));
    EXPECT_LT(published.size(), kFrames / 20) << "publications are merged, not one per frame";
    EXPECT_GT(turns, 10);
}

TEST_F(SyncEventTest, PointEvents)
{
    push(R"({"type":"point_created","data":{"id":77,"name":"Kiosk","description":"","latitude":52.5,"longitude":13.4,"chat_id":1,"owner_id":2,"is_favorited":true,"favorites_count":4}})");
    const auto favourite = [&]() -> std::optional<Point> {
        for (const Point& p : test::awaitTask(db.getFavoritePoints()))
            if (p.id() == 77)
                return p;
        return std::nullopt;
    };
    ASSERT_TRUE(waitUntil([&] { return favourite().has_value(); }));
    push(R"({"type":"point_favorite_removed","data":{"point_id":"77","favorites_count":3}})");
    ASSERT_TRUE(waitUntil([&] { return !favourite().has_value(); }));
    push(R"({"type":"point_favorite_added","data":{"id":77}})");
    ASSERT_TRUE(waitUntil([&] { return favourite().has_value(); }));
    EXPECT_EQ(favourite()->favoritesCount(), 0);
    // Another member's edit carries their own favourite flag and count: this user's stay.
    push(R"({"type":"point_updated","data":{"id":77,"name":"Kiosk by the bridge","description":"","latitude":52.5,"longitude":13.4,"chat_id":1,"owner_id":2,"is_favorited":false,"favorites_count":1}})");
    ASSERT_TRUE(waitUntil([&] { return favourite() && favourite()->name() == QStringLiteral("Kiosk by the bridge"); }));
    EXPECT_EQ(favourite()->favoritesCount(), 0);
    push(R"({"type":"point_deleted","data":{"point_id":77.0}})");
    ASSERT_TRUE(waitUntil([&] { return !favourite().has_value(); }));
    push(R"({"type":"point_updated","data":{"id":"not a point"}})");
    ASSERT_TRUE(waitUntil([&] { return !syncLogs.isEmpty(); }));
    EXPECT_TRUE(syncLogs[0].startsWith(QStringLiteral("[SyncService] Failed to upsert point: ")));
}

}  // namespace
}  // namespace zelmo::test
