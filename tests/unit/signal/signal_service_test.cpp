/*
 * Drives Signal decryption through a real service and store over fake platform storage, with
 * in-process peers standing in for other users' devices. A peer starts its session from pre-keys
 * published out of the service's own store, encrypts, and the result goes to decryptEnvelope; the
 * tests then check the text, the error code or what the store has left. The later tests cover the
 * source that hands out the service: overlapping first requests, and a new instance after a wipe.
 */
#include "signal_fixture.h"

#include "core/errors/state_error.h"
#include "data/datasources/signal/signal_service.h"
#include "support/signal_peer.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <coroutine>

namespace zelmo::test {
namespace {

constexpr int32_t kClientDevice = 9;

class SignalServiceTest : public SignalFixture {
protected:
    // Asks the source on every call instead of keeping the result, so a helper used after
    // source.wipe() works with the next instance.
    std::shared_ptr<SignalService> service() { return awaitTask(source.service()); }

    SignalServiceSource source{platform.signalStorage()};

    QString decrypt(const SignalPeer& from, const Encrypted& m)
    {
        return awaitTask(service()->decryptEnvelope(from.userId(), from.deviceId(), m.type, m.ciphertext));
    }

    // Expects decryption to fail with the library code.
    void expectRefused(const SignalPeer& from, const Encrypted& m, int code)
    {
        // Caught by hand because the code has to be compared; an exception of another type leaves
        // the helper and fails the test.
        try {
            decrypt(from, m);
            ADD_FAILURE() << "decrypted";
        } catch (const SignalProtocolException& e) {
            EXPECT_EQ(e.code(), code) << e.what();
        }
    }

    // A peer that has fetched the client's keys.
    std::unique_ptr<SignalPeer> connectedPeer(qint64 userId, int32_t deviceId, uint32_t preKeyId)
    {
        auto peer = std::make_unique<SignalPeer>(userId, deviceId);
        // The pre-keys must be in the store before the peer encrypts, since its first message
        // names one of them. A second peer in the same test needs its own preKeyId, as the first
        // message uses the key up.
        peer->startSession(publishPreKeys(*service()->store, kClientDevice, preKeyId, 1));
        return peer;
    }
};

TEST_F(SignalServiceTest, DecryptsThePreKeyMessageThenOrdinaryMessages)
{
    auto peer = connectedPeer(42, 3, 100);
    const Encrypted first = peer->encrypt("Привет 👋");
    ASSERT_EQ(first.type, 3);
    EXPECT_EQ(decrypt(*peer, first), QStringLiteral("Привет 👋"));

    auto& store = *service()->store;
    EXPECT_FALSE(store.containsPreKey(100)) << "a used one-time pre-key is removed";
    EXPECT_TRUE(store.containsSession(SignalAddress{"42", 3}));

    // Until the peer hears back it keeps sending pre-key messages.
    EXPECT_EQ(decrypt(*peer, peer->encrypt("second")), "second");
    // The reply is what ends the pre-key phase: once the peer has decrypted it, its next message
    // is of type 2, not 3.
    EXPECT_EQ(peer->decrypt(encryptFromClient(store, *peer, "reply")), "reply");

    const Encrypted third = peer->encrypt("third");
    ASSERT_EQ(third.type, 2);
    // Encrypted before the third is decrypted, so the two can be delivered in reverse order below.
    const Encrypted fourth = peer->encrypt("fourth");
    // The same message claimed by another sender finds no session.
    try {
        // Only the user id differs, 43 for 42. The failed attempt must not use up the message,
        // which its true sender still delivers below.
        awaitTask(service()->decryptEnvelope(43, 3, third.type, third.ciphertext));
        ADD_FAILURE() << "decrypted without a session";
    } catch (const SignalProtocolException& e) {
        EXPECT_EQ(e.code(), SG_ERR_NO_SESSION);
    }
    // Out of order within the chain is fine.
    EXPECT_EQ(decrypt(*peer, fourth), "fourth");
    EXPECT_EQ(decrypt(*peer, third), "third");
    // Replays are refused, ordinary and pre-key alike.
    expectRefused(*peer, third, SG_ERR_DUPLICATE_MESSAGE);
    // Pre-key 100 is gone by now, yet the code is for a duplicate, not for a missing key.
    expectRefused(*peer, first, SG_ERR_DUPLICATE_MESSAGE);
}

TEST_F(SignalServiceTest, RefusesAChangedIdentityForTheSameSender)
{
    auto peer = connectedPeer(42, 3, 100);
    ASSERT_EQ(decrypt(*peer, peer->encrypt("hello")), "hello");

    // Same user and device but a new peer with its own identity. It gets the unused pre-key 101,
    // so a missing key cannot be the cause of the refusal.
    auto impostor = connectedPeer(42, 3, 101);
    expectRefused(*impostor, impostor->encrypt("it's me"), SG_ERR_UNTRUSTED_IDENTITY);
    // The genuine session is untouched.
    EXPECT_EQ(decrypt(*peer, peer->encrypt("still here")), "still here");
}

TEST_F(SignalServiceTest, StoreFailuresReachTheCallerUnchanged)
{
    auto peer = connectedPeer(42, 3, 100);
    // Removed after the peer has built its session on it, so the message names a key the store no
    // longer holds.
    service()->store->removePreKey(100);
    try {
        decrypt(*peer, peer->encrypt("hello"));
        ADD_FAILURE() << "decrypted without its pre-key";
    } catch (const SignalProtocolException& e) {
        EXPECT_EQ(e.code(), SG_ERR_INVALID_KEY_ID);
        EXPECT_EQ(e.message(), "No prekey with id 100");
    }

    SignalPeer stranger(5, 1);
    // The Base64 is valid here, so the failure comes from the protocol and not from decoding the
    // text.
    EXPECT_THROW(decrypt(stranger, Encrypted{2, QString::fromLatin1(QByteArray("\x33junk").toBase64())}),
                 SignalProtocolException);
}

TEST_F(SignalServiceTest, RefusesMalformedCiphertextAndPlaintext)
{
    auto peer = connectedPeer(42, 3, 100);
    EXPECT_THROW(decrypt(*peer, Encrypted{3, "%%% not base64"}), AppException);
    // Decryption itself can succeed here: the plaintext is what is wrong, as 0xff and 0xfe never
    // occur in UTF-8.
    EXPECT_THROW(decrypt(*peer, peer->encrypt(QByteArray("\xff\xfe bad", 6))), AppException);
    // 2^40 does not fit a 32-bit device id; cut down to 32 bits it would become 0, another device.
    EXPECT_THROW(awaitTask(service()->decryptEnvelope(42, qint64(1) << 40, 2, "AAAA")), AppException);
}

TEST_F(SignalServiceTest, DeviceRowIdComesFromThePreferences)
{
    try {
        awaitTask(service()->myDeviceRowId());
        ADD_FAILURE() << "no row id expected";
    } catch (const StateError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Signal device not registered — call initialise() first"));
    }
    // Set on the same source after the failed call, so the failure must not be remembered.
    platform.preferences->setInt("signal_device_row_id", 9);
    EXPECT_EQ(awaitTask(service()->myDeviceRowId()), 9);
}

// Resumes the awaiting coroutine on the event loop's next turn.
struct NextTurn {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) const
    {
        // Queued even though the thread is the same: a direct call would resume the coroutine at
        // once, inside await_suspend. It resumes only if the event loop runs.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [h] { h.resume(); }, Qt::QueuedConnection);
    }
    void await_resume() const noexcept {}
};

// A keychain that answers on a later turn of the event loop, as the real one does.
class SlowSecureStorage : public FakeSecureStorage {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        co_await NextTurn{};
        co_return co_await FakeSecureStorage::read(key);
    }
    QCoro::Task<> write(QString key, QString value) override
    {
        // Counted before the suspension, so a write that has started counts even while it waits.
        ++writes;
        co_await NextTurn{};
        co_await FakeSecureStorage::write(key, value);
    }
    int writes = 0;
};

