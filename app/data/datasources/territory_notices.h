#pragma once

#include "domain/entities/geo_point.h"

#include <QList>
#include <QString>

#include <optional>

namespace zelmo {

struct SocketEvent;

// A frame after which the squares on a map may be out of date: a territory notification (an
// attack, a defence, a capture, a loss, an absorption), a chat's system notice about one of its
// squares (claimed, upgraded, attacked, captured, lost, defended), a chat's change (its land or
// its border: a neighbouring square taken by a new or growing chat), or a chat's deletion.
struct TerritoryChange {
    QList<qint64> chatIds;      // the chats whose squares changed
    std::optional<double> lat;  // the square's centre, when the frame names it
    std::optional<double> lng;
    bool chatGone = false;  // the first chat no longer exists

    // The square's centre, when the frame names it.
    std::optional<GeoPoint> square() const
    {
        if (lat && lng)
            return GeoPoint{*lat, *lng};
        return std::nullopt;
    }
};

std::optional<TerritoryChange> territoryChangeIn(const SocketEvent& event);

}  // namespace zelmo
