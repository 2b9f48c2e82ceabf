/*
 * Forwards notification reads, read marks and deletions to the data source and returns its tasks
 * without awaiting them. No list or count is kept here, so after a mark or a deletion the caller
 * must ask again to see the new state.
 */
#include "data/repositories/notification_repository_impl.h"

namespace zelmo {

NotificationRepositoryImpl::NotificationRepositoryImpl(std::shared_ptr<ApiDataSource> api) : m_api(std::move(api)) {}

QCoro::Task<QList<AppNotification>> NotificationRepositoryImpl::getNotifications()
{
    return m_api->getNotifications();
}

QCoro::Task<qint64> NotificationRepositoryImpl::getUnreadCount()
{
    return m_api->getNotificationUnreadCount();
}

QCoro::Task<> NotificationRepositoryImpl::markOneRead(qint64 id)
{
    return m_api->markNotificationRead(id);
}

QCoro::Task<> NotificationRepositoryImpl::markAllRead()
{
    return m_api->markAllNotificationsRead();
}

QCoro::Task<> NotificationRepositoryImpl::deleteOne(qint64 id)
{
    return m_api->deleteNotification(id);
}

QCoro::Task<> NotificationRepositoryImpl::deleteAll()
{
    return m_api->deleteAllNotifications();
}

// The chat id is text while the report id is a number; `ban` goes on as given.
QCoro::Task<> NotificationRepositoryImpl::approveReport(QString chatId, qint64 reportId, bool ban)
{
    return m_api->approveReport(std::move(chatId), reportId, ban);
}

}  // namespace zelmo
