// Web-Mercator projection, camera fitting, visible bounds, tile choice and marker hit-testing.
#include "presentation/widgets/map/map_camera.h"
#include "presentation/widgets/map/map_gestures.h"
#include "presentation/widgets/map/map_layers.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace zelmo;

namespace {

MapCamera cameraAt(LatLng c, double zoom, double rotation, QSizeF size)
{
    MapCamera cam;
    cam.center = c;
    cam.zoom = zoom;
    cam.rotation = rotation;
    cam.size = size;
    return cam;
}

}  // namespace

TEST(MapProjection, KnownPointsAndRoundTrips)
{
    // The origin is the middle of the world; the date line and the projection's edge its sides.
    EXPECT_NEAR(mercator::project({0, 0}).x(), 128.0, 1e-9);
    EXPECT_NEAR(mercator::project({0, 0}).y(), 128.0, 1e-9);
    EXPECT_NEAR(mercator::project({mercator::kMaxLatitude, -180}).y(), 0.0, 1e-6);
    EXPECT_NEAR(mercator::project({-mercator::kMaxLatitude, 180}).x(), 256.0, 1e-9);
    // Beyond the projection's range the latitude is held at its edge.
    EXPECT_NEAR(mercator::project({89.9, 0}).y(), 0.0, 1e-6);

    const LatLng points[] = {{40.7128, -74.006}, {-33.8688, 151.2093}, {55.7558, 37.6173}, {0, 0}, {85, 179.99}};
    for (const LatLng& p : points) {
        for (double zoom : {0.0, 3.5, 12.0, 19.0, 21.3}) {
            const LatLng back = mercator::unproject(mercator::project(p, zoom), zoom);
            EXPECT_NEAR(back.latitude, p.latitude, 1e-9) << zoom;
            EXPECT_NEAR(back.longitude, p.longitude, 1e-9) << zoom;
        }
        for (double rotation : {0.0, 30.0, -90.0, 180.0}) {
            const MapCamera cam = cameraAt({40.7, -74.0}, 12.3, rotation, {800, 600});
            const QPointF s(123.5, 456.25);
            EXPECT_NEAR(cam.toScreen(cam.toLatLng(s)).x(), s.x(), 1e-6);
            EXPECT_NEAR(cam.toScreen(cam.toLatLng(s)).y(), s.y(), 1e-6);
        }
    }
    // The centre is drawn in the middle of the view.
    const MapCamera cam = cameraAt({40.7128, -74.006}, 15.0, 45.0, {400, 300});
    EXPECT_NEAR(cam.toScreen(cam.center).x(), 200.0, 1e-6);
    EXPECT_NEAR(cam.toScreen(cam.center).y(), 150.0, 1e-6);
}

TEST(MapProjection, ZoomAroundKeepsThePointUnderTheCursor)
{
    for (double rotation : {0.0, 37.0}) {
        const MapCamera cam = cameraAt({40.7128, -74.006}, 12.0, rotation, {800, 600});
        const QPointF cursor(620, 110);
        const LatLng under = cam.toLatLng(cursor);
        const MapCamera zoomed = cam.zoomedAround(13.7, cursor);
        EXPECT_DOUBLE_EQ(zoomed.zoom, 13.7);
        EXPECT_NEAR(zoomed.toScreen(under).x(), cursor.x(), 1e-6);
        EXPECT_NEAR(zoomed.toScreen(under).y(), cursor.y(), 1e-6);
        // A drag moves the point under the press by exactly the drag.
        const QPointF press(300, 200);
        const LatLng grabbed = cam.toLatLng(press);
        const MapCamera dragged = cam.pannedBy({40, -25});
        EXPECT_NEAR(dragged.toScreen(grabbed).x(), 340, 1e-6);
        EXPECT_NEAR(dragged.toScreen(grabbed).y(), 175, 1e-6);
    }
}

