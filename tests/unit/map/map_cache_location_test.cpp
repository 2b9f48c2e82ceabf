// Map snapshot files (names, modes, clean-up) and the location service's fixed position and
// distance.
#include "core/platform/location_service.h"
#include "core/platform/plugin_registry.h"
#include "core/utils/map_image_cache.h"
#include "positioning_location_service.h"
#include "support/await_task.h"
#include "support/fake_platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace zelmo;
using zelmo::test::awaitTask;

TEST(MapImageCacheNames, ServerTextIsMadeSafeAndKeptApart)
{
    struct Case {
        const char* chat;
        const char* message;
        bool dark;
        const char* expected;
    };
    // Bytes of the UTF-8 text that are not letters or digits become a dash and two hex digits: "é"
    // is two bytes and gives "-C3-A9", a space gives "-20". The dash is escaped as well, so a
    // literal dash cannot be mistaken for the start of an escape. No slash or dot of the input
    // survives, so "../../etc" cannot lead out of the cache directory.
    const Case cases[] = {
        {"5", "42", false, "chat_5_msg_42_light.png"},
        {"5", "42", true, "chat_5_msg_42_dark.png"},
        {"12", "local-3f2a", false, "chat_12_msg_local-2D3f2a_light.png"},
        {"../../etc", "a/b", true, "chat_-2E-2E-2F-2E-2E-2Fetc_msg_a-2Fb_dark.png"},
        {"7", "é x", false, "chat_7_msg_-C3-A9-20x_light.png"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MapImageCache::messageFileName(QString::fromUtf8(c.chat), QString::fromUtf8(c.message), c.dark),
                  QString::fromLatin1(c.expected));
    // The info preview belongs to the chat as a whole, so its name has no message part.
    EXPECT_EQ(MapImageCache::infoFileName(QStringLiteral("9"), false), QStringLiteral("chat_9_info_light.png"));
    // Texts that a plain replacement would merge stay apart.
    EXPECT_NE(MapImageCache::safeNamePart(QStringLiteral("a.b")), MapImageCache::safeNamePart(QStringLiteral("a_b")));
    EXPECT_NE(MapImageCache::safeNamePart(QStringLiteral("a-b")),
              MapImageCache::safeNamePart(QStringLiteral("a-2Db")) + QStringLiteral("x"));
    // Escaped in full, 300 slashes would take 900 characters, so the part has to be shortened. The
    // shortened name must still use the same harmless characters.
    const QString longName = MapImageCache::safeNamePart(QString(300, QLatin1Char('/')));
    EXPECT_LE(longName.size(), 80);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[A-Za-z0-9_-]+$")).match(longName).hasMatch());
}

// Gives the cache a temporary directory through the plugin registry, from which it learns where to
// store files. The registry is shared by the process, so it is emptied after each test.
class MapImageCacheFiles : public ::testing::Test {
protected:
    void SetUp() override { PluginRegistry::instance().add<PathProvider>(paths, QStringLiteral("path_provider")); }
    void TearDown() override { PluginRegistry::instance().clear(); }
    // Created anew for each test, before SetUp registers it. The fixture keeps its own pointer so
    // that a test can ask for the same directory.
    std::shared_ptr<test::TempPathProvider> paths = std::make_shared<test::TempPathProvider>();
};

TEST_F(MapImageCacheFiles, SavedPreviewsArePrivateAndPerTheme)
{
    awaitTask(MapImageCache::saveImage(QStringLiteral("3"), QStringLiteral("m1"), false, QByteArray("png-light")));
    const auto light = awaitTask(MapImageCache::getCachedFile(QStringLiteral("3"), QStringLiteral("m1"), false));
    ASSERT_TRUE(light.has_value());
    // The theme is part of the key: saving the light picture must not answer for the dark one.
    EXPECT_FALSE(awaitTask(MapImageCache::getCachedFile(QStringLiteral("3"), QStringLiteral("m1"), true)).has_value());
    QFile f(*light);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("png-light"));
    // Qt can also report the current user's own bits next to the owner's, so the mode is tested
    // through masks and not compared as a whole.
    const QFileDevice::Permissions mode = QFileInfo(*light).permissions();
    EXPECT_TRUE(mode.testFlag(QFile::ReadOwner) && mode.testFlag(QFile::WriteOwner));
    EXPECT_EQ(mode & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOwner),
              QFileDevice::Permissions());
    const QFileInfo dir(QFileInfo(*light).absolutePath());
    EXPECT_EQ(dir.fileName(), QStringLiteral("map_cache"));
    // Without read and execute bits, group and others can neither list the directory nor reach a
    // file in it.
    EXPECT_EQ(dir.permissions() & (QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther),
              QFileDevice::Permissions());

    // Saving again replaces the bytes; the info preview has its own file.
    awaitTask(MapImageCache::saveImage(QStringLiteral("3"), QStringLiteral("m1"), false, QByteArray("v2")));
    // Opened anew by the path returned before the second save, which shows that the path stays
    // valid; f has already been read to its end.
    QFile again(*light);
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_EQ(again.readAll(), QByteArray("v2"));
    awaitTask(MapImageCache::saveInfoImage(QStringLiteral("3"), true, QByteArray("info")));
    EXPECT_TRUE(awaitTask(MapImageCache::getCachedInfoFile(QStringLiteral("3"), true)).has_value());
    EXPECT_FALSE(awaitTask(MapImageCache::getCachedInfoFile(QStringLiteral("3"), false)).has_value());
}

