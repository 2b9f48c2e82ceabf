#pragma once

#include "domain/entities/chat.h"
#include "domain/entities/geo_point.h"
#include "domain/entities/point.h"

#include <QList>

#include <QCoro/QCoroTask>

namespace zelmo {

// What lies inside a map area given by its north-east and south-west corners.
class MapRepository {
public:
    virtual ~MapRepository() = default;

    virtual QCoro::Task<QList<Chat>> getChatsInBounds(GeoPoint northEast, GeoPoint southWest) = 0;
    virtual QCoro::Task<QList<Point>> getPointsInBounds(GeoPoint northEast, GeoPoint southWest) = 0;
};
}  // namespace zelmo
