// System messages' map previews against the stand-in server's tiles: a preview is stored once
// every tile arrived and painted from the stored file; a preview with a failed tile is shown for
// this run but never stored.
#include "dev_server.h"
#include "core/utils/map_image_cache.h"
#include "presentation/pages/chat/event_map_preview.h"
#include "presentation/pages/chat/message_list_model.h"
#include "presentation/pages/chat/message_list_view.h"
#include "presentation/widgets/map/map_tile_loader.h"
#include "presentation/widgets/map/map_view.h"
#include "support/await_task.h"
#include "support/event_loop.h"
#include "support/fake_platform.h"

#include <gtest/gtest.h>

using namespace zelmo;
using zelmo::test::awaitTask;
using zelmo::test::waitUntil;

namespace {

Message checkinAt(const QString& id, double lat, double lng)
{
    Message::Data d;
    d.id = id;
    d.chatId = QStringLiteral("5");
    d.type = MessageType::system;
    d.content = QStringLiteral("Bob checked in");
    // Coordinates are written with five decimals and the square's centre with three, in plain
    // notation: 2.3522 becomes 2.35220. The centre comes back as a point whose x is used as
    // latitude and y as longitude.
    d.metadata = QStringLiteral(
                     R"({"event":"checkin","lat":%1,"lng":%2,"chat_color":"#E53935","squares":[{"lat":%3,"lng":%4}]})")
                     .arg(lat, 0, 'f', 5)
                     .arg(lng, 0, 'f', 5)
                     .arg(eventSquareCentre(lat, lng).x(), 0, 'f', 3)
                     .arg(eventSquareCentre(lat, lng).y(), 0, 'f', 3);
    d.sentAt = DateTime::now();
    return Message(std::move(d));
}

class EventMapPreviewDevserverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The tile cache is shared by the whole process. Tiles left by an earlier test would be
        // served without a request and upset the request counts below.
        TileLoader::clearMemoryCache();
        ASSERT_TRUE(server.start(0)) << server.lastError().toStdString();
        qputenv("ZELMO_TILE_HOST", (server.origin() + QStringLiteral("/tiles")).toUtf8());
    }
    // The variable belongs to the process, so left set it would point later tests at a server that
    // has stopped.
    void TearDown() override { qunsetenv("ZELMO_TILE_HOST"); }

    // The view keeps a raw pointer to the model. Members are destroyed in reverse order, so the
    // view goes first, and the model lives on the heap so that its address survives moving a
    // Shown.
    struct Shown {
        std::unique_ptr<MessageListModel> model = std::make_unique<MessageListModel>();
        std::unique_ptr<MessageListView> view;
    };
    static Shown show(const Message& message)
    {
        Shown s;
        s.model->setMessages({message});
        s.view = std::make_unique<MessageListView>(s.model.get());
        s.view->resize(420, 400);
        // The view has to be visible: a preview is asked for only when its row is painted.
        s.view->show();
        return s;
    }

    test::FakePlatform platform;
    DevServer server;
};

}  // namespace

TEST_F(EventMapPreviewDevserverTest, ThePreviewIsStoredOnceEveryTileArrivedAndPaintedFromTheFile)
{
    // Slow tiles keep the preview pending long enough for the polling below to see it; with
    // instant answers that state could pass between two polls.
    server.setTileDelayMs(300);
    const Message m = checkinAt(QStringLiteral("s1"), 52.52175, 13.41825);
    Shown s = show(m);
    EventMapPreviews* previews = s.view->mapPreviews();
    // Not pending is also the state before the row is painted, so the test first waits for pending
    // to begin and only then for it to end.
    ASSERT_TRUE(waitUntil([&] { return previews->isPending(m.id(), false); })) << "asked for when its row is painted";
    ASSERT_TRUE(waitUntil([&] { return !previews->isPending(m.id(), false); }, 20000));
    EXPECT_TRUE(previews->isStored(m.id(), false));
    MapCamera camera;
    camera.center = {52.52175, 13.41825};
    camera.zoom = kEventMapZoom;
    camera.size = QSizeF(220, 150);
    // Works out the expected tiles from the preview's own camera, 220 by 150 at the event zoom,
    // instead of fixing a number that would change with the zoom.
    const int visible = tilesCovering(camera, tileZoomFor(kEventMapZoom, 0, 19)).count();
    // With no visible tiles the delivery check below would hold without proving anything.
    ASSERT_GT(visible, 0);
    EXPECT_GE(server.tilesDelivered(), visible) << "taken after every visible tile arrived";
    EXPECT_EQ(server.tileRequests(), visible) << "no tiles were asked for elsewhere first";

    const std::optional<QString> file = awaitTask(MapImageCache::getCachedFile(QStringLiteral("5"), m.id(), false));
    ASSERT_TRUE(file.has_value());
    const QImage stored(*file);
    // Twice the 220 by 150 camera in each direction.
    EXPECT_EQ(stored.size(), QSize(440, 300));
    // The event passed is a default one, not the message's own, so the picture has to come from
    // what is already held for this message.
    const QImage* shown = previews->preview(QStringLiteral("5"), m.id(), SystemEventData(), false);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(*shown, stored);

    // Another list (a later visit) paints the stored file without drawing the map again.
    const int requests = server.tileRequests();
    Shown again = show(m);
    ASSERT_TRUE(waitUntil([&] { return again.view->mapPreviews()->isStored(m.id(), false); }, 10000));
    // The first drawing's tiles may still be in the memory cache, so an unchanged count alone
    // wouldn't rule out a second drawing. The missing map in the next check does.
    EXPECT_EQ(server.tileRequests(), requests);
    EXPECT_EQ(again.view->mapPreviews()->map(), nullptr) << "no map was made";
}

