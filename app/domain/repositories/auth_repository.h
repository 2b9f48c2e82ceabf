#pragma once

#include "domain/entities/user.h"

#include <QString>

#include <optional>

#include <QCoro/QCoroTask>

namespace zelmo {

// Sign-in, registration and the stored session. Failures pass through from the layer below.
class AuthRepository {
public:
    virtual ~AuthRepository() = default;

    virtual QCoro::Task<AuthResult> login(QString email, QString password) = 0;
    // Gives up the sign-in in flight: its login then fails as cancelled, unless the server has
    // already answered.
    virtual void cancelSignIn() = 0;
    // "register" in the wire vocabulary; the word is reserved in C++.
    virtual QCoro::Task<AuthResult> registerUser(QString email, QString password, QString name,
                                                 std::optional<QString> referralToken) = 0;
    virtual QCoro::Task<AuthResult> refresh() = 0;
    virtual QCoro::Task<> logout() = 0;
    virtual QCoro::Task<> requestPasswordReset(QString email) = 0;
    virtual QCoro::Task<AuthResult> getStoredAuthStatus() = 0;
    virtual QCoro::Task<bool> isAuthenticated() = 0;
    virtual QCoro::Task<std::optional<QString>> getToken() = 0;
    virtual QCoro::Task<std::optional<User>> getCachedUser() = 0;
};
}  // namespace zelmo
