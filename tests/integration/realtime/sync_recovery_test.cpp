// Ordinary faults around a sync — a failed request, an unreadable element, events during the
// sync, a clock ahead, a late socket — against the stand-in server and a real store: after
// recovery every message the server has is stored exactly once and deletions stick.
// Seed: Alice (1) owns chat 1 with Bob (2) and Carol (3); chat 3 is Alice and Bob's direct chat.
#include "core/async/completer.h"
#include "integration/realtime/realtime_fixture.h"
#include "support/await_task.h"
#include "support/sync_service_access.h"

#include <functional>

namespace zelmo::test {
namespace {

// The stored token, once the test opens the gate: a socket that connects late.
QCoro::Task<std::optional<QString>> tokenOnceOpen(std::shared_ptr<Completer<bool>> open,
                                                  std::shared_ptr<ApiDataSource> api)
{
    auto opened = open->future();
    co_await std::move(opened);
    auto token = api->getToken();
    co_return co_await std::move(token);
}

class SyncRecoveryTest;

struct Fault {
    const char* name;
    void (SyncRecoveryTest::*run)();
};
void PrintTo(const Fault& fault, std::ostream* out)
{
    *out << fault.name;
}

class SyncRecoveryTest : public RealtimeTest, public ::testing::WithParamInterface<Fault> {
public:
    void firstChatListFailsOnce();
    void oneUnreadableElementAmong250Messages();
    void deleteEditAndClearWhileTheAnswerIsHeld();
    void aFrameStampedAheadThenAMessageWhileDisconnected();
    void aSocketThatRegistersAfterTheSignInSync();
    void aMessageStampedInTheMillisecondOfTheAnswer();

protected:
    // Messages the server keeps, and messages it deleted, by chat.
    QList<QPair<QString, QString>> kept;
    QList<QPair<QString, QString>> deleted;

