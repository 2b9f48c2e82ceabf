/*
 * Reads the device's position after a chain of checks, each of which can end the coroutine with an
 * empty result.
 */
#include "presentation/widgets/map/device_position.h"

namespace zelmo {

// The service is taken by value so the coroutine keeps it alive while suspended.
QCoro::Task<std::optional<Position>> permittedPosition(std::shared_ptr<LocationService> location, bool checkService)
{
    if (!location)
        co_return std::nullopt;
    if (checkService && !co_await location->isServiceEnabled())
        co_return std::nullopt;
    LocationPermission permission = co_await location->checkPermission();
    // deniedForever skips the request and is refused below.
    if (permission == LocationPermission::denied)
        permission = co_await location->requestPermission();
    if (permission == LocationPermission::denied || permission == LocationPermission::deniedForever)
        co_return std::nullopt;
    co_return co_await location->currentPosition();
}

}  // namespace zelmo
