#include "presentation/widgets/map/map_view.h"

#include "presentation/widgets/map/map_tile_loader.h"

#include "core/async/scheduler.h"

#include <QElapsedTimer>
#include <QGestureEvent>
#include <QHash>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPinchGesture>
#include <QPointer>
#include <QRegion>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <deque>
#include <optional>
#include <tuple>

namespace zelmo {

namespace {

constexpr double kTapSlop = 4.0;          // pixels a press may move and still be a click
constexpr double kWheelZoomPerNotch = 0.5;
constexpr int kDoubleClickZoomMs = 220;
constexpr int kFrameMs = 16;               // about sixty animation frames a second
constexpr double kFlingTau = 0.325;        // seconds; the fling's speed decays as e^(-t/tau)
constexpr double kFlingMinSpeed = 300.0;   // pixels per second needed to start a fling
constexpr double kFlingStopSpeed = 20.0;
constexpr int kParentTileLevels = 4;       // how far up a missing tile borrows from a coarser one
constexpr qsizetype kMarkerCacheLimit = 4000;
constexpr int kSceneTilesPerTurn = 4;
constexpr double kLayerMargin = 256.0;      // pixels the polygon picture reaches beyond the view

QTransform worldTransform(const MapCamera& cam)
{
    // Zoom-0 world coordinates to screen.
    const double k = mercator::worldSize(cam.zoom) / mercator::kTileSize;
    const QPointF c0 = mercator::project(cam.center);
    QTransform t;
    t.translate(cam.size.width() / 2, cam.size.height() / 2);
    t.rotate(cam.rotation);
    t.scale(k, k);
    t.translate(-c0.x(), -c0.y());
    return t;
}

double easeOut(double t) { return 1.0 - std::pow(1.0 - t, 3.0); }

// Looked up for every pin of every frame, so it is hashed as it stands rather than as text.
struct MarkerPictureKey {
    QString look;
    QSizeF size;
    double dpr = 1;
    bool operator==(const MarkerPictureKey&) const = default;
};

size_t qHash(const MarkerPictureKey& k, size_t seed = 0)
{
    return qHashMulti(seed, k.look, k.size.width(), k.size.height(), k.dpr);
}

}  // namespace

int hitTestMarkers(const QVector<MapMarker>& markers, const MapCamera& camera, const QPointF& screen)
{
    for (qsizetype i = markers.size() - 1; i >= 0; --i) {
        const MapMarker& m = markers[i];
        if (m.tappable && m.hitRectAt(camera.toScreen(m.position)).contains(screen))
            return static_cast<int>(i);
    }
    return -1;
}

struct MapView::Private {
    MapView* q;
    MapOptions options;
    MapCamera camera;
    MapController* controller = nullptr;
    bool ready = false;
    bool readyQueued = false;
    std::optional<std::pair<LatLngBounds, QMarginsF>> pendingFit;

    TileLoader* tiles = nullptr;
    // The theme's darkness when the tile source was set: a theme change flips the tiles' inversion.
    std::optional<bool> themeDark;
    QVector<MapPolygon> polygons;
    QVector<QPolygonF> polygonsWorld0;  // projected once at zoom 0
    bool polygonsUpright = false;       // all are solid-bordered rectangles along the axes
    QVector<MapMarker> markers;
    QVector<QPointF> markersWorld0;
    struct PolygonLayer {
        QImage image;
        QPointF center0;
        double zoom = 0, rotation = 0, dpr = 1;
        QSizeF size;
        bool valid = false;
        double wantedZoom = -1, wantedRotation = 0;  // the last frame's, drawn without the picture
    };
    mutable PolygonLayer layer;
    // Tiles with the polygons and markers already drawn on them: a pan at a whole zoom level
    // then only blits opaque pictures. Keyed by tile; stale when the tile image underneath
    // changed (its cache key) and dropped when polygons, markers or the look change.
    struct SceneTile {
        QImage image;
        qint64 baseKey = 0;
    };
    mutable QHash<TileKey, SceneTile> sceneTiles;
    mutable double sceneDpr = 0;
    mutable bool sceneWorkQueued = false;
    mutable bool repaintQueued = false;

    // Pointer state.
    bool pressed = false;
    bool dragging = false;
    QPointF pressPos;
    QPointF lastPos;
    struct Sample {
        qint64 ms;
        QPointF pos;
    };
    std::deque<Sample> samples;
    QElapsedTimer clock;

    // One running animation: a fling or a double-click zoom.
    enum class Anim { None, Fling, DoubleClick } anim = Anim::None;
    MapCamera animStart;
    QPointF flingVelocity;  // px/s
    double zoomTarget = 0;
    QPointF zoomAnchor;
    qint64 animStartMs = 0;
    // Frames of the running animation (and of tile fades) on the widget-animation timers.
    std::shared_ptr<Scheduler> frameScheduler;
    std::unique_ptr<Scheduler::Handle> frameTicks;

    // Pinch state.
    double pinchStartZoom = 0;
    double pinchStartRotation = 0;

    explicit Private(MapView* view) : q(view) { clock.start(); }

    double clampZoom(double z) const { return std::clamp(z, options.minZoom, options.maxZoom); }

    void emitEvent(MapEventKind kind, MapEventSource source)
    {
        Q_EMIT q->mapEvent(MapEvent{kind, source, camera});
    }

    // A hidden view gets its resize event only when shown; its size is its size already.
    void syncSize() { camera.size = q->size(); }

