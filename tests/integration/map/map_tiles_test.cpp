// The map against the stand-in server's tiles: headers, aborts, snapshots and screenshots.
#include "core/theme/app_theme.h"
#include "presentation/widgets/map/map_snapshot.h"
#include "presentation/widgets/map/map_tile_loader.h"
#include "presentation/widgets/map/map_view.h"
#include "presentation/widgets/map/point_pin.h"
#include "support/await_task.h"
#include "support/event_loop.h"
#include "support/stand_in_server.h"

#include <QApplication>
#include <QDir>
#include <QSet>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace zelmo;
using zelmo::test::awaitTask;

namespace {

// Starts each test with an empty tile memory and a server that serves tiles, then shows real map
// views against it. The tests compare what the server counted with the tile range worked out from
// the view's own camera, so a tile left in memory by an earlier test would make the counts fall
// short.
class MapAgainstDevServer : public test::StandInServerTest {
protected:
    void SetUp() override
    {
        TileLoader::clearMemoryCache();
        serveTiles();
    }

    static MapTileSource tiles(bool dark = false) { return buildMapTileLayer(dark); }

    // Returns a view that is shown and has its tile source, while its tiles may still be on their
    // way. The source is set only after ready, when size and camera are in place.
    std::unique_ptr<MapView> shownMap(LatLng center, double zoom, QSize size, bool dark = false)
    {
        MapOptions options;
        options.initialCenter = center;
        options.initialZoom = zoom;
        auto view = std::make_unique<MapView>(options);
        view->resize(size);
        QSignalSpy ready(view.get(), &MapView::ready);
        view->show();
        // wait() sees only a signal emitted after it begins, so ready has to come from the event
        // loop and not from within show(). A timeout fails the test but still returns the view, as
        // a fatal check can't be used in a function that returns a value.
        EXPECT_TRUE(ready.wait(2000));
        view->setTileSource(tiles(dark));
        return view;
    }

    // Keeps repeats, so a tile asked for twice is counted twice.
    QStringList tilePaths() const
    {
        QStringList out;
        for (const RecordedRequest& r : server.requests())
            if (r.path.startsWith(QLatin1String("/tiles/")))
                out << r.path;
        return out;
    }
};

// Settled doesn't mean loaded: a failed tile settles too, which is why tests also ask
// tilesComplete().
bool waitSettled(MapView& view, int ms = 5000)
{
    return test::waitUntil([&] { return view.tilesSettled(); }, ms);
}

}  // namespace

TEST_F(MapAgainstDevServer, TilesArriveWithTheClientsUserAgent)
{
    auto view = shownMap({40.7128, -74.006}, 12, {600, 400});
    ASSERT_TRUE(waitSettled(*view));
    EXPECT_TRUE(view->tilesComplete());
    const TileRange expected = tilesCovering(view->camera(), 12);
    EXPECT_EQ(server.tileRequests(), expected.count());
    for (const RecordedRequest& r : server.requests()) {
        EXPECT_TRUE(r.header("User-Agent").startsWith("ZelmoMapView/")) << r.header("User-Agent").toStdString();
        EXPECT_TRUE(r.header("User-Agent").endsWith("(zelmo)"));
    }
    // The same view again is served from memory: nothing more is asked for.
    auto again = shownMap({40.7128, -74.006}, 12, {600, 400});
    // No wait here: the tiles have to be complete as soon as the source is set.
    EXPECT_TRUE(again->tilesComplete());
    EXPECT_EQ(server.tileRequests(), expected.count());
}

