#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace zelmo {

// Keychain-backed storage for secrets (token, Signal identity). Failures throw AppException;
// a missing key reads as std::nullopt.
class SecureStorage {
public:
    virtual ~SecureStorage() = default;
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<> write(QString key, QString value) = 0;
    virtual QCoro::Task<> remove(QString key) = 0;
};

}  // namespace zelmo