    void updateTiles()
    {
        syncSize();
        if (!tiles || camera.size.isEmpty())
            return;
        const MapTileSource& s = tiles->source();
        const int tz = tileZoomFor(camera.zoom, s.minNativeZoom, s.maxNativeZoom);
        const TileRange r = tilesCovering(camera, tz);
        QVector<TileKey> keys;
        keys.reserve(r.count());
        for (int y = r.minY; y <= r.maxY; ++y)
            for (int x = r.minX; x <= r.maxX; ++x)
                keys.push_back({tz, x, y});
        // Nearest the centre first.
        const QPointF c = mercator::project(camera.center, tz) / mercator::kTileSize;
        std::sort(keys.begin(), keys.end(), [&](const TileKey& a, const TileKey& b) {
            const double da = std::hypot(a.x + 0.5 - c.x(), a.y + 0.5 - c.y());
            const double db = std::hypot(b.x + 0.5 - c.x(), b.y + 0.5 - c.y());
            return da < db;
        });
        tiles->setWanted(keys);
    }

    void stopAnimation()
    {
        if (anim == Anim::None)
            return;
        const Anim was = anim;
        anim = Anim::None;
        frameTicks.reset();
        emitEvent(was == Anim::Fling ? MapEventKind::FlingEnd : MapEventKind::DoubleClickZoomEnd,
                  was == Anim::Fling ? MapEventSource::Fling : MapEventSource::DoubleClick);
    }

    void startFrames()
    {
        if (frameTicks)
            return;
        frameScheduler = Scheduler::animations();
        frameTicks = frameScheduler->every(std::chrono::milliseconds(kFrameMs), [this] { onFrame(); });
    }

    void onFrame()
    {
        const double t = (clock.elapsed() - animStartMs) / 1000.0;
        if (anim == Anim::Fling) {
            const double decay = std::exp(-t / kFlingTau);
            const QPointF offset = flingVelocity * kFlingTau * (1.0 - decay);
            MapCamera next = animStart.pannedBy(offset);
            q->setCamera(next, MapEventKind::Fling, MapEventSource::Fling);
            if (std::hypot(flingVelocity.x(), flingVelocity.y()) * decay < kFlingStopSpeed)
                stopAnimation();
        } else if (anim == Anim::DoubleClick) {
            const double f = std::min(1.0, t * 1000.0 / kDoubleClickZoomMs);
            const double z = animStart.zoom + (zoomTarget - animStart.zoom) * easeOut(f);
            q->setCamera(animStart.zoomedAround(z, zoomAnchor), MapEventKind::DoubleClickZoom,
                         MapEventSource::DoubleClick);
            if (f >= 1.0)
                stopAnimation();
        }
        if (anim == Anim::None && !(tiles && tiles->isFading()))
            frameTicks.reset();
        else if (anim == Anim::None)
            q->update();
    }

    QImage markerPicture(const MapMarker& m, double dpr) const
    {
        // Shared by every map: a look's picture is the same wherever it is drawn, and a map
        // opened or zoomed anew then draws its pins without painting them again.
        static QHash<MarkerPictureKey, QImage> markerPictures;
        const MarkerPictureKey key{m.look, m.size, dpr};
        auto it = markerPictures.constFind(key);
        if (it != markerPictures.cend())
            return *it;
        QImage img((m.size * dpr).toSize().expandedTo({1, 1}), QImage::Format_ARGB32_Premultiplied);
        img.setDevicePixelRatio(dpr);
        img.fill(Qt::transparent);
        {
            QPainter p(&img);
            p.setRenderHint(QPainter::Antialiasing);
            p.setRenderHint(QPainter::TextAntialiasing);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            if (m.paint)
                m.paint(p, QRectF(QPointF(0, 0), m.size));
        }
        if (markerPictures.size() > kMarkerCacheLimit)
            markerPictures.clear();
        markerPictures.insert(key, img);
        return img;
    }

    void paintTiles(QPainter& p, const MapCamera& cam, bool fade) const
    {
        const MapTileSource& s = tiles->source();
        const int tz = tileZoomFor(cam.zoom, s.minNativeZoom, s.maxNativeZoom);
        const TileRange r = tilesCovering(cam, tz);
        const double scale = tileScale(cam.zoom, tz);
        const double t = mercator::kTileSize;
        const QPointF c = mercator::project(cam.center, cam.zoom);
        const bool upright = cam.rotation == 0.0;
        const bool exact = upright && std::abs(scale - 1.0) < 1e-9;
        p.save();
        if (!upright) {
            p.translate(cam.size.width() / 2, cam.size.height() / 2);
            p.rotate(cam.rotation);
            p.translate(-cam.size.width() / 2, -cam.size.height() / 2);
        }
        p.setRenderHint(QPainter::SmoothPixmapTransform, !exact);
        const QPointF origin(cam.size.width() / 2 - c.x(), cam.size.height() / 2 - c.y());
        for (int y = r.minY; y <= r.maxY; ++y) {
            for (int x = r.minX; x <= r.maxX; ++x) {
                // Rounded edges so neighbouring tiles meet without a seam.
                const double l = origin.x() + x * t * scale, tp = origin.y() + y * t * scale;
                const QRectF target = upright ? QRectF(QPointF(std::round(l), std::round(tp)),
                                                       QPointF(std::round(l + t * scale), std::round(tp + t * scale)))
                                              : QRectF(l, tp, t * scale + 0.5, t * scale + 0.5);
                const TileKey key{tz, x, y};
                if (const QImage* img = tiles->image(key)) {
                    const double o = fade ? tiles->opacity(key) : 1.0;
                    if (o < 1.0) {
                        drawParent(p, key, target);
                        p.setOpacity(o);
                    }
                    p.drawImage(target, *img);
                    p.setOpacity(1.0);
                } else {
                    drawParent(p, key, target);
                }
            }
        }
        p.restore();
    }

