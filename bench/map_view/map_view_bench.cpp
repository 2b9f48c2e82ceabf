// A full-window map (200 polygons, 500 pins) painted from tiles already in memory, against
// blitting the same tile images alone in the same run. Ratios are printed after the table.
// The first frame of a zoom level is measured three ways, all landing on the same view: a map's
// very first frame, and a wheel step in or out from a level whose composed tiles are ready. The
// settled frame of a zoom step is measured too: composing the new level's tiles and the frame
// painted from them, which follows the quick first frame. A wheel step onto a map without
// polygons and pins shows what the new level's tiles alone cost, read from memory the settled
// level's work has pushed out of the caches, where the floor blits tiles the caches hold. A drag
// is timed at a tile's own zoom and between two.
#include "support/timing_reporter.h"

#include "presentation/widgets/map/map_tile_loader.h"
#include "presentation/widgets/map/map_view.h"
#include "presentation/widgets/map/point_pin.h"

#include <QApplication>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <random>

using namespace zelmo;

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 800;
constexpr double kZoom = 14.0;
constexpr int kPanStep = 7;
const LatLng kCenter{40.7128, -74.006};

MapTileSource benchSource()
{
    MapTileSource s;
    s.urlTemplate = QStringLiteral("bench://tiles/{z}/{x}/{y}.png");
    return s;
}

QImage tileImage(int x, int y)
{
    QImage t(256, 256, QImage::Format_RGB32);
    t.fill(((x + y) % 2) ? QColor(0xF2, 0xEF, 0xE9) : QColor(0xEA, 0xE6, 0xDD));
    QPainter p(&t);
    p.setPen(QColor(0xD8, 0xD2, 0xC6));
    for (int i = 32; i < 256; i += 32) {
        p.drawLine(i, 0, i, 255);
        p.drawLine(0, i, 255, i);
    }
    return t;
}

// Tiles for the view and a margin around it, decoded in memory as the map keeps them.
void fillTileCache(int zoom)
{
    MapCamera cam;
    cam.center = kCenter;
    cam.zoom = zoom;
    cam.size = QSizeF(kWidth * 2, kHeight * 2);
    const TileRange r = tilesCovering(cam, zoom);
    for (int y = r.minY; y <= r.maxY; ++y)
        for (int x = r.minX; x <= r.maxX; ++x)
            TileLoader::putInMemory(benchSource(), {zoom, x, y}, tileImage(x, y));
}

std::unique_ptr<MapView> makeMap(bool overlays = true)
{
    MapOptions options;
    options.initialCenter = kCenter;
    options.initialZoom = kZoom;
    auto view = std::make_unique<MapView>(options);
    view->resize(kWidth, kHeight);
    view->setTileSource(benchSource());
    if (!overlays)
        return view;
    MapCamera cam = view->camera();
    cam.size = QSizeF(kWidth, kHeight);
    const LatLngBounds b = cam.visibleBounds();
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> lat(b.southWest.latitude, b.northEast.latitude);
    std::uniform_real_distribution<double> lng(b.southWest.longitude, b.northEast.longitude);
    QVector<MapPolygon> polygons;
    for (int i = 0; i < 200; ++i) {
        const double la = std::ceil(lat(rng) * 100) / 100 - 0.005, lo = std::ceil(lng(rng) * 100) / 100 - 0.005;
        MapPolygon p;
        p.points = {
            {la - 0.005, lo - 0.005}, {la + 0.005, lo - 0.005}, {la + 0.005, lo + 0.005}, {la - 0.005, lo + 0.005}};
        p.fill = QColor(33, 150, 243, 77);
        p.border = QColor(33, 150, 243);
        p.borderWidth = 2;
        polygons << p;
    }
    view->setPolygons(polygons);
    const QString emoji[5] = {QStringLiteral("☕"), QStringLiteral("🍕"), QStringLiteral("🎸"), QStringLiteral("📍"),
                              QStringLiteral("🏪")};
    const QString colours[2] = {QStringLiteral("#FF5722"), QStringLiteral("#4CAF50")};
    QVector<MapMarker> markers;
    for (int i = 0; i < 500; ++i)
        markers << pointPinMarker({lat(rng), lng(rng)}, emoji[i % 5], colours[i % 2], 40, QString::number(i));
    view->setMarkers(markers);
    return view;
}

// A drag of 40 steps one way and back, never jumping: a jump back to the start would make the
// kept pictures be drawn again, which a real drag does not do every 40 frames.
QPointF dragOffset(int step)
{
    const int k = step % 78;
    return QPointF((k < 40 ? k : 78 - k) * kPanStep, 0);
}

