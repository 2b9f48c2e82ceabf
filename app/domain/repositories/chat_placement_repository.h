#pragma once

#include "domain/entities/chat.h"
#include "domain/entities/geo_point.h"
#include "domain/entities/square_check.h"

#include <QList>

#include <QCoro/QCoroTask>

namespace zelmo {

// Where a new chat may go: the chats already near and the squares around a tapped spot.
class ChatPlacementRepository {
public:
    virtual ~ChatPlacementRepository() = default;

    virtual QCoro::Task<QList<Chat>> getChatsInBounds(GeoPoint northEast, GeoPoint southWest) = 0;
    virtual QCoro::Task<QList<SquareInfo>> checkSquareAvailability(double latitude, double longitude) = 0;
};
}  // namespace zelmo
