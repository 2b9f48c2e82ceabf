// The point pin, the dark tiles' colour filter and what the map view paints and reports.
#include "core/utils/color_utils.h"
#include "presentation/widgets/map/map_tile_loader.h"
#include "presentation/widgets/map/map_tile_source.h"
#include "presentation/widgets/map/map_view.h"
#include "presentation/widgets/painted_boxes.h"
#include "presentation/widgets/map/point_pin.h"
#include "support/event_loop.h"

#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <utility>

#include <gtest/gtest.h>

using namespace zelmo;

namespace {

QImage rendered(QWidget& w)
{
    QImage image(w.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    w.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

}  // namespace

// Chips and cards draw their rounded fill themselves: the corners stay clear (a label's own style
// sheet dropped the radius), the padding and the clear inset keep the text where the sheet had it,
// and a border takes one pixel inside the box like a sheet's border.
TEST(PaintedBoxes, RoundedFillsPaddingInsetAndBorder)
{
    PillLabel chip(QColor(0, 0, 0, 140), 16, QMargins(12, 6, 12, 6));
    chip.setInset(8);
    chip.setText(QStringLiteral("Change location"));
    chip.resize(chip.sizeHint());
    EXPECT_EQ(chip.contentsRect(), chip.rect().marginsRemoved(QMargins(20, 14, 20, 14)));
    QImage image = rendered(chip);
    EXPECT_EQ(qAlpha(image.pixel(4, chip.height() / 2)), 0) << "the inset is left clear";
    EXPECT_EQ(qAlpha(image.pixel(9, 9)), 0) << "the corner is rounded off";
    EXPECT_EQ(qAlpha(image.pixel(9, chip.height() / 2)), 140);

    RoundedBox card(BoxLook{QColor(Qt::white), QColor(128, 128, 128), 12}, nullptr);
    card.resize(100, 60);
    EXPECT_EQ(card.contentsRect(), QRect(1, 1, 98, 58));
    image = rendered(card);
    EXPECT_EQ(QColor(image.pixel(0, 30)), QColor(128, 128, 128));
    EXPECT_EQ(QColor(image.pixel(50, 30)), QColor(Qt::white));
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
}

TEST(PointPin, SizeEmojiAndColourFallback)
{
    EXPECT_DOUBLE_EQ(pointPinSize(36).width(), 36.0);
    EXPECT_DOUBLE_EQ(pointPinSize(36).height(), 50.4);
    EXPECT_DOUBLE_EQ(pointPinEmojiPixelSize(36), 15.84);
    EXPECT_EQ(pointPinColor(QStringLiteral("#2196F3")), QColor(0x21, 0x96, 0xF3));
    for (const char* bad : {"", "#", "blue", "#12345G", "  "})
        EXPECT_EQ(pointPinColor(QString::fromLatin1(bad)), QColor(0xFF, 0x57, 0x22)) << bad;
    EXPECT_FALSE(parseHexColor(QStringLiteral("#zz0000")).has_value());
}

TEST(PointPin, PaintsHeadTailAndShadowInThePinColour)
{
    const QColor green(0x4C, 0xAF, 0x50);
    QImage img(pointPinSize(40).toSize(), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    {
        QPainter p(&img);
        paintPointPin(p, QRectF(QPointF(0, 0), pointPinSize(40)), green, QString());
    }
    // Head (left of its centre, clear of the ring) and tail in the colour.
    EXPECT_EQ(img.pixelColor(12, 20), green);
    EXPECT_EQ(img.pixelColor(20, 40), green);
    // Below the head beside the tail only the soft shadow darkens the white.
    const QColor beside = img.pixelColor(8, 36);
    EXPECT_LT(beside.red(), 250);
    EXPECT_GT(beside.red(), 150);
    EXPECT_EQ(img.pixelColor(0, 55), QColor(Qt::white));
}

TEST(MapTileSource, DarkThemeInvertsColoursAndKeepsAlpha)
{
    QImage tile(3, 1, QImage::Format_ARGB32);
    tile.setPixel(0, 0, qRgba(255, 255, 255, 255));
    tile.setPixel(1, 0, qRgba(255, 0, 0, 255));
    tile.setPixel(2, 0, qRgba(10, 20, 30, 128));
    const QImage dark = invertTilePixels(tile);
    EXPECT_EQ(dark.pixel(0, 0), qRgba(0, 0, 0, 255));
    EXPECT_EQ(dark.pixel(1, 0), qRgba(0, 255, 255, 255));
    EXPECT_EQ(dark.pixel(2, 0), qRgba(245, 235, 225, 128));
}

TEST(MapTileSource, UrlTemplateAndUserAgent)
{
    qputenv("ZELMO_TILE_HOST", "http://127.0.0.1:9/tiles/");
    const MapTileSource s = buildMapTileLayer(true);
    qunsetenv("ZELMO_TILE_HOST");
    EXPECT_EQ(s.urlFor(12, 1205, 1539).toString(), QStringLiteral("http://127.0.0.1:9/tiles/12/1205/1539.png"));
    EXPECT_TRUE(s.dark);
    EXPECT_EQ(s.maxNativeZoom, 19);
    EXPECT_TRUE(s.userAgent.startsWith("ZelmoMapView/"));
    EXPECT_TRUE(s.userAgent.endsWith(')'));
}

namespace {

QImage solidTile(const QColor& c)
{
    QImage t(256, 256, QImage::Format_RGB32);
    t.fill(c);
    return t;
}

}  // namespace

TEST(MapViewWidget, PaintsCachedTilesPolygonsAndMarkersFromTheController)
{
    TileLoader::clearMemoryCache();
    MapTileSource source;
    source.urlTemplate = QStringLiteral("http://127.0.0.1:9/never/{z}/{x}/{y}.png");
    // Zoom 1: the four tiles of the world, each its own colour.
    const QColor colours[4] = {Qt::red, Qt::green, Qt::blue, Qt::yellow};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            TileLoader::putInMemory(source, {1, x, y}, solidTile(colours[y * 2 + x]));

    MapOptions options;
    options.initialCenter = {0, 0};
    options.initialZoom = 1;
    MapView view(options);
    view.resize(512, 512);
    QSignalSpy ready(&view, &MapView::ready);
    view.show();
    ASSERT_TRUE(ready.wait(2000) || ready.count() == 1);
    view.setTileSource(source);
    EXPECT_TRUE(view.tilesSettled());
    EXPECT_TRUE(view.tilesComplete());
    EXPECT_EQ(view.tilesRequested(), 0);

    MapPolygon square;
    square.points = {{-40, -90}, {40, -90}, {40, 90}, {-40, 90}};
    square.fill = QColor(0, 0, 0, 255);
    view.setPolygons({square});
    MapMarker marker;
    marker.position = {60, 135};
    marker.size = {10, 10};
    marker.paint = [](QPainter& p, const QRectF& box) { p.fillRect(box, Qt::magenta); };
    view.setMarkers({marker});

    const QImage img = view.renderToImage(1.0);
    EXPECT_EQ(img.pixelColor(10, 10), QColor(Qt::red));
    EXPECT_EQ(img.pixelColor(500, 500), QColor(Qt::yellow));
    EXPECT_EQ(img.pixelColor(10, 500), QColor(Qt::blue));
    EXPECT_EQ(img.pixelColor(256, 256), QColor(Qt::black));
    const QPointF m = view.camera().toScreen(marker.position);
    EXPECT_EQ(img.pixelColor(m.toPoint()), QColor(Qt::magenta));
    // At 2× the picture is twice as large.
    EXPECT_EQ(view.renderToImage(2.0).size(), QSize(1024, 1024));

    // Moves from the controller are reported with their source, and resizing keeps the centre.
    QSignalSpy events(&view, &MapView::mapEvent);
    view.controller()->move({40.7128, -74.006}, 12);
    ASSERT_EQ(events.count(), 1);
    const auto ev = events.at(0).at(0).value<MapEvent>();
    EXPECT_EQ(ev.kind, MapEventKind::move);
    EXPECT_EQ(ev.source, MapEventSource::controller);
    view.resize(300, 200);
    QCoreApplication::processEvents();
    EXPECT_NEAR(view.camera().center.latitude, 40.7128, 1e-12);
    EXPECT_NEAR(view.controller()->visibleBounds().center().longitude, -74.006, 1e-9);
    // The new place's tile requests end (refused) before the test does.
    EXPECT_TRUE(test::waitUntil([&] { return view.tilesSettled(); }, 5000));
    for (int turn = 0; turn < 5; ++turn)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(MapViewWidget, TapsMarkersDoubleClickZoomAndNoInteraction)
{
    MapOptions options;
    options.initialCenter = {40.7128, -74.006};
    options.initialZoom = 12;
    options.maxZoom = 19;
    QWidget parent;
    parent.resize(400, 300);
    auto* view = new MapView(options, &parent);
    view->resize(400, 300);
    parent.show();
    QSignalSpy ready(view, &MapView::ready);
    if (!view->isReady()) {
        ASSERT_TRUE(ready.wait(2000));
    }
    const QPointF pinAt = view->camera().toScreen({40.7128, -74.006});
    view->setMarkers({pointPinMarker({40.7128, -74.006}, QStringLiteral("☕"), QStringLiteral("oops"), 40,
                                     QStringLiteral("point-7"))});
    QSignalSpy markerTaps(view, &MapView::markerTapped);
    QSignalSpy mapTaps(view, &MapView::mapTapped);
    QTest::mouseClick(view, Qt::LeftButton, {}, (pinAt + QPointF(0, -20)).toPoint());
    ASSERT_EQ(markerTaps.count(), 1);
    EXPECT_EQ(markerTaps.at(0).at(0).toString(), QStringLiteral("point-7"));
    EXPECT_EQ(mapTaps.count(), 0);
    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(20, 20));
    ASSERT_EQ(mapTaps.count(), 1);
    const LatLng tapped = mapTaps.at(0).at(0).value<LatLng>();
    EXPECT_NEAR(tapped.latitude, view->camera().toLatLng(QPointF(20, 20)).latitude, 1e-9);

    // A drag pans by the pointer's movement and is reported as drag moves.
    QSignalSpy events(view, &MapView::mapEvent);
    const LatLng grabbed = view->camera().toLatLng(QPointF(200, 150));
    QTest::mousePress(view, Qt::LeftButton, {}, QPoint(200, 150));
    QTest::mouseMove(view, QPoint(230, 170));
    QTest::mouseMove(view, QPoint(260, 190));
    QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(260, 190), 300);
    EXPECT_NEAR(view->camera().toScreen(grabbed).x(), 260, 1e-6);
    bool sawDragMove = false;
    for (const auto& args : events)
        sawDragMove |= args.at(0).value<MapEvent>().kind == MapEventKind::move &&
                       args.at(0).value<MapEvent>().source == MapEventSource::drag;
    EXPECT_TRUE(sawDragMove);

    // Double-click zooms in by one around the pointer, as an animation with its own events.
    const double before = view->camera().zoom;
    QTest::mouseDClick(view, Qt::LeftButton, {}, QPoint(100, 100));
    QTRY_COMPARE_WITH_TIMEOUT(view->camera().zoom, before + 1, 2000);

    // Wheel zoom clamps at the map's limit.
    for (int i = 0; i < 30; ++i) {
        QWheelEvent wheel(QPointF(200, 150), view->mapToGlobal(QPointF(200, 150)), {}, QPoint(0, 120), Qt::NoButton, {},
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(view, &wheel);
    }
    EXPECT_DOUBLE_EQ(view->camera().zoom, 19.0);

    // Without interaction clicks reach the parent and the map reports nothing.
    view->setInteractive(false);
    mapTaps.clear();
    EXPECT_EQ(parent.childAt(200, 150), nullptr);
    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(mapTaps.count(), 0);
}

TEST(MapViewWidget, FitBoundsBeforeReadyIsAppliedOnReady)
{
    MapView view;
    view.controller()->fitBounds({{40.71, -74.01}, {40.72, -74.0}}, QMarginsF(32, 32, 32, 32));
    QSignalSpy ready(view.controller(), &MapController::ready);
    view.resize(400, 200);
    view.show();
    ASSERT_TRUE(ready.wait(2000));
    const LatLngBounds visible = view.controller()->visibleBounds();
    EXPECT_TRUE(visible.contains({40.71, -74.01}));
    EXPECT_TRUE(visible.contains({40.72, -74.0}));
    EXPECT_NEAR(view.camera().center.latitude, 40.715, 1e-3);
}

namespace {

// Share of pixels whose channels differ by more than a few steps (antialiasing at polygon
// edges may round differently between two ways of drawing the same frame).
double differingShare(const QImage& a, const QImage& b)
{
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    if (x.size() != y.size())
        return 1.0;
    qint64 off = 0;
    for (int r = 0; r < x.height(); ++r)
        for (int c = 0; c < x.width(); ++c) {
            const QRgb p = x.pixel(c, r), q = y.pixel(c, r);
            if (std::abs(qRed(p) - qRed(q)) > 8 || std::abs(qGreen(p) - qGreen(q)) > 8 ||
                std::abs(qBlue(p) - qBlue(q)) > 8)
                ++off;
        }
    return double(off) / (x.width() * x.height());
}

QImage frameOf(const MapView& view)
{
    QImage img(view.size(), QImage::Format_RGB32);
    QPainter p(&img);
    view.render(p);
    return img;
}

// The frame once the event loop has composed what the first one deferred.
QImage settledFrameOf(const MapView& view)
{
    frameOf(view);
    for (int turn = 0; turn < 20; ++turn)
        QCoreApplication::processEvents();
    return frameOf(view);
}

}  // namespace

// Pans at a whole zoom level paint from tiles with the overlays drawn in; what they show must
// be the frame the direct path draws, across tile seams, after a pan and after every change.
TEST(MapViewWidget, ComposedTilesShowWhatTheDirectPathDraws)
{
    TileLoader::clearMemoryCache();
    MapTileSource source;
    source.urlTemplate = QStringLiteral("http://127.0.0.1:9/never/{z}/{x}/{y}.png");
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            TileLoader::putInMemory(source, {3, x, y}, solidTile(QColor::fromHsv((x * 40 + y * 13) % 360, 90, 230)));

    MapOptions options;
    options.initialCenter = {0, 0};
    options.initialZoom = 3;
    MapView view(options);
    view.resize(640, 480);
    view.setTileSource(source);

    QVector<MapPolygon> polygons;
    for (int i = 0; i < 6; ++i) {
        MapPolygon p;
        const double la = -30 + i * 11, lo = -100 + i * 37;  // several cross tile edges
        p.points = {{la, lo}, {la + 14, lo}, {la + 14, lo + 30}, {la, lo + 30}};
        p.fill = QColor(33, 150, 243, 77);
        p.border = QColor(33, 150, 243);
        p.borderWidth = 2;
        p.dotted = i % 2;
        p.dotSpacing = 6;
        polygons << p;
    }
    view.setPolygons(polygons);
    QVector<MapMarker> markers;
    for (int i = 0; i < 8; ++i)
        markers << pointPinMarker({-40.0 + i * 10, 0.0 + i * 1.5}, QStringLiteral("☕"), QStringLiteral("#4CAF50"), 40,
                                  QString::number(i));
    MapMarker painted;
    painted.position = {0, 0};  // on the corner of four tiles
    painted.size = {30, 30};
    painted.paint = [](QPainter& p, const QRectF& box) { p.fillRect(box, Qt::magenta); };
    markers << painted;
    view.setMarkers(markers);

    const auto expectSame = [&](const char* when) {
        EXPECT_LT(differingShare(settledFrameOf(view), view.renderToImage(1.0)), 0.002) << when;
    };
    // The first frame at a new zoom level is a quick one (no smoothing, tiles composed after it);
    // it differs from the settled frame only along edges.
    EXPECT_LT(differingShare(frameOf(view), view.renderToImage(1.0)), 0.02);
    expectSame("first frame");
    view.setCamera(view.camera().pannedBy({37, -21}), MapEventKind::move, MapEventSource::drag);
    expectSame("after a pan");
    view.setCamera(view.camera().pannedBy({-300, 180}), MapEventKind::move, MapEventSource::drag);
    expectSame("after a pan to tiles not yet composed");

    polygons[0].fill = QColor(255, 0, 0, 200);
    view.setPolygons(polygons);
    expectSame("after the polygons changed");
    markers.removeLast();
    view.setMarkers(markers);
    expectSame("after the markers changed");
    view.setBackground(Qt::darkGray);
    TileLoader::putInMemory(source, {3, 4, 4}, solidTile(Qt::white));
    expectSame("after a tile image changed");

    // A wheel step to a level whose tiles are in memory: a quick frame, then the composed one.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            TileLoader::putInMemory(source, {2, x, y}, solidTile(QColor::fromHsv((x * 70 + y * 29) % 360, 120, 220)));
    const QPointF middle(320, 240);
    view.setCamera(view.camera().zoomedAround(2, middle), MapEventKind::wheelZoom, MapEventSource::wheel);
    EXPECT_LT(differingShare(frameOf(view), view.renderToImage(1.0)), 0.02);
    expectSame("after a zoom step out");
    view.setCamera(view.camera().zoomedAround(3, middle), MapEventKind::wheelZoom, MapEventSource::wheel);
    EXPECT_LT(differingShare(frameOf(view), view.renderToImage(1.0)), 0.02);
    expectSame("after a zoom step back in");

    // Between the tiles' own levels nothing is composed: the scaled tiles are one kept picture
    // and the polygons and pins another, moved by a pan and drawn again when a tile or the pins
    // change.
    view.controller()->move({10, 20}, 2.5);
    EXPECT_LT(differingShare(frameOf(view), view.renderToImage(1.0)), 0.02);
    expectSame("after a move between the tiles' own levels");
    view.setCamera(view.camera().pannedBy({-41, 23}), MapEventKind::move, MapEventSource::drag);
    expectSame("after a pan between the tiles' own levels");
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            TileLoader::putInMemory(source, {3, x, y}, solidTile(QColor::fromHsv((x * 50 + y * 90) % 360, 60, 240)));
    expectSame("after the tile images changed between the tiles' own levels");
    markers.removeFirst();
    view.setMarkers(markers);
    expectSame("after the markers changed between the tiles' own levels");
}

// Opaque tiles that cover the view leave no background to paint; a translucent or missing tile,
// and the space beyond the world's edge, show the background on every path.
TEST(MapViewWidget, BackgroundShowsWhereTilesLeaveIt)
{
    TileLoader::clearMemoryCache();
    MapTileSource source;
    source.urlTemplate = QStringLiteral("http://127.0.0.1:9/never/{z}/{x}/{y}.png");
    TileLoader::putInMemory(source, {1, 0, 0}, solidTile(Qt::red));
    TileLoader::putInMemory(source, {1, 1, 1}, solidTile(Qt::yellow));
    QImage glass(256, 256, QImage::Format_ARGB32);
    glass.fill(QColor(0, 0, 255, 128));
    TileLoader::putInMemory(source, {1, 1, 0}, glass);  // {1, 0, 1} stays missing

    MapOptions options;
    options.initialZoom = 1;
    options.background = Qt::green;
    MapView view(options);
    view.resize(512, 512);
    view.setTileSource(source);
    const auto painted = [&](bool cached, QSize size) {
        view.resize(size);
        QImage img(size, QImage::Format_RGB32);
        img.fill(Qt::magenta);  // shows wherever a frame paints nothing
        QPainter p(&img);
        if (cached)
            view.render(p);
        else
            p.drawImage(0, 0, view.renderToImage(1.0));
        return img;
    };
    for (const bool cached : {true, false}) {
        SCOPED_TRACE(cached ? "frame" : "picture");
        const QImage world = painted(cached, {512, 512});
        EXPECT_EQ(world.pixelColor(100, 100), QColor(Qt::red));
        EXPECT_EQ(world.pixelColor(400, 400), QColor(Qt::yellow));
        EXPECT_EQ(world.pixelColor(100, 400), QColor(Qt::green));
        const QColor mixed = world.pixelColor(400, 100);
        EXPECT_NEAR(mixed.green(), 127, 2);
        EXPECT_NEAR(mixed.blue(), 128, 2);
        EXPECT_EQ(mixed.red(), 0);
        const QImage wide = painted(cached, {700, 512});
        EXPECT_EQ(wide.pixelColor(20, 100), QColor(Qt::green));
        EXPECT_EQ(wide.pixelColor(680, 400), QColor(Qt::green));
        EXPECT_EQ(wide.pixelColor(300, 100), QColor(Qt::red));
    }
    // With every tile of the view in memory the frame is drawn from composed tiles: the
    // background still shows through the translucent one.
    TileLoader::putInMemory(source, {1, 0, 1}, solidTile(Qt::white));
    view.resize(512, 512);
    const QColor mixed = settledFrameOf(view).pixelColor(400, 100);
    EXPECT_NEAR(mixed.green(), 127, 2);
    EXPECT_NEAR(mixed.blue(), 128, 2);
    EXPECT_EQ(mixed.red(), 0);
}

// The quick first frame fills a look's squares as one area: where squares overlap, a translucent
// fill and border are blended once, as the smooth frame's single path does.
TEST(MapViewWidget, QuickFrameBlendsOverlappingSquaresOnce)
{
    TileLoader::clearMemoryCache();
    MapTileSource source;
    source.urlTemplate = QStringLiteral("http://127.0.0.1:9/never/{z}/{x}/{y}.png");
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            TileLoader::putInMemory(source, {3, x, y}, solidTile(Qt::white));
    MapOptions options;
    options.initialZoom = 3;
    MapView view(options);
    view.resize(520, 400);
    view.setTileSource(source);
    QVector<MapPolygon> polygons;
    // The second twice and overlapping the first; the last overlaps the second from above.
    for (const auto& [la, lo] : {std::pair{-10.0, -20.0}, {-10.0, 0.0}, {-10.0, 0.0}, {2.0, 8.0}}) {
        MapPolygon p;
        p.points = {{la, lo}, {la + 20, lo}, {la + 20, lo + 30}, {la, lo + 30}};
        p.fill = QColor(200, 0, 0, 100);
        p.border = QColor(0, 0, 200, 120);
        p.borderWidth = 4;
        polygons << p;
    }
    view.setPolygons(polygons);

    const QImage quick = frameOf(view);
    const QImage smooth = view.renderToImage(1.0);
    const auto at = [&](const QImage& img, double lat, double lng) {
        return img.pixelColor(view.camera().toScreen({lat, lng}).toPoint());
    };
    EXPECT_EQ(at(quick, 0, 5), at(quick, 0, -15));  // fill: overlap and single
    EXPECT_EQ(at(quick, 5, 20), at(quick, 0, -15));
    EXPECT_EQ(at(quick, 15, 25), at(quick, 0, -15));
    EXPECT_EQ(at(quick, 0, 5), at(smooth, 0, 5));
    EXPECT_EQ(at(quick, 10, 0), at(smooth, 10, 0));  // crossing borders
    EXPECT_EQ(at(quick, 10, 0), at(quick, 10, -5));
    EXPECT_LT(differingShare(quick, smooth), 0.02);
}

// A map keeps each marker's picture between frames: a new list with other looks at the same
// places shows the new looks, on the view and on a picture at another pixel ratio alike.
TEST(MapViewWidget, MarkerPicturesFollowTheList)
{
    TileLoader::clearMemoryCache();
    MapOptions options;
    options.initialZoom = 3;
    MapView view(options);
    view.resize(300, 200);
    const LatLng where{10, 20};
    const auto pins = [&](const QString& colour) {
        return QVector<MapMarker>{pointPinMarker(where, QString(), colour, 40, QStringLiteral("a")),
                                  pointPinMarker({-10, -20}, QString(), colour, 40, QStringLiteral("b"))};
    };
    // The middle of the pin's head, 22 pixels above the point it stands on.
    const auto head = [&](const QImage& img, double scale) {
        return img.pixelColor(((view.camera().toScreen(where) - QPointF(0, 22)) * scale).toPoint());
    };
    view.setMarkers(pins(QStringLiteral("#FF0000")));
    EXPECT_EQ(head(frameOf(view), 1), QColor(Qt::red));
    view.setMarkers(pins(QStringLiteral("#0000FF")));
    EXPECT_EQ(head(frameOf(view), 1), QColor(Qt::blue));
    EXPECT_EQ(head(view.renderToImage(2.0), 2), QColor(Qt::blue));
    view.setMarkers(pins(QStringLiteral("#00FF00")));
    EXPECT_EQ(head(view.renderToImage(2.0), 2), QColor(Qt::green));
    EXPECT_EQ(head(frameOf(view), 1), QColor(Qt::green));
}
