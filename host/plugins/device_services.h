#pragma once

#include <memory>

namespace zelmo {

class CodeScanner;
class LocationService;

// What the device module (camera, QR reading, positioning) hands the program. The module and its
// libraries are loaded only when a screen first needs one of these, not at start-up.
struct DeviceServices {
    std::shared_ptr<CodeScanner> (*codeScanner)();
    std::shared_ptr<LocationService> (*locationService)();
};

// The module's entry point: extern "C" const DeviceServices* zelmo_device_services().
inline constexpr const char kDeviceServicesEntry[] = "zelmo_device_services";

}  // namespace zelmo
