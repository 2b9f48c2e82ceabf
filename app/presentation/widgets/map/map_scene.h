#pragma once

// What one map draws — background, tiles, polygons, markers — and how each is painted with no
// cached picture in between. Internal to the map widget.

#include "presentation/widgets/map/map_layers.h"

#include <QImage>
#include <QPolygonF>
#include <QTransform>
#include <QVector>

#include <optional>

namespace zelmo {

class TileLoader;
struct TileKey;

// Zoom-0 world coordinates to the camera's screen.
QTransform worldTransform(const MapCamera& camera);

struct MapScene {
    QColor background;
    TileLoader* tiles = nullptr;
    QVector<MapPolygon> polygons;
    QVector<QPolygonF> polygonsWorld0;  // projected once at zoom 0
    bool polygonsUpright = false;       // all are solid-bordered rectangles along the axes
    QVector<MapMarker> markers;
    QVector<QPointF> markersWorld0;
    // Each marker's picture at `markerPicturesDpr` (null for markers painted without a look),
    // looked up once per list and pixel ratio instead of once per marker and frame.
    mutable QVector<QImage> markerPictures;
    mutable double markerPicturesDpr = 0;

    void setPolygons(QVector<MapPolygon> list);
    void setMarkers(QVector<MapMarker> list);

    // Background and tiles (a coarser tile stands in for a missing one); `fade` draws arriving
    // tiles at their fade-in opacity.
    void paintBase(QPainter& p, const MapCamera& cam, bool fade) const;
    void paintTiles(QPainter& p, const MapCamera& cam, bool fade) const;
    // `smooth` false draws a quick frame, redrawn smooth right after it.
    void paintPolygons(QPainter& p, const QTransform& toScreen, const QRectF& view, bool smooth = true) const;
    void paintMarkers(QPainter& p, const QTransform& toScreen, const QRectF& view, double dpr) const;
    // Zoom-0 world coordinates to where polygons and markers are drawn on the camera's screen.
    QTransform overlayTransform(const MapCamera& cam) const;
    // Everything, smooth.
    void paintAll(QPainter& p, const MapCamera& cam, bool fade) const;
    // One tile with the polygons and markers drawn on it.
    QImage composeTile(const TileKey& key, const QImage& base, double dpr) const;

    // The rectangle a four-cornered polygon with sides along the axes covers; none otherwise.
    static std::optional<QRectF> uprightRect(const QPolygonF& poly);

private:
    void paintPolygonsNear(QPainter& p, const QTransform& toScreen, const QRectF& view, bool smooth) const;
    bool tilesCoverView(const MapCamera& cam, bool fade) const;
    void drawParent(QPainter& p, const TileKey& key, const QRectF& target) const;
};

}  // namespace zelmo