TEST_F(MapAgainstDevServer, TilesThatLeaveTheViewAreAbortedBeforeTheyArrive)
{
    // Holds the tiles back, so that the move below finds them all unfinished.
    server.setTileDelayMs(600);
    auto view = shownMap({40.7128, -74.006}, 12, {512, 512});
    QTRY_VERIFY_WITH_TIMEOUT(server.tileRequests() > 0, 2000);
    test::runUntilQuiet(500);  // the server takes in what is on its way
    ASSERT_FALSE(tilePaths().isEmpty());
    ASSERT_EQ(server.tilesDelivered(), 0);
    // Both ends of a range count: x 1 to 2 and y 5 at zoom 12 give /tiles/12/1/5.png and
    // /tiles/12/2/5.png.
    auto pathsOf = [](const TileRange& r) {
        QSet<QString> out;
        for (int y = r.minY; y <= r.maxY; ++y)
            for (int x = r.minX; x <= r.maxX; ++x)
                out.insert(QStringLiteral("/tiles/%1/%2/%3.png").arg(r.zoom).arg(x).arg(y));
        return out;
    };
    const QSet<QString> firstView = pathsOf(tilesCovering(view->camera(), 12));
    // Nothing was delivered yet, so all that was requested is still in flight. It is read before
    // the move, which starts requests of its own.
    const int inFlight = view->tilesRequested();

    // Far away: none of the first view's tiles is wanted any more.
    view->controller()->move({-33.8688, 151.2093}, 12);
    // No wait stands between the move and this check, so the aborts have to be counted by the time
    // move() returns.
    EXPECT_EQ(view->tilesAborted(), inFlight);
    const QSet<QString> secondView = pathsOf(tilesCovering(view->camera(), 12));
    ASSERT_TRUE(waitSettled(*view, 8000));
    EXPECT_TRUE(view->tilesComplete());
    QTRY_COMPARE_WITH_TIMEOUT(server.tilesDropped() + server.tilesDelivered(), server.tileRequests(), 2000);
    // Every request of the first view that reached the server found its client gone; only the
    // second view's tiles were delivered.
    int first = 0, second = 0;
    for (const QString& path : tilePaths()) {
        // contains() adds 0 or 1. The two views share no tile, so the sum below also shows that
        // nothing outside them was asked for.
        first += firstView.contains(path);
        second += secondView.contains(path);
    }
    EXPECT_GT(first, 0);
    EXPECT_EQ(first + second, server.tileRequests());
    EXPECT_EQ(server.tilesDropped(), first);
    EXPECT_EQ(server.tilesDelivered(), second);
    EXPECT_EQ(second, secondView.size());
}

TEST_F(MapAgainstDevServer, SnapshotIsTakenOnlyWhenEveryTileArrived)
{
    auto view = shownMap({40.7128, -74.006}, 12.5, {220, 150});
    const auto png = awaitTask(captureMapSnapshot(view.get()));
    ASSERT_TRUE(png.has_value());
    const QImage image = QImage::fromData(*png, "PNG");
    // The picture has twice the view's size each way: 220 x 150 becomes 440 x 300.
    EXPECT_EQ(image.size(), QSize(440, 300));

    // One failing tile: no snapshot to keep.
    TileLoader::clearMemoryCache();
    MapCamera cam = view->camera();
    cam.center = {55.7558, 37.6173};
    // At camera zoom 12.5 the view asks for tiles of level 13. The range comes from a changed copy
    // of the camera, so the failing answer is in place before the move sends any request.
    const TileRange r = tilesCovering(cam, 13);
    server.respondOnce(QStringLiteral("/tiles/13/%1/%2.png").arg(r.minX).arg(r.minY), 500, "broken", "text/plain");
    view->controller()->move(cam.center, cam.zoom);
    EXPECT_FALSE(awaitTask(captureMapSnapshot(view.get())).has_value());
    EXPECT_TRUE(view->tilesSettled());
    EXPECT_FALSE(view->tilesComplete());

    // Tiles still on their way when the wait ends: none either.
    TileLoader::clearMemoryCache();
    server.setTileDelayMs(3000);
    view->controller()->move({48.8566, 2.3522}, 12.5);
    EXPECT_FALSE(awaitTask(captureMapSnapshot(view.get(), 300)).has_value());
}

