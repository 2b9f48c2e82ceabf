/*
 * Forwards map queries about chats and squares to the ApiDataSource.
 */
#include "data/repositories/chat_placement_repository_impl.h"

namespace zelmo {

ChatPlacementRepositoryImpl::ChatPlacementRepositoryImpl(std::shared_ptr<ApiDataSource> api) : m_api(std::move(api)) {}

QCoro::Task<QList<Chat>> ChatPlacementRepositoryImpl::getChatsInBounds(GeoPoint northEast, GeoPoint southWest)
{
    // Both corners have the same type, so a swap would compile: north-east goes first.
    return m_api->getChatsInBounds(northEast, southWest);
}

QCoro::Task<QList<SquareInfo>> ChatPlacementRepositoryImpl::checkSquareAvailability(double latitude, double longitude)
{
    return m_api->checkSquareAvailability(latitude, longitude);
}

}  // namespace zelmo
