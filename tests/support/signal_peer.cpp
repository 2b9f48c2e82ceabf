/*
 * Plays both ends of a Signal conversation for tests. publishPreKeys puts fresh keys in the
 * client's store and returns their public halves; SignalPeer::startSession builds a session from
 * that bundle, after which encrypt and decrypt move it on. The library reaches the peer's state
 * through callback tables whose user data is the SignalPeer itself, with records kept in its maps.
 * The client must have read a message from the peer before encryptFromClient can answer, since
 * that is what gives its store a session with the peer.
 */
#include "support/signal_peer.h"

#include "data/datasources/signal/persistent_signal_store.h"

#include <signal/curve.h>
#include <signal/key_helper.h>
#include <signal/protocol.h>
#include <signal/ratchet.h>
#include <signal/session_builder.h>
#include <signal/session_cipher.h>
#include <signal/session_pre_key.h>

#include <QDateTime>

namespace zelmo::test {

namespace {

// An array rather than a pointer, so that sizeof gives its length: 7 bytes with the terminator, 6
// without.
const char kClientName[] = "client";

// The name is taken by its length, as the library doesn't promise a terminator. Name "client" on
// device 1 gives "client:1".
QByteArray keyOf(const signal_protocol_address* a)
{
    return QByteArray(a->name, static_cast<qsizetype>(a->name_len)) + ':' + QByteArray::number(a->device_id);
}

QByteArray serializePublic(const ec_public_key* key)
{
    SignalBuffer b;
    checkSignal(ec_public_key_serialize(b.out(), key));
    return b.toByteArray();
}

SignalRef<ec_public_key> decodePublic(const QByteArray& bytes, signal_context* ctx)
{
    SignalRef<ec_public_key> key;
    checkSignal(curve_decode_point(key.out(), reinterpret_cast<const uint8_t*>(bytes.constData()),
                                   static_cast<size_t>(bytes.size()), ctx));
    return key;
}

// Callbacks are plain C functions without captures, so they get their peer back from the user
// data, the `this` at the end of each table.
SignalPeer* peer(void* ud)
{
    return static_cast<SignalPeer*>(ud);
}

// Copies the bytes into a new buffer that the library then owns and frees, so the map entry may
// change afterwards.
int give(signal_buffer** out, const QByteArray& b)
{
    *out = signal_buffer_create(reinterpret_cast<const uint8_t*>(b.constData()), static_cast<size_t>(b.size()));
    return *out ? 0 : SG_ERR_NOMEM;
}

// The library calls this when the store context is destroyed. The records belong to the
// SignalPeer, so there is nothing to free.
void noDestroy(void*) {}

}  // namespace

PreKeyBundle publishPreKeys(PersistentSignalStore& client, int32_t deviceId, uint32_t preKeyId, uint32_t signedPreKeyId)
{
    signal_context* ctx = client.signalContext();
    PreKeyBundle bundle;
    bundle.registrationId = client.getLocalRegistrationId();
    bundle.deviceId = deviceId;
    bundle.preKeyId = preKeyId;
    bundle.signedPreKeyId = signedPreKeyId;

    SignalRef<ec_key_pair> preKeyPair;
    checkSignal(curve_generate_key_pair(ctx, preKeyPair.out()));
    SignalRef<session_pre_key> preKey;
    checkSignal(session_pre_key_create(preKey.out(), preKeyId, preKeyPair.get()));
    SignalBuffer preKeyRecord;
    checkSignal(session_pre_key_serialize(preKeyRecord.out(), preKey.get()));
    // The stored record holds the private half too. The peer's first message names the pre-key by
    // its id, and the client has to find the record under that same id to build its side of the
    // session.
    client.storePreKey(preKeyId, preKeyRecord.toByteArray());
    bundle.preKeyPublic = serializePublic(ec_key_pair_get_public(preKeyPair.get()));

    SignalRef<session_signed_pre_key> signedPreKey;
    // Signed with the client's identity key. startSession checks this signature against
    // identityPublic, so both must come from the same key pair.
    checkSignal(signal_protocol_key_helper_generate_signed_pre_key(
        signedPreKey.out(), client.getIdentityKeyPair(), signedPreKeyId,
        static_cast<uint64_t>(QDateTime::currentMSecsSinceEpoch()), ctx));
    SignalBuffer signedRecord;
    checkSignal(session_signed_pre_key_serialize(signedRecord.out(), signedPreKey.get()));
    client.storeSignedPreKey(signedPreKeyId, signedRecord.toByteArray());
    bundle.signedPreKeyPublic =
        serializePublic(ec_key_pair_get_public(session_signed_pre_key_get_key_pair(signedPreKey.get())));
    bundle.signedPreKeySignature =
        QByteArray(reinterpret_cast<const char*>(session_signed_pre_key_get_signature(signedPreKey.get())),
                   static_cast<qsizetype>(session_signed_pre_key_get_signature_len(signedPreKey.get())));
    bundle.identityPublic = serializePublic(ratchet_identity_key_pair_get_public(client.getIdentityKeyPair()));
    return bundle;
}

SignalPeer::SignalPeer(qint64 userId, int32_t deviceId) : m_userId(userId), m_deviceId(deviceId)
{
    checkSignal(signal_protocol_key_helper_generate_identity_key_pair(identity.out(), m_ctx.get()));
    // The 0 asks for the ordinary range of ids, 1 to 16380, not the extended one.
    checkSignal(signal_protocol_key_helper_generate_registration_id(&registrationId, 0, m_ctx.get()));
    checkSignal(signal_protocol_store_context_create(&m_store, m_ctx.get()));

    // The callbacks are matched to the table's fields by position, so their order must follow the
    // library's struct. A load answers 1 for a record found, 0 for none and a negative code for
    // failure.
    const signal_protocol_session_store sessionStore = {
        [](signal_buffer** record, signal_buffer**, const signal_protocol_address* a, void* ud) {
            // A missing session is no error: on 0 the library starts with an empty record, as in
            // the first startSession.
            auto it = peer(ud)->sessions.constFind(keyOf(a));
            if (it == peer(ud)->sessions.cend())
                return 0;
            return give(record, *it) < 0 ? SG_ERR_NOMEM : 1;
        },
        [](signal_int_list**, const char*, size_t, void*) { return 0; },
        [](const signal_protocol_address* a, uint8_t* record, size_t len, uint8_t*, size_t, void* ud) {
            // Each encrypted or decrypted message advances the session and saves it again, so this
            // replaces the older record for the address.
            peer(ud)->sessions[keyOf(a)] =
                QByteArray(reinterpret_cast<const char*>(record), static_cast<qsizetype>(len));
            return 0;
        },
        [](const signal_protocol_address* a, void* ud) { return peer(ud)->sessions.contains(keyOf(a)) ? 1 : 0; },
        [](const signal_protocol_address* a, void* ud) { return peer(ud)->sessions.remove(keyOf(a)) > 0 ? 1 : 0; },
        [](const char*, size_t, void*) { return 0; },
        noDestroy,
        this,
    };
    // The identity check in this table answers 1 for whatever key it is shown, so a client whose
    // identity changed can still be given a new session.
    const signal_protocol_identity_key_store identityStore = {
        [](signal_buffer** pub, signal_buffer** priv, void* ud) {
            // Both halves are written to new buffers that pass to the library. The private one is
            // attempted only if the public one worked, and the first failure is returned.
            const ratchet_identity_key_pair* pair = peer(ud)->identity.get();
            const int rc = ec_public_key_serialize(pub, ratchet_identity_key_pair_get_public(pair));
            return rc < 0 ? rc : ec_private_key_serialize(priv, ratchet_identity_key_pair_get_private(pair));
        },
        [](void* ud, uint32_t* id) {
            *id = peer(ud)->registrationId;
            return 0;
        },
        [](const signal_protocol_address* a, uint8_t* key, size_t len, void* ud) {
            // Without a key there is nothing to save, and an entry already there for the address
            // stays.
            if (key)
                peer(ud)->identities[keyOf(a)] =
                    QByteArray(reinterpret_cast<const char*>(key), static_cast<qsizetype>(len));
            return 0;
        },
        [](const signal_protocol_address*, uint8_t*, size_t, void*) { return 1; },
        noDestroy,
        this,
    };
    // The sender never loads pre-keys of its own.
    const signal_protocol_pre_key_store preKeyStore = {
        [](signal_buffer**, uint32_t, void*) { return SG_ERR_INVALID_KEY_ID; },
        [](uint32_t, uint8_t*, size_t, void*) { return 0; },
        [](uint32_t, void*) { return 0; },
        [](uint32_t, void*) { return 0; },
        noDestroy,
        this,
    };
    // Signed pre-keys would be loaded to read an incoming pre-key message. The peer starts the
    // sessions itself and decrypt reads ordinary messages, so a load answers with an invalid id.
    const signal_protocol_signed_pre_key_store signedPreKeyStore = {
        [](signal_buffer**, uint32_t, void*) { return SG_ERR_INVALID_KEY_ID; },
        [](uint32_t, uint8_t*, size_t, void*) { return 0; },
        [](uint32_t, void*) { return 0; },
        [](uint32_t, void*) { return 0; },
        noDestroy,
        this,
    };
    // The setters copy the tables, so these locals may go out of scope. The `this` inside them is
    // kept as it is, which ties the store to this object's address.
    signal_protocol_store_context_set_session_store(m_store, &sessionStore);
    signal_protocol_store_context_set_identity_key_store(m_store, &identityStore);
    signal_protocol_store_context_set_pre_key_store(m_store, &preKeyStore);
    signal_protocol_store_context_set_signed_pre_key_store(m_store, &signedPreKeyStore);
}

SignalPeer::~SignalPeer()
{
    // Members are destroyed in reverse order, which would take m_ctx before `identity`. Releasing
    // the key pair and the store here does it while the context still exists.
    identity.reset();
    signal_protocol_store_context_destroy(m_store);
}

// The name points at a static array, so the returned copy stays valid. The device is 0 until
// startSession sets it, hence startSession has to come before encrypt and decrypt.
signal_protocol_address SignalPeer::clientAddress() const
{
    return {kClientName, sizeof kClientName - 1, m_clientDevice};
}

void SignalPeer::startSession(const PreKeyBundle& b)
{
    // Set first, because clientAddress() below reads it and the session is saved under that
    // address.
    m_clientDevice = b.deviceId;
    auto preKey = decodePublic(b.preKeyPublic, m_ctx.get());
    auto signedPreKey = decodePublic(b.signedPreKeyPublic, m_ctx.get());
    auto identityKey = decodePublic(b.identityPublic, m_ctx.get());
    SignalRef<session_pre_key_bundle> bundle;
    checkSignal(session_pre_key_bundle_create(bundle.out(), b.registrationId, b.deviceId, b.preKeyId, preKey.get(),
                                              b.signedPreKeyId, signedPreKey.get(),
                                              reinterpret_cast<const uint8_t*>(b.signedPreKeySignature.constData()),
                                              static_cast<size_t>(b.signedPreKeySignature.size()), identityKey.get()));
    const signal_protocol_address address = clientAddress();
    session_builder* builder = nullptr;
    checkSignal(session_builder_create(&builder, m_store, &address, m_ctx.get()));
    // Verifies the signature on the signed pre-key, then saves the new session through the session
    // store. The code is checked after the builder is freed, so a failure doesn't leave it
    // allocated.
    const int rc = session_builder_process_pre_key_bundle(builder, bundle.get());
    session_builder_free(builder);
    checkSignal(rc);
}

// The type is 3 for as long as the peer has had no reply, since each such message carries what the
// client needs to set up its side. Once decrypt has read a reply, it becomes 2.
Encrypted SignalPeer::encrypt(const QByteArray& plaintext)
{
    // The cipher keeps a pointer to the address, not a copy, so this local has to outlive it.
    const signal_protocol_address address = clientAddress();
    session_cipher* cipher = nullptr;
    checkSignal(session_cipher_create(&cipher, m_store, &address, m_ctx.get()));
    ciphertext_message* message = nullptr;
    const int rc = session_cipher_encrypt(cipher, reinterpret_cast<const uint8_t*>(plaintext.constData()),
                                          static_cast<size_t>(plaintext.size()), &message);
    session_cipher_free(cipher);
    checkSignal(rc);
    Encrypted out;
    out.type = ciphertext_message_get_type(message);
    // The buffer still belongs to the message, so its bytes are encoded before the message is
    // released.
    signal_buffer* serialized = ciphertext_message_get_serialized(message);
    out.ciphertext = QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(signal_buffer_data(serialized)),
                                                    static_cast<qsizetype>(signal_buffer_len(serialized)))
                                             .toBase64());
    SIGNAL_UNREF(message);
    return out;
}

