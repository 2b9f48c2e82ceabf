/*
 * Handles account settings, device sessions and blocked users by passing the calls to the data
 * source and returning its tasks unawaited. Emails and passwords are moved along without being
 * checked or kept. After a session is revoked or a user unblocked, the list must be asked for
 * again, as no copy is held here.
 */
#include "data/repositories/settings_repository_impl.h"

namespace zelmo {

SettingsRepositoryImpl::SettingsRepositoryImpl(std::shared_ptr<ApiDataSource> api) : m_api(std::move(api)) {}

QCoro::Task<> SettingsRepositoryImpl::resendVerificationEmail()
{
    return m_api->resendVerificationEmail();
}

QCoro::Task<User> SettingsRepositoryImpl::changeEmail(QString newEmail, QString currentPassword)
{
    return m_api->changeEmail(std::move(newEmail), std::move(currentPassword));
}

// The old password comes first; both are text, so swapped arguments would still compile.
QCoro::Task<> SettingsRepositoryImpl::changePassword(QString oldPassword, QString newPassword)
{
    return m_api->changePassword(std::move(oldPassword), std::move(newPassword));
}

QCoro::Task<QList<DeviceSession>> SettingsRepositoryImpl::getSessions()
{
    return m_api->getSessions();
}

QCoro::Task<> SettingsRepositoryImpl::revokeSession(qint64 sessionId)
{
    return m_api->revokeSession(sessionId);
}

QCoro::Task<> SettingsRepositoryImpl::revokeAllSessions()
{
    return m_api->revokeAllSessions();
}

QCoro::Task<QList<User>> SettingsRepositoryImpl::listBlockedUsers()
{
    return m_api->listBlockedUsers();
}

QCoro::Task<> SettingsRepositoryImpl::unblockUser(qint64 userId)
{
    return m_api->unblockUser(userId);
}

}  // namespace zelmo
