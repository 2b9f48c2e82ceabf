#pragma once

#include "data/datasources/signal/persistent_signal_store.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>

namespace zelmo {

class Preferences;

// The holder of the Signal store: decrypts one envelope into text and tells the device row id
// the server gave this installation.
class SignalService {
public:
    SignalService(std::shared_ptr<PersistentSignalStore> store, std::shared_ptr<Preferences> preferences);

    // The "signal_device_row_id" preference; throws StateError when it is absent.
    QCoro::Task<qint64> myDeviceRowId();

    // Cipher type 3 is a pre-key message, anything else an ordinary one. Library failures
    // (no session, untrusted identity, missing pre-key, duplicate, bad message) throw
    // SignalProtocolException; undecodable Base64 or UTF-8 throw AppException.
    QCoro::Task<QString> decryptEnvelope(qint64 senderUserId, qint64 senderDeviceId, qint64 cipherType,
                                         QString ciphertext);

    const std::shared_ptr<PersistentSignalStore> store;

private:
    QString decrypt(qint64 senderUserId, qint64 senderDeviceId, qint64 cipherType, const QString& ciphertext);

    std::shared_ptr<Preferences> m_preferences;
};

// Hands out the one SignalService over this installation's store, opening it on the first
// request. Callers that ask while it is being opened share that one opening; after a wipe the
// next request opens a fresh store.
class SignalServiceSource {
public:
    explicit SignalServiceSource(SignalStorage storage);

    QCoro::Task<std::shared_ptr<SignalService>> service();
    // Removes the identity and the keys database (PersistentSignalStore::wipe).
    QCoro::Task<> wipe();

    struct State;

private:
    std::shared_ptr<State> m_state;
};

}  // namespace zelmo
