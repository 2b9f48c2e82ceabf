#pragma once

#include "data/datasources/signal/signal_context.h"

#include <QByteArray>
#include <QMap>
#include <QString>

#include <cstdint>

namespace zelmo {
class PersistentSignalStore;
}

namespace zelmo::test {

// What a sender needs to start a session with an installation (its published keys).
struct PreKeyBundle {
    uint32_t registrationId = 0;
    int32_t deviceId = 0;
    uint32_t preKeyId = 0;
    QByteArray preKeyPublic;
    uint32_t signedPreKeyId = 0;
    QByteArray signedPreKeyPublic;
    QByteArray signedPreKeySignature;
    QByteArray identityPublic;
};

// Generates a pre-key and a signed pre-key for the client's store (as device registration
// would), stores their records in it and returns the bundle a sender fetches.
PreKeyBundle publishPreKeys(PersistentSignalStore& client, int32_t deviceId, uint32_t preKeyId,
                            uint32_t signedPreKeyId);

struct Encrypted {
    int type = 0;        // 3: pre-key message, 2: ordinary message
    QString ciphertext;  // Base64
};

// A second party built with the same library over an in-memory store: it starts a session
// from a bundle, encrypts to the client and decrypts the client's replies.
class SignalPeer {
public:
    // The client knows this peer as address "<userId>:<deviceId>"; the peer knows the client
    // as "client:<client device>".
    SignalPeer(qint64 userId, int32_t deviceId);
    ~SignalPeer();
    SignalPeer(const SignalPeer&) = delete;
    SignalPeer& operator=(const SignalPeer&) = delete;

    void startSession(const PreKeyBundle& bundle);
    Encrypted encrypt(const QByteArray& plaintext);
    QByteArray decrypt(const Encrypted& message);

    qint64 userId() const { return m_userId; }
    int32_t deviceId() const { return m_deviceId; }

    // In-memory records, keyed by "<name>:<device>".
    QMap<QByteArray, QByteArray> sessions;
    QMap<QByteArray, QByteArray> identities;
    SignalRef<ratchet_identity_key_pair> identity;
    uint32_t registrationId = 0;

private:
    signal_protocol_address clientAddress() const;

    SignalContext m_ctx;
    signal_protocol_store_context* m_store = nullptr;
    qint64 m_userId;
    int32_t m_deviceId;
    int32_t m_clientDevice = 0;
};

// The client's reply to a peer, encrypted with the client's store (so the peer can move on from
// pre-key messages to ordinary ones).
Encrypted encryptFromClient(PersistentSignalStore& client, const SignalPeer& peer, const QByteArray& plaintext);

}  // namespace zelmo::test
