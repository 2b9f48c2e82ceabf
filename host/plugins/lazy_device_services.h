#pragma once

#include "core/platform/code_scanner.h"
#include "core/platform/location_service.h"

#include <QString>

#include <memory>

namespace zelmo {

struct DeviceServices;

// The device module, opened from one fixed directory (the program's own) on first use. Without
// it the camera and the position are reported unavailable.
class DeviceModule {
public:
    // An empty directory never loads anything (it would search the current directory).
    explicit DeviceModule(QString directory);
    // Null when the module cannot be loaded; tried once.
    const DeviceServices* services();

private:
    QString m_directory;
    bool m_tried = false;
    const DeviceServices* m_services = nullptr;
};

// The code scanner registered at start-up; the real one is made on first use.
class LazyCodeScanner : public CodeScanner {
public:
    explicit LazyCodeScanner(std::shared_ptr<DeviceModule> module);
    bool hasCamera() const override;
    std::unique_ptr<CameraSession> openCamera(CameraCallbacks callbacks) override;
    std::optional<QString> decodeImage(const QImage& image) const override;

private:
    CodeScanner* scanner() const;

    std::shared_ptr<DeviceModule> m_module;
    mutable std::shared_ptr<CodeScanner> m_scanner;
};

// The location service registered at start-up; the real one is made on first use.
class LazyLocationService : public LocationService {
public:
    explicit LazyLocationService(std::shared_ptr<DeviceModule> module);
    QCoro::Task<bool> isServiceEnabled() override;
    QCoro::Task<LocationPermission> checkPermission() override;
    QCoro::Task<LocationPermission> requestPermission() override;
    QCoro::Task<Position> currentPosition() override;
    QCoro::Task<bool> openLocationSettings() override;
    QCoro::Task<bool> openAppSettings() override;

private:
    LocationService& service();

    std::shared_ptr<DeviceModule> m_module;
    std::shared_ptr<LocationService> m_service;
};

}  // namespace zelmo
