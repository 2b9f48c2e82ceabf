#pragma once

#include "core/platform/secure_storage.h"

namespace zelmo::test {

// Secure storage that keeps nothing: a REST client over it sends every request without a token.
class NoSecrets : public SecureStorage {
public:
    QCoro::Task<std::optional<QString>> read(QString) override { co_return std::nullopt; }
    QCoro::Task<> write(QString, QString) override { co_return; }
    QCoro::Task<> remove(QString) override { co_return; }
};

}  // namespace zelmo::test
