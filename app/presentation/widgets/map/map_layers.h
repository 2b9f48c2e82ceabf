#pragma once

// What a map draws above its tiles: polygons and painted markers, and the events it reports.

#include "core/theme/tokens.h"
#include "presentation/widgets/map/map_camera.h"

#include <QColor>
#include <QString>
#include <QVector>

#include <algorithm>
#include <functional>

class QPainter;

namespace zelmo {

struct MapPolygon {
    QVector<LatLng> points;
    QColor fill = Qt::transparent;
    QColor border = Qt::transparent;
    double borderWidth = 0.0;
    bool dotted = false;
    double dotSpacing = 2.5;  // gap between dots, in border widths
};

// A marker stays upright whatever the map's rotation. `anchor` is the point of its box, as a
// fraction of its size, that sits on `position` ((0.5, 0.5) centres it).
struct MapMarker {
    LatLng position;
    QSizeF size;
    QPointF anchor{0.5, 0.5};
    // Paints the marker into `box` (its rectangle on screen).
    std::function<void(QPainter&, const QRectF& box)> paint;
    // Where a click takes the marker, in the box's own coordinates; empty = the whole box.
    QRectF hitBox;
    QString key;
    // Markers with the same non-empty look are painted once and the picture reused.
    QString look;
    bool tappable = true;

    QRectF boxAt(const QPointF& screenPosition) const
    {
        return {screenPosition - QPointF(anchor.x() * size.width(), anchor.y() * size.height()), size};
    }
    QRectF hitRectAt(const QPointF& screenPosition) const
    {
        const QRectF box = boxAt(screenPosition);
        return hitBox.isEmpty() ? box : hitBox.translated(box.topLeft());
    }
};

// The index of the marker a click at `screen` takes: the one drawn last among those whose hit box
// holds the point; -1 when none does.
int hitTestMarkers(const QVector<MapMarker>& markers, const MapCamera& camera, const QPointF& screen);

enum class MapEventKind {
    moveStart,
    move,
    moveEnd,
    flingStart,
    fling,
    flingEnd,
    doubleClickZoomStart,
    doubleClickZoom,
    doubleClickZoomEnd,
    wheelZoom,
    rotateStart,
    rotate,
    rotateEnd,
};

enum class MapEventSource { controller, fit, drag, pinch, fling, doubleClick, wheel, rotateGesture, resize };

struct MapEvent {
    MapEventKind kind = MapEventKind::move;
    MapEventSource source = MapEventSource::controller;
    MapCamera camera;
};

// Gestures a map answers to; each can be switched off.
enum class MapGesture {
    none = 0,
    drag = 1 << 0,
    fling = 1 << 1,
    wheelZoom = 1 << 2,
    doubleClickZoom = 1 << 3,
    pinch = 1 << 4,
    rotate = 1 << 5,
    all = (1 << 6) - 1,
};
inline MapGesture operator|(MapGesture a, MapGesture b)
{
    return static_cast<MapGesture>(static_cast<int>(a) | static_cast<int>(b));
}
inline MapGesture operator&(MapGesture a, MapGesture b)
{
    return static_cast<MapGesture>(static_cast<int>(a) & static_cast<int>(b));
}
inline MapGesture operator~(MapGesture a)
{
    return static_cast<MapGesture>(~static_cast<int>(a) & static_cast<int>(MapGesture::all));
}
inline bool has(MapGesture set, MapGesture g)
{
    return (set & g) != MapGesture::none;
}

struct MapOptions {
    LatLng initialCenter{0, 0};
    double initialZoom = 3.0;
    double initialRotation = 0.0;
    double minZoom = 0.0;
    double maxZoom = 19.0;
    QColor background = AppColors::greyLight;
    MapGesture gestures = MapGesture::all;
    // Off: the map takes no input at all and clicks reach the widget under it.
    bool interactive = true;

    double clampZoom(double zoom) const { return std::clamp(zoom, minZoom, maxZoom); }
};

}  // namespace zelmo
