// The direct-message repository against the local stand-in server: envelopes addressed to this
// device are decrypted with a real second party's messages, stored, counted and acknowledged.
// Seed: Alice (1) is signed in; chat 3 is her direct chat with Bob (2).
#include "data/repositories/dm_repository.h"

#include "core/platform/plugin_registry.h"
#include "data/datasources/api_data_source.h"
#include "data/datasources/http_client.h"
#include "data/datasources/signal/signal_service.h"
#include "data/datasources/socket_data_source.h"
#include "data/local/local_database.h"
#include "data/sync/sync_service.h"
#include "support/await_task.h"
#include "support/event_loop.h"
#include "support/signal_peer.h"
#include "support/stand_in_server.h"

#include <gtest/gtest.h>

namespace zelmo::test {
namespace {

// The row id is what an envelope's recipient_device_id is compared with, while kMyDevice is the
// device number used in the Signal session. They differ, so mixing them up makes the tests fail.
constexpr qint64 kMyDeviceRow = 9;
constexpr int32_t kMyDevice = 1;
constexpr qint64 kAlice = 1;  // signed-in user
constexpr qint64 kBob = 2;    // the other member of direct chat 3
constexpr int32_t kBobDevice = 4;

// Warnings written while the object lives.
class WarningLog {
public:
    // Qt takes a plain function pointer as handler, so the lambda cannot capture and reaches the
    // lines through a static pointer. Only one log may therefore live at a time. While it does,
    // messages of other levels are swallowed.
    WarningLog()
    {
        s_lines = &lines;
        m_previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
            if (type == QtWarningMsg && s_lines)
                s_lines->push_back(text);
        });
    }
    ~WarningLog()
    {
        // The earlier handler is back in place before the pointer is cleared.
        qInstallMessageHandler(m_previous);
        s_lines = nullptr;
    }
    QStringList lines;

private:
    static inline QStringList* s_lines = nullptr;
    QtMessageHandler m_previous;
};

// Gives each test a local database holding chat 3, a working Signal service for Alice and a peer
// playing Bob whose session is already started. Tests feed payloads to the repository, then
// compare three things: the stored texts, the unread count and the acknowledgements the server
// received.
class DmRepositoryTest : public StandInServerTest {
protected:
    void SetUp() override
    {
        signIn(kAlice);
        platform.preferences->setInt("signal_device_row_id", kMyDeviceRow);
        awaitTask(db.init(platform.paths->databasesPath()));
        // The chat row must exist before a test runs, because unread() dereferences the lookup
        // without checking it.
        Chat::Data chat;
        chat.id = 3;
        chat.type = 4;
        chat.name = QStringLiteral("Direct");
        awaitTask(db.upsertChat(Chat(chat)));
        service = awaitTask(signal->service());
        // Bob starts from keys published out of this client's own store, so what he encrypts can
        // really be decrypted here. It needs the service fetched on the line before.
        bob.startSession(publishPreKeys(*service->store, kMyDevice, 100, 1));
        // Requests made during the set-up must not show up in what the tests count.
        server.clearRequests();
    }
    void TearDown() override
    {
        awaitTask(signal->wipe());
        db.closeForTesting();
    }

    // The recipient is passed as Json so that a test can write the same row id as 9, "9" or 9.0.
    static Json envelope(qint64 id, const Json& recipient, const SignalPeer& from, const Encrypted& e)
    {
        return Json{{"id", id},
                    {"recipient_device_id", recipient},
                    {"sender_device_id", from.deviceId()},
                    {"cipher_type", e.type},
                    {"ciphertext", e.ciphertext.toStdString()}};
    }
    static Json message(const char* id, qint64 sender, const char* type = "text")
    {
        // The content stays empty, so a text found in the store can only have come from the
        // envelope. All messages carry the same send time.
        return Json{{"id", id},      {"chat_id", "3"}, {"sender_id", sender},
                    {"content", ""}, {"type", type},   {"sent_at", 1'765'000'000'000}};
    }
    static Json payload(const Json& message, Json envelopes)
    {
        return Json{{"chat_id", 3}, {"message", message}, {"envelopes", std::move(envelopes)}};
    }
    // Bob's next message to this device, as the server pushes it.
    Json fromBob(const char* id, const QByteArray& text, qint64 envelopeId)
    {
        // Each call encrypts anew and moves Bob's session on, so a replay has to reuse a payload
        // already built, not call this again.
        return payload(message(id, kBob), {envelope(envelopeId, kMyDeviceRow, bob, bob.encrypt(text))});
    }

