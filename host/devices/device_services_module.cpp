/*
 * Offers the module's device services as a table of factory functions behind one C entry point;
 * each factory call makes a new object, held by shared_ptr.
 */
#include "camera_code_scanner.h"
#include "device_services.h"
#include "positioning_location_service.h"

#include <QtGlobal>

namespace {

std::shared_ptr<zelmo::CodeScanner> makeModuleCodeScanner()
{
    return std::make_shared<zelmo::CameraCodeScanner>();
}

std::shared_ptr<zelmo::LocationService> makeModuleLocationService()
{
    return std::make_shared<zelmo::PositioningLocationService>();
}

}  // namespace

// NOLINTNEXTLINE(readability-identifier-naming): the module's C entry point, looked up by this name
extern "C" Q_DECL_EXPORT const zelmo::DeviceServices* zelmo_device_services()
{
    // Static, so the returned pointer stays valid after the call.
    static const zelmo::DeviceServices services{&makeModuleCodeScanner, &makeModuleLocationService};
    return &services;
}
