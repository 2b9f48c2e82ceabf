// Ordinary faults around a sync — a failed request, an unreadable element, events during the
// sync, a clock ahead, a late socket, an answer broken off — against the stand-in server and a
// real store: after recovery every message the server has is stored exactly once and deletions
// stick.
// Seed: Alice (1) owns chat 1 with Bob (2) and Carol (3); chat 2 is Bob's, Alice a member; chat 3
// is Alice and Bob's direct chat.
#include "core/async/completer.h"
#include "integration/realtime/realtime_fixture.h"
#include "support/await_task.h"
#include "support/fake_scheduler.h"
#include "support/sync_service_access.h"

#include <functional>

namespace zelmo::test {
namespace {

// The stored token, once the test opens the gate: a socket that connects late.
QCoro::Task<std::optional<QString>> tokenOnceOpen(std::shared_ptr<Completer<bool>> open,
                                                  std::shared_ptr<ApiDataSource> api)
{
    // Both shared pointers are taken by value, so the coroutine's own frame keeps them alive while
    // it is suspended here. The token is asked for only after the gate completes, not when the
    // socket first wants it.
    auto opened = open->future();
    co_await std::move(opened);
    auto token = api->getToken();
    co_return co_await std::move(token);
}

// Declared ahead because Fault holds a pointer to one of its members, while the class itself needs
// Fault as its parameter type.
class SyncRecoveryTest;

// One row of the parameter table at the end: the name becomes part of the GoogleTest test name, so
// it must be unique and made of letters and digits, and run is the scenario called on the fixture.
struct Fault {
    const char* name;
    void (SyncRecoveryTest::*run)();
};
// GoogleTest finds this by argument-dependent lookup and prints the scenario's name instead of the
// raw bytes of the struct.
void PrintTo(const Fault& fault, std::ostream* out)
{
    *out << fault.name;
}

// Each scenario causes its fault, lets the client recover and fills kept and deleted; the TEST_P
// body then checks both lists against the store. The scenarios are public because the table takes
// their addresses outside the class.
class SyncRecoveryTest : public RealtimeTest, public ::testing::WithParamInterface<Fault> {
public:
    void firstChatListFailsOnce();
    void oneUnreadableElementAmong250Messages();
    void deleteEditAndClearWhileTheAnswerIsHeld();
    void aFrameStampedAheadThenAMessageWhileDisconnected();
    void aSocketThatRegistersAfterTheSignInSync();
    void aMessageStampedInTheMillisecondOfTheAnswer();
    void aCatchUpCutAfterMessagesAndADeletionWhileAway();
    void aFirstSyncCutHalfWay();
    void aFirstSyncWithAnElementOverTheBound();
    void aFirstSyncClosedWithoutAnAnswer();
    void aChatLeftWhileAwayAndACatchUpThatFallsBack();

protected:
    // Messages the server keeps, and messages it deleted, by chat.
    QList<QPair<QString, QString>> kept;
    // An id belongs in one list only: kept demands one copy and deleted demands none, so an id in
    // both would always fail.
    QList<QPair<QString, QString>> deleted;

    // Posts as Bob and books the id in kept at once. A message that the scenario is going to
    // delete is sent with postAs instead, so that it is not booked here.
    QString post(const QString& chatId, const QString& text)
    {
        const QString id = postAs(2, chatId, text);
        kept << qMakePair(chatId, id);
        return id;
    }
    // Waits until the server itself counts no socket, so that what is posted next cannot still go
    // out over the old connection.
    void disconnectSocket()
    {
        socket->disconnect();
        ASSERT_TRUE(waitUntil([&] { return server.socketCount() == 0; }));
    }
    // Counts every match instead of stopping at the first, so a message stored twice shows as 2
    // and fails the check for exactly one.
    int copies(const QString& chatId, const QString& id)
    {
        int n = 0;
        for (const Message& m : messages(chatId))
            n += m.id() == id ? 1 : 0;
        return n;
    }
    // Waits for `count` live events of this type to reach the socket's listeners.
    std::function<bool()> eventsSeen(const char* type, int count)
    {
        // The counter is shared by the listener and the returned predicate, so it outlives this
        // call. Counting starts here, so call this before the action that causes the event.
        auto seen = std::make_shared<int>(0);
        m_watches.push_back(socket->stream().listen(
            [seen, type](const SocketEvent& e) { *seen += e.type == QLatin1String(type) ? 1 : 0; }));
        return [seen, count] { return *seen >= count; };
    }

