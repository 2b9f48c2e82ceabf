#pragma once

#include "data/repositories/auth_user_repository.h"
#include "domain/repositories/auth_repository.h"
#include "domain/repositories/user_repository.h"

#include <QCoro/QCoroTask>

#include <memory>

namespace zelmo {

// AuthUserRepository seen through the authentication and the user contracts.
class AuthUserRepositoryContracts : public AuthRepository, public UserRepository {
public:
    explicit AuthUserRepositoryContracts(std::shared_ptr<ApiDataSource> api)
        : m_repository(std::make_shared<AuthUserRepository>(std::move(api)))
    {
    }

    QCoro::Task<AuthResult> login(QString email, QString password) override
    {
        return m_repository->login(email, password);
    }
    QCoro::Task<AuthResult> registerUser(QString email, QString password, QString name,
                                         std::optional<QString> referralToken) override
    {
        return m_repository->registerUser(email, password, name, referralToken);
    }
    QCoro::Task<AuthResult> refresh() override { return m_repository->refresh(); }
    QCoro::Task<> logout() override { return m_repository->logout(); }
    QCoro::Task<> requestPasswordReset(QString email) override { return m_repository->requestPasswordReset(email); }
    QCoro::Task<AuthResult> getStoredAuthStatus() override { return m_repository->getStoredAuthStatus(); }
    QCoro::Task<bool> isAuthenticated() override { return m_repository->isAuthenticated(); }
    QCoro::Task<std::optional<QString>> getToken() override { return m_repository->getToken(); }
    QCoro::Task<std::optional<User>> getCachedUser() override { return m_repository->getCachedUser(); }
    QCoro::Task<User> getCurrentUser() override { return m_repository->getCurrentUser(); }
    QCoro::Task<User> updateUser(User user) override { return m_repository->updateUser(user); }

private:
    std::shared_ptr<AuthUserRepository> m_repository;
};

namespace di {

// Fills the service locator: opens the local store (a failure propagates and nothing is
// registered), registers it, then every long-lived object and every factory of the client.
// Awaited once at start-up.
QCoro::Task<> init();

// The registrations after the store, without opening it (tests use an already opened store).
void registerAll();

}  // namespace di

}  // namespace zelmo
