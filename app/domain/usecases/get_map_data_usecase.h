#pragma once

#include "domain/repositories/map_repository.h"

#include <QCoro/QCoroTask>

#include <memory>

namespace zelmo {

// The chats and the points of one map area.
struct MapData {
    QList<Chat> chats;
    QList<Point> points;
};

class GetMapDataUsecase {
public:
    explicit GetMapDataUsecase(std::shared_ptr<MapRepository> repository) : m_repository(std::move(repository)) {}

    // Asks for the chats, then (only if that worked) for the points, never both at once.
    QCoro::Task<MapData> execute(GeoPoint northEast, GeoPoint southWest);

private:
    std::shared_ptr<MapRepository> m_repository;
};
}  // namespace zelmo