    QStringList acks() const
    {
        // Lists envelope ids in the order the requests came: a DELETE on ".../envelopes/71" gives
        // "71". Since repeats are kept, comparing the whole list also catches a second
        // acknowledgement.
        QStringList out;
        for (const auto& r : server.requests())
            if (r.method == "DELETE" && r.path.startsWith("/api/messages/encrypted/envelopes/"))
                out << r.path.section('/', -1);
        return out;
    }
    QStringList storedContents()
    {
        QStringList out;
        for (const Message& m : awaitTask(db.getMessages("3")))
            out << m.content();
        // Sorted because the messages share one send time, so tests should not depend on the order
        // the store lists them in.
        out.sort();
        return out;
    }
    qint64 unread() { return awaitTask(db.getChatById(3))->unreadCount(); }

    // Members are built in the order they are declared: the reference below binds to this object,
    // and the repository takes the database and the signal source, so both must stand above it.
    std::unique_ptr<LocalDatabase> dbOwned = LocalDatabase::create();

    LocalDatabase& db = *dbOwned;
    std::shared_ptr<SignalServiceSource> signal = std::make_shared<SignalServiceSource>(platform.signalStorage());
    std::shared_ptr<SignalService> service;
    SignalPeer bob{kBob, kBobDevice};
    std::shared_ptr<DmRepository> repo =
        std::make_shared<DmRepository>(std::make_shared<ApiDataSource>(HttpClient::create(), platform.api()), db, db,
                                       signal, [] { return std::optional<qint64>(kAlice); });
};

TEST_F(DmRepositoryTest, DecryptsTheEnvelopeForThisDeviceStoresCountsAndAcknowledges)
{
    // Encrypted first in the same session but addressed to row 7, so the client has to decrypt
    // Bob's second message without having seen his first.
    const Encrypted forOther = bob.encrypt("not for us");
    const Encrypted forUs = bob.encrypt("Hello Alice");
    // Bob's messages have type 3 until he has received an answer. After the reply further down
    // they have type 2.
    ASSERT_EQ(forUs.type, 3);
    // The device row id may come as text or as a whole decimal.
    awaitTask(repo->handleSocketPayload(
        payload(message("m1", kBob, "image"), {envelope(70, 7, bob, forOther), envelope(71, "9", bob, forUs)})));

    const auto messages = awaitTask(db.getMessages("3"));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0].content(), "Hello Alice");
    // The outer message claimed to be an image, but what was decrypted is stored as text.
    EXPECT_EQ(messages[0].type(), MessageType::text);
    EXPECT_EQ(messages[0].senderId(), kBob);
    EXPECT_EQ(awaitTask(db.getChatById(3))->lastMessage(), "Hello Alice");
    EXPECT_EQ(unread(), 1);
    // Envelope 70 belongs to another device and must stay unacknowledged.
    EXPECT_EQ(acks(), QStringList{"71"});

    // Once the client has answered, Bob moves on to ordinary messages.
    EXPECT_EQ(bob.decrypt(encryptFromClient(*service->store, bob, "hi Bob")), "hi Bob");
    const Encrypted ordinary = bob.encrypt("second");
    ASSERT_EQ(ordinary.type, 2);
    awaitTask(repo->handleSocketPayload(payload(message("m2", kBob), {envelope(72, 9.0, bob, ordinary)})));
    EXPECT_EQ(storedContents(), (QStringList{"Hello Alice", "second"}));
    EXPECT_EQ(unread(), 2);
    EXPECT_EQ(acks(), (QStringList{"71", "72"}));
}

