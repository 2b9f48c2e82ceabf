#pragma once

#include "core/platform/secure_storage.h"

#include <QHash>

namespace zelmo {

// Secrets in the system keychain (Secret Service). Never falls back to a plain-text file:
// without a keychain every call fails with an AppException. A value read or written once is
// kept for the process: every request carries the token, and each keychain call is a round
// trip to another process (the first one also opens the keychain session).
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
};

}  // namespace zelmo
