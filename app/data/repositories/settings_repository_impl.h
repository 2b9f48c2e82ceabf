/*
 * Declares the account settings calls over one shared data source. Sessions and blocked users come
 * from it already typed, so no JSON is handled here.
 */
#pragma once

#include "data/datasources/api_data_source.h"
#include "domain/repositories/settings_repository.h"

#include <memory>

namespace zelmo {

// SettingsRepository over an ApiDataSource; the sessions list is read into entities here.
class SettingsRepositoryImpl : public SettingsRepository {
public:
    explicit SettingsRepositoryImpl(std::shared_ptr<ApiDataSource> api);

    QCoro::Task<> resendVerificationEmail() override;
    // Gives back a User, unlike the password change, which only finishes or throws.
    QCoro::Task<User> changeEmail(QString newEmail, QString currentPassword) override;
    QCoro::Task<> changePassword(QString oldPassword, QString newPassword) override;
    QCoro::Task<QList<DeviceSession>> getSessions() override;
    QCoro::Task<> revokeSession(qint64 sessionId) override;
    QCoro::Task<> revokeAllSessions() override;
    QCoro::Task<QList<User>> listBlockedUsers() override;
    QCoro::Task<> unblockUser(qint64 userId) override;

private:
    // Must not be null, as the methods use it unchecked.
    std::shared_ptr<ApiDataSource> m_api;
};

}  // namespace zelmo
