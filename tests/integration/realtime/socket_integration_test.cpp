// The realtime channel against the stand-in server over loopback.
#include "data/datasources/session_refusal.h"
#include "data/datasources/socket_data_source.h"
#include "data/datasources/socket_notices.h"

#include "integration/realtime/prompt_scheduler.h"
#include "integration/realtime/stalling_relay.h"
#include "support/event_loop.h"
#include "support/fake_scheduler.h"
#include "support/stand_in_server.h"

#include <gtest/gtest.h>

namespace zelmo {
namespace {

using test::waitUntil;

using test::PromptScheduler;

class SocketIntegrationTest : public test::StandInServerTest {
protected:
    void SetUp() override { makeSocket(server.origin()); }

    // The channel to an origin, over real WebSockets with the given limits.
    void makeSocket(const QString& origin, SocketLimits limits = {})
    {
        SocketDataSource::Options o;
        o.apiBaseUrl = origin + QStringLiteral("/api");
        o.scheduler = scheduler;
        o.log = [this](const QString& line) { logs << line; };
        o.connectionFactory = [limits] { return makeWebSocketConnection(limits); };
        socket = std::make_unique<SocketDataSource>(SocketDataSource::tokenFromSecureStorage(platform.secureStorage),
                                                    std::move(o));
        sub = socket->stream().listen([this](const SocketEvent& e) { events.push_back(e); });
        handshakes = socket->connections().listen([this](quint64 n) { handshakeCount = int(n); });
    }

    // Short enough for a test to see them run out.
    static SocketLimits quickLimits()
    {
        SocketLimits limits;
        limits.handshakeTimeout = std::chrono::milliseconds(500);
        limits.pingInterval = std::chrono::milliseconds(100);
        limits.pongTimeout = std::chrono::milliseconds(1000);
        return limits;
    }

    bool logged(const QString& line) const { return logs.contains(line); }

    int framesOfType(const char* type) const
    {
        int n = 0;
        for (const RecordedFrame& f : server.receivedFrames())
            n += f.frame.value("type", "") == type ? 1 : 0;
        return n;
    }

