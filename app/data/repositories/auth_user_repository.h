#pragma once

#include "data/datasources/api_data_source.h"
#include "domain/entities/user.h"
#include "domain/repositories/auth_repository.h"
#include "domain/repositories/user_repository.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace zelmo {

// Sign-in and the signed-in user's profile over the shared ApiDataSource. Besides forwarding it
// checks a stored sign-in at start-up.
class AuthUserRepository : public UserRepository, public AuthRepository {
public:
    explicit AuthUserRepository(std::shared_ptr<ApiDataSource> api);

    // ---- authentication
    QCoro::Task<AuthResult> login(QString email, QString password) override;
    void cancelSignIn() override;
    QCoro::Task<AuthResult> registerUser(QString email, QString password, QString name,
                                         std::optional<QString> referralToken) override;
    QCoro::Task<AuthResult> refresh() override;
    QCoro::Task<> logout() override;
    QCoro::Task<> requestPasswordReset(QString email) override;
    // Fails with "No valid token found" (nothing sent, nothing removed) without a valid stored
    // token; a failing profile fetch signs out locally and fails with
    // "Failed to fetch user profile: <failure>".
    QCoro::Task<AuthResult> getStoredAuthStatus() override;
    QCoro::Task<bool> isAuthenticated() override;
    QCoro::Task<std::optional<QString>> getToken() override;
    QCoro::Task<std::optional<User>> getCachedUser() override;

    // ---- the user
    QCoro::Task<User> getCurrentUser() override;
    QCoro::Task<User> updateUser(User user) override;

private:
    static QCoro::Task<AuthResult> checkStoredSignIn(std::shared_ptr<ApiDataSource> api);

    std::shared_ptr<ApiDataSource> m_api;
};

}  // namespace zelmo
