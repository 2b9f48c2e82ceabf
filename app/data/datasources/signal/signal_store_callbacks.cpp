/*
 * Adapts the C++ key store to the callback tables that the Signal library calls during its
 * operations. Each callback recovers the store from the user pointer, converts the C arguments to
 * Qt types, calls the matching store method and translates the result into the integer convention
 * of that callback. The work runs inside a guard that parks any exception in the store and returns
 * a negative code, from which the store's call() later rethrows. installStoreCallbacks registers
 * the four tables and must run before the context is used.
 */
#include "data/datasources/signal/signal_store_callbacks.h"

#include "data/datasources/signal/persistent_signal_store.h"

namespace zelmo {

namespace {

PersistentSignalStore* self(void* userData)
{
    return static_cast<PersistentSignalStore*>(userData);
}

// C++ exceptions must not unwind through the library's C frames, so they stop here. The store
// remembers the exception and the library sees only an error code.
template <typename F>
int guarded(void* userData, F&& f) noexcept
{
    try {
        return f();
    } catch (const SignalProtocolException& e) {
        // Keeps the specific code, so a missing pre-key reaches the library as
        // SG_ERR_INVALID_KEY_ID and not as a general store failure.
        return self(userData)->fail(std::current_exception(), e.code());
    } catch (...) {
        return self(userData)->fail(std::current_exception(), kSignalStoreFailure);
    }
}

// Hands a copy of the bytes to the library, which frees it.
int give(signal_buffer** out, const QByteArray& bytes)
{
    signal_buffer* b =
        signal_buffer_create(reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<size_t>(bytes.size()));
    // The output pointer is left untouched on failure, so the library never receives a half-made
    // buffer.
    if (!b)
        return SG_ERR_NOMEM;
    *out = b;
    return SG_SUCCESS;
}

QByteArray bytesOf(const uint8_t* data, size_t len)
{
    // Copies, because the library only lends its memory for the duration of the callback.
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(len));
}

QString nameOf(const char* name, size_t len)
{
    // The length is passed explicitly, since the name need not end in a null byte.
    return QString::fromUtf8(name, static_cast<qsizetype>(len));
}

// The library does not own the store, so tearing down its context must not delete it.
void noDestroy(void*) {}

// Sessions.
int loadSession(signal_buffer** record, signal_buffer**, const signal_protocol_address* address, void* ud)
{
    return guarded(ud, [&] {
        const auto stored = self(ud)->loadSession(SignalAddress::from(address));
        if (!stored)
            return 0;
        const int rc = give(record, *stored);
        // give() reports success as 0, which here would mean "no session", so success becomes 1.
        // Negative codes pass through.
        return rc < 0 ? rc : 1;
    });
}

int subDeviceSessions(signal_int_list** sessions, const char* name, size_t len, void* ud)
{
    return guarded(ud, [&] {
        const QList<int32_t> ids = self(ud)->subDeviceSessions(nameOf(name, len));
        signal_int_list* list = signal_int_list_alloc();
        if (!list)
            return SG_ERR_NOMEM;
        for (int32_t id : ids) {
            // The list belongs to this function until it is handed over complete, so a failed
            // append frees it before returning.
            if (signal_int_list_push_back(list, id) < 0) {
                signal_int_list_free(list);
                return SG_ERR_NOMEM;
            }
        }
        *sessions = list;
        // The library expects the number of ids: sessions on devices 1 and 4 give 2, and none
        // gives 0 with an empty list.
        return static_cast<int>(ids.size());
    });
}

// The two unnamed parameters are the library's optional user record, which is not stored.
int storeSession(const signal_protocol_address* address, uint8_t* record, size_t len, uint8_t*, size_t, void* ud)
{
    return guarded(ud, [&] {
        self(ud)->storeSession(SignalAddress::from(address), bytesOf(record, len));
        return SG_SUCCESS;
    });
}

int containsSession(const signal_protocol_address* address, void* ud)
{
    return guarded(ud, [&] { return self(ud)->containsSession(SignalAddress::from(address)) ? 1 : 0; });
}

int deleteSession(const signal_protocol_address* address, void* ud)
{
    return guarded(ud, [&] { return self(ud)->deleteSession(SignalAddress::from(address)) ? 1 : 0; });
}

int deleteAllSessions(const char* name, size_t len, void* ud)
{
    return guarded(ud, [&] { return self(ud)->deleteAllSessions(nameOf(name, len)); });
}

// Pre-keys.
int loadPreKey(signal_buffer** record, uint32_t id, void* ud)
{
    // Unlike loadSession, success is 0 here and a missing id is an error, raised by the store as
    // an exception and turned into its code by the guard.
    return guarded(ud, [&] { return give(record, self(ud)->loadPreKey(id)); });
}

int storePreKey(uint32_t id, uint8_t* record, size_t len, void* ud)
{
    return guarded(ud, [&] {
        self(ud)->storePreKey(id, bytesOf(record, len));
        return SG_SUCCESS;
    });
}

int containsPreKey(uint32_t id, void* ud)
{
    return guarded(ud, [&] { return self(ud)->containsPreKey(id) ? 1 : 0; });
}

int removePreKey(uint32_t id, void* ud)
{
    return guarded(ud, [&] {
        self(ud)->removePreKey(id);
        return SG_SUCCESS;
    });
}

// Signed pre-keys.
int loadSignedPreKey(signal_buffer** record, uint32_t id, void* ud)
{
    return guarded(ud, [&] { return give(record, self(ud)->loadSignedPreKey(id)); });
}

int storeSignedPreKey(uint32_t id, uint8_t* record, size_t len, void* ud)
{
    return guarded(ud, [&] {
        self(ud)->storeSignedPreKey(id, bytesOf(record, len));
        return SG_SUCCESS;
    });
}

int containsSignedPreKey(uint32_t id, void* ud)
{
    return guarded(ud, [&] { return self(ud)->containsSignedPreKey(id) ? 1 : 0; });
}

int removeSignedPreKey(uint32_t id, void* ud)
{
    return guarded(ud, [&] {
        self(ud)->removeSignedPreKey(id);
        return SG_SUCCESS;
    });
}

// Identity.
int getIdentityKeyPair(signal_buffer** publicData, signal_buffer** privateData, void* ud)
{
    return guarded(ud, [&] {
        const ratchet_identity_key_pair* pair = self(ud)->getIdentityKeyPair();
        // The handles free the public key if serializing the private one fails; the outputs are
        // assigned only after both succeed.
        SignalBuffer pub, priv;
        checkSignal(ec_public_key_serialize(pub.out(), ratchet_identity_key_pair_get_public(pair)));
        checkSignal(ec_private_key_serialize(priv.out(), ratchet_identity_key_pair_get_private(pair)));
        // Ownership passes to the library.
        *publicData = pub.release();
        *privateData = priv.release();
        return SG_SUCCESS;
    });
}

// The user pointer comes first in this callback, not last as in the others.
int getLocalRegistrationId(void* ud, uint32_t* registrationId)
{
    return guarded(ud, [&] {
        *registrationId = self(ud)->getLocalRegistrationId();
        return SG_SUCCESS;
    });
}

int saveIdentity(const signal_protocol_address* address, uint8_t* key, size_t len, void* ud)
{
    return guarded(ud, [&] {
        std::optional<QByteArray> identity;
        // A null key stays nullopt, which the store treats as "no key", distinct from a key of
        // zero length.
        if (key)
            identity = bytesOf(key, len);
        // The returned bool tells whether a row existed, not whether saving worked, so it is not
        // passed on.
        self(ud)->saveIdentity(SignalAddress::from(address), identity);
        return SG_SUCCESS;
    });
}

int isTrustedIdentity(const signal_protocol_address* address, uint8_t* key, size_t len, void* ud)
{
    return guarded(ud, [&] {
        std::optional<QByteArray> identity;
        if (key)
            identity = bytesOf(key, len);
        // The library turns 0 into SG_ERR_UNTRUSTED_IDENTITY; a negative value means the check
        // itself failed.
        return self(ud)->isTrustedIdentity(SignalAddress::from(address), identity) ? 1 : 0;
    });
}

}  // namespace

