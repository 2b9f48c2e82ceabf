// Two seeded users talk in their direct chat through the stand-in server while the server drops
// Alice's realtime connection at random points. Afterwards Alice's store holds every message
// once, in the order it was sent, with the unread count the server keeps for her.
#include "integration/realtime/realtime_fixture.h"
#include "support/await_task.h"

#include <QElapsedTimer>

#include <algorithm>
#include <iostream>
#include <map>
#include <random>
#include <set>

namespace zelmo::test {
namespace {

constexpr qint64 kAlice = 1;
constexpr qint64 kBob = 2;
const QString kDirectChat = QStringLiteral("3");
constexpr int kMessages = 1000;
constexpr int kDrops = 100;

class SocketDropSoak : public RealtimeTest {
protected:
    // The server's sync requests in the trace, while this fixture lasts: the server outlives the
    // trace, and a catch-up may still reach it while the fixture ends.
    void traceSyncRequests()
    {
        QObject::connect(
            &server, &DevServer::requestReceived, &m_tracing, [this](const QString& method, const QString& path) {
                if (path == QLatin1String("/api/sync"))
                    trace << QStringLiteral("[server] %1 %2 since %3")
                                 .arg(method, path, server.requests().constLast().queryValue(QStringLiteral("since")));
            });
    }

private:
    QObject m_tracing;
};

TEST_F(SocketDropSoak, EveryMessageArrivesOnceInOrderWithTheRightUnreadCount)
{
    QElapsedTimer elapsed;
    elapsed.start();
    // What both sides did, in order, shown when a run goes wrong.
    traceAll = true;
    traceSyncRequests();
    auto frames = socket->stream().listen([this](const SocketEvent& e) {
        if (const auto* arrived = std::get_if<live::NewMessage>(&e.event))
            trace << QStringLiteral("[socket] new_message %1")
                         .arg(arrived->message.value ? arrived->message.value->content()
                                                     : QStringLiteral("(unreadable)"));
    });
    signIn(kAlice);
    test::awaitTask(sync->initialize(kAlice));
    ASSERT_TRUE(waitUntil([&] { return lastSyncAt().has_value() && framesFrom(kAlice, "register_user") == 1; }));
    const qint64 unreadBefore = unread(3);

    // Fixed seed: a failure replays the same run.
    std::mt19937 random(48);
    std::set<int> dropPoints;
    while (int(dropPoints.size()) < kDrops)
        dropPoints.insert(int(random() % kMessages));

    struct Sent {
        QString id;
        qint64 sender;
    };
    std::vector<Sent> sent;
    int fromBob = 0;
    for (int i = 0; i < kMessages; ++i) {
        // A drop either before the message is posted or just after, while its frame travels.
        const bool drop = dropPoints.count(i) > 0;
        const bool dropFirst = drop && random() % 2 == 0;
        if (dropFirst) {
            trace << QStringLiteral("[test] drop");
            server.dropConnections();
        }
        const qint64 sender = random() % 3 == 0 ? kAlice : kBob;
        fromBob += sender == kBob ? 1 : 0;
        sent.push_back({postAs(sender, kDirectChat, QStringLiteral("soak %1").arg(i)), sender});
        ASSERT_FALSE(sent.back().id.isEmpty());
        if (drop && !dropFirst) {
            trace << QStringLiteral("[test] drop");
            server.dropConnections();
        }
    }

    // Settled: the channel is back and the last message has been folded in.
    const QString last = sent.back().id;
    const bool settled = waitUntil([&] { return socket->isConnected() && hasMessage(kDirectChat, last); }, 30000);
    drainEvents();
    const qint64 ms = elapsed.elapsed();

    std::map<QString, int> copies;
    const QList<Message> stored = messages(kDirectChat);
    for (const Message& m : stored)
        ++copies[m.id()];
    int lost = 0;
    int doubled = 0;
    for (const Sent& s : sent) {
        lost += copies.count(s.id) ? 0 : 1;
        doubled += copies.count(s.id) && copies[s.id] > 1 ? 1 : 0;
    }
    const int reconnects = framesFrom(kAlice, "register_user") - 1;
    if (lost > 0 || doubled > 0) {
        for (const Sent& s : sent)
            if (!copies.count(s.id))
                std::cout << "[soak] lost " << s.id.toStdString() << std::endl;
        for (const QString& line : std::as_const(trace))
            if (!line.contains(QLatin1String("Received WebSocket message")))
                std::cout << line.toStdString() << '\n';
    }
    std::cout << "[soak] messages " << kMessages << ", drops " << kDrops << ", reconnects " << reconnects << ", lost "
              << lost << ", doubled " << doubled << ", unread " << unread(3) << " (expected " << unreadBefore + fromBob
              << "), time " << ms << " ms" << std::endl;

    EXPECT_TRUE(settled);
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(doubled, 0);
    EXPECT_EQ(unread(3), unreadBefore + fromBob);
    EXPECT_GE(reconnects, kDrops / 2);  // drops right after one another are one reconnect

    // In order: the store lists newest first, and the messages carry their send times in the
    // order they were sent (messages sent within one millisecond share a time and may list in
    // either order).
    std::map<QString, qint64> sentAt;
    for (const Message& m : stored)
        sentAt[m.id()] = m.sentAt().microsecondsSinceEpoch();
    for (qsizetype i = 1; i < stored.size(); ++i)
        ASSERT_GE(stored[i - 1].sentAt().microsecondsSinceEpoch(), stored[i].sentAt().microsecondsSinceEpoch());
    for (size_t i = 1; i < sent.size(); ++i)
        ASSERT_LE(sentAt[sent[i - 1].id], sentAt[sent[i].id]) << "message " << i;
    const std::optional<Chat> direct = chat(3);
    ASSERT_TRUE(direct.has_value());
    EXPECT_EQ(direct->lastMessage(), QStringLiteral("soak %1").arg(kMessages - 1));
}

}  // namespace
}  // namespace zelmo::test
