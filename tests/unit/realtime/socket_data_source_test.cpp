/*
 * Drives SocketDataSource through its whole life without a network or real waiting. Fake
 * connections finish, fail or receive only when a test says so, and a fake scheduler holds each
 * reconnect until fire(). The path under test runs from reading the token, through the address and
 * handshake, to announcing the user and chat and publishing frames on a later turn of the event
 * loop. A lost connection leads back to the start through a growing delay. conns.last() means the
 * newest connection, so after a retry it names a different one.
 */
#include "data/datasources/socket_data_source.h"

#include "support/event_loop.h"
#include "support/fake_platform.h"
#include "unit/realtime/socket_fakes.h"

#include <gtest/gtest.h>

#include <QUrlQuery>

namespace zelmo {
namespace {

using test::FakeSocket;

class SocketDataSourceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        storage->values.insert(QStringLiteral("jwt_token"), token);
        make(SocketDataSource::tokenFromSecureStorage(storage));
    }

    // Replaces the socket that SetUp() built, so a test can supply its own token reader while
    // keeping the same fakes and log.
    void make(SocketDataSource::TokenReader reader)
    {
        SocketDataSource::Options o;
        o.apiBaseUrl = QStringLiteral("https://zelmo.example/api");
        o.connectionFactory = conns.factory();
        o.scheduler = scheduler;
        o.log = [this](const QString& line) { logs << line; };
        socket = std::make_unique<SocketDataSource>(std::move(reader), std::move(o));
    }

    QStringList logsStartingWith(const QString& prefix) const
    {
        QStringList out;
        for (const QString& l : logs)
            if (l.startsWith(prefix))
                out << l;
        return out;
    }

    // Holds "+", "/" and "=", which must be percent-encoded in a query value, so a token pasted in
    // raw would fail the address check.
    const QString token = QStringLiteral("tok+en/1=");
    std::shared_ptr<test::FakeSecureStorage> storage = std::make_shared<test::FakeSecureStorage>();
    test::FakeConnections conns;
    std::shared_ptr<test::FakeScheduler> scheduler = std::make_shared<test::FakeScheduler>();
    QStringList logs;
    // Declared last so that it is destroyed first, while the log list, scheduler and connections
    // it uses are still alive.
    std::unique_ptr<SocketDataSource> socket;
};

TEST(SocketAddress, RewritesSchemeAndPathOnly)
{
    struct Case {
        const char* base;
        const char* expected;
    };
    // Secure schemes map to wss and plain ones to ws, while host, port and leading path segments
    // stay. An address that already ends in socket.io does not get the segment twice and keeps its
    // query.
    const Case cases[] = {
        {"https://zelmo.example/api", "wss://zelmo.example/api/socket.io"},
        {"http://127.0.0.1:8080/api", "ws://127.0.0.1:8080/api/socket.io"},
        {"https://api.zelmo.example/api", "wss://api.zelmo.example/api/socket.io"},
        {"https://zelmo.example/api/socket.io?x=1", "wss://zelmo.example/api/socket.io?x=1"},
        {"https://zelmo.example/v2/api", "wss://zelmo.example/v2/api/socket.io"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SocketDataSource::socketUrl(QString::fromUtf8(c.base)).toString(), QString::fromUtf8(c.expected))
            << c.base;
}

TEST(SocketAddress, TokenIsOneFullyEncodedQueryValue)
{
    // The address already has a token, which must be replaced and not joined by a second one,
    // while x=1 stays in place.
    const QUrl url = SocketDataSource::withToken(QUrl(QStringLiteral("wss://h/api/socket.io?x=1&token=old")),
                                                 QStringLiteral("a+b/c=d&e f"));
    // A bare "+" is read as a space by many form decoders, so it has to travel as %2B, and a real
    // space as %20.
    EXPECT_EQ(url.query(QUrl::FullyEncoded), QStringLiteral("x=1&token=a%2Bb%2Fc%3Dd%26e%20f"));
    EXPECT_EQ(QUrlQuery(url).queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded),
              QStringLiteral("a+b/c=d&e f"));
}