    // A coarser tile already in memory stands in for a missing one while it loads.
    void drawParent(QPainter& p, const TileKey& key, const QRectF& target) const
    {
        for (int l = 1; l <= kParentTileLevels && key.z - l >= 0; ++l) {
            const TileKey parent{key.z - l, key.x >> l, key.y >> l};
            if (const QImage* img = tiles->image(parent)) {
                const double sub = double(img->width()) / (1 << l);
                const QRectF source((key.x - (parent.x << l)) * sub, (key.y - (parent.y << l)) * sub, sub, sub);
                p.drawImage(target, *img, source);
                return;
            }
        }
    }

    static bool sameLook(const MapPolygon& a, const MapPolygon& b)
    {
        return a.fill == b.fill && a.border == b.border && a.borderWidth == b.borderWidth && a.dotted == b.dotted &&
               a.dotSpacing == b.dotSpacing;
    }

    // Neighbouring polygons of one look (a chat's squares) are filled and outlined as one path, so
    // the rasteriser makes one pass over their rows, and shared edges show no seam. `smooth` false
    // draws a quick frame, redrawn smooth right after it: without antialiasing, and a run of
    // upright rectangles (squares of latitude and longitude on an unrotated map) as whole pixels.
    void paintPolygons(QPainter& p, const QTransform& toScreen, const QRectF& view, bool smooth = true) const
    {
        p.save();
        p.setRenderHint(QPainter::Antialiasing, smooth);
        const QRectF near = view.adjusted(-8, -8, 8, 8);
        QVector<QPolygonF> run;
        QVector<QRectF> rects;
        const MapPolygon* runLook = nullptr;
        const auto flush = [&] {
            if (run.isEmpty())
                return;
            const MapPolygon& poly = *runLook;
            if (!smooth && !poly.dotted && rects.size() == run.size())
                fillRectRun(p, rects, poly, near);
            else
                paintPathRun(p, run, poly);
            run.clear();
            rects.clear();
        };
        for (qsizetype i = 0; i < polygons.size(); ++i) {
            const MapPolygon& poly = polygons[i];
            QPolygonF screen = toScreen.map(polygonsWorld0[i]);
            if (screen.size() < 2 || !screen.boundingRect().intersects(near))
                continue;
            if (runLook && !sameLook(*runLook, poly))
                flush();
            runLook = &poly;
            if (!smooth && rects.size() == run.size())
                if (const std::optional<QRectF> r = uprightRect(screen))
                    rects.push_back(*r);
            run.push_back(std::move(screen));
        }
        flush();
        p.restore();
    }

    // A run of one look as one path: filled, then outlined (dotted if the look says so).
    static void paintPathRun(QPainter& p, const QVector<QPolygonF>& run, const MapPolygon& look)
    {
        QPainterPath path;
        path.setFillRule(Qt::WindingFill);
        for (const QPolygonF& screen : run) {
            path.addPolygon(screen);
            path.closeSubpath();
        }
        p.setBrush(look.fill.alpha() ? QBrush(look.fill) : QBrush(Qt::NoBrush));
        if (look.borderWidth > 0 && look.border.alpha()) {
            QPen pen(look.border, look.borderWidth);
            pen.setJoinStyle(Qt::RoundJoin);
            if (look.dotted) {
                pen.setCapStyle(Qt::RoundCap);
                pen.setDashPattern({0.001, look.dotSpacing});
            }
            p.setPen(pen);
        } else {
            p.setPen(Qt::NoPen);
        }
        p.drawPath(path);
    }

    // The rectangle a four-cornered polygon with sides along the axes covers; none otherwise.
    static std::optional<QRectF> uprightRect(const QPolygonF& poly)
    {
        qsizetype n = poly.size();
        if (n == 5 && poly.first() == poly.last())
            n = 4;
        if (n != 4)
            return std::nullopt;
        constexpr double eps = 1e-6;
        const auto flat = [&](int i, bool horizontal) {
            const QPointF a = poly[i], b = poly[(i + 1) % 4];
            return std::abs(horizontal ? a.y() - b.y() : a.x() - b.x()) < eps;
        };
        const bool startsAcross = flat(0, true);
        for (int i = 0; i < 4; ++i)
            if (!flat(i, (i % 2 == 0) == startsAcross))
                return std::nullopt;
        const QRectF r = poly.boundingRect();
        if (r.width() < eps || r.height() < eps)
            return std::nullopt;
        return r;
    }

