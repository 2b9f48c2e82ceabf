#include "presentation/widgets/map/map_view.h"

#include "presentation/widgets/map/map_gestures.h"
#include "presentation/widgets/map/map_scene.h"
#include "presentation/widgets/map/map_scene_cache.h"
#include "presentation/widgets/map/map_tile_loader.h"

#include <QEvent>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <optional>

namespace zelmo {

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

    // The theme's darkness when the tile source was set: a theme change flips the tiles' inversion.
    std::optional<bool> themeDark;
    MapScene scene;
    MapSceneCache cache;
    MapGestures gestures;

    explicit Private(MapView* view)
        : q(view), cache(scene, camera, view), gestures(view, [this] { return scene.tiles && scene.tiles->isFading(); })
    {
    }

    // A hidden view gets its resize event only when shown; its size is its size already.
    void syncSize() { camera.size = q->size(); }

    void updateTiles()
    {
        syncSize();
        TileLoader* tiles = scene.tiles;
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

    void applyPendingFit()
    {
        if (!pendingFit)
            return;
        const auto [bounds, padding] = *pendingFit;
        pendingFit.reset();
        q->setCamera(fitCamera(bounds, camera.size, padding, camera.rotation, options.minZoom, options.maxZoom),
                     MapEventKind::move, MapEventSource::fit);
    }
};

MapController::MapController(MapView* view) : QObject(view), m_view(view) {}

void MapController::move(const LatLng& center, double zoom)
{
    MapCamera cam = m_view->camera();
    cam.center = clampCenter(center);
    cam.zoom = m_view->d->options.clampZoom(zoom);
    m_view->d->gestures.stopAnimation();
    m_view->setCamera(cam, MapEventKind::move, MapEventSource::controller);
}

void MapController::rotate(double degrees)
{
    MapCamera cam = m_view->camera();
    cam.rotation = degrees;
    m_view->setCamera(cam, MapEventKind::rotate, MapEventSource::controller);
}

void MapController::fitBounds(const LatLngBounds& bounds, const QMarginsF& padding)
{
    m_view->d->gestures.stopAnimation();
    m_view->d->pendingFit = std::make_pair(bounds, padding);
    if (m_view->isReady())
        m_view->d->applyPendingFit();
}

MapCamera MapController::camera() const
{
    return m_view->camera();
}
LatLngBounds MapController::visibleBounds() const
{
    return m_view->camera().visibleBounds();
}
bool MapController::isReady() const
{
    return m_view->isReady();
}

MapView::MapView(const MapOptions& options, QWidget* parent) : QWidget(parent), d(std::make_unique<Private>(this))
{
    d->options = options;
    d->scene.background = options.background;
    d->camera.center = clampCenter(options.initialCenter);
    d->camera.zoom = options.clampZoom(options.initialZoom);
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

MapController* MapView::controller() const
{
    return d->controller;
}
const MapOptions& MapView::options() const
{
    return d->options;
}
const MapCamera& MapView::camera() const
{
    return d->camera;
}
bool MapView::isReady() const
{
    return d->ready;
}

void MapView::setGestures(MapGesture gestures)
{
    d->options.gestures = gestures;
}

void MapView::setInteractive(bool interactive)
{
    d->options.interactive = interactive;
    if (!interactive)
        d->gestures.cancel();
    setAttribute(Qt::WA_TransparentForMouseEvents, !interactive);
    if (!interactive)
        setCursor(Qt::ArrowCursor);
    else
        setCursor(Qt::OpenHandCursor);
}

void MapView::setBackground(const QColor& color)
{
    d->options.background = color;
    d->scene.background = color;
    d->cache.invalidate();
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
    return d->scene.tiles ? d->scene.tiles->source() : none;
}

void MapView::followThemeDarkness()
{
    const bool dark = drawsDark(this);
    if (!d->scene.tiles || !d->themeDark || *d->themeDark == dark)
        return;
    MapTileSource source = d->scene.tiles->source();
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
    delete d->scene.tiles;
    d->cache.invalidate();
    d->scene.tiles = new TileLoader(source, this);
    connect(d->scene.tiles, &TileLoader::tileArrived, this, [this] {
        update();
        if (d->scene.tiles->isFading())
            d->gestures.startFrames();
    });
    connect(d->scene.tiles, &TileLoader::settled, this, &MapView::tilesSettledNow);
    d->updateTiles();
    update();
}

void MapView::setPolygons(QVector<MapPolygon> polygons)
{
    d->scene.setPolygons(std::move(polygons));
    d->cache.overlayChanged();
    update();
}

const QVector<MapPolygon>& MapView::polygons() const
{
    return d->scene.polygons;
}

void MapView::setMarkers(QVector<MapMarker> markers)
{
    d->scene.setMarkers(std::move(markers));
    d->cache.overlayChanged();
    update();
}

const QVector<MapMarker>& MapView::markers() const
{
    return d->scene.markers;
}

bool MapView::tilesSettled() const
{
    return !d->scene.tiles || d->scene.tiles->isSettled();
}
bool MapView::tilesComplete() const
{
    return d->scene.tiles && d->scene.tiles->isComplete();
}
bool MapView::tilesFading() const
{
    return d->scene.tiles && d->scene.tiles->isFading();
}
int MapView::tilesRequested() const
{
    return d->scene.tiles ? d->scene.tiles->stats().requested : 0;
}
int MapView::tilesAborted() const
{
    return d->scene.tiles ? d->scene.tiles->stats().aborted : 0;
}

QImage MapView::renderToImage(double scale) const
{
    QImage image((QSizeF(size()) * scale).toSize().expandedTo({1, 1}), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    QPainter p(&image);
    d->syncSize();
    d->scene.paintAll(p, d->camera, false);
    return image;
}

void MapView::render(QPainter& painter) const
{
    d->syncSize();
    d->cache.paint(painter, d->camera, true);
}

void MapView::setCamera(const MapCamera& camera, MapEventKind kind, MapEventSource source)
{
    MapCamera next = camera;
    next.size = size();
    next.center = clampCenter(next.center);
    next.zoom = d->options.clampZoom(next.zoom);
    d->camera = next;
    d->updateTiles();
    update();
    Q_EMIT mapEvent(MapEvent{kind, source, d->camera});
}

bool MapView::event(QEvent* e)
{
    if ((e->type() == QEvent::NativeGesture || e->type() == QEvent::Gesture) && d->gestures.gesture(e))
        return true;
    return QWidget::event(e);
}

void MapView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    d->cache.paint(p, d->camera, true);
    if (d->scene.tiles && d->scene.tiles->isFading())
        d->gestures.startFrames();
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
    if (!d->gestures.press(e))
        QWidget::mousePressEvent(e);
}

void MapView::mouseMoveEvent(QMouseEvent* e)
{
    if (!d->gestures.move(e))
        QWidget::mouseMoveEvent(e);
}

void MapView::mouseReleaseEvent(QMouseEvent* e)
{
    if (!d->gestures.release(e))
        QWidget::mouseReleaseEvent(e);
}

void MapView::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (!d->gestures.doubleClick(e))
        QWidget::mouseDoubleClickEvent(e);
}

void MapView::wheelEvent(QWheelEvent* e)
{
    if (!d->gestures.wheel(e))
        QWidget::wheelEvent(e);
}

}  // namespace zelmo
