/*
 * Opens the Signal store on demand, shares one service over it, and decrypts envelopes to text.
 * The source keeps its state in a shared block: a request returns the cached service if no wipe
 * has happened since it was opened, waits for an opening in progress, or starts one itself.
 * Decryption runs without suspending: it builds a cipher for the sender's address, decodes the
 * Base64, parses the message by type, decrypts it and checks the UTF-8. Library calls go through
 * the store's call(), so an exception raised in a store callback comes back as itself.
 */
#include "data/datasources/signal/signal_service.h"

#include "core/errors/state_error.h"
#include "core/platform/preferences.h"

#include <signal/protocol.h>
#include <signal/session_cipher.h>

#include <QCoro/QCoroFuture>
#include <QPromise>
#include <QStringDecoder>

#include <limits>

namespace zelmo {

namespace {

struct CipherFree {
    void operator()(session_cipher* c) const { session_cipher_free(c); }
};

}  // namespace

struct SignalServiceSource::State {
    // One opening shared by every caller that asks while it runs.
    struct PendingOpen {
        QPromise<void> done;
        std::shared_ptr<SignalService> service;
        // Set before done finishes, so each waiter can read it as soon as it resumes.
        std::exception_ptr error;
    };

    SignalStorage storage;
    std::shared_ptr<SignalService> service;
    quint64 generation = 0;  // the wipe generation it was opened under
    std::shared_ptr<PendingOpen> pending;
};

namespace {

// Holds the source's state, not the source: a caller may drop the source while this waits.
QCoro::Task<std::shared_ptr<SignalService>> serviceOf(std::shared_ptr<SignalServiceSource::State> state)
{
    // The reference stays valid across suspensions because the coroutine frame holds the shared
    // pointer passed by value.
    SignalServiceSource::State& inst = *state;
    for (;;) {
        if (inst.service && inst.generation == PersistentSignalStore::wipeGeneration()) {
            // A copy: QCoro's return_value moves from an lvalue, which would empty the instance.
            auto shared = inst.service;
            co_return shared;
        }
        inst.service.reset();  // wiped since it was opened

        // The local copy keeps the opening alive while waiting, since the opener drops
        // inst.pending before it finishes the promise.
        if (auto pending = inst.pending) {
            co_await pending->done.future();
            if (pending->error)
                std::rethrow_exception(pending->error);
            continue;  // its result is the instance now, unless a wipe came in between
        }

        auto pending = std::make_shared<SignalServiceSource::State::PendingOpen>();
        pending->done.start();
        // Published before the first co_await, so a request arriving during the opening finds it
        // and does not start a second one.
        inst.pending = pending;
        // Read before opening to detect a wipe in between: if it is 4 here and 5 afterwards, the
        // opened store is discarded and the loop opens another.
        const quint64 generation = PersistentSignalStore::wipeGeneration();
        try {
            auto opened = co_await PersistentSignalStore::open(inst.storage);
            // A wipe during the opening leaves this store on the old identity: open again.
            if (generation == PersistentSignalStore::wipeGeneration()) {
                inst.service = std::make_shared<SignalService>(std::move(opened), inst.storage.preferences);
                inst.generation = generation;
            }
        } catch (...) {
            // Kept rather than thrown at once, because the waiters must be released first and
            // receive the same error.
            pending->error = std::current_exception();
        }
        // Cleared before the promise finishes, so that a waiter going round the loop finds the new
        // service or no opening at all, not this completed one.
        inst.pending.reset();
        pending->done.finish();
        // Without an error the loop runs again and either returns the service just stored or
        // retries after a wipe.
        if (pending->error)
            std::rethrow_exception(pending->error);
    }
}

}  // namespace

SignalServiceSource::SignalServiceSource(SignalStorage storage) : m_state(std::make_shared<State>())
{
    m_state->storage = std::move(storage);
}

QCoro::Task<std::shared_ptr<SignalService>> SignalServiceSource::service()
{
    // The task receives its own share of the state and does not refer back to this object.
    return serviceOf(m_state);
}

QCoro::Task<> SignalServiceSource::wipe()
{
    // The cached service is not dropped here; the next request notices the changed wipe generation
    // and replaces it.
    return PersistentSignalStore::wipe(m_state->storage);
}

SignalService::SignalService(std::shared_ptr<PersistentSignalStore> s, std::shared_ptr<Preferences> preferences)
    : store(std::move(s)), m_preferences(std::move(preferences))
{
}

QCoro::Task<qint64> SignalService::myDeviceRowId()
{
    const auto rowId = m_preferences->getInt(QStringLiteral("signal_device_row_id"));
    if (!rowId)
        throw StateError(QStringLiteral("Signal device not registered — call initialise() first"));
    co_return *rowId;
}

QCoro::Task<QString> SignalService::decryptEnvelope(qint64 senderUserId, qint64 senderDeviceId, qint64 cipherType,
                                                    QString ciphertext)
{
    // The parameters are taken by value so they live in the coroutine frame; the work itself is
    // synchronous, so no other event-loop work runs between a library call and its store
    // callbacks.
    co_return decrypt(senderUserId, senderDeviceId, cipherType, ciphertext);
}

QString SignalService::decrypt(qint64 senderUserId, qint64 senderDeviceId, qint64 cipherType, const QString& ciphertext)
{
    // The library's device id is 32 bits wide. Without this check 4294967297 would narrow to 1 and
    // select another device's session.
    if (senderDeviceId < std::numeric_limits<int32_t>::min() || senderDeviceId > std::numeric_limits<int32_t>::max())
        throw AppException(QStringLiteral("Sender device id out of range"));
    PersistentSignalStore& s = *store;
    signal_context* ctx = s.signalContext();

    // The address only points into this array, and the cipher keeps a pointer to the address, so
    // both are declared before the cipher and outlive it.
    const QByteArray name = QByteArray::number(senderUserId);
    const signal_protocol_address address{name.constData(), static_cast<size_t>(name.size()),
                                          static_cast<int32_t>(senderDeviceId)};
    session_cipher* rawCipher = nullptr;
    s.call([&] { return session_cipher_create(&rawCipher, s.storeContext(), &address, ctx); });
    // Takes ownership after creation succeeded, so every later throw frees the cipher.
    std::unique_ptr<session_cipher, CipherFree> cipher(rawCipher);

    const auto decoded = QByteArray::fromBase64Encoding(ciphertext.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        throw AppException(QStringLiteral("Ciphertext is not valid Base64"));
    // Points into decoded, which must stay alive until the message has been deserialized.
    const auto* data = reinterpret_cast<const uint8_t*>(decoded.decoded.constData());
    const auto len = static_cast<size_t>(decoded.decoded.size());

    SignalBuffer plaintext;
    // Any type other than the pre-key one is parsed as an ordinary message, so an unknown type
    // fails in deserialization or decryption rather than here.
    if (cipherType == CIPHERTEXT_PREKEY_TYPE) {
        SignalRef<pre_key_signal_message> message;
        s.call([&] { return pre_key_signal_message_deserialize(message.out(), data, len, ctx); });
        // This call can set up a session from the message: through the callbacks it checks and
        // saves the sender's identity, loads the pre-keys, stores the session and removes the
        // one-time pre-key used.
        s.call([&] {
            return session_cipher_decrypt_pre_key_signal_message(cipher.get(), message.get(), nullptr, plaintext.out());
        });
    } else {
        SignalRef<signal_message> message;
        s.call([&] { return signal_message_deserialize(message.out(), data, len, ctx); });
        // Needs an existing session for the address; the advanced session is stored through the
        // callbacks on success.
        s.call([&] {
            return session_cipher_decrypt_signal_message(cipher.get(), message.get(), nullptr, plaintext.out());
        });
    }

    // Strict UTF-8: a malformed sequence fails instead of turning into replacement characters.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    const QByteArray bytes = plaintext.toByteArray();
    // decode() is lazy and converts only on assignment to a QString, so with auto the hasError()
    // check below would run too early. By now the session has advanced, so decrypting the same
    // envelope again reports a duplicate.
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        throw AppException(QStringLiteral("Decrypted message is not valid UTF-8"));
    return text;
}

}  // namespace zelmo
