#include "data/repositories/checkin_repository_impl.h"

namespace zelmo {

CheckinRepositoryImpl::CheckinRepositoryImpl(std::shared_ptr<ApiDataSource> api) : m_api(std::move(api)) {}

// The data source's tasks hold its client, never the instance: the repository may go first.
QCoro::Task<CheckinResult> CheckinRepositoryImpl::createCheckin(QString chatId, double latitude, double longitude,
                                                                bool notify)
{
    return m_api->createCheckin(std::move(chatId), std::nullopt, latitude, longitude, notify);
}

QCoro::Task<DailyCheckins> CheckinRepositoryImpl::getDailyCheckinCount()
{
    return m_api->getDailyCheckinCount();
}

}  // namespace zelmo