TEST_F(SocketDataSourceTest, ConnectsWithTokenAndLogsAddressWithoutIt)
{
    socket->connect();
    // The connection is already open when connect() returns, with no turn of the event loop in
    // between.
    ASSERT_EQ(conns.opened.size(), 1u);
    EXPECT_EQ(conns.last().url.toString(QUrl::FullyEncoded),
              QStringLiteral("wss://zelmo.example/api/socket.io?token=tok%2Ben%2F1%3D"));
    conns.last().completeHandshake();
    EXPECT_TRUE(socket->isConnected());
    // The logged address stops before the query, which is where the token sits.
    EXPECT_EQ(logs, (QStringList{QStringLiteral("Connecting to WebSocket: wss://zelmo.example/api/socket.io"),
                                 QStringLiteral("Connected to WebSocket")}));
}

TEST_F(SocketDataSourceTest, BackOffDoublesToThirtyAndResetsOnceAPingIsAnswered)
{
    socket->connect();
    // Each round fails the current connection, which schedules a retry, and then fires it, which
    // opens the next one. The delays double as 2, 4, 8, 16; the next would be 32 and is held at
    // 30.
    for (int i = 0; i < 6; ++i) {
        conns.last().failHandshake();
        ASSERT_TRUE(scheduler->fire());
    }
    EXPECT_EQ(scheduler->delaysInSeconds(), (std::vector<int>{2, 4, 8, 16, 30, 30}));
    EXPECT_EQ(logsStartingWith(QStringLiteral("Scheduling")).first(),
              QStringLiteral("Scheduling WebSocket reconnect in 2 seconds"));
    EXPECT_EQ(logsStartingWith(QStringLiteral("WebSocket ready error: ")).size(), 6);

    // A handshake alone is no sign of health: a connection ended at once keeps the back-off.
    conns.last().completeHandshake();
    conns.last().endStream();
    EXPECT_EQ(scheduler->delaysInSeconds().back(), 30);
    ASSERT_TRUE(scheduler->fire());

    conns.last().completeHandshake();
    // The answered ping is what resets the delay: the same ending that led to 30 seconds above now
    // leads to 2.
    conns.last().answerPing();
    conns.last().endStream();
    EXPECT_EQ(scheduler->delaysInSeconds().back(), 2);
    EXPECT_EQ(logs.last(), QStringLiteral("Scheduling WebSocket reconnect in 2 seconds"));
    // One first attempt, six retries in the loop and one after the short-lived connection make
    // eight. The last retry is scheduled but not fired.
    EXPECT_EQ(conns.opened.size(), 8u);
}

TEST_F(SocketDataSourceTest, AConnectionThatRegisteredAndHeardFromTheServerResetsTheBackOff)
{
    // Registering before connecting means the announcement goes out with the handshake, one of the
    // two conditions for the early reset.
    socket->registerUser(1);
    socket->connect();
    // Four failures bring the delay to 16, so without a reset the next would be 30 and could not
    // be mistaken for 2.
    for (int i = 0; i < 4; ++i) {
        conns.last().failHandshake();
        ASSERT_TRUE(scheduler->fire());
    }
    // Registered, and the server's first frame came: cut after a few seconds, long before a ping
    // is answered, it is tried again after the shortest wait.
    conns.last().completeHandshake();
    conns.last().receive(QStringLiteral(R"({"type":"new_message","data":{}})"));
    conns.last().endStream();
    EXPECT_EQ(scheduler->delaysInSeconds(), (std::vector<int>{2, 4, 8, 16, 2}));
}

