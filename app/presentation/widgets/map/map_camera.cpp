/*
 * Converts between coordinates, world pixels and screen pixels, and builds cameras and tile ranges
 * from them. A coordinate is projected into a 256-unit square, scaled by 2^zoom, taken relative to
 * the camera's centre, rotated, and moved to the middle of the view; the way back undoes these
 * steps in reverse. Camera changes return a new value and leave the old one alone, so a caller can
 * keep deriving from one starting camera.
 */
#include "presentation/widgets/map/map_camera.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace zelmo {

namespace {

// With y pointing down, positive degrees turn clockwise: (1, 0) turned by 90 becomes (0, 1).
QPointF rotated(const QPointF& p, double degrees)
{
    if (degrees == 0.0)
        return p;
    const double r = degrees * std::numbers::pi / 180.0;
    const double c = std::cos(r), s = std::sin(r);
    return {p.x() * c - p.y() * s, p.x() * s + p.y() * c};
}

}  // namespace

LatLngBounds LatLngBounds::fromPoints(const std::vector<LatLng>& points)
{
    if (points.empty())
        return {};
    // Starting from the first point keeps 0 out of the result: longitudes 10 and 20 give 10 to 20,
    // not 0 to 20.
    LatLngBounds b{points.front(), points.front()};
    for (const LatLng& p : points) {
        b.southWest.latitude = std::min(b.southWest.latitude, p.latitude);
        b.southWest.longitude = std::min(b.southWest.longitude, p.longitude);
        b.northEast.latitude = std::max(b.northEast.latitude, p.latitude);
        b.northEast.longitude = std::max(b.northEast.longitude, p.longitude);
    }
    return b;
}

// Averages degrees, which in latitude is not the middle in projected pixels; fitCamera therefore
// works from projected corners.
LatLng LatLngBounds::center() const
{
    return {(southWest.latitude + northEast.latitude) / 2, (southWest.longitude + northEast.longitude) / 2};
}

bool LatLngBounds::contains(const LatLng& p) const
{
    return p.latitude >= southWest.latitude && p.latitude <= northEast.latitude && p.longitude >= southWest.longitude &&
           p.longitude <= northEast.longitude;
}

namespace mercator {

double worldSize(double zoom)
{
    // Doubles with each zoom level: 256 at zoom 0, 1024 at zoom 2.
    return kTileSize * std::exp2(zoom);
}

QPointF project(const LatLng& p)
{
    // Near the poles tan and 1/cos grow without bound, so latitude is clamped first. Longitude is
    // not: 190 lands at x = 263.1, past the right edge of the square.
    const double lat = std::clamp(p.latitude, -kMaxLatitude, kMaxLatitude) * std::numbers::pi / 180.0;
    const double x = (p.longitude + 180.0) / 360.0;
    const double y = (1.0 - std::log(std::tan(lat) + 1.0 / std::cos(lat)) / std::numbers::pi) / 2.0;
    return {x * kTileSize, y * kTileSize};
}

LatLng unproject(const QPointF& w)
{
    const double x = w.x() / kTileSize, y = w.y() / kTileSize;
    // Inverse of the y formula in project: y = 0.5 gives n = 0, the equator, and y = 0 gives n =
    // pi, about latitude 85.05.
    const double n = std::numbers::pi * (1.0 - 2.0 * y);
    return {std::atan(std::sinh(n)) * 180.0 / std::numbers::pi, x * 360.0 - 180.0};
}

LatLng unproject(const QPointF& world, double zoom)
{
    return unproject(world * (kTileSize / worldSize(zoom)));
}

}  // namespace mercator

LatLng clampCenter(const LatLng& p)
{
    return {std::clamp(p.latitude, -mercator::kMaxLatitude, mercator::kMaxLatitude),
            std::clamp(p.longitude, -180.0, 180.0)};
}

QPointF MapCamera::worldToScreen(const QPointF& world) const
{
    const QPointF c = mercator::project(center, zoom);
    // The view turns about its own middle, so the centre is subtracted before rotating and half
    // the size added after.
    return rotated(world - c, rotation) + QPointF(size.width() / 2, size.height() / 2);
}

QPointF MapCamera::screenToWorld(const QPointF& screen) const
{
    const QPointF c = mercator::project(center, zoom);
    return rotated(screen - QPointF(size.width() / 2, size.height() / 2), -rotation) + c;
}

QPointF MapCamera::toScreen(const LatLng& p) const
{
    return worldToScreen(mercator::project(p, zoom));
}

LatLng MapCamera::toLatLng(const QPointF& screen) const
{
    return mercator::unproject(screenToWorld(screen), zoom);
}

LatLngBounds MapCamera::visibleBounds() const
{
    const double w = size.width(), h = size.height();
    // In a rotated view the extremes can lie at any corner, so all four are taken.
    return LatLngBounds::fromPoints({toLatLng({0, 0}), toLatLng({w, 0}), toLatLng({w, h}), toLatLng({0, h})});
}

MapCamera MapCamera::zoomedAround(double newZoom, const QPointF& screen) const
{
    // The anchor must be read with the old zoom, before the copy is changed.
    const LatLng anchor = toLatLng(screen);
    MapCamera out = *this;
    out.zoom = newZoom;
    // Put the anchor back under the same screen point at the new zoom.
    const QPointF anchorWorld = mercator::project(anchor, newZoom);
    // This distance from the view's middle is the same in pixels at both zooms. In an unrotated
    // view 400 wide, an anchor at x = 300 gives 100, so the new centre lies 100 world pixels left
    // of the anchor. Clamping the centre at the map's edge can still shift the anchor.
    const QPointF offset = rotated(screen - QPointF(size.width() / 2, size.height() / 2), -rotation);
    out.center = clampCenter(mercator::unproject(anchorWorld - offset, newZoom));
    return out;
}

