#pragma once

#include "core/platform/secure_storage.h"

namespace zelmo {

// Secrets in the system keychain (Secret Service). Never falls back to a plain-text file:
// without a keychain every call fails with an AppException.
class KeychainSecureStorage : public SecureStorage {
public:
    explicit KeychainSecureStorage(QString service = QStringLiteral("zelmo"));

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

private:
    QString m_service;
};

}  // namespace zelmo
