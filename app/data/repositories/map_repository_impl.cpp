/*
 * Answers queries for a map area by handing its two corners, north-east first, to the data source
 * and returning that task unawaited; the corners are not checked.
 */
#include "data/repositories/map_repository_impl.h"

namespace zelmo {

MapRepositoryImpl::MapRepositoryImpl(std::shared_ptr<ApiDataSource> api) : m_api(std::move(api)) {}

QCoro::Task<QList<Chat>> MapRepositoryImpl::getChatsInBounds(GeoPoint northEast, GeoPoint southWest)
{
    return m_api->getChatsInBounds(northEast, southWest);
}

QCoro::Task<QList<Point>> MapRepositoryImpl::getPointsInBounds(GeoPoint northEast, GeoPoint southWest)
{
    return m_api->getPointsInBounds(northEast, southWest);
}

}  // namespace zelmo
