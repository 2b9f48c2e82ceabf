/*
 * Declares the implementations of the device and package interfaces; neither class has fields, so
 * every answer is worked out or returned afresh on each call.
 */
#pragma once

#include "core/platform/device_info.h"
#include "core/platform/package_info.h"

namespace zelmo {

class SystemDeviceInfo : public DeviceInfo {
public:
    QString platformName() const override;
    QString platformKey() const override;
    QString deviceName() const override;
};

class BuildPackageInfo : public PackageInfo {
public:
    QString appName() const override;
    QString packageName() const override;
    QString version() const override;
    QString buildNumber() const override;
};

}  // namespace zelmo
