#pragma once

#include <QCoro/QCoroTask>

namespace zelmo {

enum class LocationPermission { denied, deniedForever, whileInUse, always, unknown };

struct Position {
    double latitude = 0;
    double longitude = 0;
    double accuracy = 0;
};

class LocationService {
public:
    virtual ~LocationService() = default;
    virtual QCoro::Task<bool> isServiceEnabled() = 0;
    virtual QCoro::Task<LocationPermission> checkPermission() = 0;
    virtual QCoro::Task<LocationPermission> requestPermission() = 0;
    // Throws AppException when no position can be had.
    virtual QCoro::Task<Position> currentPosition() = 0;
    // The system's location settings and this application's settings page; false where the
    // desktop has none.
    virtual QCoro::Task<bool> openLocationSettings() { co_return false; }
    virtual QCoro::Task<bool> openAppSettings() { co_return false; }
};

// Great-circle distance in metres between two positions (haversine, earth radius 6,378,137 m).
double distanceBetween(double startLatitude, double startLongitude, double endLatitude, double endLongitude);

}  // namespace zelmo