TEST(MapCameraFit, BoundsFillThePaddedAreaAlsoWhenRotated)
{
    struct Case {
        LatLngBounds bounds;
        QSizeF size;
        QMarginsF padding;
        double rotation;
    };
    const Case cases[] = {
        {{{40.71, -74.01}, {40.72, -74.00}}, {400, 200}, {32, 32, 32, 32}, 0},
        {{{40.71, -74.01}, {40.72, -74.00}}, {220, 150}, {0, 0, 0, 0}, 0},
        {{{55.70, 37.50}, {55.80, 37.75}}, {800, 600}, {50, 10, 20, 80}, 0},
        {{{55.70, 37.50}, {55.80, 37.75}}, {800, 600}, {50, 50, 50, 50}, 30},
        {{{-34.0, 151.0}, {-33.7, 151.3}}, {300, 700}, {10, 10, 10, 10}, 90},
    };
    for (const Case& c : cases) {
        const MapCamera cam = fitCamera(c.bounds, c.size, c.padding, c.rotation, 0, 22);
        double minX = 1e18, minY = 1e18, maxX = -1e18, maxY = -1e18;
        for (const LatLng& corner :
             {c.bounds.southWest, c.bounds.northEast, LatLng{c.bounds.southWest.latitude, c.bounds.northEast.longitude},
              LatLng{c.bounds.northEast.latitude, c.bounds.southWest.longitude}}) {
            const QPointF s = cam.toScreen(corner);
            minX = std::min(minX, s.x());
            maxX = std::max(maxX, s.x());
            minY = std::min(minY, s.y());
            maxY = std::max(maxY, s.y());
        }
        const double eps = 1e-6;
        EXPECT_GE(minX, c.padding.left() - eps);
        EXPECT_GE(minY, c.padding.top() - eps);
        EXPECT_LE(maxX, c.size.width() - c.padding.right() + eps);
        EXPECT_LE(maxY, c.size.height() - c.padding.bottom() + eps);
        // Tight along one axis, centred in the padded area along both.
        const double availW = c.size.width() - c.padding.left() - c.padding.right();
        const double availH = c.size.height() - c.padding.top() - c.padding.bottom();
        EXPECT_TRUE(std::abs((maxX - minX) - availW) < 1e-6 || std::abs((maxY - minY) - availH) < 1e-6);
        EXPECT_NEAR((minX + maxX) / 2, c.padding.left() + availW / 2, 1e-6);
        EXPECT_NEAR((minY + maxY) / 2, c.padding.top() + availH / 2, 1e-6);
        // What was fitted is inside what the camera reports as visible.
        const LatLngBounds visible = cam.visibleBounds();
        const double e = 1e-9;
        EXPECT_TRUE(visible.contains({c.bounds.southWest.latitude + e, c.bounds.southWest.longitude + e}));
        EXPECT_TRUE(visible.contains({c.bounds.northEast.latitude - e, c.bounds.northEast.longitude - e}));
    }
    // Zoom limits win over the fit; a single point fits at the largest zoom.
    EXPECT_DOUBLE_EQ(fitCamera({{40.71, -74.01}, {40.72, -74.0}}, {400, 400}, {}, 0, 3, 12).zoom, 12.0);
    EXPECT_DOUBLE_EQ(fitCamera({{-60, -170}, {70, 170}}, {400, 400}, {}, 0, 3, 19).zoom, 3.0);
    EXPECT_DOUBLE_EQ(fitCamera({{40.7, -74.0}, {40.7, -74.0}}, {400, 400}, {}, 0, 3, 18).zoom, 18.0);
}

TEST(MapCameraVisibleBounds, UprightAndRotatedViews)
{
    // The whole world at zoom 1 in a 512-pixel square.
    const LatLngBounds world = cameraAt({0, 0}, 1, 0, {512, 512}).visibleBounds();
    EXPECT_NEAR(world.southWest.longitude, -180, 1e-9);
    EXPECT_NEAR(world.northEast.longitude, 180, 1e-9);
    EXPECT_NEAR(world.northEast.latitude, mercator::kMaxLatitude, 1e-6);

    // A quarter turn swaps what the width and the height cover.
    const MapCamera wide = cameraAt({40.7128, -74.006}, 14, 0, {600, 300});
    const MapCamera tall = cameraAt({40.7128, -74.006}, 14, 0, {300, 600});
    const LatLngBounds turned = cameraAt({40.7128, -74.006}, 14, 90, {600, 300}).visibleBounds();
    EXPECT_NEAR(turned.southWest.longitude, tall.visibleBounds().southWest.longitude, 1e-9);
    EXPECT_NEAR(turned.northEast.latitude, tall.visibleBounds().northEast.latitude, 1e-9);
    EXPECT_GT(wide.visibleBounds().northEast.longitude, turned.northEast.longitude);

    // At 45° the bounds grow to hold the turned corners.
    const LatLngBounds diag = cameraAt({40.7128, -74.006}, 14, 45, {400, 400}).visibleBounds();
    const LatLngBounds straight = cameraAt({40.7128, -74.006}, 14, 0, {400, 400}).visibleBounds();
    const double ratio = (diag.northEast.longitude - diag.southWest.longitude) /
                         (straight.northEast.longitude - straight.southWest.longitude);
    EXPECT_NEAR(ratio, std::sqrt(2.0), 1e-6);
}

