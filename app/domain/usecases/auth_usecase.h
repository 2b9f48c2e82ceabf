#pragma once

#include "domain/repositories/auth_repository.h"
#include "domain/repositories/user_repository.h"

#include <QCoro/QCoroTask>

#include <memory>

namespace zelmo {

// Sign-in operations for the sign-in state container; each forwards to the same-named
// operation of the authentication contract. The user contract is accepted but not used.
class AuthUsecase {
public:
    AuthUsecase(std::shared_ptr<AuthRepository> auth, std::shared_ptr<UserRepository> /*users*/)
        : m_auth(std::move(auth))
    {
    }

    QCoro::Task<AuthResult> login(QString email, QString password) { return m_auth->login(email, password); }
    void cancelSignIn() { m_auth->cancelSignIn(); }
    QCoro::Task<AuthResult> registerUser(QString email, QString password, QString name,
                                         std::optional<QString> referralToken)
    {
        return m_auth->registerUser(email, password, name, referralToken);
    }
    QCoro::Task<AuthResult> refresh() { return m_auth->refresh(); }
    QCoro::Task<> logout() { return m_auth->logout(); }
    QCoro::Task<> requestPasswordReset(QString email) { return m_auth->requestPasswordReset(email); }
    QCoro::Task<AuthResult> getStoredAuthStatus() { return m_auth->getStoredAuthStatus(); }
    QCoro::Task<bool> isAuthenticated() { return m_auth->isAuthenticated(); }
    QCoro::Task<std::optional<QString>> getToken() { return m_auth->getToken(); }
    QCoro::Task<std::optional<User>> getCachedUser() { return m_auth->getCachedUser(); }

private:
    std::shared_ptr<AuthRepository> m_auth;
};
}  // namespace zelmo