// The result goes to a shared holder that the coroutine's frame co-owns; the source is a plain
// pointer and must outlive the task.
QCoro::Task<> requestService(SignalServiceSource* source, std::shared_ptr<std::shared_ptr<SignalService>> out)
{
    *out = co_await source->service();
}

TEST_F(SignalServiceTest, OverlappingFirstRequestsShareOneOpening)
{
    auto slow = std::make_shared<SlowSecureStorage>();
    SignalStorage storage = platform.signalStorage();
    storage.secrets = slow;
    SignalServiceSource slowSource(storage);

    auto a = std::make_shared<std::shared_ptr<SignalService>>();
    auto b = std::make_shared<std::shared_ptr<SignalService>>();
    // A QCoro task runs as soon as it is called, up to its first suspension. The slow keychain
    // suspends the first request there, so the second arrives while the opening is still under
    // way.
    auto ta = requestService(&slowSource, a);
    auto tb = requestService(&slowSource, b);
    ASSERT_TRUE(waitUntil([&] { return *a && *b; }));
    EXPECT_EQ(a->get(), b->get());
    // A second opening running beside the first would add writes of its own.
    EXPECT_EQ(slow->writes, 3) << "one identity and one device id";
    EXPECT_EQ(awaitTask(slowSource.service()).get(), a->get());
}

TEST_F(SignalServiceTest, WipeDropsTheInstance)
{
    // Held to the end so that its address cannot be reused, which would make the pointer
    // comparison below meaningless.
    auto before = service();
    auto peer = connectedPeer(42, 3, 100);
    awaitTask(source.wipe());

    // The old instance cannot decrypt into a deleted store; the next one is a new identity.
    EXPECT_THROW(decrypt(*peer, peer->encrypt("hello")), AppException);
    auto after = service();
    EXPECT_NE(after.get(), before.get());
    EXPECT_EQ(after->store->getLocalRegistrationId(),
              platform.secureStorage->values.value("signal_registration_id").toUInt());
}

}  // namespace
}  // namespace zelmo::test