TEST_F(SocketDataSourceTest, OneFailureReportedTwiceCountsOnce)
{
    socket->connect();
    conns.last().failHandshake();
    // A broken connection may report an error and then its end. Only the first report may schedule
    // a retry, or several attempts would run side by side.
    conns.last().fail();
    conns.last().endStream();
    EXPECT_EQ(scheduler->pendingCount(), 1);
    EXPECT_EQ(scheduler->delaysInSeconds(), std::vector<int>{2});
    ASSERT_TRUE(scheduler->fire());
    conns.last().fail();
    // The second delay is 4, which shows that the repeated reports did not advance the back-off;
    // had all three counted, it would now be 16.
    EXPECT_EQ(scheduler->delaysInSeconds(), (std::vector<int>{2, 4}));
}

TEST_F(SocketDataSourceTest, LateCloseOfAnOldConnectionIsIgnored)
{
    socket->connect();
    // The reference is kept because conns.last() will name the second connection once the retry
    // has run.
    FakeSocket& first = conns.last();
    first.failHandshake();
    ASSERT_TRUE(scheduler->fire());
    conns.last().completeHandshake();
    ASSERT_EQ(conns.opened.size(), 2u);

    // An end, an error and a frame all arrive from the replaced connection. None may close the new
    // one, schedule a retry or be logged as received.
    first.endStream();
    first.fail();
    first.receive(QStringLiteral(R"({"type":"stale"})"));
    EXPECT_TRUE(socket->isConnected());
    EXPECT_EQ(scheduler->pendingCount(), 0);
    EXPECT_EQ(conns.opened.size(), 2u);
    EXPECT_FALSE(conns.last().destroyed);
    EXPECT_TRUE(logsStartingWith(QStringLiteral("Received")).isEmpty());
}

TEST_F(SocketDataSourceTest, TwoConnectsMakeOneAttempt)
{
    // The gate holds each token read open until release(), which makes the time between connect()
    // and the opened connection testable.
    test::TokenGate gate;
    make([&gate] { return test::readThrough(&gate); });
    socket->connect();
    socket->connect();
    // The second connect() finds an attempt under way and does not start another read.
    EXPECT_EQ(gate.waitingCount(), 1);
    gate.release(token);
    ASSERT_EQ(conns.opened.size(), 1u);
    conns.last().completeHandshake();
    // When already connected the call does nothing at all, not even read the token again.
    socket->connect();
    EXPECT_EQ(conns.opened.size(), 1u);
    EXPECT_EQ(gate.waitingCount(), 0);
}

TEST_F(SocketDataSourceTest, StopDuringTokenReadOpensNothing)
{
    test::TokenGate gate;
    make([&gate] { return test::readThrough(&gate); });
    socket->connect();
    socket->disconnect();
    // The answer arrives after the stop and has to be dropped, or a connection would open that
    // nobody wants.
    gate.release(token);
    EXPECT_TRUE(conns.opened.empty());
    EXPECT_FALSE(socket->isConnecting());

    // Stopped and started again while the first read is pending: only the newer attempt opens.
    socket->connect();
    socket->disconnect();
    socket->connect();
    // disconnect() does not withdraw a read already started, so two are waiting. The older answer
    // must be recognised as belonging to a stopped attempt, or two connections would open.
    EXPECT_EQ(gate.waitingCount(), 2);
    gate.release(token);
    EXPECT_EQ(conns.opened.size(), 1u);
    EXPECT_TRUE(socket->isConnecting());
}

TEST_F(SocketDataSourceTest, NoTokenLeavesChannelIdleWithoutRetry)
{
    // A missing token means nobody is signed in, which is not a failure: nothing is logged and no
    // retry is scheduled, unlike a read that throws.
    storage->values.clear();
    socket->connect();
    EXPECT_TRUE(conns.opened.empty());
    EXPECT_FALSE(socket->isConnecting());
    EXPECT_EQ(scheduler->pendingCount(), 0);
    EXPECT_TRUE(logs.isEmpty());

    // Not stopped: a later connect with a token goes ahead.
    storage->values.insert(QStringLiteral("jwt_token"), token);
    socket->connect();
    EXPECT_EQ(conns.opened.size(), 1u);
}

