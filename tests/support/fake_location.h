#pragma once

#include "core/platform/location_service.h"

namespace zelmo::test {

// A device at a position the test sets; the service, the permission and the answer to a
// permission request are the test's to choose, and requests are counted.
class FakeLocation : public LocationService {
public:
    explicit FakeLocation(Position at = {}) : position(at) {}

    QCoro::Task<bool> isServiceEnabled() override { co_return enabled; }
    QCoro::Task<LocationPermission> checkPermission() override { co_return permission; }
    QCoro::Task<LocationPermission> requestPermission() override
    {
        ++requests;
        co_return afterRequest;
    }
    QCoro::Task<Position> currentPosition() override { co_return position; }

    bool enabled = true;
    LocationPermission permission = LocationPermission::whileInUse;
    LocationPermission afterRequest = LocationPermission::whileInUse;
    Position position;
    int requests = 0;
};

}  // namespace zelmo::test
