#include "domain/entities/geo_point.h"

#include "core/utils/text_rules.h"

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

size_t qHash(const GeoPoint& p, size_t seed)
{
    // 0.0 and -0.0 are equal, so they must hash alike.
    const double lat = p.latitude == 0.0 ? 0.0 : p.latitude;
    const double lng = p.longitude == 0.0 ? 0.0 : p.longitude;
    return ::qHash(lat, seed) ^ ::qHash(lng, seed);
}

}  // namespace zelmo