TEST_F(SocketDataSourceTest, FailedTokenReadIsLoggedAndRetried)
{
    // One read fails and the next succeeds, so the fired retry gets as far as opening a
    // connection.
    storage->failNext = true;
    socket->connect();
    EXPECT_EQ(logs.first(), QStringLiteral("Failed to connect to WebSocket: Exception: Secure storage unavailable"));
    EXPECT_EQ(scheduler->pendingCount(), 1);
    ASSERT_TRUE(scheduler->fire());
    EXPECT_EQ(conns.opened.size(), 1u);
}

TEST_F(SocketDataSourceTest, AnnouncesUserAndChatOnceAfterEachHandshake)
{
    // Both calls come before there is a connection, so they have to be remembered and sent after
    // the handshake.
    socket->registerUser(7);
    socket->joinChat(QStringLiteral("12"));
    socket->connect();
    EXPECT_TRUE(conns.last().sent.isEmpty());
    conns.last().completeHandshake();
    // The user is announced before the chat. The exact text matters too: the user id is a number
    // under "user_id", the chat id a string under "chatId".
    const QStringList expected{QStringLiteral(R"({"type":"register_user","data":{"user_id":7}})"),
                               QStringLiteral(R"({"type":"join_chat","data":{"chatId":"12"}})")};
    EXPECT_EQ(conns.last().sent, expected);

    conns.last().endStream();
    ASSERT_TRUE(scheduler->fire());
    conns.last().completeHandshake();
    // The new connection has its own list of sent frames, so equality means both announcements
    // were repeated, once each, without the caller asking again.
    EXPECT_EQ(conns.last().sent, expected);
}

TEST_F(SocketDataSourceTest, JoinAndLeaveWhileConnected)
{
    socket->connect();
    conns.last().completeHandshake();
    socket->joinChat(QStringLiteral("9"));
    // Leaving a chat other than the current one tells the server but does not change the current
    // chat, which stays "9".
    socket->leaveChat(QStringLiteral("5"));
    EXPECT_EQ(socket->currentChatId(), QStringLiteral("9"));
    socket->leaveChat();
    EXPECT_EQ(socket->currentChatId(), std::nullopt);
    // No chat is current any more, so this call sends nothing and the list below ends at three
    // frames.
    socket->leaveChat();
    EXPECT_EQ(conns.last().sent, (QStringList{QStringLiteral(R"({"type":"join_chat","data":{"chatId":"9"}})"),
                                              QStringLiteral(R"({"type":"leave_chat","data":{"chatId":"5"}})"),
                                              QStringLiteral(R"({"type":"leave_chat","data":{"chatId":"9"}})")}));
}

TEST_F(SocketDataSourceTest, DisconnectCancelsPendingRetryAndClosesChannel)
{
    socket->connect();
    conns.last().failHandshake();
    ASSERT_EQ(scheduler->pendingCount(), 1);
    // The waiting timer must be cancelled as well, or it would reconnect after the caller had
    // asked to stop.
    socket->disconnect();
    EXPECT_EQ(scheduler->pendingCount(), 0);
    EXPECT_EQ(conns.opened.size(), 1u);

    socket->connect();
    conns.last().completeHandshake();
    socket->disconnect();
    EXPECT_TRUE(conns.last().closed);
    conns.last().endStream();  // the peer's answer to our close
    EXPECT_EQ(scheduler->pendingCount(), 0);
    EXPECT_FALSE(socket->isConnected());
    // The closed channel is destroyed on a later turn of the event loop, not inside disconnect(),
    // so the check needs the events to run first.
    test::drainEvents();
    EXPECT_TRUE(conns.last().destroyed);
}