TEST_F(MapImageCacheFiles, CleanupRemovesOnlyFilesOlderThanTwoDays)
{
    const QString dir = MapImageCache::directory();
    // An empty path would make QDir mean the working directory, and the files below would be
    // created there.
    ASSERT_FALSE(dir.isEmpty());
    // The lambda returns nothing because ASSERT macros need a void function; a failed one leaves
    // the lambda, not the test.
    auto makeFile = [&](const QString& name, int hoursAgo) {
        QFile f(QDir(dir).filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
        // Written out before the time is set. Otherwise the buffered byte would reach the file on
        // closing and move its modification time back to now.
        f.flush();
        ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-hoursAgo * 3600),
                                  QFileDevice::FileModificationTime));
    };
    // One hour on either side of the 48-hour limit, so the time the test itself takes cannot tip
    // the result.
    makeFile(QStringLiteral("chat_1_info_light.png"), 47);
    makeFile(QStringLiteral("chat_2_info_light.png"), 49);
    ASSERT_TRUE(QDir(dir).mkdir(QStringLiteral("old_folder")));
    awaitTask(MapImageCache::cleanup());
    EXPECT_TRUE(QFile::exists(QDir(dir).filePath(QStringLiteral("chat_1_info_light.png"))));
    EXPECT_FALSE(QFile::exists(QDir(dir).filePath(QStringLiteral("chat_2_info_light.png"))));
    EXPECT_TRUE(QFileInfo(QDir(dir).filePath(QStringLiteral("old_folder"))).isDir());
}

TEST_F(MapImageCacheFiles, CleanupWithoutTheDirectoryCreatesIt)
{
    // Built by hand from the provider's path, since directory() hands out a folder that can be
    // written to at once, and this test needs it to be missing.
    const QString dir = paths->temporaryDirectory() + QStringLiteral("/map_cache");
    ASSERT_FALSE(QFileInfo::exists(dir));
    awaitTask(MapImageCache::cleanup());
    EXPECT_TRUE(QFileInfo(dir).isDir());
}

TEST(MapImageCacheNoPlatform, ReadsGiveNothingAndWritesDoNothing)
{
    // Earlier tests may have left plugins behind. Without a path provider there is no place for
    // the cache, so saving and cleaning up must simply finish and the read must find nothing.
    PluginRegistry::instance().clear();
    awaitTask(MapImageCache::saveImage(QStringLiteral("1"), QStringLiteral("2"), false, QByteArray("x")));
    EXPECT_FALSE(awaitTask(MapImageCache::getCachedFile(QStringLiteral("1"), QStringLiteral("2"), false)).has_value());
    awaitTask(MapImageCache::cleanup());
}

TEST(LocationDistance, HaversineOnTheEquatorialRadius)
{
    struct Case {
        double lat1, lng1, lat2, lng2, metres, tolerance;
    };
    // The figures follow from a sphere of radius 6,378,137 m: half its circumference is
    // 20,037,508.34 m, and a 180th of that is 111,319.49 m. On a sphere a degree of latitude is as
    // long as a degree along the equator, so those rows agree.
    const Case cases[] = {
        {0, 0, 0, 0, 0, 1e-9},
        {0, 0, 0, 1, 111319.49, 0.01},  // one degree along the equator: R·π/180
        {0, 0, 1, 0, 111319.49, 0.01},
        {40.7128, -74.006, 40.7128, -74.006, 0, 1e-9},
        {0, 0, 90, 0, 10018754.17, 0.01},  // a quarter meridian: R·π/2
        {0, 0, 0, 90, 10018754.17, 0.01},
        {60, 0, 60, 180, 6679169.45, 0.01},  // over the pole: R·π/3
        {-90, 0, 90, 0, 20037508.34, 0.01},  // pole to pole: R·π
    };
    for (const Case& c : cases)
        EXPECT_NEAR(distanceBetween(c.lat1, c.lng1, c.lat2, c.lng2), c.metres, c.tolerance)
            << c.lat1 << "," << c.lng1 << " → " << c.lat2 << "," << c.lng2;
    // Swapping the two points must not change the distance, apart from rounding.
    EXPECT_NEAR(distanceBetween(10, 20, 30, 40), distanceBetween(30, 40, 10, 20), 1e-6);
}

TEST(LocationService, EnvironmentFixesThePosition)
{
    // Refused in turn: a single number, a latitude beyond 90 degrees, and text that is not a
    // number. Spaces around the numbers are accepted, as the next input shows.
    EXPECT_FALSE(PositioningLocationService::parseFixedLocation(QStringLiteral("55.75")).has_value());
    EXPECT_FALSE(PositioningLocationService::parseFixedLocation(QStringLiteral("91,0")).has_value());
    EXPECT_FALSE(PositioningLocationService::parseFixedLocation(QStringLiteral("a,b")).has_value());
    const auto p = PositioningLocationService::parseFixedLocation(QStringLiteral(" 40.7128 , -74.006 "));
    ASSERT_TRUE(p.has_value());
    EXPECT_DOUBLE_EQ(p->latitude, 40.7128);
    EXPECT_DOUBLE_EQ(p->longitude, -74.006);

    // The variable is set only while the service is constructed, so the service has to read it
    // then and keep the result. Removing it straight away also keeps it from later tests in the
    // process.
    qputenv("ZELMO_LOCATION", "40.7128,-74.006");
    PositioningLocationService service;
    qunsetenv("ZELMO_LOCATION");
    EXPECT_TRUE(awaitTask(service.isServiceEnabled()));
    // With a fixed position, permission is already granted when it is checked, and requesting it
    // gives the same answer.
    EXPECT_EQ(awaitTask(service.checkPermission()), LocationPermission::whileInUse);
    EXPECT_EQ(awaitTask(service.requestPermission()), LocationPermission::whileInUse);
    const Position at = awaitTask(service.currentPosition());
    EXPECT_DOUBLE_EQ(at.latitude, 40.7128);
    EXPECT_DOUBLE_EQ(at.longitude, -74.006);
}
