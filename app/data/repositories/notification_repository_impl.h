/*
 * Offers notifications as tasks over one shared data source, with nothing cached between calls.
 * Marking, deleting and approving give back no value: success is the task finishing, failure an
 * exception.
 */
#pragma once

#include "data/datasources/api_data_source.h"
#include "domain/repositories/notification_repository.h"

#include <memory>

namespace zelmo {

// NotificationRepository over the shared ApiDataSource; failures pass through unchanged.
class NotificationRepositoryImpl : public NotificationRepository {
public:
    explicit NotificationRepositoryImpl(std::shared_ptr<ApiDataSource> api);

    QCoro::Task<QList<AppNotification>> getNotifications() override;
    QCoro::Task<qint64> getUnreadCount() override;
    QCoro::Task<> markOneRead(qint64 id) override;
    QCoro::Task<> markAllRead() override;
    QCoro::Task<> deleteOne(qint64 id) override;
    QCoro::Task<> deleteAll() override;
    QCoro::Task<> approveReport(QString chatId, qint64 reportId, bool ban) override;

private:
    // Must not be null, as the methods use it without a test.
    std::shared_ptr<ApiDataSource> m_api;
};

}  // namespace zelmo