MapCamera MapCamera::pannedBy(const QPointF& delta) const
{
    MapCamera out = *this;
    // The centre moves against the drag: dragging 10 pixels right moves it 10 left, so the map
    // follows the pointer.
    const QPointF c = mercator::project(center, zoom) - rotated(delta, -rotation);
    out.center = clampCenter(mercator::unproject(c, zoom));
    return out;
}

MapCamera fitCamera(const LatLngBounds& bounds, const QSizeF& size, const QMarginsF& padding, double rotation,
                    double minZoom, double maxZoom)
{
    // Extent of the rotated bounds at zoom 0.
    const QPointF corners[4] = {mercator::project(bounds.southWest),
                                mercator::project({bounds.southWest.latitude, bounds.northEast.longitude}),
                                mercator::project(bounds.northEast),
                                mercator::project({bounds.northEast.latitude, bounds.southWest.longitude})};
    double minX = std::numeric_limits<double>::max(), minY = minX;
    double maxX = std::numeric_limits<double>::lowest(), maxY = maxX;
    for (const QPointF& c : corners) {
        // This turns about the world's origin, not the view's middle; the extent is the same, and
        // the position is turned back when centerWorld is computed.
        const QPointF r = rotated(c, rotation);
        minX = std::min(minX, r.x());
        maxX = std::max(maxX, r.x());
        minY = std::min(minY, r.y());
        maxY = std::max(maxY, r.y());
    }
    // At least one pixel remains when the padding exceeds the view, so the scale below stays above
    // zero for log2.
    const double availW = std::max(1.0, size.width() - padding.left() - padding.right());
    const double availH = std::max(1.0, size.height() - padding.top() - padding.bottom());
    const double w = maxX - minX, h = maxY - minY;
    double zoom = maxZoom;
    // A single point has no extent and takes maxZoom. When just one side is zero, the other
    // decides the scale.
    if (w > 0 || h > 0) {
        const double scale = std::min(w > 0 ? availW / w : std::numeric_limits<double>::max(),
                                      h > 0 ? availH / h : std::numeric_limits<double>::max());
        // A box 2 units wide in 512 free pixels needs scale 256, which is zoom 8.
        zoom = std::log2(scale);
    }
    zoom = std::clamp(zoom, minZoom, maxZoom);

    // The bounds' centre (in the rotated frame) goes to the centre of the padded area.
    const double k = std::exp2(zoom);
    const QPointF boxCenterRotated((minX + maxX) / 2 * k, (minY + maxY) / 2 * k);
    const QPointF paddedCenter(padding.left() + availW / 2, padding.top() + availH / 2);
    // Uneven padding moves the target off the middle: 100 on the left of a 400-wide view puts it
    // at x = 250, so the camera's centre goes 50 pixels left of the box's centre.
    const QPointF shift = paddedCenter - QPointF(size.width() / 2, size.height() / 2);
    const QPointF centerWorld = rotated(boxCenterRotated - shift, -rotation);

    MapCamera cam;
    cam.zoom = zoom;
    cam.rotation = rotation;
    cam.size = size;
    cam.center = clampCenter(mercator::unproject(centerWorld, zoom));
    return cam;
}

int tileZoomFor(double zoom, int minNativeZoom, int maxNativeZoom)
{
    // Zoom 3.4 uses level 3 and 3.5 uses level 4, so within the native range tiles are scaled by
    // about 0.71 to 1.41.
    return std::clamp(static_cast<int>(std::lround(zoom)), minNativeZoom, maxNativeZoom);
}

TileRange tilesCovering(const MapCamera& camera, int tileZoom)
{
    TileRange range;
    range.zoom = tileZoom;
    const double w = camera.size.width(), h = camera.size.height();
    if (w <= 0 || h <= 0)
        return range;
    // Corners come in pixels at the camera's fractional zoom; this factor converts them to pixels
    // at the tile level.
    const double toTileZoom = std::exp2(tileZoom - camera.zoom);
    double minX = std::numeric_limits<double>::max(), minY = minX;
    double maxX = std::numeric_limits<double>::lowest(), maxY = maxX;
    for (const QPointF& s : {QPointF(0, 0), QPointF(w, 0), QPointF(w, h), QPointF(0, h)}) {
        const QPointF p = camera.screenToWorld(s) * toTileZoom;
        minX = std::min(minX, p.x());
        maxX = std::max(maxX, p.x());
        minY = std::min(minY, p.y());
        maxY = std::max(maxY, p.y());
    }
    // There are 2^tileZoom tiles on a side, so the last index at zoom 3 is 7.
    const int last = (1 << tileZoom) - 1;
    const double t = mercator::kTileSize;
    // Pixels 300 to 512 give column 1 alone: floor(1.17) is 1, and ceil(2) - 1 is 1.
    range.minX = std::clamp(static_cast<int>(std::floor(minX / t)), 0, last);
    range.minY = std::clamp(static_cast<int>(std::floor(minY / t)), 0, last);
    // A tile that only touches the far edge is not needed.
    range.maxX = std::clamp(static_cast<int>(std::ceil(maxX / t)) - 1, 0, last);
    range.maxY = std::clamp(static_cast<int>(std::ceil(maxY / t)) - 1, 0, last);
    // Clamping would turn a view lying wholly off the world into a row or column of edge tiles, so
    // the range is made empty instead.
    if (maxX <= 0 || maxY <= 0 || minX >= (last + 1) * t || minY >= (last + 1) * t)
        range.maxX = range.minX - 1;
    return range;
}

}  // namespace zelmo
