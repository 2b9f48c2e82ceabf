/*
 * Computes the distance between two positions given in degrees, treating the earth as a sphere.
 */
#include "core/platform/location_service.h"

#include <cmath>
#include <numbers>

namespace zelmo {

double distanceBetween(double startLatitude, double startLongitude, double endLatitude, double endLongitude)
{
    constexpr double kEarthRadius = 6378137.0;
    constexpr double kRad = std::numbers::pi / 180.0;
    const double dLat = (endLatitude - startLatitude) * kRad;
    const double dLng = (endLongitude - startLongitude) * kRad;
    const double a = std::pow(std::sin(dLat / 2), 2) +
                     std::pow(std::sin(dLng / 2), 2) * std::cos(startLatitude * kRad) * std::cos(endLatitude * kRad);
    // One degree of latitude on the same meridian gives 6378137 * pi / 180, about 111,319 metres;
    // equal positions give 0.
    return kEarthRadius * 2 * std::asin(std::sqrt(a));
}

}  // namespace zelmo
