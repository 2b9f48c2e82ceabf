#pragma once

#include "core/async/completer.h"
#include "core/platform/secure_storage.h"

#include <QHash>

#include <memory>

namespace zelmo {

// Secrets in the system keychain (Secret Service). Never falls back to a plain-text file:
// without a keychain every call fails with an AppException. A value read or written once is
// kept for the process: every request carries the token, and each keychain call is a round
// trip to another process (the first one also opens the keychain session). Reads of a key that
// is already being read wait for that answer rather than queueing a second job behind it.
// The keychain jobs run on a thread of their own; the answers come back on the callers' thread.
class KeychainSecureStorage : public SecureStorage {
public:
    explicit KeychainSecureStorage(QString service = QStringLiteral("zelmo"));

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

private:
    QString m_service;
    QHash<QString, std::optional<QString>> m_known;
    // Bumped when a write or remove starts: a read that began before it must not keep its value.
    QHash<QString, quint64> m_changes;
    // A read under way: its answer (none when it failed) and the key's changes when it began.
    struct PendingRead {
        quint64 changes = 0;
        std::shared_ptr<Completer<std::optional<std::optional<QString>>>> answer;
    };
    QHash<QString, PendingRead> m_reading;
};

}  // namespace zelmo