QImage& frame()
{
    static QImage img(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    return img;
}

// The floor: the visible tiles blitted at the map's own positions, nothing else.
void blitTiles(const MapCamera& cam)
{
    const int tz = int(kZoom);
    const TileRange r = tilesCovering(cam, tz);
    const QPointF c = mercator::project(cam.center, cam.zoom);
    const MapTileSource source = benchSource();
    static TileLoader loader(source);
    QPainter p(&frame());
    for (int y = r.minY; y <= r.maxY; ++y)
        for (int x = r.minX; x <= r.maxX; ++x)
            if (const QImage* img = loader.image({tz, x, y}))
                p.drawImage(
                    QPointF(std::round(kWidth / 2.0 - c.x() + x * 256), std::round(kHeight / 2.0 - c.y() + y * 256)),
                    *img);
}

void BM_BlitTiles(benchmark::State& state)
{
    MapCamera cam;
    cam.center = kCenter;
    cam.zoom = kZoom;
    cam.size = QSizeF(kWidth, kHeight);
    int step = 0;
    for (auto _ : state) {
        blitTiles(cam.pannedBy(dragOffset(step++)));
        benchmark::DoNotOptimize(frame().constBits());
    }
}
BENCHMARK(BM_BlitTiles)->Unit(benchmark::kMicrosecond);

void BM_MapFirstFrame(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto view = makeMap();
        state.ResumeTiming();
        QPainter p(&frame());
        view->render(p);
        benchmark::DoNotOptimize(frame().constBits());
        state.PauseTiming();
        p.end();
        view.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_MapFirstFrame)->Unit(benchmark::kMicrosecond);

// Frames and event-loop turns until the view is painted from its composed tiles.
void settle(MapView& view)
{
    for (int turn = 0; turn < 16; ++turn) {
        QPainter p(&frame());
        view.render(p);
        p.end();
        QCoreApplication::processEvents();
    }
}

void renderFrame(const MapView& view)
{
    QPainter p(&frame());
    view.render(p);
}

// One wheel step of a whole level onto the bench's view, from a map settled at `fromZoom`.
// `settled` times what follows the step's quick first frame instead: the event-loop turns that
// compose the level's tiles with polygons and pins, and the frame then painted from them.
void zoomFrame(benchmark::State& state, double fromZoom, bool settled, bool overlays = true)
{
    const QPointF middle(kWidth / 2.0, kHeight / 2.0);
    for (auto _ : state) {
        state.PauseTiming();
        auto view = makeMap(overlays);
        MapCamera cam = view->camera();
        view->setCamera(cam.zoomedAround(fromZoom, middle), MapEventKind::wheelZoom, MapEventSource::wheel);
        settle(*view);
        cam = view->camera();
        if (!settled)
            state.ResumeTiming();
        view->setCamera(cam.zoomedAround(kZoom, middle), MapEventKind::wheelZoom, MapEventSource::wheel);
        renderFrame(*view);
        if (settled) {
            state.ResumeTiming();
            for (int turn = 0; turn < 16; ++turn)
                QCoreApplication::processEvents();
            renderFrame(*view);
        }
        benchmark::DoNotOptimize(frame().constBits());
        state.PauseTiming();
        view.reset();
        state.ResumeTiming();
    }
}

void BM_MapZoomInFrame(benchmark::State& state)
{
    zoomFrame(state, kZoom - 1, false);
}
BENCHMARK(BM_MapZoomInFrame)->Unit(benchmark::kMicrosecond)->Iterations(60);

void BM_MapZoomOutFrame(benchmark::State& state)
{
    zoomFrame(state, kZoom + 1, false);
}
BENCHMARK(BM_MapZoomOutFrame)->Unit(benchmark::kMicrosecond)->Iterations(60);

void BM_MapZoomInTilesOnly(benchmark::State& state)
{
    zoomFrame(state, kZoom - 1, false, false);
}
BENCHMARK(BM_MapZoomInTilesOnly)->Unit(benchmark::kMicrosecond)->Iterations(60);

void BM_MapZoomInSettled(benchmark::State& state)
{
    zoomFrame(state, kZoom - 1, true);
}
BENCHMARK(BM_MapZoomInSettled)->Unit(benchmark::kMicrosecond)->Iterations(30);

// A drag at `zoom`: at a tile's own zoom the view is composed tiles, between levels the tiles
// scaled under the kept picture of polygons and pins.
void panFrames(benchmark::State& state, double zoom)
{
    auto view = makeMap();
    view->setCamera(view->camera().zoomedAround(zoom, QPointF(kWidth / 2.0, kHeight / 2.0)), MapEventKind::wheelZoom,
                    MapEventSource::wheel);
    // Composed tiles and the kept picture are made on the event loop after the frames that needed them.
    settle(*view);
    const MapCamera start = view->camera();
    int step = 0;
    for (auto _ : state) {
        view->setCamera(start.pannedBy(dragOffset(step++)), MapEventKind::move, MapEventSource::drag);
        QPainter p(&frame());
        view->render(p);
        benchmark::DoNotOptimize(frame().constBits());
        p.end();
        QCoreApplication::processEvents();
    }
}

void BM_MapPanFrame(benchmark::State& state)
{
    panFrames(state, kZoom);
}
BENCHMARK(BM_MapPanFrame)->Unit(benchmark::kMicrosecond);

void BM_MapPanFrameBetweenLevels(benchmark::State& state)
{
    panFrames(state, kZoom + 0.5);
}
BENCHMARK(BM_MapPanFrameBetweenLevels)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    for (int zoom = int(kZoom) - 1; zoom <= int(kZoom) + 1; ++zoom)
        fillTileCache(zoom);
    benchmark::Initialize(&argc, argv);
    zelmo::bench::TimingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf(
        "\nAs multiples of blitting the same tiles alone (goals: first frame of a zoom level <= 8x, pan frame <= 2x;\n the settled frame includes composing every visible tile with its polygons and pins):\n");
    reporter.printRatio("first frame", "BM_MapFirstFrame", "BM_BlitTiles");
    reporter.printRatio("zoom in frame", "BM_MapZoomInFrame/iterations:60", "BM_BlitTiles");
    reporter.printRatio("zoom out frame", "BM_MapZoomOutFrame/iterations:60", "BM_BlitTiles");
    reporter.printRatio("zoom in, tiles only", "BM_MapZoomInTilesOnly/iterations:60", "BM_BlitTiles");
    reporter.printRatio("zoom settled", "BM_MapZoomInSettled/iterations:30", "BM_BlitTiles");
    reporter.printRatio("pan frame", "BM_MapPanFrame", "BM_BlitTiles");
    reporter.printRatio("pan between levels", "BM_MapPanFrameBetweenLevels", "BM_BlitTiles");
    benchmark::Shutdown();
    return 0;
}
