#include "presentation/widgets/map/map_scene_cache.h"

#include "presentation/widgets/map/map_scene.h"

#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <cmath>

namespace zelmo {

namespace {

constexpr int kSceneTilesPerTurn = 4;
constexpr double kLayerMargin = 256.0;  // pixels the overlay picture reaches beyond the view

}  // namespace

MapSceneCache::MapSceneCache(const MapScene& scene, const MapCamera& camera, QWidget* view)
    : m_scene(scene), m_camera(camera), m_view(view)
{
}

// Filling translucent polygons and blending pins are the costly parts of a frame, so they are
// drawn once into a picture larger than the view and that picture is moved while the map pans;
// it is drawn again when the zoom, rotation, polygons or markers change or a pan leaves its
// margin. `sceneComing`: composed tiles will replace this frame, so it stays a quick one.
void MapSceneCache::paintOverlayLayer(QPainter& p, const MapCamera& cam, const QTransform& toScreen,
                                      bool sceneComing) const
{
    const double dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    const bool sameLook = m_layer.valid && m_layer.zoom == cam.zoom && m_layer.rotation == cam.rotation &&
                          m_layer.dpr == dpr && m_layer.size == cam.size;
    const bool secondFrame = m_layer.wantedZoom == cam.zoom && m_layer.wantedRotation == cam.rotation;
    if (!sameLook && (!secondFrame || sceneComing)) {
        // The first frame at a new zoom or rotation draws straight into the view: a zoom
        // animation changes both every frame, and building the larger picture costs several
        // times more. The picture is built once a second frame keeps them.
        m_layer.wantedZoom = cam.zoom;
        m_layer.wantedRotation = cam.rotation;
        if (!paintScaledLayer(p, cam, toScreen, dpr))
            paintOverlayDirect(p, toScreen, QRectF(QPointF(0, 0), cam.size), dpr);
        if (!sceneComing)
            queueRepaint();
        return;
    }
    if (!layerFits(cam, dpr))
        redrawLayer(cam, dpr);
    const QSizeF layerSize = QSizeF(m_layer.image.size()) / dpr;
    const QPointF topLeft = toScreen.map(m_layer.center0) - QPointF(layerSize.width() / 2, layerSize.height() / 2);
    p.drawImage(QPointF(std::round(topLeft.x() * dpr) / dpr, std::round(topLeft.y() * dpr) / dpr), m_layer.image);
}

// The picture was drawn at this zoom, rotation and size and still covers the view.
bool MapSceneCache::layerFits(const MapCamera& cam, double dpr) const
{
    if (!m_layer.valid || m_layer.zoom != cam.zoom || m_layer.rotation != cam.rotation || m_layer.dpr != dpr ||
        m_layer.size != cam.size)
        return false;
    const QPointF topLeft = worldTransform(cam).map(m_layer.center0) - QPointF(kLayerMargin, kLayerMargin) -
                            QPointF(cam.size.width() / 2, cam.size.height() / 2);
    return topLeft.x() <= 0 && topLeft.y() <= 0 && topLeft.x() >= -2 * kLayerMargin && topLeft.y() >= -2 * kLayerMargin;
}

// A frame between pictures where polygons take long to draw (not upright squares): the last
// picture scaled to this zoom where it covers the view. False leaves the frame to be drawn
// directly; upright squares are drawn as whole-pixel rectangles in less time.
bool MapSceneCache::paintScaledLayer(QPainter& p, const MapCamera& cam, const QTransform& toScreen, double dpr) const
{
    if ((cam.rotation == 0.0 && m_scene.polygonsUpright) || !m_layer.valid || m_layer.rotation != cam.rotation ||
        m_layer.dpr != dpr)
        return false;
    const QSizeF drawn = QSizeF(m_layer.image.size()) / dpr * std::exp2(cam.zoom - m_layer.zoom);
    const QPointF centre = toScreen.map(m_layer.center0);
    const QRectF target(centre - QPointF(drawn.width() / 2, drawn.height() / 2), drawn);
    if (!target.contains(QRectF(QPointF(0, 0), cam.size)))
        return false;
    p.drawImage(target, m_layer.image);
    return true;
}

// Polygons (a quick frame: unsmoothed, upright squares as whole-pixel rectangles) and markers
// straight into the view's `area`.
void MapSceneCache::paintOverlayDirect(QPainter& p, const QTransform& toScreen, const QRectF& area, double dpr) const
{
    if (!m_scene.polygons.isEmpty())
        m_scene.paintPolygons(p, toScreen, area, false);
    m_scene.paintMarkers(p, toScreen, area, dpr);
}

// Draws the polygons and markers into a new picture the view's size plus the margin, centred
// on the camera.
void MapSceneCache::redrawLayer(const MapCamera& cam, double dpr) const
{
    MapCamera big = cam;
    big.size = cam.size + QSizeF(2 * kLayerMargin, 2 * kLayerMargin);
    const QSize pixels = (big.size * dpr).toSize();
    // The last picture's memory is reused when the size holds (each zoom step draws a new one).
    if (m_layer.image.size() != pixels)
        m_layer.image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    m_layer.image.setDevicePixelRatio(dpr);
    m_layer.image.fill(Qt::transparent);
    {
        QPainter lp(&m_layer.image);
        const QRectF area(QPointF(0, 0), big.size);
        const QTransform toLayer = worldTransform(big);
        if (!m_scene.polygons.isEmpty())
            m_scene.paintPolygons(lp, toLayer, area);
        m_scene.paintMarkers(lp, toLayer, area, dpr);
    }
    m_layer.center0 = mercator::project(cam.center);
    m_layer.zoom = cam.zoom;
    m_layer.rotation = cam.rotation;
    m_layer.dpr = dpr;
    m_layer.size = cam.size;
    m_layer.valid = true;
}

// Between the tiles' own levels every tile is drawn scaled and smoothed, which costs many
// blits, so once the zoom holds the scaled tiles are drawn into a picture larger than the view
// and a pan moves it. Drawn again when a tile it shows changes or arrives; while a tile of the
// view is missing or fading in, the tiles are drawn directly. False leaves the frame untouched.
bool MapSceneCache::paintBaseLayer(QPainter& p, const MapCamera& cam, bool fade) const
{
    if (!m_scene.tiles || cam.rotation != 0.0)
        return false;
    const MapTileSource& s = m_scene.tiles->source();
    const int tz = tileZoomFor(cam.zoom, s.minNativeZoom, s.maxNativeZoom);
    if (std::abs(tileScale(cam.zoom, tz) - 1.0) < 1e-9 || !baseTilesShown(tilesCovering(cam, tz), tz, fade))
        return false;
    const double dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    const QSizeF layerSize = cam.size + QSizeF(2 * kLayerMargin, 2 * kLayerMargin);
    const QTransform toScreen = worldTransform(cam);
    QPointF topLeft = toScreen.map(m_base.center0) - QPointF(layerSize.width() / 2, layerSize.height() / 2);
    const bool fits = m_base.valid && m_base.zoom == cam.zoom && m_base.dpr == dpr && m_base.size == cam.size &&
                      topLeft.x() <= 0 && topLeft.y() <= 0 && topLeft.x() >= -2 * kLayerMargin &&
                      topLeft.y() >= -2 * kLayerMargin && baseTilesKey(m_base.range) == m_base.tilesKey;
    if (!fits) {
        if (m_base.wantedZoom != cam.zoom) {  // a zoom animation's frame: not worth a picture
            m_base.wantedZoom = cam.zoom;
            return false;
        }
        MapCamera big = cam;
        big.size = layerSize;
        const QSize pixels = (layerSize * dpr).toSize();
        if (m_base.image.size() != pixels)
            m_base.image = QImage(pixels, QImage::Format_RGB32);
        m_base.image.setDevicePixelRatio(dpr);
        {
            QPainter lp(&m_base.image);
            m_scene.paintBase(lp, big, false);
        }
        m_base.center0 = mercator::project(cam.center);
        m_base.zoom = cam.zoom;
        m_base.dpr = dpr;
        m_base.size = cam.size;
        m_base.range = tilesCovering(big, tz);
        m_base.tilesKey = baseTilesKey(m_base.range);
        m_base.valid = true;
        topLeft = QPointF(-kLayerMargin, -kLayerMargin);
    }
    p.drawImage(QPointF(std::round(topLeft.x() * dpr) / dpr, std::round(topLeft.y() * dpr) / dpr), m_base.image);
    return true;
}

// Which images the tiles of `r` are now, missing and fading ones included.
size_t MapSceneCache::baseTilesKey(const TileRange& r) const
{
    size_t key = qHashMulti(0, r.zoom, r.minX, r.minY, r.maxX, r.maxY);
    for (int y = r.minY; y <= r.maxY; ++y)
        for (int x = r.minX; x <= r.maxX; ++x) {
            const TileKey k{r.zoom, x, y};
            const QImage* img = m_scene.tiles->image(k);
            key = qHashMulti(key, img && m_scene.tiles->opacity(k) >= 1.0 ? img->cacheKey() : 0);
        }
    return key;
}

// Paints the view from composed tiles when it can: upright, at a tile's own zoom, with every
// visible tile in memory and faded in. False leaves the frame untouched for the general path.
// `coming` is set when the view's composed tiles are on their way.
bool MapSceneCache::paintSceneTiles(QPainter& p, const MapCamera& cam, bool fade, bool& coming) const
{
    if (!m_scene.tiles || cam.rotation != 0.0)
        return false;
    const MapTileSource& s = m_scene.tiles->source();
    const int tz = tileZoomFor(cam.zoom, s.minNativeZoom, s.maxNativeZoom);
    if (std::abs(tileScale(cam.zoom, tz) - 1.0) > 1e-9)
        return false;
    const TileRange r = tilesCovering(cam, tz);
    if (!baseTilesShown(r, tz, fade))
        return false;
    const double dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    if (dpr != m_sceneDpr) {
        m_sceneTiles.clear();
        m_sceneDpr = dpr;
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
    const QRectF covered(origin + QPointF(r.minX * t, r.minY * t),
                         origin + QPointF((r.maxX + 1) * t, (r.maxY + 1) * t));
    if (!covered.contains(QRectF(QPointF(0, 0), cam.size)))
        p.fillRect(QRectF(QPointF(0, 0), cam.size), m_scene.background);
    for (int y = r.minY; y <= r.maxY; ++y) {
        for (int x = r.minX; x <= r.maxX; ++x) {
            const TileKey key{tz, x, y};
            const QImage* base = m_scene.tiles->image(key);
            SceneTile& scene = m_sceneTiles[key];
            if (scene.image.isNull() || scene.baseKey != base->cacheKey()) {
                scene.image = m_scene.composeTile(key, *base, dpr);
                scene.baseKey = base->cacheKey();
            }
            p.drawImage(origin + QPointF(x * t, y * t), scene.image);
        }
    }
    trimSceneTiles(r, tz);
    return true;
}

// Every map tile of the range in memory and, when tiles fade in, done fading.
bool MapSceneCache::baseTilesShown(const TileRange& r, int tz, bool fade) const
{
    for (int y = r.minY; y <= r.maxY; ++y)
        for (int x = r.minX; x <= r.maxX; ++x)
            if (!m_scene.tiles->image({tz, x, y}) || (fade && m_scene.tiles->opacity({tz, x, y}) < 1.0))
                return false;
    return true;
}

// Keeps what a pan back would need; drops the rest once the cache has grown.
void MapSceneCache::trimSceneTiles(const TileRange& r, int tz) const
{
    if (m_sceneTiles.size() <= 3 * r.count() + 16)
        return;
    for (auto it = m_sceneTiles.begin(); it != m_sceneTiles.end();) {
        const TileKey& k = it.key();
        const bool near = k.z == tz && k.x >= r.minX - 2 && k.x <= r.maxX + 2 && k.y >= r.minY - 2 && k.y <= r.maxY + 2;
        it = near ? std::next(it) : m_sceneTiles.erase(it);
    }
}

bool MapSceneCache::sceneTileMissing(const TileKey& key) const
{
    const QImage* base = m_scene.tiles->image(key);
    if (!base)
        return false;  // nothing to compose until the tile arrives
    const auto it = m_sceneTiles.constFind(key);
    return it == m_sceneTiles.cend() || it->image.isNull() || it->baseKey != base->cacheKey();
}

bool MapSceneCache::sceneTilesMissing(const TileRange& r, int tz) const
{
    for (int y = r.minY; y <= r.maxY; ++y)
        for (int x = r.minX; x <= r.maxX; ++x)
            if (sceneTileMissing({tz, x, y}))
                return true;
    return false;
}

void MapSceneCache::queueRepaint() const
{
    if (m_repaintQueued)
        return;
    m_repaintQueued = true;
    QTimer::singleShot(0, m_view, [this] {
        m_repaintQueued = false;
        m_view->update();
    });
}

void MapSceneCache::queueSceneWork() const
{
    if (m_sceneWorkQueued)
        return;
    m_sceneWorkQueued = true;
    QTimer::singleShot(0, m_view, [this] { composeSomeSceneTiles(); });
}

// A few scene tiles per event-loop turn, so input and frames go on in between; the view is
// repainted from them once all of its tiles are ready.
void MapSceneCache::composeSomeSceneTiles() const
{
    m_sceneWorkQueued = false;
    if (!m_scene.tiles || m_camera.rotation != 0.0 || m_sceneDpr <= 0)
        return;
    const MapTileSource& s = m_scene.tiles->source();
    const int tz = tileZoomFor(m_camera.zoom, s.minNativeZoom, s.maxNativeZoom);
    if (std::abs(tileScale(m_camera.zoom, tz) - 1.0) > 1e-9)
        return;
    const TileRange r = tilesCovering(m_camera, tz);
    int budget = kSceneTilesPerTurn;
    for (int y = r.minY; y <= r.maxY && budget > 0; ++y) {
        for (int x = r.minX; x <= r.maxX && budget > 0; ++x) {
            const TileKey key{tz, x, y};
            if (!sceneTileMissing(key))
                continue;
            const QImage* base = m_scene.tiles->image(key);
            SceneTile& scene = m_sceneTiles[key];
            scene.image = m_scene.composeTile(key, *base, m_sceneDpr);
            scene.baseKey = base->cacheKey();
            --budget;
        }
    }
    if (sceneTilesMissing(r, tz))
        queueSceneWork();
    else
        m_view->update();
}

void MapSceneCache::paint(QPainter& p, const MapCamera& cam, bool fade) const
{
    bool sceneComing = false;
    if (paintSceneTiles(p, cam, fade, sceneComing))
        return;
    if (!paintBaseLayer(p, cam, fade))
        m_scene.paintBase(p, cam, fade);
    if (!m_scene.polygons.isEmpty() || !m_scene.markers.isEmpty())
        paintOverlayLayer(p, cam, m_scene.overlayTransform(cam), sceneComing);
}

}  // namespace zelmo
