#pragma once

#include "domain/entities/app_notification.h"

#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

namespace zelmo {

class NotificationRepository {
public:
    virtual ~NotificationRepository() = default;

    virtual QCoro::Task<QList<AppNotification>> getNotifications() = 0;
    virtual QCoro::Task<qint64> getUnreadCount() = 0;
    virtual QCoro::Task<> markOneRead(qint64 id) = 0;
    virtual QCoro::Task<> markAllRead() = 0;
    virtual QCoro::Task<> deleteOne(qint64 id) = 0;
    virtual QCoro::Task<> deleteAll() = 0;
    // Settles a chat report the notification asked a moderator about; `ban` also bans the reported user.
    virtual QCoro::Task<> approveReport(QString chatId, qint64 reportId, bool ban) = 0;
};
}  // namespace zelmo
