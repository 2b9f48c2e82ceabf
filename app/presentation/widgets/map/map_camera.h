#pragma once

// Web-Mercator geometry of one map view: pure values and functions, no widgets.

#include <QMarginsF>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <cmath>
#include <vector>

namespace zelmo {

struct LatLng {
    double latitude = 0.0;
    double longitude = 0.0;
    bool operator==(const LatLng& o) const { return latitude == o.latitude && longitude == o.longitude; }
};

struct LatLngBounds {
    LatLng southWest;
    LatLng northEast;

    // The smallest rectangle holding every point; empty input gives a zero rectangle.
    static LatLngBounds fromPoints(const std::vector<LatLng>& points);
    LatLng center() const;
    bool contains(const LatLng& p) const;
};

namespace mercator {
inline constexpr double kTileSize = 256.0;
inline constexpr double kMaxLatitude = 85.0511287798066;
// Side of the whole world in pixels at a zoom.
double worldSize(double zoom);
// Position in the world square at zoom 0 (0..256 on both axes, y downwards).
QPointF project(const LatLng& p);
LatLng unproject(const QPointF& worldAtZoom0);
inline QPointF project(const LatLng& p, double zoom)
{
    return project(p) * (worldSize(zoom) / kTileSize);
}
LatLng unproject(const QPointF& world, double zoom);
}  // namespace mercator

// Where a map looks: centre, fractional zoom, rotation (degrees, clockwise) and the view's size.
struct MapCamera {
    LatLng center;
    double zoom = 0.0;
    double rotation = 0.0;
    QSizeF size;

    // Screen position (0,0 = top-left of the view) of a point, and back.
    QPointF toScreen(const LatLng& p) const;
    LatLng toLatLng(const QPointF& screen) const;
    // World pixel (at this zoom) of a screen position, and back.
    QPointF screenToWorld(const QPointF& screen) const;
    QPointF worldToScreen(const QPointF& world) const;
    // The rectangle of latitudes and longitudes that holds the whole view, also when rotated.
    LatLngBounds visibleBounds() const;
    // The same camera moved so the world point under `screen` stays under it after a zoom change.
    MapCamera zoomedAround(double newZoom, const QPointF& screen) const;
    // The same camera with its centre moved by a screen-space offset (a drag of `delta` pixels).
    MapCamera pannedBy(const QPointF& delta) const;
};

// The camera that shows `bounds` inside `size` less `padding`, at `rotation`, with its zoom
// held to [minZoom, maxZoom].
MapCamera fitCamera(const LatLngBounds& bounds, const QSizeF& size, const QMarginsF& padding, double rotation,
                    double minZoom, double maxZoom);

// Keeps the centre on the map (latitude within the projection's range, longitude within ±180).
LatLng clampCenter(const LatLng& p);

// Tiles: the native zoom whose tiles draw a view at `zoom` (tiles above the native range are
// scaled), how much each tile is scaled, and which tiles cover a camera.
int tileZoomFor(double zoom, int minNativeZoom, int maxNativeZoom);
inline double tileScale(double zoom, int tileZoom)
{
    return std::exp2(zoom - tileZoom);
}
struct TileRange {
    int zoom = 0;
    int minX = 0, minY = 0, maxX = -1, maxY = -1;  // inclusive; empty when max < min
    bool isEmpty() const { return maxX < minX || maxY < minY; }
    int count() const { return isEmpty() ? 0 : (maxX - minX + 1) * (maxY - minY + 1); }
};
TileRange tilesCovering(const MapCamera& camera, int tileZoom);

}  // namespace zelmo
