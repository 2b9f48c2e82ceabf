/*
 * Loads a map area's chats and points in a free coroutine that works on its own copy of the
 * repository pointer.
 */
#include "domain/usecases/get_map_data_usecase.h"

namespace zelmo {

namespace {
QCoro::Task<MapData> loadArea(std::shared_ptr<MapRepository> repository, GeoPoint northEast, GeoPoint southWest)
{
    MapData data;
    data.chats = co_await repository->getChatsInBounds(northEast, southWest);
    data.points = co_await repository->getPointsInBounds(northEast, southWest);
    co_return data;
}
}  // namespace

QCoro::Task<MapData> GetMapDataUsecase::execute(GeoPoint northEast, GeoPoint southWest)
{
    // Not a coroutine itself: the shared pointer is copied into loadArea's frame, so this object
    // may go away while the requests run.
    return loadArea(m_repository, northEast, southWest);
}

}  // namespace zelmo