    QString post(const QString& chatId, const QString& text)
    {
        const QString id = postAs(2, chatId, text);
        kept << qMakePair(chatId, id);
        return id;
    }
    void disconnectSocket()
    {
        socket->disconnect();
        ASSERT_TRUE(waitUntil([&] { return server.socketCount() == 0; }));
    }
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
        auto seen = std::make_shared<int>(0);
        m_watches.push_back(socket->stream().listen(
            [seen, type](const SocketEvent& e) { *seen += e.type == QLatin1String(type) ? 1 : 0; }));
        return [seen, count] { return *seen >= count; };
    }

private:
    std::vector<Subscription> m_watches;
};

void SyncRecoveryTest::firstChatListFailsOnce()
{
    post(QStringLiteral("1"), QStringLiteral("before the first start"));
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
    disconnectSocket();
    test::awaitTask(api->deleteMessage(gone));
    deleted << qMakePair(QStringLiteral("1"), gone);
    for (int i = 1; i <= 250; ++i)
        post(QStringLiteral("1"), QStringLiteral("while away %1").arg(i));
    const std::optional<QString> point = lastSyncAt();

    // The 230th message of the answer cannot be read.
    server.rewriteNextAnswer(QStringLiteral("/api/sync"), [](QByteArray body) {
        Json answer = Json::parse(body.constBegin(), body.constEnd());
        Json& list = answer["data"]["messages"];
        EXPECT_GE(list.size(), 250u);
        list[229] = Json::array({1});
        return QByteArray::fromStdString(answer.dump());
    });
    test::awaitTask(sync->forceSync());
    int stored = 0;
    for (const Message& m : messages(QStringLiteral("1")))
        stored += m.content().startsWith(QStringLiteral("while away")) ? 1 : 0;
    EXPECT_EQ(stored, 249) << "the rest is applied";
    EXPECT_FALSE(hasMessage(QStringLiteral("1"), gone)) << "the listed deletion is applied";
    EXPECT_EQ(lastSyncAt(), point) << "the range is asked for again";
    EXPECT_EQ(syncLogs.filter(QStringLiteral("Skipped an unreadable element")).size(), 1);
    test::awaitTask(sync->forceSync());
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
    server.holdAnswers(QStringLiteral("/api/sync"));
    auto running = sync->forceSync();
    ASSERT_TRUE(waitUntil([&] { return server.heldAnswers(QStringLiteral("/api/sync")) == 1; }));
    const auto deletions = eventsSeen("delete_message", 1);
    const auto pins = eventsSeen("message_pinned", 1);
    const auto clears = eventsSeen("chat_cleared", 1);
    test::awaitTask(api->deleteMessage(removed));
    test::awaitTask(api->pinMessage(pinned, true));
    test::awaitTask(api->clearChatMessages(QStringLiteral("3")));
    ASSERT_TRUE(waitUntil([&] { return deletions() && pins() && clears(); }));
    deleted << qMakePair(QStringLiteral("1"), removed) << qMakePair(QStringLiteral("3"), cleared);

    server.releaseAnswers(QStringLiteral("/api/sync"));
    test::awaitTask(std::move(running));
    drainEvents();
    bool isPinned = false;
    for (const Message& m : messages(QStringLiteral("1")))
        isPinned = isPinned || (m.id() == pinned && m.isPinned());
    EXPECT_TRUE(isPinned) << "the edit stays";
}

void SyncRecoveryTest::aFrameStampedAheadThenAMessageWhileDisconnected()
{
    startAsAlice();
    const QString ahead = DateTime::now().addMicroseconds(60'000'000).toUtc().toIso8601String();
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
    EXPECT_LT(lastSyncAt().value_or(QString()), ahead);

    disconnectSocket();
    post(QStringLiteral("1"), QStringLiteral("while away"));
    ReplyWatch catchUp(QStringLiteral("/api/sync"));
    socket->connect();
    ASSERT_TRUE(catchUp.wait());
}

void SyncRecoveryTest::aSocketThatRegistersAfterTheSignInSync()
{
    auto open = std::make_shared<Completer<bool>>();
    sync.reset();
    SocketDataSource::Options o;
    o.scheduler = scheduler;
    socket = std::make_unique<SocketDataSource>([open, api = api] { return tokenOnceOpen(open, api); }, std::move(o));
    sync = std::make_unique<SyncService>(api, db, SyncService::EncryptedMessageHandler(), *socket);
    signIn(1);
    ReplyWatch syncs(QStringLiteral("/api/sync"));
    test::awaitTask(sync->initialize(1));
    ASSERT_TRUE(syncs.wait());
    ASSERT_TRUE(lastSyncAt().has_value());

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
    test::awaitTask(sync->forceSync());
    disconnectSocket();
    post(QStringLiteral("3"), QStringLiteral("in the answer's millisecond"));
    ReplyWatch catchUp(QStringLiteral("/api/sync"));
    socket->connect();
    ASSERT_TRUE(catchUp.wait());
}

TEST_P(SyncRecoveryTest, EveryMessageTheServerHasIsStoredOnceAndDeletionsStick)
{
    (this->*GetParam().run)();
    if (HasFatalFailure())
        return;
    drainEvents();
    ASSERT_FALSE(kept.isEmpty());
    for (const auto& [chatId, id] : std::as_const(kept))
        EXPECT_EQ(copies(chatId, id), 1) << "message " << id.toStdString() << " in chat " << chatId.toStdString();
    for (const auto& [chatId, id] : std::as_const(deleted))
        EXPECT_EQ(copies(chatId, id), 0) << "deleted " << id.toStdString() << " in chat " << chatId.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Faults, SyncRecoveryTest,
                         ::testing::Values(Fault{"FirstChatListFailsOnce", &SyncRecoveryTest::firstChatListFailsOnce},
                                           Fault{"OneUnreadableElementAmong250Messages",
                                                 &SyncRecoveryTest::oneUnreadableElementAmong250Messages},
                                           Fault{"DeleteEditAndClearWhileTheAnswerIsHeld",
                                                 &SyncRecoveryTest::deleteEditAndClearWhileTheAnswerIsHeld},
                                           Fault{"AFrameStampedAheadThenAMessageWhileDisconnected",
                                                 &SyncRecoveryTest::aFrameStampedAheadThenAMessageWhileDisconnected},
                                           Fault{"ASocketThatRegistersAfterTheSignInSync",
                                                 &SyncRecoveryTest::aSocketThatRegistersAfterTheSignInSync},
                                           Fault{"AMessageStampedInTheMillisecondOfTheAnswer",
                                                 &SyncRecoveryTest::aMessageStampedInTheMillisecondOfTheAnswer}),
                         [](const ::testing::TestParamInfo<Fault>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zelmo::test
