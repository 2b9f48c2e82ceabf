/*
 * Lists, counts, marks and deletes notifications by handing each call to the shared repository and
 * returning its task. It keeps no copy of the list or the unread count, so a caller that changes
 * something has to ask again for fresh figures.
 */
#pragma once

#include "domain/repositories/notification_repository.h"

#include <QCoro/QCoroTask>

#include <memory>

namespace zelmo {

class NotificationUsecase {
public:
    explicit NotificationUsecase(std::shared_ptr<NotificationRepository> repository)
        : m_repository(std::move(repository))
    {
    }

    QCoro::Task<QList<AppNotification>> getNotifications() { return m_repository->getNotifications(); }
    QCoro::Task<qint64> getUnreadCount() { return m_repository->getUnreadCount(); }
    QCoro::Task<> markOneRead(qint64 id) { return m_repository->markOneRead(id); }
    QCoro::Task<> markAllRead() { return m_repository->markAllRead(); }
    QCoro::Task<> deleteOne(qint64 id) { return m_repository->deleteOne(id); }
    QCoro::Task<> deleteAll() { return m_repository->deleteAll(); }

private:
    std::shared_ptr<NotificationRepository> m_repository;
};
}  // namespace zelmo
