#pragma once

#include "domain/entities/device_session.h"
#include "domain/entities/user.h"

#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

namespace zelmo {

// The signed-in account's settings on the server: e-mail, password, signed-in devices and
// blocked users. Failures pass through unchanged.
class SettingsRepository {
public:
    virtual ~SettingsRepository() = default;

    virtual QCoro::Task<> resendVerificationEmail() = 0;
    // Completes with the account as the server now holds it.
    virtual QCoro::Task<User> changeEmail(QString newEmail, QString currentPassword) = 0;
    virtual QCoro::Task<> changePassword(QString oldPassword, QString newPassword) = 0;

    virtual QCoro::Task<QList<DeviceSession>> getSessions() = 0;
    virtual QCoro::Task<> revokeSession(qint64 sessionId) = 0;
    virtual QCoro::Task<> revokeAllSessions() = 0;

    virtual QCoro::Task<QList<User>> listBlockedUsers() = 0;
    virtual QCoro::Task<> unblockUser(qint64 userId) = 0;
};

}  // namespace zelmo
