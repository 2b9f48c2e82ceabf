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
    MoveStart,
    Move,
    MoveEnd,
    FlingStart,
    Fling,
    FlingEnd,
    DoubleClickZoomStart,
    DoubleClickZoom,
    DoubleClickZoomEnd,
    WheelZoom,
    RotateStart,
    Rotate,
    RotateEnd,
};

enum class MapEventSource { Controller, Fit, Drag, Pinch, Fling, DoubleClick, Wheel, RotateGesture, Resize };

struct MapEvent {
    MapEventKind kind = MapEventKind::Move;
    MapEventSource source = MapEventSource::Controller;
    MapCamera camera;
};

// Gestures a map answers to; each can be switched off.
enum class MapGesture {
    None = 0,
    Drag = 1 << 0,
    Fling = 1 << 1,
    WheelZoom = 1 << 2,
    DoubleClickZoom = 1 << 3,
    Pinch = 1 << 4,
    Rotate = 1 << 5,
    All = (1 << 6) - 1,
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
    return static_cast<MapGesture>(~static_cast<int>(a) & static_cast<int>(MapGesture::All));
}
inline bool has(MapGesture set, MapGesture g)
{
    return (set & g) != MapGesture::None;
}

struct MapOptions {
    LatLng initialCenter{0, 0};
    double initialZoom = 3.0;
    double initialRotation = 0.0;
    double minZoom = 0.0;
    double maxZoom = 19.0;
    QColor background = AppColors::greyLight;
    MapGesture gestures = MapGesture::All;
    // Off: the map takes no input at all and clicks reach the widget under it.
    bool interactive = true;

    double clampZoom(double zoom) const { return std::clamp(zoom, minZoom, maxZoom); }
};

}  // namespace zelmo
