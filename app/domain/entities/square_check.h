#pragma once

#include "core/json/json.h"
#include "domain/entities/geo_point.h"

#include <QList>

namespace zelmo {

// One grid square of an availability check.
struct SquareInfo {
    QList<GeoPoint> vertices;  // corners as [latitude, longitude]
    bool occupied = false;
    bool isCentral = false;  // holds the tapped point

    // Reads "vertices", "occupied" and "is_central". Coordinates may be any JSON number (the
    // server writes whole degrees as integers); anything else raises TypeError.
    static SquareInfo fromJson(const Json& json);
    // The squares of a check's answer ("squares"; none when missing or null).
    static QList<SquareInfo> listFromAnswer(const Json& answer);
};

}  // namespace zelmo