TEST(MapTiles, ZoomChoiceScaleAndCoverage)
{
    struct Z {
        double zoom;
        int tileZoom;
        double scale;
    };
    const Z table[] = {{12.0, 12, 1.0}, {12.4, 12, std::exp2(0.4)}, {12.5, 13, std::exp2(-0.5)},
                       {19.0, 19, 1.0}, {20.3, 19, std::exp2(1.3)}, {-0.3, 0, std::exp2(-0.3)}};
    for (const Z& z : table) {
        EXPECT_EQ(tileZoomFor(z.zoom, 0, 19), z.tileZoom) << z.zoom;
        EXPECT_NEAR(tileScale(z.zoom, tileZoomFor(z.zoom, 0, 19)), z.scale, 1e-12) << z.zoom;
    }

    // A 256-pixel view centred on the middle of tile (2, 3) at zoom 3 needs exactly that tile.
    const LatLng middle = mercator::unproject(QPointF(2.5 * 256, 3.5 * 256), 3);
    const TileRange one = tilesCovering(cameraAt(middle, 3, 0, {256, 256}), 3);
    EXPECT_EQ(one.minX, 2);
    EXPECT_EQ(one.maxX, 2);
    EXPECT_EQ(one.minY, 3);
    EXPECT_EQ(one.maxY, 3);
    // Half a tile more on each side reaches the neighbours.
    EXPECT_EQ(tilesCovering(cameraAt(middle, 3, 0, {512, 512}), 3).count(), 9);
    // The world at zoom 1 has 4 tiles, whatever the view's size; rotation widens the cover.
    EXPECT_EQ(tilesCovering(cameraAt({0, 0}, 1, 0, {2000, 2000}), 1).count(), 4);
    EXPECT_GT(tilesCovering(cameraAt(middle, 10, 45, {1024, 256}), 10).count(),
              tilesCovering(cameraAt(middle, 10, 0, {1024, 256}), 10).count());
    // Drawn at zoom 20.3 from zoom-19 tiles: fewer, larger tiles.
    const TileRange scaled = tilesCovering(cameraAt({40.7, -74}, 20.3, 0, {1024, 768}), 19);
    EXPECT_LE(scaled.count(), (1024 / 629 + 2) * (768 / 629 + 2));
}

TEST(MapMarkers, HitTestingPrefersTheTopmostAndHonoursHitBoxes)
{
    const MapCamera cam = cameraAt({40.7128, -74.006}, 15, 30, {400, 400});
    auto marker = [](const char* key, LatLng at, QSizeF size, QPointF anchor, QRectF hit = {}) {
        MapMarker m;
        m.key = QString::fromLatin1(key);
        m.position = at;
        m.size = size;
        m.anchor = anchor;
        m.hitBox = hit;
        return m;
    };
    const LatLng p{40.7128, -74.006};
    QVector<MapMarker> markers = {
        marker("below", p, {60, 60}, {0.5, 0.5}),
        marker("pin", p, {40, 56}, {0.5, 0.75}),
        // Drawn last, but only its upper half takes clicks.
        marker("top", p, {20, 20}, {0.5, 0.5}, QRectF(0, 0, 20, 10)),
    };
    const QPointF c = cam.toScreen(p);  // markers stay upright: the rotation does not matter here
    EXPECT_EQ(hitTestMarkers(markers, cam, c + QPointF(0, -5)), 2);
    EXPECT_EQ(hitTestMarkers(markers, cam, c + QPointF(0, 5)), 1);    // under "top"'s hit box
    EXPECT_EQ(hitTestMarkers(markers, cam, c + QPointF(0, -40)), 1);  // the pin reaches 42 up
    EXPECT_EQ(hitTestMarkers(markers, cam, c + QPointF(25, 25)), 0);
    EXPECT_EQ(hitTestMarkers(markers, cam, c + QPointF(35, 0)), -1);
    markers[1].tappable = false;
    EXPECT_EQ(hitTestMarkers(markers, cam, c + QPointF(0, 5)), 0);
}

// A quick flick carries the map about a screen, not thousands of pixels; a calm drag keeps its speed.
TEST(MapFling, SpeedIsCappedAndSlowDragsKeepTheirs)
{
    const struct {
        QPointF moved;
        double seconds;
        double atMost;
    } drags[] = {
        {{160, 0}, 0.010, 1000},  // 16,000 px/s: once flung ~5,200 px
        {{0, -300}, 0.016, 1000},
        {{120, 120}, 0.012, 1000},
    };
    for (const auto& d : drags) {
        const QPointF v = flingVelocity(d.moved, d.seconds);
        EXPECT_LE(flingDistance(v), d.atMost) << d.moved.x() << "," << d.moved.y();
        EXPECT_GT(flingDistance(v), 500) << "still a fling";
        // The direction is the drag's.
        EXPECT_NEAR(std::atan2(v.y(), v.x()), std::atan2(d.moved.y(), d.moved.x()), 1e-9);
    }
    const QPointF calm = flingVelocity({40, 30}, 0.05);  // 1,000 px/s
    EXPECT_NEAR(calm.x(), 800, 1e-9);
    EXPECT_NEAR(calm.y(), 600, 1e-9);
}
