#include "lazy_device_services.h"

#include "core/errors/app_exception.h"
#include "device_services.h"

#include <QDir>
#include <QImage>
#include <QLibrary>
#include <QLoggingCategory>

namespace zelmo {

Q_LOGGING_CATEGORY(lcDeviceModule, "zelmo.devices")

namespace {

// What stands in when the module is missing: no camera, no position.
class NoCodeScanner : public CodeScanner {
public:
    bool hasCamera() const override { return false; }
    std::unique_ptr<CameraSession> openCamera(CameraCallbacks) override { return nullptr; }
    std::optional<QString> decodeImage(const QImage&) const override { return std::nullopt; }
};

class NoLocationService : public LocationService {
public:
    QCoro::Task<bool> isServiceEnabled() override { co_return false; }
    QCoro::Task<LocationPermission> checkPermission() override { co_return LocationPermission::denied; }
    QCoro::Task<LocationPermission> requestPermission() override { co_return LocationPermission::denied; }
    QCoro::Task<Position> currentPosition() override
    {
        throw AppException(QStringLiteral("Location services are disabled."));
        // Never reached, but it makes this function a coroutine: without it the exception would
        // leave the call itself instead of surfacing when the task is awaited.
        co_return Position{};
    }
};

}  // namespace

DeviceModule::DeviceModule(QString directory) : m_directory(std::move(directory)) {}

const DeviceServices* DeviceModule::services()
{
    if (m_tried)
        return m_services;
    // Set before the attempt, so a failure is remembered as null and later calls do not search for
    // the library again.
    m_tried = true;
    if (m_directory.isEmpty())
        return nullptr;
    // Kept loaded for the rest of the process: the services it made live as long.
    QLibrary library(QDir(m_directory).absoluteFilePath(QStringLiteral("libzelmo_devices.so")));
    using Entry = const DeviceServices* (*)();
    // resolve() loads the library itself and gives null when the file or the symbol is missing.
    // The QLibrary object going out of scope does not unload it.
    if (auto entry = reinterpret_cast<Entry>(library.resolve(kDeviceServicesEntry)))
        m_services = entry();
    if (!m_services)
        qCWarning(lcDeviceModule).noquote() << "The device module is unavailable:" << library.errorString();
    return m_services;
}

LazyCodeScanner::LazyCodeScanner(std::shared_ptr<DeviceModule> module) : m_module(std::move(module)) {}

CodeScanner* LazyCodeScanner::scanner() const
{
    if (!m_scanner) {
        const DeviceServices* services = m_module->services();
        m_scanner = services ? services->codeScanner() : std::make_shared<NoCodeScanner>();
    }
    return m_scanner.get();
}

bool LazyCodeScanner::hasCamera() const
{
    return scanner()->hasCamera();
}

std::unique_ptr<CameraSession> LazyCodeScanner::openCamera(CameraCallbacks callbacks)
{
    return scanner()->openCamera(std::move(callbacks));
}

std::optional<QString> LazyCodeScanner::decodeImage(const QImage& image) const
{
    return scanner()->decodeImage(image);
}

LazyLocationService::LazyLocationService(std::shared_ptr<DeviceModule> module) : m_module(std::move(module)) {}

LocationService& LazyLocationService::service()
{
    if (!m_service) {
        const DeviceServices* services = m_module->services();
        // The result is dereferenced below, so the module's factory must return a non-null
        // service.
        m_service = services ? services->locationService() : std::make_shared<NoLocationService>();
    }
    return *m_service;
}

// Each call hands on the real service's task; the real service lives as long as this one.
QCoro::Task<bool> LazyLocationService::isServiceEnabled()
{
    return service().isServiceEnabled();
}

QCoro::Task<LocationPermission> LazyLocationService::checkPermission()
{
    return service().checkPermission();
}

QCoro::Task<LocationPermission> LazyLocationService::requestPermission()
{
    return service().requestPermission();
}

QCoro::Task<Position> LazyLocationService::currentPosition()
{
    return service().currentPosition();
}

QCoro::Task<bool> LazyLocationService::openLocationSettings()
{
    return service().openLocationSettings();
}

QCoro::Task<bool> LazyLocationService::openAppSettings()
{
    return service().openAppSettings();
}

}  // namespace zelmo