TEST_F(DmRepositoryTest, RefusedEnvelopesAreLoggedWithoutContentAndLeftOnTheServer)
{
    // Kept in a variable so that the very same ciphertext can be delivered twice.
    const Json first = fromBob("m1", "secret words", 80);
    awaitTask(repo->handleSocketPayload(first));
    ASSERT_EQ(acks(), QStringList{"80"});

    // Installed after the good delivery, so that only warnings from the refused cases are counted.
    WarningLog log;
    struct Case {
        const char* name;
        Json payload;
    };
    // Another party claiming Bob's address with a new identity.
    SignalPeer impostor{kBob, kBobDevice};
    // The same user and device number as Bob, but a peer of its own with its own keys. Only the
    // identity gives it away.
    impostor.startSession(publishPreKeys(*service->store, kMyDevice, 101, 2));
    Json garbled = fromBob("m4", "unreadable", 84);
    // Damaged after encryption, so the rest of the envelope stays well formed.
    garbled["envelopes"][0]["ciphertext"] = "AAAA";
    const Case cases[] = {
        {"replay", first},
        {"changed identity",
         payload(message("m3", kBob), {envelope(83, kMyDeviceRow, impostor, impostor.encrypt("secret words"))})},
        {"garbled", garbled},
        {"blank", fromBob("m5", "  \n ", 85)},
        {"no sender device",
         [&] {
             Json p = fromBob("m6", "secret words", 86);
             p["envelopes"][0].erase("sender_device_id");
             return p;
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        awaitTask(repo->handleSocketPayload(c.payload));
    }
    EXPECT_EQ(storedContents(), QStringList{"secret words"});
    EXPECT_EQ(unread(), 1);
    // Still the single acknowledgement from the first delivery: the replay of envelope 80 does not
    // send another.
    EXPECT_EQ(acks(), QStringList{"80"});
    // One line per failure (the blank text is dropped quietly), none with the text.
    EXPECT_EQ(log.lines.size(), 4) << log.lines.join('\n').toStdString();
    for (const QString& line : log.lines)
        EXPECT_FALSE(line.contains("secret") || line.contains("unreadable")) << line.toStdString();

    // Bob's own session is untouched by all of it.
    awaitTask(repo->handleSocketPayload(fromBob("m7", "still here", 87)));
    // Bob encrypted this after several messages that were refused, so it also shows that the gaps
    // they left do not break the session.
    EXPECT_EQ(storedContents(), (QStringList{"secret words", "still here"}));
    EXPECT_EQ(acks(), (QStringList{"80", "87"}));
}

TEST_F(DmRepositoryTest, PayloadsNotForThisDeviceOrMalformedStoreNothing)
{
    const Encrypted e = bob.encrypt("x");
    // Each payload has one thing wrong: a foreign device row, no message, no envelopes, a chat id
    // that is not a number. The remaining parts are valid, so nothing else explains why it is
    // ignored.
    const Json cases[] = {
        payload(message("m1", kBob), {envelope(1, 7, bob, e)}),
        Json{{"chat_id", 3}, {"envelopes", {envelope(1, kMyDeviceRow, bob, e)}}},
        payload(message("m1", kBob), Json::array()),
        Json{
            {"chat_id", "three"}, {"message", message("m1", kBob)}, {"envelopes", {envelope(1, kMyDeviceRow, bob, e)}}},
    };
    for (const Json& p : cases)
        awaitTask(repo->handleSocketPayload(p));
    EXPECT_TRUE(storedContents().isEmpty());
    EXPECT_TRUE(acks().isEmpty());
}

// The callback passed along with the payload tells the repository whether the session still
// stands. Here it answers false from the start, for a payload that is otherwise good.
TEST_F(DmRepositoryTest, NothingIsStoredOnceTheSessionEnded)
{
    // Signed out after the event arrived: the envelope stays on the server for the next session.
    awaitTask(repo->handleSocketPayload(fromBob("m1", "late", 90), [] { return false; }));
    EXPECT_TRUE(storedContents().isEmpty());
    EXPECT_TRUE(acks().isEmpty());
}

TEST_F(DmRepositoryTest, SendTextStoresTheServersMessageWithoutCounting)
{
    // 120 units, past the preview limit of 100. The message keeps its full text, while the chat
    // line becomes 100 letters and an ellipsis.
    const QString text = QString(119, QLatin1Char('a')) + QStringLiteral("!");
    const Message sent = awaitTask(repo->sendText(3, text, kAlice));
    EXPECT_FALSE(sent.id().isEmpty());
    EXPECT_EQ(sent.content(), text);
    const auto stored = awaitTask(db.getMessages("3"));
    ASSERT_EQ(stored.size(), 1);
    // The local copy is stored under the id the server gave it, not one made up here.
    EXPECT_EQ(stored[0].id(), sent.id());
    const Chat chat = *awaitTask(db.getChatById(3));
    EXPECT_EQ(chat.lastMessage(), QString(100, QLatin1Char('a')) + QChar(0x2026));
    EXPECT_EQ(chat.unreadCount(), 0);
}

// The chat screen's first direct message goes out as the signed-in user (0 when signed out).
TEST_F(DmRepositoryTest, TheScreensSendGoesOutAsTheSignedInUser)
{
    struct Case {
        std::optional<qint64> signedIn;
        qint64 sender;
    } cases[] = {{kAlice, kAlice}, {std::nullopt, 0}};
    for (const Case& c : cases) {
        auto sender =
            std::make_shared<DmRepository>(std::make_shared<ApiDataSource>(HttpClient::create(), platform.api()), db,
                                           db, signal, [c] { return c.signedIn; });
        // Each round must see its own request only, or the second list would hold two senders.
        server.clearRequests();
        // Called through the interface, whose sendText() takes no sender, so the id has to come
        // from the callback given to the constructor.
        DirectMessageRepository& direct = *sender;
        awaitTask(direct.sendText(3, QStringLiteral("hi")));
        QList<qint64> senders;
        // The fallback of -1 keeps a request without a sender_id apart from the 0 expected when
        // signed out.
        for (const auto& r : server.requests())
            if (r.method == "POST" && r.path == "/api/messages")
                senders << Json::parse(r.body.toStdString()).value("sender_id", qint64(-1));
        EXPECT_EQ(senders, QList<qint64>{c.sender}) << c.sender;
    }
}

// The chat line shows the text sent, cut at 100 UTF-16 units without splitting a pair.
TEST_F(DmRepositoryTest, SentTextPreviewCutsAtHundredUnitsWithoutSplittingPairs)
{
    // Returns the chat line after a real send. The calls below use different letters, so a line
    // left from the previous call cannot pass.
    const auto preview = [&](const QString& text) {
        awaitTask(repo->sendText(3, text, kAlice));
        return awaitTask(db.getChatById(3))->lastMessage();
    };
    // One character on screen, but two UTF-16 units.
    const QString emoji = QStringLiteral("😀");
    // Exactly at the limit: nothing is cut and no ellipsis is added.
    EXPECT_EQ(preview(QString(100, 'a')), QString(100, 'a'));
    // 99 + 2 + 1 = 102 units. A cut at 100 would fall inside the pair, so the whole emoji goes and
    // 99 letters remain.
    EXPECT_EQ(preview(QString(99, 'c') + emoji + "x"), QString(99, 'c') + QChar(0x2026));
    // 98 + 2 + 1 = 101 units. The pair ends exactly at 100, so it stays and only the "x" is cut.
    EXPECT_EQ(preview(QString(98, 'd') + emoji + "x"), QString(98, 'd') + emoji + QChar(0x2026));
}

// ---- over the realtime channel

TEST_F(DmRepositoryTest, EnvelopeArrivingOverTheSocketIsDecryptedStoredCountedAndAcknowledged)
{
    SocketDataSource::Options o;
    o.log = [](const QString&) {};
    SocketDataSource socket(SocketDataSource::tokenFromSecureStorage(platform.secureStorage), std::move(o));
    SyncService sync(std::make_shared<ApiDataSource>(HttpClient::create(), platform.api()), db, repo, socket,
                     [](const QString&) {});
    awaitTask(sync.initialize(kAlice));
    // Both ends must see the connection, otherwise the pushed frame could find no socket to travel
    // on.
    ASSERT_TRUE(waitUntil([&] { return socket.isConnected() && server.socketCount() == 1; }));
    // The chat being open does not keep an encrypted message from counting.
    awaitTask(sync.markChatRead("3"));
    // The first sync has to be recorded before the unread count is read, as it could still change
    // the number the later checks build on.
    ASSERT_TRUE(waitUntil([&] { return awaitTask(db.getSyncMeta()).has_value(); }));
    const qint64 before = unread();

    server.pushFrame(kAlice, Json{{"type", "new_encrypted_message"}, {"data", fromBob("m1", "over the wire", 95)}});
    // The acknowledgement is the signal to wait for. The checks after it do not wait, so they rely
    // on the message being stored and counted by then.
    ASSERT_TRUE(waitUntil([&] { return acks() == QStringList{"95"}; }));
    EXPECT_TRUE(storedContents().contains("over the wire"));
    EXPECT_EQ(unread(), before + 1);

    // Alice's own message from another of her devices does not count.
    SignalPeer aliceElsewhere{kAlice, 6};
    // Alice's second device is a separate peer and needs its own session with this client before
    // it can encrypt for it.
    aliceElsewhere.startSession(publishPreKeys(*service->store, kMyDevice, 102, 3));
    server.pushFrame(
        kAlice, Json{{"type", "new_encrypted_message"},
                     {"data", payload(message("m2", kAlice),
                                      {envelope(96, kMyDeviceRow, aliceElsewhere, aliceElsewhere.encrypt("mine"))})}});
    ASSERT_TRUE(waitUntil([&] { return acks() == (QStringList{"95", "96"}); }));
    EXPECT_TRUE(storedContents().contains("mine"));
    // The message was decrypted, stored and acknowledged like Bob's, and only the count stays
    // where it was.
    EXPECT_EQ(unread(), before + 1);
    // Awaited while the socket and the repository still exist, since the sync service works on
    // both.
    awaitTask(sync.reset());
}

}  // namespace
}  // namespace zelmo::test