TEST_F(SocketDataSourceTest, FramesArePublishedLaterAndMalformedOnesDropped)
{
    std::vector<SocketEvent> got;
    Subscription sub = socket->stream().listen([&got](const SocketEvent& e) { got.push_back(e); });
    socket->connect();
    conns.last().completeHandshake();

    // A parser that recursed once for each bracket could exhaust the stack on this; the test
    // expects an ordinary refusal.
    QString deep;
    for (int i = 0; i < 100000; ++i)
        deep += QLatin1Char('[');
    // The first three are published, including the one with no type. The other five are refused:
    // an array, a type that is not a string, broken JSON, the deep nesting, and 1e400, which is
    // beyond the range of a double.
    const QString frames[] = {
        QStringLiteral(
            R"({"type":"new_message","data":{"id":"m1","chat_id":7,"sender_id":2,"type":"text","content":"é",)"
            R"("sent_at":"2026-12-13T10:00:00.000Z"}})"),
        QStringLiteral(R"({"type":"force_logout"})"),
        QStringLiteral(R"({"data":{"x":1}})"),
        QStringLiteral(R"([1,2])"),
        QStringLiteral(R"({"type":5,"data":{}})"),
        QStringLiteral("{not json"),
        QStringLiteral(R"({"type":"deep","data":)") + deep,
        QStringLiteral(R"({"type":"new_message","data":{"id":"m2","content":"secret","n":1e400}})"),
    };
    for (const QString& f : frames)
        conns.last().receive(f);
    EXPECT_TRUE(got.empty());  // never inside the frame handler
    test::drainEvents();

    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].type, QStringLiteral("new_message"));
    const auto* arrived = std::get_if<live::NewMessage>(&got[0].event);
    // Guards the dereferences below: get_if gives null for another event kind, and the message
    // itself may be empty.
    ASSERT_TRUE(arrived && arrived->message.value);
    EXPECT_EQ(arrived->message.value->content(), QStringLiteral("é"));
    EXPECT_EQ(got[1].type, QStringLiteral("force_logout"));
    EXPECT_TRUE(std::holds_alternative<live::ForceLogout>(got[1].event));
    // A frame without a type still reaches listeners, with an empty optional, and is logged as
    // "null".
    EXPECT_EQ(got[2].type, std::nullopt);
    EXPECT_EQ(logsStartingWith(QStringLiteral("Received WebSocket message: type=")),
              (QStringList{QStringLiteral("Received WebSocket message: type=new_message"),
                           QStringLiteral("Received WebSocket message: type=force_logout"),
                           QStringLiteral("Received WebSocket message: type=null")}));
    // Each unreadable frame is passed over, counted, and told of without what it holds.
    const QStringList refused = logsStartingWith(QStringLiteral("Error handling message: "));
    ASSERT_EQ(refused.size(), 5);
    // The count runs across the different kinds of fault, so the last line gives all five.
    EXPECT_TRUE(refused.last().contains(QStringLiteral("5 skipped so far"))) << refused.last().toStdString();
    for (const QString& line : refused)
        EXPECT_FALSE(line.contains(QStringLiteral("1e400")) || line.contains(QStringLiteral("secret")))
            << line.toStdString();
    EXPECT_TRUE(socket->isConnected());
}

// A default run (no log of its own) keeps what it refused at warning level: a flood of one fault
// is a line at its 1st, 2nd, 4th, 8th frame, naming the kind and the counts, never the content.
TEST_F(SocketDataSourceTest, RefusedFramesAreWarnedOfByKindWithoutTheirContent)
{
    // Qt takes a plain function pointer as message handler, so the lambda cannot capture and needs
    // a static list. It is cleared because a static keeps its contents if the test is repeated in
    // one process.
    static QStringList warnings;
    warnings.clear();
    // The handler applies to the whole process and is put back below. No ASSERT may stand in
    // between, since it would return early and leave this one installed.
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& text) {
            if (type == QtWarningMsg && QLatin1String(context.category) == QLatin1String("zelmo.socket"))
                warnings << text;
        });
    // Built by hand because make() installs a log callback, and the warnings are the behaviour
    // without one.
    SocketDataSource::Options o;
    o.apiBaseUrl = QStringLiteral("https://zelmo.example/api");
    o.connectionFactory = conns.factory();
    o.scheduler = scheduler;
    socket = std::make_unique<SocketDataSource>(SocketDataSource::tokenFromSecureStorage(storage), std::move(o));
    socket->connect();
    conns.last().completeHandshake();
    // Nine broken frames of one kind give warnings at the 1st, 2nd, 4th and 8th, and the 9th is
    // silent. The array that follows is a new kind with its own count, so it is told of at once:
    // five warnings for ten refused frames.
    for (int i = 0; i < 9; ++i)
        conns.last().receive(QStringLiteral("{secret not json %1").arg(i));
    conns.last().receive(QStringLiteral(R"([1,"secret"])"));
    test::drainEvents();
    qInstallMessageHandler(previous);

    ASSERT_EQ(warnings.size(), 5) << warnings.join(QLatin1Char('\n')).toStdString();
    const int told[] = {1, 2, 4, 8};
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(warnings[i].contains(QStringLiteral("(%1 of this kind").arg(told[i]))) << warnings[i].toStdString();
    EXPECT_TRUE(warnings.last().contains(QStringLiteral("not a JSON object (1 of this kind; 10 skipped so far)")))
        << warnings.last().toStdString();
    for (const QString& line : std::as_const(warnings))
        EXPECT_FALSE(line.contains(QStringLiteral("secret"))) << line.toStdString();
}

