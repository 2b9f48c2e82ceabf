/*
 * Writes a coordinate pair as JSON or text, hashes it, and does the edge and date line arithmetic
 * for longitudes and latitudes.
 */
#include "domain/entities/geo_point.h"

#include "core/utils/text_rules.h"

#include <cmath>

namespace zelmo {

Json GeoPoint::toMap() const
{
    Json j = Json::object();
    j["latitude"] = latitude;
    j["longitude"] = longitude;
    return j;
}

QString GeoPoint::toString() const
{
    return QStringLiteral("GeoPoint(latitude: %1, longitude: %2)")
        .arg(shortestDecimalText(latitude), shortestDecimalText(longitude));
}

bool isOnTheWorld(double latitude, double longitude)
{
    // The edges themselves count as inside; NaN fails the comparison and so lies off the world.
    return std::abs(latitude) <= kWorldEdgeLatitude && std::abs(longitude) <= kWorldEdgeLongitude;
}

double wrappedLongitude(double longitude)
{
    // A value already in range is returned as it is, without rounding from the sums below.
    if (longitude >= -180 && longitude < 180)
        return longitude;
    // fmod keeps the dividend's sign: -190 gives -10, raised to 350, hence 170. 180 gives 0, hence
    // -180.
    const double turned = std::fmod(longitude + 180, 360);
    return (turned < 0 ? turned + 360 : turned) - 180;
}

size_t qHash(const GeoPoint& p, size_t seed)
{
    // 0.0 and -0.0 are equal, so they must hash alike.
    const double lat = p.latitude == 0.0 ? 0.0 : p.latitude;
    const double lng = p.longitude == 0.0 ? 0.0 : p.longitude;
    return ::qHash(lat, seed) ^ ::qHash(lng, seed);
}

}  // namespace zelmo
