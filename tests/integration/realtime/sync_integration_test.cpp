// The sync service with a real store, the REST client and the realtime channel against the
// stand-in server. Seed: Alice (1) owns chat 1 with Bob (2) and Carol (3); chat 3 is Alice and Bob's direct chat.
#include "integration/realtime/realtime_fixture.h"
#include "support/await_task.h"

#include "core/time/clock.h"
#include "data/local/sqlite/database.h"
#include "data/sync/sync_point.h"
#include "support/fake_scheduler.h"
#include "support/full_disk.h"
#include "support/sync_service_access.h"

#include <QSet>
#include <QTest>
#include <QTimer>

#include <algorithm>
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

// The first sync asks for two days of the server's clock: on a device three days ahead, with no
// offset measured before, every message of the window is stored and the point is the server's.
// The list's time is the server's too, so the catch-ups after it ask for no other list.
TEST_F(SyncIntegrationTest, AFirstSyncOnADeviceClockDaysAheadStoresTheWindowAndReadsTheListOnce)
{
    QStringList posted;
    for (const char* text : {"one", "two", "three"})
        posted << postAs(2, QStringLiteral("1"), QString::fromLatin1(text));
    struct Ahead : Clock {
        qint64 nowMicroseconds() const override { return SystemClock().nowMicroseconds() + 72LL * 3600 * 1'000'000; }
    };
    struct Installed {
        Installed() { Clock::install(std::make_shared<Ahead>()); }
        ~Installed() { Clock::install(nullptr); }
    } ahead;
    startAsAlice();
    for (const QString& id : std::as_const(posted))
        EXPECT_TRUE(hasMessage(QStringLiteral("1"), id)) << id.toStdString();
    const std::optional<DateTime> point = SyncPoint::fromStored(lastSyncAt());
    ASSERT_TRUE(point.has_value());
    EXPECT_LE(point->microsecondsSinceEpoch(), SystemClock().nowMicroseconds());
    ASSERT_TRUE(waitUntil([&] { return SyncServiceTestAccess::settled(*sync); }));
    EXPECT_EQ(requestsTo(QStringLiteral("GET"), QStringLiteral("/api/chats")), 1)
        << syncLogs.join(QLatin1Char('\n')).toStdString();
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
    // The sign-in sync, the catch-up after the socket's first registration, and the one after
    // the server's first frame showed it took the registration.
    test::awaitTask(sync->initialize(1));
    drainEvents();
    EXPECT_EQ(syncs(), 3);
    EXPECT_EQ(server.socketCount(), 1);

    test::awaitTask(sync->reset());
    EXPECT_TRUE(test::awaitTask(db.getChats()).isEmpty());
    ASSERT_TRUE(waitUntil([&] { return server.socketCount() == 0; }));
    test::awaitTask(sync->initialize(1));
    ASSERT_TRUE(waitUntil([&] { return lastSyncAt().has_value() && framesFrom(1, "register_user") == 2; }));
    ASSERT_TRUE(waitUntil([&] { return syncs() == 5; }));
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

// A server that registers the socket only on "register_user" and takes it after the reconnection's
// catch-up was answered: what is posted in between is in neither that answer nor the live stream.
// Once the server shows it took the registration (its first frame), one more catch-up brings it.
TEST_F(SyncIntegrationTest, AMessagePostedBeforeTheServerTookTheRegistrationIsCaughtUp)
{
    server.setRegistersOnRegisterUser(true);
    startAsAlice();
    server.holdRegistrations();
    ReplyWatch catchUp(QStringLiteral("/api/sync"));
    server.dropConnections();
    ASSERT_TRUE(waitUntil([&] { return framesFrom(1, "register_user") == 2; }));
    ASSERT_TRUE(catchUp.wait());
    const QString gap = postAs(2, QStringLiteral("1"), QStringLiteral("before the registration"));

    server.releaseRegistrations();
    const QString after = postAs(2, QStringLiteral("1"), QStringLiteral("after the registration"));
    ASSERT_TRUE(waitUntil([&] { return hasMessage(QStringLiteral("1"), after); }));
    EXPECT_TRUE(waitUntil([&] { return hasMessage(QStringLiteral("1"), gap); }))
        << "the message posted before the registration was taken is not stored";
}

TEST_F(SyncIntegrationTest, ResetEmptiesTheStoreAndAnEventHandlerInFlightWritesNothing)
{
    startAsAlice();
    ASSERT_FALSE(test::awaitTask(db.getChats()).isEmpty());
    // Chat 1 forgotten locally: its next message makes the handler fetch it from the server.
    test::awaitTask(db.deleteChat(1));
    QMetaObject::Connection c =
        QObject::connect(&server, &DevServer::requestReceived, [&](const QString&, const QString& path) {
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
    QMetaObject::Connection c =
        QObject::connect(&server, &DevServer::requestReceived, [&](const QString&, const QString& path) {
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
        sync->setScheduler(retries);
    }
    // From here no file may grow: every write that commits fails as on a full disk.
    void fillDisk()
    {
        sql::Database::open(LocalDatabase::filePath(platform.paths->databasesPath()))
            ->exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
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
    ASSERT_TRUE(waitUntil([&] { return retries->pendingCount() == 1; }));
    EXPECT_FALSE(chat(1).has_value());
    EXPECT_FALSE(hasMessage(QStringLiteral("1"), id)) << "no message is stored without its chat";

    ASSERT_TRUE(retryFailingAgain());
    EXPECT_FALSE(chat(1).has_value());
    ASSERT_TRUE(retries->fire());
    ASSERT_TRUE(waitUntil([&] { return chat(1).has_value(); }))
        << "the chat shows without another message or a restart";
    drainEvents();
    EXPECT_EQ(retries->pendingCount(), 0);
    EXPECT_EQ(chat(1)->lastMessage(), QStringLiteral("while the chat was away"));
    EXPECT_TRUE(hasMessage(QStringLiteral("1"), id)) << "caught up once the chat is stored";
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
    ASSERT_TRUE(waitUntil([&] { return hasMessage(QStringLiteral("1"), id); }))
        << syncLogs.join(QLatin1Char('\n')).toStdString();
    drainEvents();
    EXPECT_EQ(retries->pendingCount(), 0);
    EXPECT_EQ(chat(1)->lastMessage(), QStringLiteral("while the disk is full"));
    EXPECT_EQ(retries->delaysInSeconds(), (std::vector<int>{2, 4}));
}

TEST_F(SyncRetryTest, AFirstSyncOnAFullDiskAsksForNothingAgainUntilThereIsRoom)
{
    signIn(1);
    fillDisk();
    server.clearRequests();
    test::awaitTask(sync->forceSync());
    EXPECT_FALSE(lastSyncAt().has_value());
    ASSERT_EQ(retries->pendingCount(), 1);
    // Each retry on the back-off finds the disk still full before it downloads anything.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(retryFailingAgain()) << i;
    EXPECT_EQ(requestsTo(QStringLiteral("GET"), QStringLiteral("/api/chats")), 1);
    EXPECT_EQ(requestsTo(QStringLiteral("GET"), QStringLiteral("/api/sync")), 1);
    EXPECT_EQ(retries->delaysInSeconds(), (std::vector<int>{2, 4, 8, 16}));

    disk.setFull(false);
    ASSERT_TRUE(retries->fire());
    ASSERT_TRUE(waitUntil([&] { return lastSyncAt().has_value(); })) << syncLogs.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(requestsTo(QStringLiteral("GET"), QStringLiteral("/api/chats")), 2);
    for (const qint64 id : {1, 2, 3})
        EXPECT_TRUE(chat(id).has_value()) << id;
}

// ---- the sync answer, shaped by the test

// The server's time of the answers below that carry one.
const DateTime kCannedSyncAt = DateTime::utc(2026, 12, 13, 11);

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

TEST_F(SyncAnswerTest, AFailedAnswerFallsBackWithoutMovingThePointAndAnUnreadablePartIsSkipped)
{
    const QString point = QStringLiteral("2026-12-01T08:00:00.000Z");
    const QString answered = QStringLiteral("2026-12-13T10:59:59.999Z");
    struct Case {
        const char* name;
        int status;
        Json data;
        QByteArray body;                // sent as it is instead of the data
        const char* log;                // the one line logged
        std::function<bool()> applied;  // what of the answer is stored
    };
    const auto hasM1 = [&] { return hasMessage(QStringLiteral("1"), QStringLiteral("m1")); };
    const Case cases[] = {
        {"server error", 500, Json::object(), {}, "Sync endpoint failed (", {}},
        {"malformed", 200, {}, R"({"data":{"chats":[],"messages":[{"id":)", "Sync endpoint failed (", {}},
        {"answer not an object", 200, {}, R"({"data":[1]})", "Sync endpoint failed (", {}},
        {"number too large", 200, {}, R"({"data":{"chats":[],"balance":1e400}})", "Sync endpoint failed (", {}},
        {"sync_at not text",
         200,
         Json::parse(R"({"balance":3,"sync_at":5})"),
         {},
         "The sync answer carries no",
         [&] { return test::awaitTask(db.getBalance()) == 3; }},
        {"message not an object",
         200,
         Json::parse(R"({"messages":[1,{"id":"m1","chat_id":"1","sender_id":2,"content":"a",
            "sent_at":"2026-12-13T10:00:00.000Z"}],"sync_at":"2026-12-13T11:00:00.000Z"})"),
         {},
         "Skipped an unreadable element of \"messages\"",
         hasM1},
        {"chat unreadable",
         200,
         Json::parse(R"({"chats":[{"id":"x","name":1}],"messages":[{"id":"m1","chat_id":"1",
            "sender_id":2,"content":"a","sent_at":"2026-12-13T10:00:00.000Z"}],"sync_at":"2026-12-13T11:00:00.000Z"})"),
         {},
         "Skipped an unreadable element of \"chats\"",
         hasM1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::awaitTask(sync->reset());
        test::awaitTask(db.setSyncMeta(QStringLiteral("last_sync_at"), point, db.generation()));
        syncLogs.clear();
        if (c.body.isEmpty())
            answerSyncWith(c.data, c.status);
        else
            server.respondOnce(QStringLiteral("/api/sync"), c.status, c.body);
        signIn(1);
        test::awaitTask(sync->forceSync());
        ASSERT_EQ(syncLogs.size(), c.applied ? 1 : 2) << syncLogs.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(syncLogs[0].startsWith(QStringLiteral("[SyncService] ") + QLatin1String(c.log)))
            << syncLogs[0].toStdString();
        if (c.applied) {
            EXPECT_TRUE(c.applied());
            // Skipped elements do not hold the point (asking again brings them again); an answer
            // without a server time does.
            EXPECT_EQ(lastSyncAt(), QLatin1String(c.name) == "sync_at not text" ? point : answered);
        } else {
            // The separate calls: the chat list and the balance, no chat's messages (a newest page
            // would mark the chat read), and the point stays for the sync tried again.
            EXPECT_TRUE(syncLogs[0].endsWith(QStringLiteral("), falling back to individual calls")));
            EXPECT_EQ(syncLogs.value(1), QStringLiteral("[SyncService] Syncing again in 2 s"));
            EXPECT_TRUE(chat(1).has_value());
            EXPECT_EQ(test::awaitTask(db.getBalance()), server.balanceOf(1));
            EXPECT_EQ(requestsTo(QStringLiteral("GET"), QStringLiteral("/api/messages/chat/1")), 0);
            EXPECT_EQ(lastSyncAt(), point);
        }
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
    clock->clock().set(kCannedSyncAt);  // the device's clock is the server's
    Json chats = Json::array(), history = Json::array();
    for (int i = 0; i < 450; ++i) {
        chats.push_back({{"id", 1000 + i},
                         {"name", "chat " + std::to_string(i)},
                         {"type", 0},
                         {"owner_id", 1},
                         {"unread_count", i % 3}});
        history.push_back({{"id", "p" + std::to_string(i)},
                           {"chat_id", "1000"},
                           {"sender_id", 2},
                           {"content", "m" + std::to_string(i)},
                           {"sent_at", "2026-12-13T10:00:00.000Z"}});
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

TEST_F(SyncIntegrationTest, AnAnswerManyTimesTheCapIsStoredAsItArrivesAndAMalformedOneIsRefused)
{
    // 60 chats of 40 messages: the sync answer is several times the cap, the chat list is not.
    server.addBusyAccount(1, 60, 40);
    api->httpClient()->setMaxAnswerBytes(256 * 1024);
    startAsAlice();
    QList<qint64> busy;
    for (const Chat& c : test::awaitTask(db.getChats()))
        if (c.name().startsWith(QStringLiteral("Квартал")))
            busy << c.id();
    ASSERT_EQ(busy.size(), 60);
    for (const qint64 id : {busy.first(), busy.last()})
        EXPECT_EQ(messages(QString::number(id)).size(), 40) << id;

    // Refused after many pages were stored: the point stays and the sync is tried again. One
    // message larger than the cap is passed over and the rest of the answer applied.
    const QString point = QStringLiteral("2000-01-01T00:00:00.000Z");
    struct Case {
        const char* name;
        std::function<QByteArray(QByteArray)> rewrite;
        const char* log;
        bool pointMoves;
    };
    const Case cases[] = {
        {"cut short and closed wrongly", [](QByteArray b) -> QByteArray { return b.chopped(2) + "]}"; },
         "Sync endpoint failed (", false},
        {"one message larger than the cap",
         [](QByteArray b) -> QByteArray {
             const qsizetype at = b.lastIndexOf("\"content\":\"") + 11;
             return b.insert(at, QByteArray(300 * 1024, 'x'));
         },
         "Skipped 1 elements of \"messages\" too large to read", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::awaitTask(db.setSyncMeta(QStringLiteral("last_sync_at"), point));
        server.rewriteNextAnswer(QStringLiteral("/api/sync"), c.rewrite);
        syncLogs.clear();
        test::awaitTask(sync->forceSync());
        EXPECT_EQ(syncLogs.filter(QLatin1String(c.log)).size(), 1) << syncLogs.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(syncLogs.filter(QStringLiteral("Fallback")).isEmpty())
            << syncLogs.join(QLatin1Char('\n')).toStdString();
        ASSERT_TRUE(lastSyncAt().has_value());
        if (c.pointMoves)
            EXPECT_GT(*lastSyncAt(), point);
        else
            EXPECT_EQ(*lastSyncAt(), point);
    }
}

TEST_F(SyncIntegrationTest, AFailedFirstSyncStoresTheChatListAloneAndTheRetriedSyncBringsEveryMessage)
{
    // 30 chats of 60 messages; the first sync's answer fails.
    const QList<qint64> busy = server.addBusyAccount(1, 30, 60);
    auto retries = std::make_shared<FakeScheduler>();
    sync->setScheduler(retries);
    const qint64 unreadOnServer = server.unreadCountOf(1, busy.last());
    ASSERT_GT(unreadOnServer, 0);
    server.respondOnce(QStringLiteral("/api/sync"), 500, R"({"error":"busy"})");
    signIn(1);
    test::awaitTask(sync->forceSync());
    ASSERT_EQ(syncLogs.filter(QStringLiteral("Sync endpoint failed (")).size(), 1)
        << syncLogs.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(syncLogs.filter(QStringLiteral("Fallback")).isEmpty())
        << syncLogs.join(QLatin1Char('\n')).toStdString();

    // Every chat is listed, no chat's page was read (that would mark it read), and no point
    // stands for messages the store does not hold.
    for (const qint64 id : busy)
        EXPECT_TRUE(chat(id).has_value()) << id;
    int pages = 0;
    for (const RecordedRequest& r : server.requests())
        pages += r.path.startsWith(QStringLiteral("/api/messages/chat/")) ? 1 : 0;
    EXPECT_EQ(pages, 0);
    EXPECT_EQ(lastSyncAt(), std::nullopt);
    EXPECT_EQ(server.unreadCountOf(1, busy.last()), unreadOnServer);

    // The sync tried again after the back-off brings every message and stores the point.
    ASSERT_EQ(retries->delaysInSeconds(), std::vector<int>{2});
    ReplyWatch retried(QStringLiteral("/api/sync"));
    retries->advance(std::chrono::seconds(2));
    ASSERT_TRUE(retried.wait());
    ASSERT_TRUE(waitUntil([&] { return lastSyncAt().has_value(); }));
    for (const qint64 id : {busy.first(), busy.last()})
        EXPECT_EQ(messages(QString::number(id)).size(), 60) << id;
    EXPECT_EQ(server.unreadCountOf(1, busy.last()), unreadOnServer);
    EXPECT_EQ(unread(busy.last()), unreadOnServer);
}

TEST_F(SyncAnswerTest, AWholeChatListShowsItsNewestChatsFirstAndAnUnreadableChatIsSkipped)
{
    clock->clock().set(kCannedSyncAt);  // the device's clock is the server's
    // Newest first, as the server orders the list; `unreadable` is not an object.
    const auto chatList = [](int n, int unreadable) {
        Json list = Json::array();
        for (int i = 0; i < n; ++i) {
            char at[32];
            std::snprintf(at, sizeof at, "2026-12-13T10:%02d:%02d.000Z", 59 - i / 60, 59 - i % 60);
            list.push_back(i == unreadable ? Json("not a chat")
                                           : Json{{"id", 2000 + i},
                                                  {"name", "chat " + std::to_string(i)},
                                                  {"type", 0},
                                                  {"owner_id", 1},
                                                  {"updated_at", at},
                                                  {"unread_count", 1}});
        }
        return QByteArray::fromStdString(Json{{"data", list}}.dump());
    };
    const auto ids = [](const QList<Chat>& chats) {
        QList<qint64> out;
        for (const Chat& c : chats)
            out << c.id();
        return out;
    };
    // The whole lists published, the list a listener makes of them and of the moves between, and
    // how many rows it held after each publication.
    QList<QList<qint64>> published;
    QList<qint64> rows;
    QList<qsizetype> shown;
    Subscription listening = db.chatListUpdates().listen([&](const ChatListUpdate& u) {
        if (u.whole) {
            published << u.order;
            rows = published.back();
        }
        for (const ChatListChange& change : u.changes) {
            if (change.from >= 0)
                rows.removeAt(change.from);
            if (change.to >= 0)
                rows.insert(change.to, change.row.id());
        }
        shown << rows.size();
    });
    const Json emptySync{
        {"chats", Json::array()}, {"messages", Json::array()}, {"sync_at", "2026-12-13T11:00:00.000Z"}};
    signIn(1);

    // An unreadable chat is skipped and logged: the rest of the list is stored and the point moves.
    server.respondOnce(QStringLiteral("/api/chats"), 200, chatList(120, 100));
    answerSyncWith(emptySync);
    test::awaitTask(sync->forceSync());
    ASSERT_TRUE(waitUntil([&] { return !published.isEmpty(); }));
    const QList<qint64> first = published.front();
    ASSERT_FALSE(first.isEmpty());
    EXPECT_LT(first.size(), 100);
    for (qsizetype i = 0; i < first.size(); ++i)
        EXPECT_EQ(first[i], 2000 + i) << "the newest chats come first";
    EXPECT_EQ(syncLogs.filter(QStringLiteral("Skipped an unreadable element of the chat list")).size(), 1)
        << syncLogs.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(lastSyncAt(), QStringLiteral("2026-12-13T10:59:59.999Z"));
    EXPECT_TRUE(chat(2000).has_value());
    EXPECT_FALSE(chat(2100).has_value());
    EXPECT_TRUE(chat(2119).has_value());

    // Another first sync: the newest rows are published before the rest (after the emptying's own
    // publication of no rows).
    test::awaitTask(sync->reset());
    drainEvents();
    ASSERT_TRUE(rows.isEmpty());
    signIn(1);
    shown.clear();
    server.respondOnce(QStringLiteral("/api/chats"), 200, chatList(120, -1));
    answerSyncWith(emptySync);
    test::awaitTask(sync->forceSync());
    ASSERT_TRUE(waitUntil([&] { return rows.size() == 120; }));
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_GT(shown.front(), 0);
    EXPECT_LT(shown.front(), 120);
    drainEvents();
    EXPECT_EQ(rows, ids(test::awaitTask(db.getChats())));
    EXPECT_EQ(unread(2119), 1);
    EXPECT_EQ(lastSyncAt(), QStringLiteral("2026-12-13T10:59:59.999Z"));
}

TEST_F(SyncAnswerTest, MessagesArrivingDuringTheSyncCountOnceAgainstTheAnswersCount)
{
    // The answer was made before the live messages: it holds x1 (counted in its 7) but not x2.
    answerSyncWith(Json::parse(R"({"chats":[{"id":3,"name":"Direct","type":4,"owner_id":1,"unread_count":7}],
        "messages":[{"id":"x1","chat_id":"3","sender_id":2,"content":"one","sent_at":"2026-12-13T10:00:00.000Z"}],
        "sync_at":"2026-12-13T11:00:00.000Z"})"));
    QMetaObject::Connection c =
        QObject::connect(&server, &DevServer::requestReceived, [&](const QString&, const QString& path) {
            if (path != QLatin1String("/api/sync"))
                return;
            for (const char* id : {"x1", "x2"})
                server.pushFrame(1, Json{{"type", "new_message"},
                                         {"data",
                                          {{"id", id},
                                           {"chat_id", "3"},
                                           {"sender_id", 2},
                                           {"content", id},
                                           {"sent_at", "2026-12-13T10:00:01.000Z"}}}});
        });
    // Frames come with every sync, so how many catch-ups follow depends on when the socket
    // registers: wait for the live message and for the syncs to end rather than count them.
    signIn(1);
    test::awaitTask(sync->initialize(1));
    ASSERT_TRUE(waitUntil([&] {
        return hasMessage(QStringLiteral("3"), QStringLiteral("x2")) && SyncServiceTestAccess::syncsRunning(*sync) == 0;
    }));
    QObject::disconnect(c);
    drainEvents();
    EXPECT_EQ(unread(3), 8);
    EXPECT_EQ(messages(QStringLiteral("3")).size(), 2);
}

TEST_F(SyncIntegrationTest, TheFirstSyncsPausesWaitOnTheServicesTimers)
{
    server.addBusyAccount(1, 100, 0);
    auto timers = std::make_shared<FakeScheduler>();
    sync->setScheduler(timers);
    Subscription listening = db.chatListUpdates().listen([](const ChatListUpdate&) {});
    signIn(1);
    auto running = sync->forceSync();
    // The first screen of the list is stored and shown; the rest waits for the timers.
    ASSERT_TRUE(waitUntil([&] { return timers->pendingCount() > 0; }));
    EXPECT_EQ(test::awaitTask(db.getChats()).size(), 40);
    EXPECT_EQ(lastSyncAt(), std::nullopt);
    ASSERT_TRUE(waitUntil([&] {
        timers->advance(std::chrono::milliseconds(16));
        return lastSyncAt().has_value();
    }));
    test::awaitTask(std::move(running));
    EXPECT_EQ(test::awaitTask(db.getChats()).size(), 103);
}

// The chat list as a listener makes it from the store's publications, and how many rows they moved.
struct FollowedList {
    explicit FollowedList(ChatStore& store)
        : listening(store.chatListUpdates().listen([this](const ChatListUpdate& u) { follow(u); }))
    {
    }
    void follow(const ChatListUpdate& u)
    {
        if (u.whole && u.rowsComplete) {
            // A page placed at once: the order with the rows that changed.
            rowsPublished += u.rows.size();
            rows = u.order;
            return;
        }
        if (u.whole) {
            ++wholeLists;
            rows = u.order;
            return;
        }
        rowsPublished += qsizetype(u.changes.size());
        for (const ChatListChange& change : u.changes) {
            if (change.from >= 0) {
                followed = followed && change.from < rows.size() && rows[change.from] == change.row.id();
                if (followed)
                    rows.removeAt(change.from);
            }
            if (change.to >= 0 && followed)
                rows.insert(std::min(change.to, rows.size()), change.row.id());
        }
    }
    QList<qint64> rows;
    int wholeLists = 0;
    qsizetype rowsPublished = 0;
    bool followed = true;
    Subscription listening;
};

// A first sync of a long list stores it a page at a time: each page publishes the moves of its own
// rows, the list is not read and handed out whole again for every page, and what a listener makes
// of the moves is the whole list in the store's order.
TEST_F(SyncIntegrationTest, AFirstSyncOfManyPagesPublishesEachPagesRowsAndEndsWithTheWholeList)
{
    constexpr int kChats = 2000;  // ten pages and more
    server.addBusyAccount(1, kChats, 0);
    FollowedList list(db);
    signIn(1);
    test::awaitTask(sync->forceSync());
    ASSERT_TRUE(waitUntil([&] { return lastSyncAt().has_value(); }, 120'000));
    drainEvents();

    ASSERT_TRUE(list.followed) << "each move names the row it leaves";
    QList<qint64> stored;
    for (const Chat& c : test::awaitTask(db.getChats()))
        stored << c.id();
    EXPECT_EQ(stored.size(), kChats + 3) << "and the seeded chats";
    EXPECT_EQ(list.rows, stored) << "complete and in the store's order";
    // The first rows (the list was not read yet) and the stored point each come as a whole list;
    // every page in between only as its own rows.
    EXPECT_LE(list.wholeLists, 3) << "of more than ten pages";
    EXPECT_LE(list.rowsPublished, qsizetype(kChats) + 50)
        << "about one move a chat (the seeded chats' messages move a few)";
}

// A whole list published between the chat list and the sync answer (a draft typed meanwhile, and
// the order read while its row waits) keeps what the listener holds: the answer's copies of chats
// stored as they are move nothing.
TEST_F(SyncIntegrationTest, ChatsStoredAgainAsTheyAreAfterAWholeListMoveNoRow)
{
    constexpr int kChats = 2000;
    server.addBusyAccount(1, kChats, 0);
    FollowedList list(db);
    int wholeBeforeAnswer = -1;
    QMetaObject::Connection c =
        QObject::connect(&server, &DevServer::requestReceived, [&](const QString&, const QString& path) {
            if (path != QLatin1String("/api/sync") || wholeBeforeAnswer >= 0)
                return;
            wholeBeforeAnswer = list.wholeLists;
            // Runs to its end at once: the store awaits nothing.
            auto draft = db.saveDraft(QStringLiteral("2"), QStringLiteral("typed meanwhile"), db.generation());
            auto order = db.getChatOrder();
        });
    signIn(1);
    test::awaitTask(sync->forceSync());
    ASSERT_TRUE(waitUntil([&] { return lastSyncAt().has_value(); }, 120'000));
    QObject::disconnect(c);
    drainEvents();

    ASSERT_GE(wholeBeforeAnswer, 0) << "the sync was asked";
    EXPECT_GT(list.wholeLists, wholeBeforeAnswer) << "the order read published the list whole";
    ASSERT_TRUE(list.followed);
    QList<qint64> stored;
    for (const Chat& chat : test::awaitTask(db.getChats()))
        stored << chat.id();
    EXPECT_EQ(list.rows, stored);
    EXPECT_LE(list.rowsPublished, qsizetype(kChats) + 50);
}

// A chat list larger than what may be held at once is read as it arrives: one download, every
// chat listed, and the point stored. The cap is lowered so that a few thousand chats exceed it;
// ZELMO_BIG_ACCOUNT_CHATS and ZELMO_BIG_ACCOUNT_CAP_KIB try the full size by hand (30000 and
// 32768: a list of about 44 MiB over the default 32 MiB).
TEST_F(SyncIntegrationTest, AChatListOverTheCapIsReadAsItArrivesOnceAndThePointIsStored)
{
    const int chats = qEnvironmentVariableIsSet("ZELMO_BIG_ACCOUNT_CHATS")
                          ? qEnvironmentVariableIntValue("ZELMO_BIG_ACCOUNT_CHATS")
                          : 3000;
    const qint64 capKib = qEnvironmentVariableIsSet("ZELMO_BIG_ACCOUNT_CAP_KIB")
                              ? qEnvironmentVariableIntValue("ZELMO_BIG_ACCOUNT_CAP_KIB")
                              : 1024;
    // A tenth of the chats have had no message for a month: only the list brings them.
    QList<qint64> all = server.addBusyAccount(1, chats / 10, 0);
    all += server.addBusyAccount(1, chats - chats / 10, 1);
    api->httpClient()->setMaxAnswerBytes(capKib * 1024);
    signIn(1);
    sync->fetchChatListAhead();
    test::awaitTask(sync->initialize(1));
    ASSERT_TRUE(waitUntil([&] { return lastSyncAt().has_value(); }, 600'000))
        << syncLogs.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(requestsTo(QStringLiteral("GET"), QStringLiteral("/api/chats")), 1) << "one download";
    QSet<qint64> stored;
    for (const Chat& c : test::awaitTask(db.getChats()))
        stored << c.id();
    for (const qint64 id : std::as_const(all))
        ASSERT_TRUE(stored.contains(id)) << id;
    EXPECT_EQ(stored.size(), all.size() + 3) << "and the seeded chats 1, 2 and 3";

    // The list was larger than the cap.
    QNetworkRequest request(QUrl(server.origin() + QStringLiteral("/api/chats")));
    request.setRawHeader("Authorization", "Bearer " + server.issueToken(1).toUtf8());
    QNetworkReply* reply = nam.get(request);
    ASSERT_TRUE(waitUntil([&] { return reply->isFinished(); }, 60'000));
    EXPECT_GT(reply->readAll().size(), capKib * 1024);
    reply->deleteLater();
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

}  // namespace
}  // namespace zelmo::test