// Frames read together go out in one turn of the event loop; a handshake in between still comes
// after the old connection's frames and before the new one's.
TEST_F(SocketDataSourceTest, FramesOfOneReadKeepTheirPlaceAroundAHandshake)
{
    // Both streams write to one list, so their order relative to each other can be checked.
    QStringList seen;
    Subscription frames =
        socket->stream().listen([&seen](const SocketEvent& e) { seen << e.type.value_or(QString()); });
    Subscription handshakes =
        socket->connections().listen([&seen](quint64 n) { seen << QStringLiteral("handshake %1").arg(n); });
    socket->connect();
    conns.last().completeHandshake();
    conns.last().receive(QStringLiteral(R"({"type":"a"})"));
    conns.last().receive(QStringLiteral(R"({"type":"b"})"));
    // Everything from the first handshake to frame "c" happens before the event loop turns.
    // Handshakes must therefore wait in the same order as the frames; one announced at once would
    // appear ahead of "a".
    conns.last().endStream();
    ASSERT_TRUE(scheduler->fire());
    conns.last().completeHandshake();
    conns.last().receive(QStringLiteral(R"({"type":"c"})"));
    EXPECT_TRUE(seen.isEmpty());
    test::drainEvents();
    EXPECT_EQ(seen, (QStringList{QStringLiteral("handshake 1"), QStringLiteral("a"), QStringLiteral("b"),
                                 QStringLiteral("handshake 2"), QStringLiteral("c")}));
}

TEST_F(SocketDataSourceTest, EventWithoutListenersIsLost)
{
    socket->connect();
    conns.last().completeHandshake();
    conns.last().receive(QStringLiteral(R"({"type":"early"})"));
    // The early frame has to be delivered before anyone subscribes. Left in the queue, it could
    // still reach the listener added below.
    test::drainEvents();
    std::vector<SocketEvent> got;
    Subscription sub = socket->stream().listen([&got](const SocketEvent& e) { got.push_back(e); });
    conns.last().receive(QStringLiteral(R"({"type":"late"})"));
    test::drainEvents();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].type, QStringLiteral("late"));
}

TEST_F(SocketDataSourceTest, TokenNeverLogged)
{
    socket->connect();
    // A refusal, a retry and a successful handshake take the log through failing and working
    // connections alike.
    conns.last().failHandshake(QStringLiteral("refused"));
    ASSERT_TRUE(scheduler->fire());
    conns.last().completeHandshake();
    for (const QString& l : logs) {
        // The first three letters are the same in the raw and the percent-encoded token, so this
        // catches either form.
        EXPECT_FALSE(l.contains(QStringLiteral("tok"))) << l.toStdString();
        EXPECT_FALSE(l.contains(QStringLiteral("token"))) << l.toStdString();
    }
}

}  // namespace
}  // namespace zelmo
