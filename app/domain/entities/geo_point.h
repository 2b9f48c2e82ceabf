#pragma once

#include "core/json/json.h"

#include <QHashFunctions>
#include <QString>

namespace zelmo {

// A latitude and longitude pair. Compared numerically (0.0 equals -0.0, NaN equals nothing).
class GeoPoint {
public:
    double latitude = 0.0;
    double longitude = 0.0;

    Json toMap() const;
    Json toJson() const { return toMap(); }
    // "GeoPoint(latitude: 55.0, longitude: 37.5)".
    QString toString() const;

    bool operator==(const GeoPoint& o) const { return latitude == o.latitude && longitude == o.longitude; }
};

size_t qHash(const GeoPoint& p, size_t seed = 0);

// The world as squares may be had on it, the server's edge: the map's latitudes up to 85° north
// and south (the map draws a little more) and the longitudes up to the date line.
inline constexpr double kWorldEdgeLatitude = 85.0;
inline constexpr double kWorldEdgeLongitude = 180.0;
// Whether a square centred here lies on the world. A server may list neighbours past the edge;
// they cannot be had, and a tap past it is not asked about.
bool isOnTheWorld(double latitude, double longitude);
// A longitude carried round the date line into [-180, 180): the map repeats the world sideways.
double wrappedLongitude(double longitude);

}  // namespace zelmo
