#include "presentation/widgets/map/map_scene.h"

#include "presentation/widgets/map/map_tile_loader.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <tuple>

namespace zelmo {

namespace {

constexpr int kParentTileLevels = 4;  // how far up a missing tile borrows from a coarser one
constexpr qsizetype kMarkerCacheLimit = 4000;
constexpr double kSmoothColumn = 256;  // a tile's width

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

QImage markerPicture(const MapMarker& m, double dpr)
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

bool sameLook(const MapPolygon& a, const MapPolygon& b)
{
    return a.fill == b.fill && a.border == b.border && a.borderWidth == b.borderWidth && a.dotted == b.dotted &&
           a.dotSpacing == b.dotSpacing;
}

// A run of one look as one path: filled, then outlined (dotted if the look says so).
void paintPathRun(QPainter& p, const QVector<QPolygonF>& run, const MapPolygon& look)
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

// Disjoint rectangles covering the union of `rects`, swept band by band: a band of rows whose
// spans are those of the band above extends it.
QVector<QRect> rectUnion(QVector<QRect> rects)
{
    rects.removeIf([](const QRect& r) { return r.isEmpty(); });
    QVector<int> edges;
    edges.reserve(rects.size() * 2);
    for (const QRect& r : std::as_const(rects))
        edges << r.top() << r.bottom() + 1;
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    QVector<QRect> out;
    QVector<std::pair<int, int>> spans, above;
    qsizetype aboveFirst = 0;  // where the band above starts in `out`
    for (qsizetype e = 0; e + 1 < edges.size(); ++e) {
        const int y0 = edges[e], y1 = edges[e + 1];
        spans.clear();
        for (const QRect& r : std::as_const(rects))
            if (r.top() <= y0 && r.bottom() + 1 >= y1)
                spans.push_back({r.left(), r.right() + 1});
        std::sort(spans.begin(), spans.end());
        qsizetype merged = 0;
        for (const auto& s : std::as_const(spans)) {
            if (merged && s.first <= spans[merged - 1].second)
                spans[merged - 1].second = std::max(spans[merged - 1].second, s.second);
            else
                spans[merged++] = s;
        }
        spans.resize(merged);
        if (!spans.isEmpty() && spans == above && out.size() > aboveFirst && out.last().bottom() + 1 == y0) {
            for (qsizetype i = aboveFirst; i < out.size(); ++i)
                out[i].setBottom(y1 - 1);
            continue;
        }
        aboveFirst = out.size();
        for (const auto& s : std::as_const(spans))
            out.push_back(QRect(QPoint(s.first, y0), QPoint(s.second - 1, y1 - 1)));
        std::swap(spans, above);
    }
    return out;
}

// Rectangles filled in one call. A translucent fill goes in strips of fewer rows than the
// raster engine hands to its worker threads: waking them costs more than blending a strip, and
// on a busy machine the frame then waits for them.
void fillRects(QPainter& p, const QVector<QRect>& rects, const QColor& colour)
{
    constexpr int kRows = 64;
    QVector<QRect> strips;
    if (colour.alpha() == 255) {
        strips = rects;
    } else {
        for (const QRect& r : rects)
            for (int y = r.top(); y <= r.bottom(); y += kRows)
                strips.push_back(QRect(r.left(), y, r.width(), std::min(kRows, r.bottom() + 1 - y)));
    }
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawRects(strips.constData(), int(strips.size()));
}

// A quick frame's run of upright rectangles: their union filled once with plain rectangle
// fills (no path to rasterise), then each outline as four bands of the border's width, a
// side shared by two neighbours drawn once.
void fillRectRun(QPainter& p, const QVector<QRectF>& rects, const MapPolygon& look, const QRectF& near)
{
    const QRect clip = near.toAlignedRect().adjusted(-8, -8, 8, 8);
    // Whole pixels, at least one wide, so a thin border still shows.
    const auto snap = [&](double l, double t, double r, double b) {
        const int x0 = int(std::lround(l)), y0 = int(std::lround(t));
        const int x1 = std::max(x0 + 1, int(std::lround(r))), y1 = std::max(y0 + 1, int(std::lround(b)));
        return QRect(QPoint(x0, y0), QPoint(x1 - 1, y1 - 1)) & clip;
    };
    // Squares repeated in the list, and sides two neighbours share, are drawn once.
    const auto distinct = [](QVector<QRect>& list) {
        const auto order = [](const QRect& a, const QRect& b) {
            return std::make_tuple(a.top(), a.left(), a.bottom(), a.right()) <
                   std::make_tuple(b.top(), b.left(), b.bottom(), b.right());
        };
        std::sort(list.begin(), list.end(), order);
        list.erase(std::unique(list.begin(), list.end()), list.end());
        list.removeIf([](const QRect& r) { return r.isEmpty(); });
    };
    if (look.fill.alpha()) {
        QVector<QRect> area;
        area.reserve(rects.size());
        for (const QRectF& r : rects)
            area << snap(r.left(), r.top(), r.right(), r.bottom());
        distinct(area);
        fillRects(p, rectUnion(std::move(area)), look.fill);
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
    distinct(bands);
    // A translucent border is blended once where outlines overlap, as its stroke would be.
    fillRects(p, look.border.alpha() == 255 ? bands : rectUnion(std::move(bands)), look.border);
}

}  // namespace

QTransform worldTransform(const MapCamera& cam)
{
    const double k = mercator::worldSize(cam.zoom) / mercator::kTileSize;
    const QPointF c0 = mercator::project(cam.center);
    QTransform t;
    t.translate(cam.size.width() / 2, cam.size.height() / 2);
    t.rotate(cam.rotation);
    t.scale(k, k);
    t.translate(-c0.x(), -c0.y());
    return t;
}

void MapScene::setPolygons(QVector<MapPolygon> list)
{
    polygons = std::move(list);
    polygonsWorld0.clear();
    polygonsWorld0.reserve(polygons.size());
    for (const MapPolygon& poly : std::as_const(polygons)) {
        QPolygonF world;
        world.reserve(poly.points.size());
        for (const LatLng& p : poly.points)
            world << mercator::project(p);
        polygonsWorld0.push_back(std::move(world));
    }
    polygonsUpright = true;
    for (qsizetype i = 0; i < polygons.size() && polygonsUpright; ++i)
        polygonsUpright = !polygons[i].dotted && uprightRect(polygonsWorld0[i]).has_value();
}

void MapScene::setMarkers(QVector<MapMarker> list)
{
    markers = std::move(list);
    markersWorld0.clear();
    markersWorld0.reserve(markers.size());
    for (const MapMarker& m : std::as_const(markers))
        markersWorld0.push_back(mercator::project(m.position));
    markerPictures.clear();
    markerPicturesDpr = 0;
}

void MapScene::paintBase(QPainter& p, const MapCamera& cam, bool fade) const
{
    if (!tilesCoverView(cam, fade))
        p.fillRect(QRectF(QPointF(0, 0), cam.size), background);
    if (tiles)
        paintTiles(p, cam, fade);
}

// Upright, every tile of the view in memory, opaque and faded in, and their whole-pixel edges
// (as paintTiles rounds them) reaching past the view's: nothing of the background would show.
bool MapScene::tilesCoverView(const MapCamera& cam, bool fade) const
{
    if (!tiles || cam.rotation != 0.0)
        return false;
    const MapTileSource& s = tiles->source();
    const int tz = tileZoomFor(cam.zoom, s.minNativeZoom, s.maxNativeZoom);
    const TileRange r = tilesCovering(cam, tz);
    if (r.isEmpty())
        return false;
    const double side = mercator::kTileSize * tileScale(cam.zoom, tz);
    const QPointF c = mercator::project(cam.center, cam.zoom);
    double left = cam.size.width() / 2 - c.x(), top = cam.size.height() / 2 - c.y();
    if (std::abs(side - mercator::kTileSize) < 1e-9) {
        left = std::round(left);
        top = std::round(top);
    }
    if (std::round(left + r.minX * side) > 0 || std::round(top + r.minY * side) > 0 ||
        std::round(left + (r.maxX + 1) * side) < cam.size.width() ||
        std::round(top + (r.maxY + 1) * side) < cam.size.height())
        return false;
    for (int y = r.minY; y <= r.maxY; ++y) {
        for (int x = r.minX; x <= r.maxX; ++x) {
            const QImage* img = tiles->image({tz, x, y});
            if (!img || img->hasAlphaChannel() || (fade && tiles->opacity({tz, x, y}) < 1.0))
                return false;
        }
    }
    return true;
}

// At a tile's own zoom, upright, tiles (and composed tiles) sit on whole pixels: polygons and
// markers take the same rounding, so they stay where the tiles are and a composed frame that
// replaces a directly drawn one does not move them.
QTransform MapScene::overlayTransform(const MapCamera& cam) const
{
    const QTransform t = worldTransform(cam);
    if (!tiles || cam.rotation != 0.0)
        return t;
    const MapTileSource& s = tiles->source();
    const int tz = tileZoomFor(cam.zoom, s.minNativeZoom, s.maxNativeZoom);
    if (std::abs(tileScale(cam.zoom, tz) - 1.0) > 1e-9)
        return t;
    const QPointF c = mercator::project(cam.center, cam.zoom);
    const QPointF origin(cam.size.width() / 2 - c.x(), cam.size.height() / 2 - c.y());
    return t * QTransform::fromTranslate(std::round(origin.x()) - origin.x(), std::round(origin.y()) - origin.y());
}

void MapScene::paintAll(QPainter& p, const MapCamera& cam, bool fade) const
{
    paintBase(p, cam, fade);
    const QTransform toScreen = overlayTransform(cam);
    const QRectF view(QPointF(0, 0), cam.size);
    if (!polygons.isEmpty())
        paintPolygons(p, toScreen, view);
    paintMarkers(p, toScreen, view, p.device() ? p.device()->devicePixelRatioF() : 1.0);
}

void MapScene::paintTiles(QPainter& p, const MapCamera& cam, bool fade) const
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
    QPointF origin(cam.size.width() / 2 - c.x(), cam.size.height() / 2 - c.y());
    if (exact)  // whole pixels as composed tiles and the overlays take them
        origin = QPointF(std::round(origin.x()), std::round(origin.y()));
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
void MapScene::drawParent(QPainter& p, const TileKey& key, const QRectF& target) const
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

// Neighbouring polygons of one look (a chat's squares) are filled and outlined as one path, so
// the rasteriser makes one pass over their rows, and shared edges show no seam. `smooth` false
// draws a quick frame, redrawn smooth right after it: without antialiasing, and a run of
// upright rectangles (squares of latitude and longitude on an unrotated map) as whole pixels.
void MapScene::paintPolygons(QPainter& p, const QTransform& toScreen, const QRectF& view, bool smooth) const
{
    // Antialiased edges cost more the more of them share a row of pixels, so a wide area is
    // drawn in columns, each clipped to its own pixels and given only the polygons near it.
    if (smooth && view.width() > kSmoothColumn) {
        for (double x = view.left(); x < view.right(); x += kSmoothColumn) {
            const QRectF column(x, view.top(), std::min(kSmoothColumn, view.right() - x), view.height());
            p.save();
            p.setClipRect(column, Qt::IntersectClip);
            paintPolygonsNear(p, toScreen, column, smooth);
            p.restore();
        }
        return;
    }
    paintPolygonsNear(p, toScreen, view, smooth);
}

void MapScene::paintPolygonsNear(QPainter& p, const QTransform& toScreen, const QRectF& view, bool smooth) const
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

std::optional<QRectF> MapScene::uprightRect(const QPolygonF& poly)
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

void MapScene::paintMarkers(QPainter& p, const QTransform& toScreen, const QRectF& view, double dpr) const
{
    if (markers.isEmpty())
        return;
    if (markerPicturesDpr != dpr || markerPictures.size() != markers.size()) {
        markerPictures.resize(markers.size());
        for (qsizetype i = 0; i < markers.size(); ++i)
            markerPictures[i] = markers[i].look.isEmpty() ? QImage() : markerPicture(markers[i], dpr);
        markerPicturesDpr = dpr;
    }
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    for (qsizetype i = 0; i < markers.size(); ++i) {
        const MapMarker& m = markers[i];
        const QRectF box = m.boxAt(toScreen.map(markersWorld0[i]));
        if (!box.intersects(view))
            continue;
        if (const QImage& picture = markerPictures[i]; !picture.isNull()) {
            // Whole device pixels: a plain blit, and the picture stays sharp.
            const QPointF at(std::round(box.left() * dpr) / dpr, std::round(box.top() * dpr) / dpr);
            p.drawImage(at, picture);
        } else if (m.paint) {
            p.save();
            m.paint(p, box);
            p.restore();
        }
    }
    p.restore();
}

QImage MapScene::composeTile(const TileKey& key, const QImage& base, double dpr) const
{
    const double t = mercator::kTileSize;
    QImage img(QSize(int(t * dpr), int(t * dpr)), QImage::Format_RGB32);
    img.setDevicePixelRatio(dpr);
    // Under an opaque tile that covers it the background would not show.
    if (base.hasAlphaChannel() || base.size() != img.size())
        img.fill(background);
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

}  // namespace zelmo
