#pragma once

#include "core/platform/location_service.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace zelmo {

// Where the device is, asking for the location permission once when it has not been given. None
// without a location service, with the service off (when `checkService`) or the permission
// refused; a failing position read throws as the service does.
QCoro::Task<std::optional<Position>> permittedPosition(std::shared_ptr<LocationService> location, bool checkService);

}  // namespace zelmo