TEST_F(MapAgainstDevServer, ScreenshotsWithPolygonsAndPinsInLightAndDark)
{
    const QString dir = QStringLiteral(ZELMO_BINARY_DIR "/artifacts/map");
    QDir().mkpath(dir);
    QVector<MapPolygon> polygons;
    const QColor colours[3] = {QColor(0x21, 0x96, 0xF3), QColor(0xE5, 0x39, 0x35), QColor(0x43, 0xA0, 0x47)};
    // Three rows of three: i / 3 is the row, i % 3 the column. For i = 5 the centre is 40.715,
    // -73.995. Sides are 0.01 long, like the steps, so neighbours share their edges.
    for (int i = 0; i < 9; ++i) {
        const double lat = 40.705 + (i / 3) * 0.01, lng = -74.015 + (i % 3) * 0.01;
        const QColor c = colours[i % 3];
        MapPolygon p;
        p.points = {{lat - 0.005, lng - 0.005},
                    {lat + 0.005, lng - 0.005},
                    {lat + 0.005, lng + 0.005},
                    {lat - 0.005, lng + 0.005}};
        p.fill = QColor(c.red(), c.green(), c.blue(), 77);
        p.border = c;
        p.borderWidth = 2;
        p.dotted = i == 4;
        polygons << p;
    }
    const QVector<MapMarker> pins = {
        pointPinMarker({40.7128, -74.006}, QStringLiteral("☕"), QStringLiteral("#FF5722"), 40, QStringLiteral("a")),
        pointPinMarker({40.7180, -73.996}, QStringLiteral("🍕"), QStringLiteral("#4CAF50"), 40, QStringLiteral("b")),
        pointPinMarker({40.7080, -74.012}, QStringLiteral("🎸"), QStringLiteral("not a colour"), 40,
                       QStringLiteral("c")),
    };
    for (bool dark : {false, true}) {
        for (int width : {400, 800, 1280}) {
            auto view = shownMap({40.7128, -74.006}, 14, {width, 500}, dark);
            view->setPolygons(polygons);
            view->setMarkers(pins);
            ASSERT_TRUE(waitSettled(*view));
            ASSERT_TRUE(view->tilesComplete());
            const QImage shot = view->renderToImage(1.0);
            const QString name = QStringLiteral("%1/map_%2_%3.png")
                                     .arg(dir, dark ? QStringLiteral("dark") : QStringLiteral("light"))
                                     .arg(width);
            ASSERT_TRUE(shot.save(name));
            // The dark map shows the tiles inverted: the light ground turns dark.
            const QColor ground = shot.pixelColor(3, 490);
            EXPECT_EQ(ground.lightness() < 100, dark) << name.toStdString();
        }
    }
}

TEST_F(MapAgainstDevServer, AnOpenMapsTilesFollowAThemeChange)
{
    AppTheme::apply(*qApp, AppTheme::light());
    auto view = shownMap({40.7128, -74.006}, 12, {300, 200}, false);
    ASSERT_TRUE(waitSettled(*view));
    const QImage light = view->renderToImage(1.0);
    AppTheme::apply(*qApp, AppTheme::dark());
    // The test sets no new tile source: the open view has to switch by itself.
    ASSERT_TRUE(test::waitUntil([&] { return view->tileSource().dark; })) << "the dark theme inverts the tiles";
    ASSERT_TRUE(waitSettled(*view));
    const QImage dark = view->renderToImage(1.0);
    const QPoint centre(150, 100);
    // Inverting a channel takes it from 255: a red of 200 becomes 55.
    EXPECT_EQ(qRed(dark.pixel(centre)), 255 - qRed(light.pixel(centre)));
    AppTheme::apply(*qApp, AppTheme::light());
    EXPECT_TRUE(test::waitUntil([&] { return !view->tileSource().dark; })) << "and back";
}
