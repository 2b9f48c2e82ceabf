/*
 * Supplies the device and package facts. The platform strings are picked by the preprocessor, so
 * each build carries a single pair of them. The host name comes from Qt at the time of the call,
 * and the version and build number are passed on from AppConfig.
 */
#include "system_info.h"

#include "core/config/app_config.h"

#include <QSysInfo>

namespace zelmo {

QString SystemDeviceInfo::platformName() const
{
#if defined(Q_OS_MACOS)
    return QStringLiteral("macOS");
#elif defined(Q_OS_WIN)
    return QStringLiteral("Windows");
#else
    // The fallback for a target that is neither macOS nor Windows, not a test for Linux itself.
    return QStringLiteral("Linux");
#endif
}

QString SystemDeviceInfo::platformKey() const
{
#if defined(Q_OS_MACOS)
    return QStringLiteral("macos");
#elif defined(Q_OS_WIN)
    return QStringLiteral("windows");
#else
    return QStringLiteral("linux");
#endif
}

QString SystemDeviceInfo::deviceName() const
{
    return QSysInfo::machineHostName();
}

QString BuildPackageInfo::appName() const
{
    return QStringLiteral("Zelmo");
}
QString BuildPackageInfo::packageName() const
{
    return QStringLiteral("zelmo");
}
QString BuildPackageInfo::version() const
{
    return AppConfig::version();
}
QString BuildPackageInfo::buildNumber() const
{
    return AppConfig::buildNumber();
}

}  // namespace zelmo
