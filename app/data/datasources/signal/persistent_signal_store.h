#pragma once

#include "data/datasources/signal/signal_context.h"
#include "data/datasources/signal/signal_storage.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>

namespace zelmo {

namespace sql {
class Database;
}

// A peer's protocol address; stored as "<name>:<deviceId>".
struct SignalAddress {
    QString name;
    int32_t deviceId = 0;

    QString key() const { return name + QLatin1Char(':') + QString::number(deviceId); }
    static SignalAddress from(const signal_protocol_address* address);
};

// The key store the Signal library decrypts with: this installation's identity in secure storage,
// pre-keys, signed pre-keys, sessions and peers' identities in "zelmo_signal.db".
// Store operations are synchronous because the library calls them synchronously from inside a
// decryption; they run on the event loop's thread like the rest of the store.
class PersistentSignalStore {
public:
    ~PersistentSignalStore();
    PersistentSignalStore(const PersistentSignalStore&) = delete;
    PersistentSignalStore& operator=(const PersistentSignalStore&) = delete;

    // Opens the database and reads (or on first use creates) the identity.
    static QCoro::Task<std::shared_ptr<PersistentSignalStore>> open(SignalStorage storage);
    // Removes the identity from secure storage and deletes the database file.
    static QCoro::Task<> wipe(SignalStorage storage);
    static QString databasePath(const SignalStorage& storage);
    // Rises with every wipe; a store opened under an older value belongs to a wiped identity.
    static quint64 wipeGeneration();

    // Identity keys.
    const ratchet_identity_key_pair* getIdentityKeyPair() const { return m_identityKeyPair.get(); }
    uint32_t getLocalRegistrationId() const { return m_registrationId; }
    // Returns whether a row for the address existed before; no key: false, nothing written.
    bool saveIdentity(const SignalAddress& address, const std::optional<QByteArray>& identityKey);
    // Trust on first use: an unknown address is trusted; a known one only with the same key.
    bool isTrustedIdentity(const SignalAddress& address, const std::optional<QByteArray>& identityKey);

    // Sessions (serialized records); nullopt means "no session yet" (the library starts a fresh one).
    std::optional<QByteArray> loadSession(const SignalAddress& address);
    bool containsSession(const SignalAddress& address);
    void storeSession(const SignalAddress& address, const QByteArray& record);
    QList<int32_t> subDeviceSessions(const QString& name);
    bool deleteSession(const SignalAddress& address);
    int deleteAllSessions(const QString& name);

    // Pre-keys and signed pre-keys (serialized records). Loading a missing id throws
    // SignalProtocolException with SG_ERR_INVALID_KEY_ID.
    QByteArray loadPreKey(uint32_t id);
    void storePreKey(uint32_t id, const QByteArray& record);
    bool containsPreKey(uint32_t id);
    void removePreKey(uint32_t id);
    QByteArray loadSignedPreKey(uint32_t id);
    void storeSignedPreKey(uint32_t id, const QByteArray& record);
    bool containsSignedPreKey(uint32_t id);
    void removeSignedPreKey(uint32_t id);

    signal_context* signalContext() const { return m_signal->get(); }
    // The library's store context over this object (valid as long as the store).
    signal_protocol_store_context* storeContext() const { return m_storeContext; }

    // Runs a library call that may call back into this store; a failure becomes an exception,
    // the store's own exception when a callback raised it.
    template <typename F>
    int call(F&& libraryCall)
    {
        clearPendingError();
        return check(libraryCall());
    }
    int check(int result);
    // Used by the callbacks: remembers why a callback failed and returns the code to hand back.
    int fail(std::exception_ptr error, int code);
    void clearPendingError()
    {
        m_pendingError = nullptr;
        m_pendingCode = 0;
    }

    // Ends use after a wipe: later operations fail instead of touching a deleted database.
    void close();

private:
    PersistentSignalStore(std::shared_ptr<SignalContext> signal, std::shared_ptr<sql::Database> db,
                          SignalRef<ratchet_identity_key_pair> keyPair, uint32_t registrationId);
    static std::shared_ptr<sql::Database> openDb(const SignalStorage& storage);
    sql::Database& database() const;
    std::optional<QByteArray> readBlob(const QString& sql, const QVariant& key, const char* column);

    std::shared_ptr<SignalContext> m_signal;  // outlives every library object below
    std::shared_ptr<sql::Database> m_db;
    SignalRef<ratchet_identity_key_pair> m_identityKeyPair;
    uint32_t m_registrationId = 0;
    signal_protocol_store_context* m_storeContext = nullptr;
    std::exception_ptr m_pendingError;
    int m_pendingCode = 0;
};

}  // namespace zelmo
