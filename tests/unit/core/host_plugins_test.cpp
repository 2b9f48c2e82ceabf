/*
 * Checks what the host gives the rest of the program: a settings store kept in a file, private
 * directories, the plugin registry, and a device module behind the code scanner and the location
 * service. The settings test opens one file twice in turn to show what lasts. The device test
 * shares one module object between both lazy services, then repeats the calls with directories
 * that hold no module, where they fall back to empty answers or an exception.
 */
#include "lazy_device_services.h"
#include "register_plugins.h"
#include "settings_preferences.h"
#include "standard_path_provider.h"

#include "core/platform/app_links.h"
#include "core/errors/app_exception.h"
#include "core/platform/plugin_registry.h"
#include "presentation/widgets/qr_code_view.h"
#include "support/await_task.h"

#include <QFileInfo>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace zelmo;

TEST(SettingsPreferences, KeepsTypesApartAndPersists)
{
    QTemporaryDir dir;
    const QString ini = dir.path() + QStringLiteral("/p.ini");
    {
        // The inner scope destroys this object before the next one opens the same file, so the
        // values have to outlive the object that set them.
        SettingsPreferences p(ini);
        p.setString(QStringLiteral("app_locale"), QStringLiteral("ru"));
        // This is 2^53 + 1, which a double cannot hold: a store that went through one would give
        // back 9007199254740992.
        p.setInt(QStringLiteral("n"), 9007199254740993LL);
        p.setBool(QStringLiteral("flag"), true);
        // Separators and a line break carry meaning in ini text, so key and value must both come
        // back unchanged.
        p.setString(QStringLiteral("odd key/with=chars"), QStringLiteral("a=b;c\nd"));
    }
    SettingsPreferences p(ini);
    EXPECT_EQ(p.getString(QStringLiteral("app_locale")), QStringLiteral("ru"));
    EXPECT_EQ(p.getInt(QStringLiteral("n")), 9007199254740993LL);
    EXPECT_EQ(p.getBool(QStringLiteral("flag")), true);
    EXPECT_EQ(p.getString(QStringLiteral("odd key/with=chars")), QStringLiteral("a=b;c\nd"));
    EXPECT_EQ(p.getString(QStringLiteral("n")), std::nullopt) << "an int is not a string";
    p.setString(QStringLiteral("n"), QStringLiteral("x"));
    EXPECT_EQ(p.getInt(QStringLiteral("n")), std::nullopt) << "a set replaces the other kinds";
    p.remove(QStringLiteral("n"));
    EXPECT_FALSE(p.contains(QStringLiteral("n")));
}

TEST(StandardPathProvider, PrivateDirectoriesAreOwnerOnly)
{
    StandardPathProvider paths;
    for (const QString& dir : {paths.databasesDirectory(), paths.temporaryDirectory()}) {
        QFileInfo info(dir);
        EXPECT_TRUE(info.isDir()) << dir.toStdString();
        // Only the masked bits are compared, so the owner's own permissions do not matter here,
        // while one masked bit that is set fails the check.
        EXPECT_EQ(info.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteOther |
                                        QFileDevice::ExeOther),
                  QFileDevice::Permissions())
            << dir.toStdString();
        EXPECT_TRUE(dir.startsWith(qEnvironmentVariable("HOME"))) << "tests must not touch real files";
    }
}

TEST(RegisterPlugins, FixedOrder)
{
    PluginRegistry r;
    // The list stands for the program's arguments: its name first, then the link that AppLinks
    // must report as the initial one.
    registerPlugins(r, {QStringLiteral("zelmo"), QStringLiteral("zelmo://referral/abc")});
    const QStringList expected = {
        "app_links",      "file_selector",    "analytics",     "push_core",    "push_messaging",  "local_notifications",
        "secure_storage", "location",         "code_scanner",  "package_info", "crash_reporting", "share",
        "preferences",    "sqlite",           "sqlite_native", "url_launcher", "video_player",    "path_provider",
        "device_info",    "process_launcher", "appearance"};
    // The whole list is compared, so a plugin that is added, dropped or moved has to be changed in
    // the expected order too.
    EXPECT_EQ(r.registrationOrder(), expected);
    EXPECT_EQ(r.get<AppLinks>()->initialLink(), QStringLiteral("zelmo://referral/abc"));
}

TEST(DeviceModule, ServicesComeFromTheModuleInTheGivenDirectoryOnly)
{
    QImage picture(300, 300, QImage::Format_RGB32);
    picture.fill(Qt::white);
    // The code covers 40 to 260 of 300 pixels, leaving the light margin of 40 that a reader needs
    // around it. The temporary painter ends with this statement, before the picture is read.
    QPainter(&picture).drawImage(QRect(40, 40, 220, 220), qrCodeImage(QStringLiteral("2.module-token")));
    qputenv("ZELMO_LOCATION", "40.5,-74.25");

    // The program's own directory of this build holds the module.
    auto module = std::make_shared<DeviceModule>(QStringLiteral(ZELMO_BINARY_DIR "/host"));
    LazyCodeScanner scanner(module);
    EXPECT_EQ(scanner.decodeImage(picture), QStringLiteral("2.module-token"));
    LazyLocationService location(module);
    const Position position = test::awaitTask(location.currentPosition());
    EXPECT_DOUBLE_EQ(position.latitude, 40.5);
    EXPECT_DOUBLE_EQ(position.longitude, -74.25);

    // Elsewhere (and never in the current directory) there is no module: no camera, no position.
    QTemporaryDir empty;
    // ZELMO_LOCATION is still set in this loop, so the missing position shows that the variable
    // does nothing without the module.
    for (const QString& dir : {empty.path(), QString()}) {
        auto missing = std::make_shared<DeviceModule>(dir);
        EXPECT_EQ(missing->services(), nullptr);
        LazyCodeScanner noScanner(missing);
        EXPECT_FALSE(noScanner.hasCamera());
        EXPECT_EQ(noScanner.openCamera({}), nullptr);
        EXPECT_EQ(noScanner.decodeImage(picture), std::nullopt);
        LazyLocationService noLocation(missing);
        EXPECT_FALSE(test::awaitTask(noLocation.isServiceEnabled()));
        EXPECT_EQ(test::awaitTask(noLocation.checkPermission()), LocationPermission::denied);
        // A missing module is a quiet "no" for the calls above, but asking for a position throws,
        // and callers must be ready for that.
        EXPECT_THROW(test::awaitTask(noLocation.currentPosition()), AppException);
    }
    // The environment belongs to the whole process: left set, the position would reach tests that
    // run later.
    qunsetenv("ZELMO_LOCATION");
}
