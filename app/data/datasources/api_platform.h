#pragma once

#include <memory>

namespace zelmo {

class DeviceInfo;
class PackageInfo;
class Preferences;
class SecureStorage;

// What the REST client reads from the platform: where the sign-in is kept (the token in secure
// storage, the user in the preferences), and the device and version every sign-in names.
struct ApiPlatform {
    std::shared_ptr<SecureStorage> secrets;
    std::shared_ptr<Preferences> preferences;
    std::shared_ptr<DeviceInfo> device;
    std::shared_ptr<PackageInfo> package;
};

}  // namespace zelmo
