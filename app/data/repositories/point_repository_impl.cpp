/*
 * Fetches a chat's points by returning the data source's task directly, without waiting on it
 * here.
 */
#include "data/repositories/point_repository_impl.h"

namespace zelmo {

PointRepositoryImpl::PointRepositoryImpl(std::shared_ptr<ApiDataSource> api) : m_api(std::move(api)) {}

QCoro::Task<QList<Point>> PointRepositoryImpl::getPointsByChatId(QString chatId)
{
    return m_api->getPointsByChatId(std::move(chatId));
}

}  // namespace zelmo