    // A quick frame's run of upright rectangles: their union filled once with plain rectangle
    // fills (no path to rasterise), then each outline as four bands of the border's width, a
    // side shared by two neighbours drawn once.
    static void fillRectRun(QPainter& p, const QVector<QRectF>& rects, const MapPolygon& look, const QRectF& near)
    {
        const QRect clip = near.toAlignedRect().adjusted(-8, -8, 8, 8);
        // Whole pixels, at least one wide, so a thin border still shows.
        const auto snap = [&](double l, double t, double r, double b) {
            const int x0 = int(std::lround(l)), y0 = int(std::lround(t));
            const int x1 = std::max(x0 + 1, int(std::lround(r))), y1 = std::max(y0 + 1, int(std::lround(b)));
            return QRect(QPoint(x0, y0), QPoint(x1 - 1, y1 - 1)) & clip;
        };
        if (look.fill.alpha()) {
            QRegion area;
            for (const QRectF& r : rects)
                area += snap(r.left(), r.top(), r.right(), r.bottom());
            for (const QRect& r : area)
                fillTranslucent(p, r, look.fill);
        }
        if (look.borderWidth <= 0 || !look.border.alpha())
            return;
        const double h = look.borderWidth / 2;
        QVector<QRect> bands;
        bands.reserve(rects.size() * 4);
        for (const QRectF& r : rects) {
            bands << snap(r.left() - h, r.top() - h, r.right() + h, r.top() + h)
                  << snap(r.left() - h, r.bottom() - h, r.right() + h, r.bottom() + h)
                  << snap(r.left() - h, r.top() + h, r.left() + h, r.bottom() - h)
                  << snap(r.right() - h, r.top() + h, r.right() + h, r.bottom() - h);
        }
        if (look.border.alpha() == 255) {
            const auto order = [](const QRect& a, const QRect& b) {
                return std::make_tuple(a.top(), a.left(), a.bottom(), a.right()) < std::make_tuple(b.top(), b.left(), b.bottom(), b.right());
            };
            std::sort(bands.begin(), bands.end(), order);
            bands.erase(std::unique(bands.begin(), bands.end()), bands.end());
            for (const QRect& r : std::as_const(bands))
                if (!r.isEmpty())
                    p.fillRect(r, look.border);
            return;
        }
        // A translucent border is blended once where outlines overlap, as its stroke would be.
        QRegion outline;
        for (const QRect& r : std::as_const(bands))
            outline += r;
        for (const QRect& r : outline)
            fillTranslucent(p, r, look.border);
    }

    // In strips of fewer rows than the raster engine hands to its worker threads: waking them
    // costs more than blending a strip, and on a busy machine the frame then waits for them.
    static void fillTranslucent(QPainter& p, const QRect& r, const QColor& colour)
    {
        constexpr int kRows = 64;
        for (int y = r.top(); y <= r.bottom(); y += kRows)
            p.fillRect(QRect(r.left(), y, r.width(), std::min(kRows, r.bottom() + 1 - y)), colour);
    }

    // Filling many translucent polygons is the costly part of a frame, so they are drawn once
    // into a picture larger than the view and that picture is moved while the map pans; it is
    // drawn again when the zoom, rotation or polygons change or a pan leaves its margin.
    // `sceneComing`: composed tiles will replace this frame, so it stays a quick one.
    void paintPolygonLayer(QPainter& p, const MapCamera& cam, const QTransform& toScreen, bool sceneComing) const
    {
        const double dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
        const QSizeF layerSize = cam.size + QSizeF(2 * kLayerMargin, 2 * kLayerMargin);
        QPointF topLeft = toScreen.map(layer.center0) - QPointF(layerSize.width() / 2, layerSize.height() / 2);
        const bool fits = topLeft.x() <= 0 && topLeft.y() <= 0 && topLeft.x() >= -2 * kLayerMargin &&
                          topLeft.y() >= -2 * kLayerMargin;
        const bool sameLook = layer.zoom == cam.zoom && layer.rotation == cam.rotation && layer.dpr == dpr &&
                              layer.size == cam.size;
        const bool secondFrame = layer.wantedZoom == cam.zoom && layer.wantedRotation == cam.rotation;
        if (!sameLook && (!secondFrame || sceneComing)) {
            // The first frame at a new zoom or rotation draws the polygons straight into the view:
            // a zoom animation changes both every frame, and building the larger picture costs
            // several times more. The picture is built once a second frame keeps them.
            layer.wantedZoom = cam.zoom;
            layer.wantedRotation = cam.rotation;
            paintQuickPolygonFrame(p, cam, toScreen, dpr);
            if (!sceneComing)
                queueRepaint();
            return;
        }
        if (!layer.valid || !fits || !sameLook) {
            redrawLayer(cam, layerSize, dpr);
            topLeft = QPointF(-kLayerMargin, -kLayerMargin);
        }
        const QPointF at(std::round(topLeft.x() * dpr) / dpr, std::round(topLeft.y() * dpr) / dpr);
        p.drawImage(at, layer.image);
    }

    // A frame between pictures: the last picture scaled to this zoom where it covers the view
    // (polygons can take long to draw), else the polygons unsmoothed (upright squares are drawn
    // as whole-pixel rectangles in less time); its edges are redrawn smooth right after it.
    void paintQuickPolygonFrame(QPainter& p, const MapCamera& cam, const QTransform& toScreen, double dpr) const
    {
        const QRectF view(QPointF(0, 0), cam.size);
        if (!(cam.rotation == 0.0 && polygonsUpright) && layer.valid && layer.rotation == cam.rotation &&
            layer.dpr == dpr) {
            const double k = std::exp2(cam.zoom - layer.zoom);
            const QSizeF drawn = QSizeF(layer.image.size()) / dpr * k;
            const QPointF centre = toScreen.map(layer.center0);
            const QRectF target(centre - QPointF(drawn.width() / 2, drawn.height() / 2), drawn);
            if (target.contains(view)) {
                p.drawImage(target, layer.image);
                return;
            }
        }
        paintPolygons(p, toScreen, view, false);
    }

