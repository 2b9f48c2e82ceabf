#pragma once

// A map's pointer, wheel and pinch input and its animations (fling, double-click zoom). Internal
// to the map widget.

#include "core/async/scheduler.h"
#include "presentation/widgets/map/map_layers.h"

#include <QElapsedTimer>
#include <QPointF>

#include <deque>
#include <functional>
#include <memory>

class QEvent;
class QMouseEvent;
class QWheelEvent;

namespace zelmo {

class MapView;

// The speed a fling starts with after a drag moved `moved` pixels in `seconds`: the drag's own
// speed, capped so a quick flick carries the map about a screen at most.
QPointF flingVelocity(QPointF moved, double seconds);
// How far a fling starting at `velocity` carries the map in all, in pixels.
double flingDistance(QPointF velocity);

class MapGestures {
public:
    // `tilesFading`: tiles are still fading in, so frames go on after an animation ends.
    MapGestures(MapView* view, std::function<bool()> tilesFading);

    // Each takes the view's event; false passes it on to the widget's own handler.
    bool press(QMouseEvent* e);
    bool move(QMouseEvent* e);
    bool release(QMouseEvent* e);
    bool doubleClick(QMouseEvent* e);
    bool wheel(QWheelEvent* e);
    // Pinch and rotation, native or recognised; false for any other event.
    bool gesture(QEvent* e);

    // Forgets a press in progress and ends the animation (interaction switched off).
    void cancel();
    // Ends a running fling or double-click zoom, reporting its end.
    void stopAnimation();
    // Frames on the widget-animation timers, for the animation and for tiles fading in.
    void startFrames();

private:
    void onFrame();
    void emitEvent(MapEventKind kind, MapEventSource source) const;

    MapView* m_view;
    std::function<bool()> m_tilesFading;

    bool m_pressed = false;
    bool m_dragging = false;
    QPointF m_pressPos;
    QPointF m_lastPos;
    struct Sample {
        qint64 ms;
        QPointF pos;
    };
    std::deque<Sample> m_samples;
    QElapsedTimer m_clock;

    // One running animation: a fling or a double-click zoom.
    enum class Anim { none, fling, doubleClick } m_anim = Anim::none;
    MapCamera m_animStart;
    QPointF m_flingVelocity;  // px/s
    double m_zoomTarget = 0;
    QPointF m_zoomAnchor;
    qint64 m_animStartMs = 0;
    std::shared_ptr<Scheduler> m_frameScheduler;
    std::unique_ptr<Scheduler::Handle> m_frameTicks;

    double m_pinchStartZoom = 0;
    double m_pinchStartRotation = 0;
};

}  // namespace zelmo