    // The retried sync's timer, stepped by the test.
    std::shared_ptr<FakeScheduler> retries = std::make_shared<FakeScheduler>();
    // The sync after a failed one: the retry when one is due, else one started by hand.
    void nextSync()
    {
        // Read before the retry runs, since a change from this value is the sign further down that
        // the retry's result was stored.
        const std::optional<QString> before = lastSyncAt();
        // The service's log line is the evidence that a retry was scheduled. For advance() to
        // reach that retry, the scenario must have passed retries to setScheduler before the sync
        // that fails.
        const bool due = !syncLogs.filter(QStringLiteral("Syncing again in 2 s")).isEmpty();
        // An EXPECT rather than an ASSERT: a missing retry is reported, yet the sync forced below
        // still lets the scenario's later checks run.
        EXPECT_TRUE(due) << "a failed sync is tried again";
        if (!due) {
            test::awaitTask(sync->forceSync());
            return;
        }
        // Set up before the clock is stepped, so the retry's reply cannot slip past unseen.
        ReplyWatch next(QStringLiteral("/api/sync"));
        retries->advance(std::chrono::seconds(2));
        ASSERT_TRUE(next.wait());
        // A reply on the wire is not yet a stored one, so this waits for the point to move as
        // well, then lets the remaining events run.
        ASSERT_TRUE(waitUntil([&] { return lastSyncAt() != before; }));
        drainEvents();
    }
    // A first sign-in of an account with 4 chats of 150 messages, its first sync's answer spoiled.
    void firstSyncBroken(const std::function<void()>& spoil, bool pointKept);

private:
    // Holds the subscriptions made by eventsSeen for as long as the fixture lives.
    std::vector<Subscription> m_watches;
};

void SyncRecoveryTest::firstChatListFailsOnce()
{
    // Sent before Alice signs in, so it has to come from a sync and not from a live event.
    post(QStringLiteral("1"), QStringLiteral("before the first start"));
    // Only one GET of the list fails: the first sync meets the 500 and the second gets the real
    // answer.
    server.respondOnce(QStringLiteral("/api/chats"), 500, R"({"error":"down"})", "application/json",
                       QStringLiteral("GET"));
    signIn(1);
    test::awaitTask(sync->forceSync());
    // Without the whole list no point is stored: the next sync asks for the list again.
    EXPECT_EQ(lastSyncAt(), std::nullopt);
    test::awaitTask(sync->forceSync());
    EXPECT_TRUE(lastSyncAt().has_value());
    for (qint64 id : {1, 2, 3})
        EXPECT_TRUE(chat(id).has_value()) << id;
}

void SyncRecoveryTest::oneUnreadableElementAmong250Messages()
{
    startAsAlice();
    const QString gone = postAs(2, QStringLiteral("1"), QStringLiteral("to be deleted"));
    ASSERT_TRUE(waitUntil([&] { return hasMessage(QStringLiteral("1"), gone); }));
    // From here on neither the deletion nor the 250 messages can arrive live; the sync's answer
    // has to bring them all.
    disconnectSocket();
    test::awaitTask(api->deleteMessage(gone));
    deleted << qMakePair(QStringLiteral("1"), gone);
    for (int i = 1; i <= 250; ++i)
        post(QStringLiteral("1"), QStringLiteral("while away %1").arg(i));
    // Taken just before the sync, for the check below that the point moved in spite of the
    // unreadable elements.
    const std::optional<QString> point = lastSyncAt();

    // The 230th message of the answer cannot be read, and three more name their message, their
    // chat or their time with a value of the wrong kind.
    auto unreadable = std::make_shared<QString>();
    // The callback runs later, when the answer is made, so it hands the spoiled message's id back
    // through a shared string.
    server.rewriteNextAnswer(QStringLiteral("/api/sync"), [unreadable](QByteArray body) {
        Json answer = Json::parse(body.constBegin(), body.constEnd());
        Json& list = answer["data"]["messages"];
        EXPECT_GE(list.size(), 250u);
        // Index 229 is the 230th element. It is copied before being overwritten, because the copy
        // supplies both the lost id and the template for the three bad elements.
        Json junk = list[229];
        *unreadable = QString::fromStdString(junk["id"].get<std::string>());
        list[229] = Json::array({1});
        // Each copy gets its own readable id first and then one wrong value. For the key "id" the
        // wrong value replaces that new id, so this copy has an object where its id should be.
        for (const char* key : {"id", "chat_id", "sent_at"}) {
            Json wrong = junk;
            wrong["id"] = std::string("junk-") + key;
            wrong[key] = std::string_view(key) == "id"        ? Json::parse(R"({"x":1})")
                         : std::string_view(key) == "chat_id" ? Json::parse("[1,2]")
                                                              : Json(1700000000000);
            list.push_back(wrong);
        }
        return QByteArray::fromStdString(answer.dump());
    });
    test::awaitTask(sync->forceSync());
    // The bad copies keep the text of the message they came from, so one stored in chat 1 would
    // normally raise this count too. Expected is 250 - 1 = 249.
    int stored = 0;
    for (const Message& m : messages(QStringLiteral("1"))) {
        stored += m.content().startsWith(QStringLiteral("while away")) ? 1 : 0;
        // The brace catches an object id that was turned into text and stored as if it were a real
        // one.
        EXPECT_FALSE(m.id().startsWith(QStringLiteral("junk")) || m.id().startsWith(u'{')) << m.id().toStdString();
    }
    EXPECT_EQ(stored, 249) << "the rest is applied";
    // A chat id of [1,2] turned into text could be written with or without the space, so both
    // spellings are looked up.
    EXPECT_TRUE(messages(QStringLiteral("[1, 2]")).isEmpty());
    EXPECT_TRUE(messages(QStringLiteral("[1,2]")).isEmpty());
    EXPECT_FALSE(hasMessage(QStringLiteral("1"), gone)) << "the listed deletion is applied";
    EXPECT_NE(lastSyncAt(), point) << "what cannot be read does not hold the point";
    // One element replaced by an array plus three bad copies makes four skipped elements.
    EXPECT_EQ(syncLogs.filter(QStringLiteral("Skipped an unreadable element")).size(), 4)
        << syncLogs.join(QLatin1Char('\n')).toStdString();
    // The message that could not be read is passed over for good: asking again brings the same.
    kept.removeOne(qMakePair(QStringLiteral("1"), *unreadable));
}

void SyncRecoveryTest::deleteEditAndClearWhileTheAnswerIsHeld()
{
    startAsAlice();
    const QString removed = postAs(2, QStringLiteral("1"), QStringLiteral("removed"));
    const QString pinned = post(QStringLiteral("1"), QStringLiteral("pinned"));
    const QString cleared = postAs(2, QStringLiteral("3"), QStringLiteral("cleared"));
    ASSERT_TRUE(waitUntil([&] {
        return hasMessage(QStringLiteral("1"), removed) && hasMessage(QStringLiteral("1"), pinned) &&
               hasMessage(QStringLiteral("3"), cleared);
    }));
    // The hold must be in place before the sync starts, or its answer could get through before the
    // three changes are made.
    server.holdAnswers(QStringLiteral("/api/sync"));
    // Started but not awaited: the sync has to stay open while the changes below are made.
    auto running = sync->forceSync();
    ASSERT_TRUE(waitUntil([&] { return server.heldAnswers(QStringLiteral("/api/sync")) == 1; }));
    // The watches are set before the calls that cause the events, since events that came earlier
    // would not be counted.
    const auto deletions = eventsSeen("delete_message", 1);
    const auto pins = eventsSeen("message_pinned", 1);
    const auto clears = eventsSeen("chat_cleared", 1);
    test::awaitTask(api->deleteMessage(removed));
    test::awaitTask(api->pinMessage(pinned, true));
    test::awaitTask(api->clearChatMessages(QStringLiteral("3")));
    // All three live events must have reached the client before the answer is released, so that
    // the held answer is applied after them and gets its chance to undo them.
    ASSERT_TRUE(waitUntil([&] { return deletions() && pins() && clears(); }));
    deleted << qMakePair(QStringLiteral("1"), removed) << qMakePair(QStringLiteral("3"), cleared);

    server.releaseAnswers(QStringLiteral("/api/sync"));
    test::awaitTask(std::move(running));
    drainEvents();
    bool isPinned = false;
    // The shared check only counts copies, so whether the pin survived has to be looked at here.
    for (const Message& m : messages(QStringLiteral("1")))
        isPinned = isPinned || (m.id() == pinned && m.isPinned());
    EXPECT_TRUE(isPinned) << "the edit stays";
}

void SyncRecoveryTest::aFrameStampedAheadThenAMessageWhileDisconnected()
{
    startAsAlice();
    // 60,000,000 microseconds put the stamp one minute ahead of the clock.
    const QString ahead = DateTime::now().addMicroseconds(60'000'000).toUtc().toIso8601String();
    // This message is not booked in kept, so the final check does not ask for it.
    server.pushFrame(1, Json{{"type", "new_message"},
                             {"data",
                              {{"id", "ahead"},
                               {"chat_id", "1"},
                               {"sender_id", 2},
                               {"content", "from the future"},
                               {"sent_at", ahead.toStdString()}}}});
    ASSERT_TRUE(waitUntil([&] { return hasMessage(QStringLiteral("1"), QStringLiteral("ahead")); }));
    // The point's delayed write, when one is due, has been made.
    drainEvents();
    ASSERT_TRUE(waitUntil([&] { return !SyncServiceTestAccess::syncPointWriteDue(*sync); }));
    drainEvents();
    // Had the point followed the frame's stamp, the next catch-up would ask from a minute ahead
    // and could pass over the message posted below.
    EXPECT_LT(lastSyncAt().value_or(QString()), ahead);

    disconnectSocket();
    post(QStringLiteral("1"), QStringLiteral("while away"));
    // Watched before connecting, because the reconnect itself must start the catch-up; no sync is
    // forced here.
    ReplyWatch catchUp(QStringLiteral("/api/sync"));
    socket->connect();
    ASSERT_TRUE(catchUp.wait());
}

void SyncRecoveryTest::aSocketThatRegistersAfterTheSignInSync()
{
    auto open = std::make_shared<Completer<bool>>();
    // The service was built on a reference to the old socket, so it has to go before that socket
    // is replaced.
    sync.reset();
    SocketDataSource::Options o;
    o.scheduler = scheduler;
    // The new socket cannot get a token until the gate opens, which leaves the sign-in sync to run
    // without a live channel.
    socket = std::make_unique<SocketDataSource>([open, api = api] { return tokenOnceOpen(open, api); }, std::move(o));
    sync = std::make_unique<SyncService>(api, db, SyncService::EncryptedMessageHandler(), *socket);
    signIn(1);
    ReplyWatch syncs(QStringLiteral("/api/sync"));
    test::awaitTask(sync->initialize(1));
    ASSERT_TRUE(syncs.wait());
    ASSERT_TRUE(lastSyncAt().has_value());

    // Sent after the first sync's answer and before the socket registers, so neither of them
    // carries it; a further sync has to.
    post(QStringLiteral("1"), QStringLiteral("before the socket registered"));
    open->complete(true);
    ASSERT_TRUE(waitUntil([&] { return framesFrom(1, "register_user") == 1; }));
    ASSERT_TRUE(syncs.wait(2));
}

void SyncRecoveryTest::aMessageStampedInTheMillisecondOfTheAnswer()
{
    startAsAlice();
    // The server works out the answer, then stores a message within the same millisecond while
    // Alice's channel is down: neither the answer nor the live stream carries it.
    server.stopClock();
    // With the clock stopped, the point from this answer and the stamp of the next message fall in
    // the same millisecond. A catch-up that asked only for what is strictly later than the point
    // would miss that message.
    test::awaitTask(sync->forceSync());
    disconnectSocket();
    post(QStringLiteral("3"), QStringLiteral("in the answer's millisecond"));
    ReplyWatch catchUp(QStringLiteral("/api/sync"));
    socket->connect();
    ASSERT_TRUE(catchUp.wait());
}

void SyncRecoveryTest::aCatchUpCutAfterMessagesAndADeletionWhileAway()
{
    startAsAlice();
    // Set before the sync that fails, so that its retry waits on the timer which nextSync steps.
    sync->setScheduler(retries);
    const QString gone = postAs(2, QStringLiteral("1"), QStringLiteral("to be deleted"));
    ASSERT_TRUE(waitUntil([&] { return hasMessage(QStringLiteral("1"), gone); }));
    disconnectSocket();
    test::awaitTask(api->deleteMessage(gone));
    deleted << qMakePair(QStringLiteral("1"), gone);
    for (int i = 1; i <= 120; ++i)
        post(QStringLiteral("1"), QStringLiteral("while away %1").arg(i));
    post(QStringLiteral("3"), QStringLiteral("direct while away"));
    // Noted before any recovery, as the measure for the later checks: fetching messages must not
    // count as reading them. Chat 1 has at least the 120 messages just posted.
    const qint64 unreadOld = server.unreadCountOf(1, 1), unreadDirect = server.unreadCountOf(1, 3);
    ASSERT_GE(unreadOld, 120);

    // The catch-up is broken off half-way; the client falls back to separate calls.
    server.cutNextAnswer(QStringLiteral("/api/sync"));
    test::awaitTask(sync->forceSync());
    // Shows that the fallback really ran, and ran once; without this the checks below could pass
    // on an ordinary sync.
    ASSERT_EQ(syncLogs.filter(QStringLiteral("Sync endpoint failed (")).size(), 1)
        << syncLogs.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(server.unreadCountOf(1, 1), unreadOld) << "no read of the fallback marks a chat read";
    EXPECT_EQ(server.unreadCountOf(1, 3), unreadDirect);
    nextSync();
    EXPECT_EQ(server.unreadCountOf(1, 1), unreadOld);
    // The one check here on Alice's own store; those before it look at the server's count.
    EXPECT_EQ(unread(1), unreadOld) << "the store follows the server's count";
}

// With pointKept true the broken sync must leave no point stored, and the retry has to finish the
// work. With false the first sync must store its point in spite of the spoiled answer, and no
// retry is stepped.
void SyncRecoveryTest::firstSyncBroken(const std::function<void()>& spoil, bool pointKept)
{
    // 4 chats of 150 messages give the 600 ids checked below, so the final check covers the whole
    // history and not a sample.
    for (const qint64 id : server.addBusyAccount(1, 4, 150))
        for (const QString& m : server.messageIdsOf(id))
            kept << qMakePair(QString::number(id), m);
    ASSERT_EQ(kept.size(), 600);
    sync->setScheduler(retries);
    signIn(1);
    // Spoiled after the sign-in and right before the sync, so that the fault lands on the first
    // sync's answer.
    spoil();
    test::awaitTask(sync->forceSync());
    if (pointKept) {
        EXPECT_EQ(lastSyncAt(), std::nullopt) << "nothing stands for what the broken answer left out";
        nextSync();
    }
    ASSERT_TRUE(lastSyncAt().has_value());
    // A restart asks only for what came since.
    server.clearRequests();
    // Stands in for the restart: with a point stored, one request to the sync endpoint is enough
    // and the chat list is not fetched again. The requests were cleared first, so the counts cover
    // this sync alone.
    test::awaitTask(sync->forceSync());
    EXPECT_EQ(requestsTo(QStringLiteral("GET"), QStringLiteral("/api/chats")), 0);
    EXPECT_EQ(requestsTo(QStringLiteral("GET"), QStringLiteral("/api/sync")), 1);
}

void SyncRecoveryTest::aFirstSyncCutHalfWay()
{
    firstSyncBroken([&] { server.cutNextAnswer(QStringLiteral("/api/sync")); }, true);
}

void SyncRecoveryTest::aFirstSyncClosedWithoutAnAnswer()
{
    // The same demands as for the cut answer: no point after the failure, then full recovery
    // through the retry.
    firstSyncBroken([&] { server.failNextAnswer(QStringLiteral("/api/sync"), 0); }, true);
}

void SyncRecoveryTest::aFirstSyncWithAnElementOverTheBound()
{
    // One element among the messages larger than what may be held at once: passed over, the
    // rest stored, and the point moves (asking again would bring the same element).
    firstSyncBroken(
        [&] {
            // The bound is 256 KiB and the added content alone is 300 KiB, so this single element
            // cannot fit whatever else it holds.
            api->httpClient()->setMaxAnswerBytes(256 * 1024);
            server.rewriteNextAnswer(QStringLiteral("/api/sync"), [](QByteArray body) {
                Json answer = Json::parse(body.constBegin(), body.constEnd());
                Json& list = answer["data"]["messages"];
                // A copy is enlarged and inserted in front of the original, so all 600 real
                // messages stay in the answer, with 300 of them before the huge one and 300 after
                // it.
                Json huge = list[300];
                huge["id"] = "huge";
                huge["content"] = std::string(300 * 1024, 'x');
                list.insert(list.begin() + 300, huge);
                return QByteArray::fromStdString(answer.dump());
            });
        },
        false);
    EXPECT_EQ(syncLogs.filter(QStringLiteral("Skipped 1 elements of \"messages\" too large to read")).size(), 1)
        << syncLogs.join(QLatin1Char('\n')).toStdString();
}

void SyncRecoveryTest::aChatLeftWhileAwayAndACatchUpThatFallsBack()
{
    startAsAlice();
    sync->setScheduler(retries);
    post(QStringLiteral("2"), QStringLiteral("in the chat to be left"));
    ASSERT_TRUE(waitUntil([&] { return messages(QStringLiteral("2")).size() > 0; }));
    // Leaving takes chat 2's messages out of the store, so the id booked by post must not be
    // demanded at the end.
    kept.clear();
    disconnectSocket();
    // Left on another device while this one is away.
    ASSERT_EQ(callAs(1, "DELETE", QStringLiteral("/api/chats/2/leave")), 200);
    // Also gives kept an entry again, which the final check needs.
    post(QStringLiteral("1"), QStringLiteral("while away"));
    server.cutNextAnswer(QStringLiteral("/api/sync"));
    test::awaitTask(sync->forceSync());
    EXPECT_FALSE(chat(2).has_value()) << "the whole list no longer names it";
    EXPECT_TRUE(messages(QStringLiteral("2")).isEmpty());
    EXPECT_TRUE(chat(1).has_value());
    // The retry's answer must not bring the left chat back.
    nextSync();
    EXPECT_FALSE(chat(2).has_value());
}

// Runs one row's scenario and then applies the rule they all share, so a scenario has only to fill
// the lists and check what is special to it.
TEST_P(SyncRecoveryTest, EveryMessageTheServerHasIsStoredOnceAndDeletionsStick)
{
    (this->*GetParam().run)();
    // A failed ASSERT returns only from the function it stands in, so without this test the checks
    // below would run on a half-finished scenario.
    if (HasFatalFailure())
        return;
    drainEvents();
    // An empty list would let the loop below pass without checking a single message.
    ASSERT_FALSE(kept.isEmpty());
    for (const auto& [chatId, id] : std::as_const(kept))
        EXPECT_EQ(copies(chatId, id), 1) << "message " << id.toStdString() << " in chat " << chatId.toStdString();
    for (const auto& [chatId, id] : std::as_const(deleted))
        EXPECT_EQ(copies(chatId, id), 0) << "deleted " << id.toStdString() << " in chat " << chatId.toStdString();
}

// A scenario runs only if it has a row here; a new method on the class is not picked up by itself.
INSTANTIATE_TEST_SUITE_P(
    Faults, SyncRecoveryTest,
    ::testing::Values(
        Fault{"FirstChatListFailsOnce", &SyncRecoveryTest::firstChatListFailsOnce},
        Fault{"OneUnreadableElementAmong250Messages", &SyncRecoveryTest::oneUnreadableElementAmong250Messages},
        Fault{"DeleteEditAndClearWhileTheAnswerIsHeld", &SyncRecoveryTest::deleteEditAndClearWhileTheAnswerIsHeld},
        Fault{"AFrameStampedAheadThenAMessageWhileDisconnected",
              &SyncRecoveryTest::aFrameStampedAheadThenAMessageWhileDisconnected},
        Fault{"ASocketThatRegistersAfterTheSignInSync", &SyncRecoveryTest::aSocketThatRegistersAfterTheSignInSync},
        Fault{"AMessageStampedInTheMillisecondOfTheAnswer",
              &SyncRecoveryTest::aMessageStampedInTheMillisecondOfTheAnswer},
        Fault{"ACatchUpCutAfterMessagesAndADeletionWhileAway",
              &SyncRecoveryTest::aCatchUpCutAfterMessagesAndADeletionWhileAway},
        Fault{"AFirstSyncCutHalfWay", &SyncRecoveryTest::aFirstSyncCutHalfWay},
        Fault{"AFirstSyncWithAnElementOverTheBound", &SyncRecoveryTest::aFirstSyncWithAnElementOverTheBound},
        Fault{"AFirstSyncClosedWithoutAnAnswer", &SyncRecoveryTest::aFirstSyncClosedWithoutAnAnswer},
        Fault{"AChatLeftWhileAwayAndACatchUpThatFallsBack",
              &SyncRecoveryTest::aChatLeftWhileAwayAndACatchUpThatFallsBack}),
    [](const ::testing::TestParamInfo<Fault>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zelmo::test
