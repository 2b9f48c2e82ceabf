#pragma once

#include "core/platform/location_service.h"

#include <QString>

#include <optional>

class QGeoPositionInfoSource;

namespace zelmo {

// The device position from QtPositioning's default source (GeoClue on Linux desktops).
// ZELMO_LOCATION="lat,lng" in the environment fixes the position instead (development, tests).
// Without a source the service reports itself disabled and permission denied. Desktop position
// sources have no per-application permission prompt: once the source refuses access the
// permission reads as denied for ever.
class PositioningLocationService : public LocationService {
public:
    PositioningLocationService();
    ~PositioningLocationService() override;

    QCoro::Task<bool> isServiceEnabled() override;
    QCoro::Task<LocationPermission> checkPermission() override;
    QCoro::Task<LocationPermission> requestPermission() override;
    QCoro::Task<Position> currentPosition() override;
    QCoro::Task<bool> openLocationSettings() override;

    // "lat,lng" with both numbers in range; nothing otherwise.
    static std::optional<Position> parseFixedLocation(const QString& text);

private:
    QGeoPositionInfoSource* source();

    std::optional<Position> m_fixed;
    QGeoPositionInfoSource* m_source = nullptr;
    bool m_sourceTried = false;
    bool m_accessDenied = false;
};

}  // namespace zelmo