void installStoreCallbacks(signal_protocol_store_context* context, PersistentSignalStore* store)
{
    // The tables are filled by position and must follow the library's field order. Neighbours such
    // as containsSession and deleteSession share a signature, so swapping them would still
    // compile.
    const signal_protocol_session_store sessions = {
        loadSession,   subDeviceSessions, storeSession, containsSession,
        deleteSession, deleteAllSessions, noDestroy,    store,
    };
    const signal_protocol_pre_key_store preKeys = {
        loadPreKey, storePreKey, containsPreKey, removePreKey, noDestroy, store,
    };
    const signal_protocol_signed_pre_key_store signedPreKeys = {
        loadSignedPreKey, storeSignedPreKey, containsSignedPreKey, removeSignedPreKey, noDestroy, store,
    };
    const signal_protocol_identity_key_store identity = {
        getIdentityKeyPair, getLocalRegistrationId, saveIdentity, isTrustedIdentity, noDestroy, store,
    };
    // The library copies each table, so these locals may go out of scope, but the store they point
    // to must outlive the context's use.
    checkSignal(signal_protocol_store_context_set_session_store(context, &sessions));
    checkSignal(signal_protocol_store_context_set_pre_key_store(context, &preKeys));
    checkSignal(signal_protocol_store_context_set_signed_pre_key_store(context, &signedPreKeys));
    checkSignal(signal_protocol_store_context_set_identity_key_store(context, &identity));
}

}  // namespace zelmo