    std::shared_ptr<PromptScheduler> scheduler = std::make_shared<PromptScheduler>();
    QStringList logs;
    std::unique_ptr<SocketDataSource> socket;
    std::vector<SocketEvent> events;
    Subscription sub;
    int handshakeCount = 0;
    Subscription handshakes;
};

TEST_F(SocketIntegrationTest, AnnouncesUserReceivesFramesAndComesBackAfterADrop)
{
    signIn(1);
    socket->registerUser(1);
    socket->joinChat(QStringLiteral("1"));
    socket->connect();
    ASSERT_TRUE(waitUntil([&] { return framesOfType("join_chat") == 1; }));
    EXPECT_EQ(framesOfType("register_user"), 1);
    EXPECT_EQ(server.receivedFrames()[0].frame, Json::parse(R"({"type":"register_user","data":{"user_id":1}})"));
    EXPECT_EQ(server.receivedFrames()[0].userId, 1);

    server.pushFrame(1, Json::parse(R"({"type":"qr_activated","data":{"event_id":3,"reward":5}})"));
    ASSERT_TRUE(waitUntil([&] { return events.size() == 1; }));
    EXPECT_EQ(events[0].type, QStringLiteral("qr_activated"));
    EXPECT_EQ(qrActivationIn(events[0]), (QrActivation{3, 5}));

    server.dropConnections();
    ASSERT_TRUE(waitUntil([&] { return framesOfType("register_user") == 2 && framesOfType("join_chat") == 2; }));
    ASSERT_TRUE(waitUntil([&] { return socket->isConnected(); }));
    EXPECT_EQ(server.socketCount(), 1);
    ASSERT_EQ(scheduler->delays.size(), 1u);  // one drop, one reconnect
    EXPECT_EQ(scheduler->delays[0], std::chrono::seconds(2));

    server.pushFrame(1, Json::parse(R"({"type":"force_logout","data":null})"));
    ASSERT_TRUE(waitUntil([&] { return events.size() == 2; }));
    EXPECT_EQ(events[1].type, QStringLiteral("force_logout"));
}

TEST_F(SocketIntegrationTest, UnreachableServerBacksOffOncePerFailedAttempt)
{
    SocketDataSource::Options o;
    o.apiBaseUrl = unusedOrigin() + QStringLiteral("/api");
    o.scheduler = scheduler;
    o.log = [this](const QString& line) { logs << line; };
    socket = std::make_unique<SocketDataSource>(SocketDataSource::tokenFromSecureStorage(platform.secureStorage),
                                                std::move(o));
    platform.secureStorage->values.insert(QStringLiteral("jwt_token"), QStringLiteral("secret-token"));

    socket->connect();
    ASSERT_TRUE(waitUntil([&] { return scheduler->delays.size() >= 4; }));
    socket->disconnect();
    const std::vector<std::chrono::milliseconds> expected{std::chrono::seconds(2), std::chrono::seconds(4),
                                                          std::chrono::seconds(8), std::chrono::seconds(16)};
    EXPECT_EQ(std::vector(scheduler->delays.begin(), scheduler->delays.begin() + 4), expected);
    const size_t attempts = scheduler->delays.size();
    test::drainEvents();
    EXPECT_EQ(scheduler->delays.size(), attempts);
    for (const QString& l : logs)
        EXPECT_FALSE(l.contains(QStringLiteral("secret"))) << l.toStdString();
}

// A handshake refused with 401 is reported once and not retried: the token cannot succeed.
TEST_F(SocketIntegrationTest, RefusedTokenIsReportedNotRetriedAndNeverLogged)
{
    platform.secureStorage->values.insert(QStringLiteral("jwt_token"), QStringLiteral("not-a-token"));
    std::vector<SessionRefusal> refusals;
    Subscription listening = sessionRefusals().listen([&](const SessionRefusal& r) { refusals.push_back(r); });
    socket->connect();
    ASSERT_TRUE(waitUntil([&] { return !refusals.empty(); }));
    test::drainEvents();
    ASSERT_EQ(refusals.size(), 1u);
    EXPECT_EQ(refusals[0].token, QStringLiteral("not-a-token"));
    EXPECT_EQ(refusals[0].source, QStringLiteral("socket"));
    EXPECT_TRUE(scheduler->delays.empty()) << "no reconnect is scheduled for a refused token";
    EXPECT_FALSE(socket->isConnecting());
    EXPECT_EQ(server.socketCount(), 0);
    // Refused at the handshake, not accepted and dropped afterwards.
    EXPECT_FALSE(logs.contains(QStringLiteral("Connected to WebSocket")));
    for (const QString& l : logs)
        EXPECT_FALSE(l.contains(QStringLiteral("not-a-token"))) << l.toStdString();

    // A new sign-in connects again.
    signIn(2);
    socket->connect();
    EXPECT_TRUE(waitUntil([&] { return socket->isConnected() && server.socketCount() == 1; }));
    socket->disconnect();
}

TEST_F(SocketIntegrationTest, DisconnectClosesTheServerSide)
{
    signIn(2);
    socket->connect();
    ASSERT_TRUE(waitUntil([&] { return socket->isConnected() && server.socketCount() == 1; }));
    socket->disconnect();
    ASSERT_TRUE(waitUntil([&] { return server.socketCount() == 0; }));
    test::drainEvents();
    EXPECT_TRUE(scheduler->delays.empty());
}

// A server that sends a frame over the limit on every connection: each connection ends at once,
// so the reconnects back off as for a server that cannot be reached (a handshake alone does not
// show the connection is healthy).
TEST_F(SocketIntegrationTest, AServerThatAlwaysSendsAFrameOverTheLimitIsBackedOff)
{
    auto fakeTime = std::make_shared<test::FakeScheduler>();
    SocketLimits limits;
    limits.maxFrameBytes = 64 * 1024;
    SocketDataSource::Options o;
    o.apiBaseUrl = server.origin() + QStringLiteral("/api");
    o.scheduler = fakeTime;
    o.log = [this](const QString& line) { logs << line; };
    o.connectionFactory = [limits] { return makeWebSocketConnection(limits); };
    socket = std::make_unique<SocketDataSource>(SocketDataSource::tokenFromSecureStorage(platform.secureStorage),
                                                std::move(o));
    Json huge = Json::parse(R"({"type":"qr_activated","data":{"event_id":1}})");
    huge["data"]["padding"] = std::string(100 * 1024, 'x');
    QObject::connect(&server, &DevServer::frameReceived, &server, [this, huge](qint64 userId, const QString& type) {
        if (type == QLatin1String("register_user"))
            server.pushFrame(userId, huge);
    });
    signIn(1);
    socket->registerUser(1);
    socket->connect();
    std::vector<int> delays;
    for (int drop = 1; drop <= 4; ++drop) {
        ASSERT_TRUE(waitUntil([&] { return fakeTime->pendingCount() == 1; })) << "drop " << drop;
        delays.push_back(fakeTime->delaysInSeconds().back());
        fakeTime->advance(std::chrono::seconds(delays.back()));
    }
    EXPECT_EQ(delays, (std::vector<int>{2, 4, 8, 16}));
    EXPECT_GE(framesOfType("register_user"), 4) << "every reconnection completed its handshake";
    socket->disconnect();
}

// A server that takes the connection but never answers the upgrade, then one that stops
// answering once connected: each counts as a dropped connection, and the channel connects again
// (a new handshake, which the catch-up follows) once the server answers.
TEST_F(SocketIntegrationTest, AQuietServerIsADropAtTheHandshakeAndWhenConnected)
{
    test::StallingRelay relay(server.port());
    makeSocket(relay.origin(), quickLimits());
    signIn(1);
    socket->registerUser(1);
    relay.setStallNewConnections(true);
    socket->connect();
    ASSERT_TRUE(waitUntil([&] { return relay.connectionCount() >= 2; }));
    EXPECT_TRUE(logged(QStringLiteral("WebSocket ready error: no answer to the upgrade within 0.5 s")));
    EXPECT_EQ(handshakeCount, 0);

    relay.setStallNewConnections(false);
    ASSERT_TRUE(waitUntil([&] { return socket->isConnected(); }));
    test::drainEvents();
    const int connectionsBefore = relay.connectionCount();
    // Pings are answered: the second pong comes only after the first round was judged (a ping
    // goes out once the one before it was answered within its time), on the same connection.
    // The server sends nothing else meanwhile.
    const int passed = relay.passedReads();
    ASSERT_TRUE(waitUntil([&] { return relay.passedReads() >= passed + 2; }));
    EXPECT_EQ(relay.connectionCount(), connectionsBefore);
    EXPECT_EQ(handshakeCount, 1);

    relay.stallOpenConnections();
    ASSERT_TRUE(waitUntil([&] { return handshakeCount == 2 && framesOfType("register_user") == 2; }));
    EXPECT_TRUE(logged(QStringLiteral("WebSocket error: no answer to a ping within 1 s")));
    EXPECT_TRUE(socket->isConnected());
    server.pushFrame(1, Json::parse(R"({"type":"qr_activated","data":{"event_id":3}})"));
    EXPECT_TRUE(waitUntil([&] { return events.size() == 1; }));
    socket->disconnect();
}

// A frame over the limit is refused unread: the connection is dropped with a log line, and the
// channel connects again and goes on receiving.
TEST_F(SocketIntegrationTest, AFrameOverTheLimitIsRefusedAndTheChannelGoesOn)
{
    SocketLimits limits;
    limits.maxFrameBytes = 64 * 1024;
    makeSocket(server.origin(), limits);
    signIn(1);
    socket->registerUser(1);
    socket->connect();
    ASSERT_TRUE(waitUntil([&] { return framesOfType("register_user") == 1; }));

    Json huge = Json::parse(R"({"type":"qr_activated","data":{"event_id":1}})");
    huge["data"]["padding"] = std::string(100 * 1024, 'x');
    server.pushFrame(1, huge);
    ASSERT_TRUE(waitUntil([&] { return handshakeCount == 2 && framesOfType("register_user") == 2; }));
    EXPECT_TRUE(logged(QStringLiteral("WebSocket error: closed for a frame over the limit of 65536 bytes "
                                      "(Maximum framesize exceeded.)")))
        << logs.join(QLatin1Char('\n')).toStdString();
    server.pushFrame(1, Json::parse(R"({"type":"qr_activated","data":{"event_id":2}})"));
    ASSERT_TRUE(waitUntil([&] { return !events.empty(); }));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(qrActivationIn(events[0]), (QrActivation{2, 0}));
    socket->disconnect();
}

}  // namespace
}  // namespace zelmo