TEST_F(EventMapPreviewDevserverTest, APreviewWithAFailedTileIsShownButNeverStored)
{
    const Message m = checkinAt(QStringLiteral("s2"), 48.8566, 2.3522);
    MapCamera camera;
    camera.center = {48.8566, 2.3522};
    camera.zoom = kEventMapZoom;
    camera.size = QSizeF(220, 150);
    const TileRange r = tilesCovering(camera, tileZoomFor(kEventMapZoom, 0, 19));
    // Fails one tile, the one at the lowest x and y of the visible range, and only for its next
    // request. It must be staged before the view is shown, since painting starts the requests.
    server.respondOnce(QStringLiteral("/tiles/%1/%2/%3.png").arg(r.zoom).arg(r.minX).arg(r.minY), 500, "broken",
                       "text/plain");
    {
        // The inner scope destroys this view and the picture it holds, so the later view can't
        // take its preview from here.
        Shown s = show(m);
        EventMapPreviews* previews = s.view->mapPreviews();
        ASSERT_TRUE(waitUntil([&] { return previews->isPending(m.id(), false); }));
        ASSERT_TRUE(waitUntil([&] { return !previews->isPending(m.id(), false); }, 20000));
        EXPECT_NE(previews->preview(QStringLiteral("5"), m.id(), SystemEventData(), false), nullptr)
            << "the map as drawn is shown in this run";
        // The list's own record and the file cache are checked separately: neither may claim the
        // incomplete picture.
        EXPECT_FALSE(previews->isStored(m.id(), false));
        EXPECT_FALSE(awaitTask(MapImageCache::getCachedFile(QStringLiteral("5"), m.id(), false)).has_value());
    }
    // The next time every tile arrives, and the preview is kept.
    TileLoader::clearMemoryCache();
    // The staged 500 is used up by now, so the same tile succeeds. The cache was emptied just
    // before, so tiles are fetched again rather than taken from the first try.
    Shown later = show(m);
    ASSERT_TRUE(waitUntil([&] { return later.view->mapPreviews()->isStored(m.id(), false); }, 20000));
    EXPECT_TRUE(awaitTask(MapImageCache::getCachedFile(QStringLiteral("5"), m.id(), false)).has_value());
}

#include "core/theme/app_theme.h"
#include "texts/l10n/app_localizations.h"

#include <QApplication>
#include <QDir>
#include <QPainter>

TEST_F(EventMapPreviewDevserverTest, ScreenshotsOfASystemMessageWithItsMap)
{
    const QString dir = QStringLiteral(ZELMO_BINARY_DIR "/artifacts/chat");
    QDir().mkpath(dir);
    // Starts from a check-in and replaces its metadata and text, keeping the id, chat and type.
    // The new event names three squares instead of one.
    Message::Data d = checkinAt(QStringLiteral("s3"), 52.52175, 13.41825).data();
    d.metadata = QStringLiteral(
        R"({"event":"point_created","lat":52.52175,"lng":13.41825,"chat_color":"#4CAF50","point_id":42,)"
        R"("squares":[{"lat":52.525,"lng":13.415},{"lat":52.525,"lng":13.425},{"lat":52.515,"lng":13.415}]})");
    d.content = QStringLiteral("Anna created the point \"Fountain\" in the square of Old Town");
    const Message system(d);
    struct Shot {
        int width;
        bool dark;
        const char* language;
    } shots[] = {{400, false, "en"}, {400, true, "ar"},   {800, false, "ru"},
                 {800, true, "en"},  {1280, false, "ar"}, {1280, true, "ru"}};
    for (const Shot& shot : shots) {
        const QString language = QString::fromLatin1(shot.language);
        // Language and theme are set before the view is made, so it is built and first painted
        // with them.
        AppLocalizations::load(LocaleId(language));
        AppTheme::apply(*qApp, shot.dark ? AppTheme::dark() : AppTheme::light());
        Shown s = show(system);
        s.view->setLayoutDirection(language == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);
        s.view->resize(shot.width, 320);
        // Previews are kept per message and theme, not per width or language. Of the six shots
        // only the first light and the first dark one need a drawing; the other four can use the
        // stored files.
        ASSERT_TRUE(waitUntil([&] { return s.view->mapPreviews()->isStored(system.id(), shot.dark); }, 20000))
            << shot.width;
        // Lets the repaint that follows the stored preview run before the view is grabbed.
        test::drainEvents();
        // The first shot, for example, is saved as /system-map-light-400-en.png.
        const QString name = QStringLiteral("/system-map-%1-%2-%3.png")
                                 .arg(shot.dark ? QStringLiteral("dark") : QStringLiteral("light"))
                                 .arg(shot.width)
                                 .arg(language);
        QImage image = s.view->grab().toImage();
        // The list is transparent over the chat background: show it on the window's colour.
        QImage shown(image.size(), QImage::Format_ARGB32);
        shown.fill(qApp->palette().color(QPalette::Window));
        // The temporary painter ends with this statement, so the image is no longer being painted
        // on when it is saved.
        QPainter(&shown).drawImage(0, 0, image);
        EXPECT_TRUE(shown.save(dir + name));
    }
    // Language and theme are application-wide, so the defaults are put back for the tests that run
    // after this one.
    AppLocalizations::load(LocaleId(QStringLiteral("en")));
    AppTheme::apply(*qApp, AppTheme::light());
}