    // Draws the polygons into a new picture the view's size plus the margin, centred on the camera.
    void redrawLayer(const MapCamera& cam, const QSizeF& layerSize, double dpr) const
    {
        MapCamera big = cam;
        big.size = layerSize;
        layer.image = QImage((layerSize * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
        layer.image.setDevicePixelRatio(dpr);
        layer.image.fill(Qt::transparent);
        {
            QPainter lp(&layer.image);
            paintPolygons(lp, worldTransform(big), QRectF(QPointF(0, 0), layerSize));
        }
        layer.center0 = mercator::project(cam.center);
        layer.zoom = cam.zoom;
        layer.rotation = cam.rotation;
        layer.dpr = dpr;
        layer.size = cam.size;
        layer.valid = true;
    }

    QImage composeSceneTile(const TileKey& key, const QImage& base, double dpr) const
    {
        const double t = mercator::kTileSize;
        QImage img(QSize(int(t * dpr), int(t * dpr)), QImage::Format_RGB32);
        img.setDevicePixelRatio(dpr);
        img.fill(options.background);
        QPainter p(&img);
        p.drawImage(QRectF(0, 0, t, t), base);
        const double k = std::ldexp(1.0, key.z);
        const QTransform toTile(k, 0, 0, k, -key.x * t, -key.y * t);
        const QRectF area(0, 0, t, t);
        if (!polygons.isEmpty())
            paintPolygons(p, toTile, area);
        paintMarkers(p, toTile, area, dpr);
        return img;
    }

    // Paints the view from composed tiles when it can: upright, at a tile's own zoom, with every
    // visible tile in memory and faded in. False leaves the frame untouched for the general path.
    // `coming` is set when the view's composed tiles are on their way.
    bool paintSceneTiles(QPainter& p, const MapCamera& cam, bool fade, bool& coming) const
    {
        if (!tiles || cam.rotation != 0.0)
            return false;
        const MapTileSource& s = tiles->source();
        const int tz = tileZoomFor(cam.zoom, s.minNativeZoom, s.maxNativeZoom);
        if (std::abs(tileScale(cam.zoom, tz) - 1.0) > 1e-9)
            return false;
        const TileRange r = tilesCovering(cam, tz);
        if (!baseTilesShown(r, tz, fade))
            return false;
        const double dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
        if (dpr != sceneDpr) {
            sceneTiles.clear();
            sceneDpr = dpr;
        }
        // Composing a whole view of scene tiles takes several frames' time: a new zoom level or
        // look is drawn on the general path first, and its scene tiles are composed after it.
        if (sceneTilesMissing(r, tz)) {
            queueSceneWork();
            coming = true;
            return false;
        }
        const double t = mercator::kTileSize;
        const QPointF c = mercator::project(cam.center, cam.zoom);
        const QPointF origin(std::round(cam.size.width() / 2 - c.x()), std::round(cam.size.height() / 2 - c.y()));
        const QRectF covered(origin + QPointF(r.minX * t, r.minY * t), origin + QPointF((r.maxX + 1) * t, (r.maxY + 1) * t));
        if (!covered.contains(QRectF(QPointF(0, 0), cam.size)))
            p.fillRect(QRectF(QPointF(0, 0), cam.size), options.background);
        for (int y = r.minY; y <= r.maxY; ++y) {
            for (int x = r.minX; x <= r.maxX; ++x) {
                const TileKey key{tz, x, y};
                const QImage* base = tiles->image(key);
                SceneTile& scene = sceneTiles[key];
                if (scene.image.isNull() || scene.baseKey != base->cacheKey()) {
                    scene.image = composeSceneTile(key, *base, dpr);
                    scene.baseKey = base->cacheKey();
                }
                p.drawImage(origin + QPointF(x * t, y * t), scene.image);
            }
        }
        trimSceneTiles(r, tz);
        return true;
    }

    // Every map tile of the range in memory and, when tiles fade in, done fading.
    bool baseTilesShown(const TileRange& r, int tz, bool fade) const
    {
        for (int y = r.minY; y <= r.maxY; ++y)
            for (int x = r.minX; x <= r.maxX; ++x)
                if (!tiles->image({tz, x, y}) || (fade && tiles->opacity({tz, x, y}) < 1.0))
                    return false;
        return true;
    }

    // Keeps what a pan back would need; drops the rest once the cache has grown.
    void trimSceneTiles(const TileRange& r, int tz) const
    {
        if (sceneTiles.size() <= 3 * r.count() + 16)
            return;
        for (auto it = sceneTiles.begin(); it != sceneTiles.end();) {
            const TileKey& k = it.key();
            const bool near =
                k.z == tz && k.x >= r.minX - 2 && k.x <= r.maxX + 2 && k.y >= r.minY - 2 && k.y <= r.maxY + 2;
            it = near ? std::next(it) : sceneTiles.erase(it);
        }
    }

    void invalidateScene() { sceneTiles.clear(); }

    bool sceneTileMissing(const TileKey& key) const
    {
        const QImage* base = tiles->image(key);
        if (!base)
            return false;  // nothing to compose until the tile arrives
        const auto it = sceneTiles.constFind(key);
        return it == sceneTiles.cend() || it->image.isNull() || it->baseKey != base->cacheKey();
    }

    bool sceneTilesMissing(const TileRange& r, int tz) const
    {
        for (int y = r.minY; y <= r.maxY; ++y)
            for (int x = r.minX; x <= r.maxX; ++x)
                if (sceneTileMissing({tz, x, y}))
                    return true;
        return false;
    }

    void queueRepaint() const
    {
        if (repaintQueued)
            return;
        repaintQueued = true;
        QTimer::singleShot(0, q, [this] {
            repaintQueued = false;
            q->update();
        });
    }

    void queueSceneWork() const
    {
        if (sceneWorkQueued)
            return;
        sceneWorkQueued = true;
        QTimer::singleShot(0, q, [this] { composeSomeSceneTiles(); });
    }

    // A few scene tiles per event-loop turn, so input and frames go on in between; the view is
    // repainted from them once all of its tiles are ready.
    void composeSomeSceneTiles() const
    {
        sceneWorkQueued = false;
        if (!tiles || camera.rotation != 0.0 || sceneDpr <= 0)
            return;
        const MapTileSource& s = tiles->source();
        const int tz = tileZoomFor(camera.zoom, s.minNativeZoom, s.maxNativeZoom);
        if (std::abs(tileScale(camera.zoom, tz) - 1.0) > 1e-9)
            return;
        const TileRange r = tilesCovering(camera, tz);
        int budget = kSceneTilesPerTurn;
        for (int y = r.minY; y <= r.maxY && budget > 0; ++y) {
            for (int x = r.minX; x <= r.maxX && budget > 0; ++x) {
                const TileKey key{tz, x, y};
                if (!sceneTileMissing(key))
                    continue;
                const QImage* base = tiles->image(key);
                SceneTile& scene = sceneTiles[key];
                scene.image = composeSceneTile(key, *base, sceneDpr);
                scene.baseKey = base->cacheKey();
                --budget;
            }
        }
        if (sceneTilesMissing(r, tz))
            queueSceneWork();
        else
            q->update();
    }

    void paintMarkers(QPainter& p, const QTransform& toScreen, const QRectF& view, double dpr) const
    {
        if (markers.isEmpty())
            return;
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        for (qsizetype i = 0; i < markers.size(); ++i) {
            const MapMarker& m = markers[i];
            const QRectF box = m.boxAt(toScreen.map(markersWorld0[i]));
            if (!box.intersects(view))
                continue;
            if (!m.look.isEmpty()) {
                // Whole device pixels: a plain blit, and the picture stays sharp.
                const QPointF at(std::round(box.left() * dpr) / dpr, std::round(box.top() * dpr) / dpr);
                p.drawImage(at, markerPicture(m, dpr));
            } else if (m.paint) {
                p.save();
                m.paint(p, box);
                p.restore();
            }
        }
        p.restore();
    }

    void paint(QPainter& p, const MapCamera& cam, bool fade, bool cached = true) const
    {
        bool sceneComing = false;
        if (cached && paintSceneTiles(p, cam, fade, sceneComing))
            return;
        const QRectF view(QPointF(0, 0), cam.size);
        p.fillRect(view, options.background);
        if (tiles)
            paintTiles(p, cam, fade);

        const QTransform toScreen = worldTransform(cam);
        if (!polygons.isEmpty()) {
            if (cached)
                paintPolygonLayer(p, cam, toScreen, sceneComing);
            else
                paintPolygons(p, toScreen, view);
        }

        paintMarkers(p, toScreen, view, p.device() ? p.device()->devicePixelRatioF() : 1.0);
    }

    void applyPendingFit()
    {
        if (!pendingFit)
            return;
        const auto [bounds, padding] = *pendingFit;
        pendingFit.reset();
        q->setCamera(fitCamera(bounds, camera.size, padding, camera.rotation, options.minZoom, options.maxZoom),
                     MapEventKind::Move, MapEventSource::Fit);
    }
};

MapController::MapController(MapView* view) : QObject(view), m_view(view) {}

void MapController::move(const LatLng& center, double zoom)
{
    MapCamera cam = m_view->camera();
    cam.center = clampCenter(center);
    cam.zoom = m_view->d->clampZoom(zoom);
    m_view->d->stopAnimation();
    m_view->setCamera(cam, MapEventKind::Move, MapEventSource::Controller);
}

void MapController::rotate(double degrees)
{
    MapCamera cam = m_view->camera();
    cam.rotation = degrees;
    m_view->setCamera(cam, MapEventKind::Rotate, MapEventSource::Controller);
}

void MapController::fitBounds(const LatLngBounds& bounds, const QMarginsF& padding)
{
    m_view->d->stopAnimation();
    m_view->d->pendingFit = std::make_pair(bounds, padding);
    if (m_view->isReady())
        m_view->d->applyPendingFit();
}

MapCamera MapController::camera() const { return m_view->camera(); }
LatLngBounds MapController::visibleBounds() const { return m_view->camera().visibleBounds(); }
bool MapController::isReady() const { return m_view->isReady(); }

MapView::MapView(const MapOptions& options, QWidget* parent) : QWidget(parent), d(std::make_unique<Private>(this))
{
    d->options = options;
    d->camera.center = clampCenter(options.initialCenter);
    d->camera.zoom = d->clampZoom(options.initialZoom);
    d->camera.rotation = options.initialRotation;
    d->controller = new MapController(this);
    connect(this, &MapView::ready, d->controller, &MapController::ready);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(false);
    setFocusPolicy(Qt::ClickFocus);
    setMinimumSize(1, 1);
    grabGesture(Qt::PinchGesture);
    setInteractive(options.interactive);
}

MapView::~MapView() = default;

MapController* MapView::controller() const { return d->controller; }
const MapOptions& MapView::options() const { return d->options; }
const MapCamera& MapView::camera() const { return d->camera; }
bool MapView::isReady() const { return d->ready; }

void MapView::setGestures(MapGesture gestures) { d->options.gestures = gestures; }

void MapView::setInteractive(bool interactive)
{
    d->options.interactive = interactive;
    if (!interactive) {
        d->pressed = d->dragging = false;
        d->stopAnimation();
    }
    setAttribute(Qt::WA_TransparentForMouseEvents, !interactive);
    if (!interactive)
        setCursor(Qt::ArrowCursor);
    else
        setCursor(Qt::OpenHandCursor);
}

void MapView::setZoomLimits(double minZoom, double maxZoom)
{
    d->options.minZoom = minZoom;
    d->options.maxZoom = std::max(minZoom, maxZoom);
    MapCamera cam = d->camera;
    cam.zoom = d->clampZoom(cam.zoom);
    if (cam.zoom != d->camera.zoom)
        setCamera(cam, MapEventKind::Move, MapEventSource::Controller);
}

void MapView::setBackground(const QColor& color)
{
    d->options.background = color;
    d->invalidateScene();
    update();
}

namespace {
// Light text is drawn on dark surfaces (a widget's window colour may be cleared by style sheets).
bool drawsDark(const QWidget* w)
{
    return w->palette().color(QPalette::Text).lightness() >= 128;
}
}  // namespace

const MapTileSource& MapView::tileSource() const
{
    static const MapTileSource none;
    return d->tiles ? d->tiles->source() : none;
}

void MapView::followThemeDarkness()
{
    const bool dark = drawsDark(this);
    if (!d->tiles || !d->themeDark || *d->themeDark == dark)
        return;
    MapTileSource source = d->tiles->source();
    source.dark = dark;
    setTileSource(source);
}

void MapView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Checked once the theme's palette and style sheet are both in place.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
        QMetaObject::invokeMethod(this, &MapView::followThemeDarkness, Qt::QueuedConnection);
}

void MapView::setTileSource(const MapTileSource& source)
{
    d->themeDark = drawsDark(this);
    delete d->tiles;
    d->invalidateScene();
    d->tiles = new TileLoader(source, this);
    connect(d->tiles, &TileLoader::tileArrived, this, [this] {
        update();
        if (d->tiles->isFading())
            d->startFrames();
    });
    connect(d->tiles, &TileLoader::settled, this, &MapView::tilesSettledNow);
    d->updateTiles();
    update();
}

void MapView::setPolygons(QVector<MapPolygon> polygons)
{
    d->polygons = std::move(polygons);
    d->polygonsWorld0.clear();
    d->polygonsWorld0.reserve(d->polygons.size());
    for (const MapPolygon& poly : std::as_const(d->polygons)) {
        QPolygonF world;
        world.reserve(poly.points.size());
        for (const LatLng& p : poly.points)
            world << mercator::project(p);
        d->polygonsWorld0.push_back(std::move(world));
    }
    d->polygonsUpright = true;
    for (qsizetype i = 0; i < d->polygons.size() && d->polygonsUpright; ++i)
        d->polygonsUpright = !d->polygons[i].dotted && Private::uprightRect(d->polygonsWorld0[i]).has_value();
    d->layer.valid = false;
    d->invalidateScene();
    update();
}

const QVector<MapPolygon>& MapView::polygons() const { return d->polygons; }

void MapView::setMarkers(QVector<MapMarker> markers)
{
    d->markers = std::move(markers);
    d->markersWorld0.clear();
    d->markersWorld0.reserve(d->markers.size());
    for (const MapMarker& m : std::as_const(d->markers))
        d->markersWorld0.push_back(mercator::project(m.position));
    d->invalidateScene();
    update();
}

const QVector<MapMarker>& MapView::markers() const { return d->markers; }

bool MapView::tilesSettled() const { return !d->tiles || d->tiles->isSettled(); }
bool MapView::tilesComplete() const { return d->tiles && d->tiles->isComplete(); }
int MapView::tilesRequested() const { return d->tiles ? d->tiles->stats().requested : 0; }
int MapView::tilesAborted() const { return d->tiles ? d->tiles->stats().aborted : 0; }

QImage MapView::renderToImage(double scale) const
{
    QImage image((QSizeF(size()) * scale).toSize().expandedTo({1, 1}), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    QPainter p(&image);
    d->syncSize();
    d->paint(p, d->camera, false, false);
    return image;
}

void MapView::render(QPainter& painter) const
{
    d->syncSize();
    d->paint(painter, d->camera, true);
}

void MapView::setCamera(const MapCamera& camera, MapEventKind kind, MapEventSource source)
{
    MapCamera next = camera;
    next.size = size();
    next.center = clampCenter(next.center);
    next.zoom = d->clampZoom(next.zoom);
    d->camera = next;
    d->updateTiles();
    update();
    d->emitEvent(kind, source);
}

bool MapView::event(QEvent* e)
{
    if (e->type() == QEvent::NativeGesture && d->options.interactive) {
        auto* g = static_cast<QNativeGestureEvent*>(e);
        const QPointF at = g->position();
        if (g->gestureType() == Qt::ZoomNativeGesture && has(d->options.gestures, MapGesture::Pinch)) {
            d->stopAnimation();
            setCamera(d->camera.zoomedAround(d->clampZoom(d->camera.zoom + std::log2(1.0 + g->value())), at),
                      MapEventKind::Move, MapEventSource::Pinch);
            return true;
        }
        if (g->gestureType() == Qt::RotateNativeGesture && has(d->options.gestures, MapGesture::Rotate)) {
            MapCamera cam = d->camera;
            cam.rotation += g->value();
            setCamera(cam, MapEventKind::Rotate, MapEventSource::RotateGesture);
            return true;
        }
    }
    if (e->type() == QEvent::Gesture && d->options.interactive) {
        auto* ge = static_cast<QGestureEvent*>(e);
        if (auto* pinch = static_cast<QPinchGesture*>(ge->gesture(Qt::PinchGesture))) {
            if (pinch->state() == Qt::GestureStarted) {
                d->stopAnimation();
                d->pinchStartZoom = d->camera.zoom;
                d->pinchStartRotation = d->camera.rotation;
                d->emitEvent(MapEventKind::MoveStart, MapEventSource::Pinch);
            }
            const QPointF at = mapFromGlobal(pinch->centerPoint());
            MapCamera cam = d->camera;
            if (has(d->options.gestures, MapGesture::Pinch))
                cam = cam.zoomedAround(d->clampZoom(d->pinchStartZoom + std::log2(pinch->totalScaleFactor())), at)
                          .pannedBy(mapFromGlobal(pinch->centerPoint()) - mapFromGlobal(pinch->lastCenterPoint()));
            if (has(d->options.gestures, MapGesture::Rotate))
                cam.rotation = d->pinchStartRotation + pinch->totalRotationAngle();
            setCamera(cam, MapEventKind::Move, MapEventSource::Pinch);
            if (pinch->state() == Qt::GestureFinished || pinch->state() == Qt::GestureCanceled)
                d->emitEvent(MapEventKind::MoveEnd, MapEventSource::Pinch);
            ge->accept(pinch);
            return true;
        }
    }
    return QWidget::event(e);
}

void MapView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    d->paint(p, d->camera, true);
    if (d->tiles && d->tiles->isFading())
        d->startFrames();
}

void MapView::resizeEvent(QResizeEvent*)
{
    // The centre stays where it is; only the view's extent changes.
    d->camera.size = size();
    d->updateTiles();
    if (!d->ready && !d->readyQueued && !size().isEmpty()) {
        d->readyQueued = true;
        QTimer::singleShot(0, this, [this] {
            d->ready = true;
            d->applyPendingFit();
            Q_EMIT ready();
        });
    }
}

void MapView::mousePressEvent(QMouseEvent* e)
{
    if (!d->options.interactive)
        return e->ignore();
    if (e->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(e);
    d->stopAnimation();
    d->pressed = true;
    d->dragging = false;
    d->pressPos = d->lastPos = e->position();
    d->samples.clear();
    d->samples.push_back({d->clock.elapsed(), e->position()});
    e->accept();
}

void MapView::mouseMoveEvent(QMouseEvent* e)
{
    if (!d->pressed)
        return QWidget::mouseMoveEvent(e);
    const QPointF pos = e->position();
    if (!d->dragging) {
        const QPointF moved = pos - d->pressPos;
        if (std::hypot(moved.x(), moved.y()) <= kTapSlop || !has(d->options.gestures, MapGesture::Drag))
            return;
        d->dragging = true;
        setCursor(Qt::ClosedHandCursor);
        d->emitEvent(MapEventKind::MoveStart, MapEventSource::Drag);
    }
    setCamera(d->camera.pannedBy(pos - d->lastPos), MapEventKind::Move, MapEventSource::Drag);
    d->lastPos = pos;
    d->samples.push_back({d->clock.elapsed(), pos});
    while (d->samples.size() > 2 && d->samples.back().ms - d->samples.front().ms > 80)
        d->samples.pop_front();
}

void MapView::mouseReleaseEvent(QMouseEvent* e)
{
    if (!d->options.interactive)
        return e->ignore();
    if (e->button() != Qt::LeftButton || !d->pressed)
        return QWidget::mouseReleaseEvent(e);
    d->pressed = false;
    if (d->dragging) {
        d->dragging = false;
        setCursor(Qt::OpenHandCursor);
        d->emitEvent(MapEventKind::MoveEnd, MapEventSource::Drag);
        // Speed over the last few moves; a pause before release means no fling.
        const auto& first = d->samples.front();
        const qint64 now = d->clock.elapsed();
        const double dt = (now - first.ms) / 1000.0;
        if (has(d->options.gestures, MapGesture::Fling) && d->samples.size() >= 2 && dt > 0.005 &&
            now - d->samples.back().ms < 50) {
            const QPointF v = (e->position() - first.pos) / dt;
            if (std::hypot(v.x(), v.y()) >= kFlingMinSpeed) {
                d->anim = Private::Anim::Fling;
                d->animStart = d->camera;
                d->flingVelocity = v;
                d->animStartMs = now;
                d->emitEvent(MapEventKind::FlingStart, MapEventSource::Fling);
                d->startFrames();
            }
        }
        return;
    }
    const int hit = hitTestMarkers(d->markers, d->camera, e->position());
    if (hit >= 0)
        Q_EMIT markerTapped(d->markers[hit].key);
    else
        Q_EMIT mapTapped(d->camera.toLatLng(e->position()));
}

void MapView::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (!d->options.interactive)
        return e->ignore();
    if (e->button() != Qt::LeftButton || !has(d->options.gestures, MapGesture::DoubleClickZoom))
        return QWidget::mouseDoubleClickEvent(e);
    // The second press still counts as a press, so a drag may follow.
    d->pressed = false;
    if (hitTestMarkers(d->markers, d->camera, e->position()) >= 0)
        return;
    d->stopAnimation();
    d->anim = Private::Anim::DoubleClick;
    d->animStart = d->camera;
    d->zoomTarget = d->clampZoom(d->camera.zoom + 1.0);
    d->zoomAnchor = e->position();
    d->animStartMs = d->clock.elapsed();
    d->emitEvent(MapEventKind::DoubleClickZoomStart, MapEventSource::DoubleClick);
    d->startFrames();
}

void MapView::wheelEvent(QWheelEvent* e)
{
    if (!d->options.interactive)
        return e->ignore();
    if (!has(d->options.gestures, MapGesture::WheelZoom))
        return QWidget::wheelEvent(e);
    const double notches = e->angleDelta().y() / 120.0;
    if (notches == 0.0)
        return;
    d->stopAnimation();
    const double z = d->clampZoom(d->camera.zoom + notches * kWheelZoomPerNotch);
    setCamera(d->camera.zoomedAround(z, e->position()), MapEventKind::WheelZoom, MapEventSource::Wheel);
    e->accept();
}

}  // namespace zelmo
