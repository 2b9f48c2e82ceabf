#pragma once

#include <QString>

namespace zelmo {

// How this platform names itself to the server and the update feed.
class DeviceInfo {
public:
    virtual ~DeviceInfo() = default;
    virtual QString platformName() const = 0;  // display form, e.g. "Linux"
    virtual QString platformKey() const = 0;   // lower-case key, e.g. "linux"
    virtual QString deviceName() const = 0;    // host name of this machine
};

}  // namespace zelmo