// Reads the input as an ordinary message without looking at its type. That suits the client's
// replies, as the client answers within a session the peer started.
QByteArray SignalPeer::decrypt(const Encrypted& m)
{
    const QByteArray raw = QByteArray::fromBase64(m.ciphertext.toLatin1());
    const signal_protocol_address address = clientAddress();
    session_cipher* cipher = nullptr;
    checkSignal(session_cipher_create(&cipher, m_store, &address, m_ctx.get()));
    SignalRef<signal_message> message;
    int rc = signal_message_deserialize(message.out(), reinterpret_cast<const uint8_t*>(raw.constData()),
                                        static_cast<size_t>(raw.size()), m_ctx.get());
    SignalBuffer plaintext;
    // A message that doesn't parse skips decryption; its code stays in rc and reaches the check
    // below after the cipher is freed.
    if (rc >= 0)
        rc = session_cipher_decrypt_signal_message(cipher, message.get(), nullptr, plaintext.out());
    session_cipher_free(cipher);
    checkSignal(rc);
    return plaintext.toByteArray();
}

Encrypted encryptFromClient(PersistentSignalStore& client, const SignalPeer& peer, const QByteArray& plaintext)
{
    // The address borrows these bytes, so the array must live until the cipher is freed. User 7 on
    // device 1 becomes name "7", length 1, the name under which the client knows the peer.
    const QByteArray name = QByteArray::number(peer.userId());
    const signal_protocol_address address{name.constData(), static_cast<size_t>(name.size()), peer.deviceId()};
    session_cipher* cipher = nullptr;
    client.call(
        [&] { return session_cipher_create(&cipher, client.storeContext(), &address, client.signalContext()); });
    ciphertext_message* message = nullptr;
    const int rc = session_cipher_encrypt(cipher, reinterpret_cast<const uint8_t*>(plaintext.constData()),
                                          static_cast<size_t>(plaintext.size()), &message);
    session_cipher_free(cipher);
    client.check(rc);
    Encrypted out;
    out.type = ciphertext_message_get_type(message);
    signal_buffer* serialized = ciphertext_message_get_serialized(message);
    out.ciphertext = QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(signal_buffer_data(serialized)),
                                                    static_cast<qsizetype>(signal_buffer_len(serialized)))
                                             .toBase64());
    SIGNAL_UNREF(message);
    return out;
}

}  // namespace zelmo::test
