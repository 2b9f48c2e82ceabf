/*
 * Creates the host's implementations of the platform interfaces and adds them to the registry,
 * each under an interface type and a name. The objects are built during this one call, so whatever
 * their constructors do happens here, while the device library is left for later. Two objects are
 * shared between entries: the device module and the path provider. The application object must
 * already exist, because its directory is read here.
 */
#include "register_plugins.h"

#include "core/platform/plugin_registry.h"
#include "dbus_local_notifications.h"
#include "desktop_services.h"
#include "keychain_secure_storage.h"
#include "lazy_device_services.h"
#include "portal_appearance.h"
#include "settings_preferences.h"
#include "standard_path_provider.h"
#include "system_info.h"
#include "unavailable_services.h"

#include <QCoreApplication>

namespace zelmo {

void registerPlugins(PluginRegistry& r, const QStringList& arguments)
{
    r.add<AppLinks>(std::make_shared<CommandLineAppLinks>(arguments), QStringLiteral("app_links"));
    r.add<FileSelector>(std::make_shared<DialogFileSelector>(), QStringLiteral("file_selector"));
    r.add<AnalyticsBackend>(std::make_shared<NoopAnalyticsBackend>(), QStringLiteral("analytics"));
    r.add<PushCore>(std::make_shared<NoopPushCore>(), QStringLiteral("push_core"));
    r.add<PushMessaging>(std::make_shared<NoPushMessaging>(), QStringLiteral("push_messaging"));
    r.add<LocalNotifications>(std::make_shared<DbusLocalNotifications>(), QStringLiteral("local_notifications"));
    r.add<SecureStorage>(std::make_shared<KeychainSecureStorage>(), QStringLiteral("secure_storage"));
    // Camera, QR reading and positioning come from a module of the program's own directory,
    // loaded when a screen first uses one: the chat list does not wait for their libraries.
    auto devices = std::make_shared<DeviceModule>(QCoreApplication::applicationDirPath());
    // Both wrappers hold the same module, so the library is tried once, whichever of them is used
    // first.
    r.add<LocationService>(std::make_shared<LazyLocationService>(devices), QStringLiteral("location"));
    r.add<CodeScanner>(std::make_shared<LazyCodeScanner>(devices), QStringLiteral("code_scanner"));
    r.add<PackageInfo>(std::make_shared<BuildPackageInfo>(), QStringLiteral("package_info"));
    r.add<CrashReporting>(std::make_shared<LogCrashReporting>(), QStringLiteral("crash_reporting"));
    r.add<ShareSheet>(std::make_shared<ClipboardShareSheet>(), QStringLiteral("share"));
    // The constructor creates the config directory and narrows file modes at once. Its path is
    // built from the organisation and application names, so these have to be set before this runs.
    r.add<Preferences>(std::make_shared<SettingsPreferences>(), QStringLiteral("preferences"));
    auto paths = std::make_shared<StandardPathProvider>();
    // The same object is registered again below as PathProvider, so both interfaces work from one
    // instance.
    r.add<SqliteAccess>(paths, QStringLiteral("sqlite"));
    // Adds a name with no object behind it.
    r.addNameOnly(QStringLiteral("sqlite_native"));
    r.add<UrlLauncher>(std::make_shared<DesktopUrlLauncher>(), QStringLiteral("url_launcher"));
    r.add<VideoPlayer>(std::make_shared<NoVideoPlayer>(), QStringLiteral("video_player"));
    // Services the client reaches without a plug-in registration of their own.
    r.add<PathProvider>(paths, QStringLiteral("path_provider"));
    r.add<DeviceInfo>(std::make_shared<SystemDeviceInfo>(), QStringLiteral("device_info"));
    r.add<ProcessLauncher>(std::make_shared<DesktopProcessLauncher>(), QStringLiteral("process_launcher"));
    // The portal's answer comes through the event loop, so prefersDark() is still empty when this
    // function returns; users of it also need to follow changes().
    r.add<SystemAppearance>(std::make_shared<PortalAppearance>(), QStringLiteral("appearance"));
}

}  // namespace zelmo
