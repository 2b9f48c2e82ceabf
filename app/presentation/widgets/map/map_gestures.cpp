/*
 * Turns mouse, wheel and pinch input into new cameras for the map view, and runs the fling and the
 * double-click zoom. Handlers derive a camera from the current one and hand it to setCamera with
 * the kind and source of the change. A drag collects timed samples, from which release decides
 * whether a fling starts. Frames then compute the camera from the stored start and the elapsed
 * time. There is one animation at a time, and a left press, a wheel turn or the start of a pinch
 * ends it before moving the map.
 */
#include "presentation/widgets/map/map_gestures.h"

#include "presentation/widgets/map/map_view.h"

#include <QGestureEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPinchGesture>
#include <QWheelEvent>

#include <cmath>

namespace zelmo {

namespace {

constexpr double kTapSlop = 4.0;  // pixels a press may move and still be a click
constexpr double kWheelZoomPerNotch = 0.5;
constexpr int kDoubleClickZoomMs = 220;
constexpr int kFrameMs = 16;              // about sixty animation frames a second
constexpr double kFlingTau = 0.325;       // seconds; the fling's speed decays as e^(-t/tau)
constexpr double kFlingMinSpeed = 300.0;  // pixels per second needed to start a fling
constexpr double kFlingStopSpeed = 20.0;
constexpr double kFlingMaxSpeed = 2500.0;  // pixels per second: a fling goes about 800 pixels at most

// Fast at first, then slowing: 0 gives 0, 0.5 gives 0.875 and 1 gives 1.
double easeOut(double t)
{
    return 1.0 - std::pow(1.0 - t, 3.0);
}

}  // namespace

QPointF flingVelocity(QPointF moved, double seconds)
{
    if (seconds <= 0)
        return {};
    const QPointF v = moved / seconds;
    const double speed = std::hypot(v.x(), v.y());
    // Both components are scaled alike to keep the direction: (3000, 4000) has speed 5000 and
    // becomes (1500, 2000).
    return speed > kFlingMaxSpeed ? v * (kFlingMaxSpeed / speed) : v;
}

double flingDistance(QPointF velocity)
{
    // The offset e^(-t/tau) decays to: speed × tau.
    return std::hypot(velocity.x(), velocity.y()) * kFlingTau;
}

MapGestures::MapGestures(MapView* view, std::function<bool()> tilesFading)
    : m_view(view), m_tilesFading(std::move(tilesFading))
{
    // Samples and animation starts are times on this one clock, so they can be subtracted from
    // each other.
    m_clock.start();
}

void MapGestures::emitEvent(MapEventKind kind, MapEventSource source) const
{
    Q_EMIT m_view->mapEvent(MapEvent{kind, source, m_view->camera()});
}

void MapGestures::cancel()
{
    m_pressed = m_dragging = false;
    stopAnimation();
}

void MapGestures::stopAnimation()
{
    if (m_anim == Anim::none)
        return;
    // The state is cleared before the end event goes out, so a slot that calls stopAnimation again
    // does not report a second end.
    const Anim was = m_anim;
    m_anim = Anim::none;
    m_frameTicks.reset();
    emitEvent(was == Anim::fling ? MapEventKind::flingEnd : MapEventKind::doubleClickZoomEnd,
              was == Anim::fling ? MapEventSource::fling : MapEventSource::doubleClick);
}

void MapGestures::startFrames()
{
    // The animation and the fading tiles share one tick source; a call while it exists changes
    // nothing.
    if (m_frameTicks)
        return;
    m_frameScheduler = Scheduler::animations();
    m_frameTicks = m_frameScheduler->every(std::chrono::milliseconds(kFrameMs), [this] { onFrame(); });
}

void MapGestures::onFrame()
{
    // Progress follows the clock, not a count of frames, so a late frame does not slow the motion.
    const double t = (m_clock.elapsed() - m_animStartMs) / 1000.0;
    if (m_anim == Anim::fling) {
        const double decay = std::exp(-t / kFlingTau);
        // The distance covered so far under decaying speed: 1000 px/s has moved about 205 pixels
        // after 0.325 s, of 325 in all. It is applied to the starting camera, so rounding does not
        // add up from frame to frame.
        const QPointF offset = m_flingVelocity * kFlingTau * (1.0 - decay);
        m_view->setCamera(m_animStart.pannedBy(offset), MapEventKind::fling, MapEventSource::fling);
        // The decay alone would go on without end; from 1000 px/s this cut-off is reached after
        // about 1.3 s.
        if (std::hypot(m_flingVelocity.x(), m_flingVelocity.y()) * decay < kFlingStopSpeed)
            stopAnimation();
    } else if (m_anim == Anim::doubleClick) {
        // Capped at 1 so a late last frame does not run past the target zoom.
        const double f = std::min(1.0, t * 1000.0 / kDoubleClickZoomMs);
        const double z = m_animStart.zoom + (m_zoomTarget - m_animStart.zoom) * easeOut(f);
        m_view->setCamera(m_animStart.zoomedAround(z, m_zoomAnchor), MapEventKind::doubleClickZoom,
                          MapEventSource::doubleClick);
        if (f >= 1.0)
            stopAnimation();
    }
    // With no animation, a frame drops the ticks once the fading is over, and until then just asks
    // for a repaint.
    if (m_anim == Anim::none && !m_tilesFading())
        m_frameTicks.reset();
    else if (m_anim == Anim::none)
        m_view->update();
}

bool MapGestures::gesture(QEvent* e)
{
    const MapOptions& options = m_view->options();
    if (e->type() == QEvent::NativeGesture && options.interactive) {
        auto* g = static_cast<QNativeGestureEvent*>(e);
        const QPointF at = g->position();
        const MapCamera& camera = m_view->camera();
        if (g->gestureType() == Qt::ZoomNativeGesture && has(options.gestures, MapGesture::pinch)) {
            stopAnimation();
            // A native event carries the change since the previous one, so it is added to the
            // current zoom: a value of 0.1 adds log2(1.1), about 0.14.
            m_view->setCamera(camera.zoomedAround(options.clampZoom(camera.zoom + std::log2(1.0 + g->value())), at),
                              MapEventKind::move, MapEventSource::pinch);
            return true;
        }
        if (g->gestureType() == Qt::RotateNativeGesture && has(options.gestures, MapGesture::rotate)) {
            MapCamera cam = camera;
            cam.rotation += g->value();
            m_view->setCamera(cam, MapEventKind::rotate, MapEventSource::rotateGesture);
            return true;
        }
    }
    if (e->type() == QEvent::Gesture && options.interactive) {
        auto* ge = static_cast<QGestureEvent*>(e);
        if (auto* pinch = static_cast<QPinchGesture*>(ge->gesture(Qt::PinchGesture))) {
            if (pinch->state() == Qt::GestureStarted) {
                stopAnimation();
                // The recogniser reports totals since the pinch began, so they are applied to the
                // values at its start; adding them to the current camera would count earlier steps
                // again.
                m_pinchStartZoom = m_view->camera().zoom;
                m_pinchStartRotation = m_view->camera().rotation;
                emitEvent(MapEventKind::moveStart, MapEventSource::pinch);
            }
            const QPointF at = m_view->mapFromGlobal(pinch->centerPoint());
            MapCamera cam = m_view->camera();
            // A total scale of 2 adds one zoom level. The movement of the point between the
            // fingers is then applied as a pan, so the map follows them.
            if (has(options.gestures, MapGesture::pinch))
                cam = cam.zoomedAround(options.clampZoom(m_pinchStartZoom + std::log2(pinch->totalScaleFactor())), at)
                          .pannedBy(m_view->mapFromGlobal(pinch->centerPoint()) -
                                    m_view->mapFromGlobal(pinch->lastCenterPoint()));
            if (has(options.gestures, MapGesture::rotate))
                cam.rotation = m_pinchStartRotation + pinch->totalRotationAngle();
            m_view->setCamera(cam, MapEventKind::move, MapEventSource::pinch);
            if (pinch->state() == Qt::GestureFinished || pinch->state() == Qt::GestureCanceled)
                emitEvent(MapEventKind::moveEnd, MapEventSource::pinch);
            ge->accept(pinch);
            return true;
        }
    }
    return false;
}

bool MapGestures::press(QMouseEvent* e)
{
    if (!m_view->options().interactive) {
        // An ignored event goes on to the parent widget, while true keeps the view's own handler
        // from running.
        e->ignore();
        return true;
    }
    if (e->button() != Qt::LeftButton)
        return false;
    stopAnimation();
    m_pressed = true;
    m_dragging = false;
    // m_pressPos stays put for measuring the slop; m_lastPos advances with each drag step.
    m_pressPos = m_lastPos = e->position();
    m_samples.clear();
    m_samples.push_back({m_clock.elapsed(), e->position()});
    e->accept();
    return true;
}

bool MapGestures::move(QMouseEvent* e)
{
    if (!m_pressed)
        return false;
    const QPointF pos = e->position();
    if (!m_dragging) {
        const QPointF moved = pos - m_pressPos;
        // A move of (3, 2) is 3.6 pixels and still a click; (3, 3) is 4.2 and starts a drag.
        if (std::hypot(moved.x(), moved.y()) <= kTapSlop || !has(m_view->options().gestures, MapGesture::drag))
            return true;
        m_dragging = true;
        m_view->setCursor(Qt::ClosedHandCursor);
        emitEvent(MapEventKind::moveStart, MapEventSource::drag);
    }
    // On the first step m_lastPos is still the press position, so the pixels held back by the slop
    // are included and the map catches up with the pointer.
    m_view->setCamera(m_view->camera().pannedBy(pos - m_lastPos), MapEventKind::move, MapEventSource::drag);
    m_lastPos = pos;
    m_samples.push_back({m_clock.elapsed(), pos});
    // Holds roughly the last 80 ms, so a slow beginning does not drag down the release speed; two
    // samples are kept even when they lie further apart.
    while (m_samples.size() > 2 && m_samples.back().ms - m_samples.front().ms > 80)
        m_samples.pop_front();
    return true;
}

bool MapGestures::release(QMouseEvent* e)
{
    if (!m_view->options().interactive) {
        e->ignore();
        return true;
    }
    if (e->button() != Qt::LeftButton || !m_pressed)
        return false;
    m_pressed = false;
    if (m_dragging) {
        m_dragging = false;
        m_view->setCursor(Qt::OpenHandCursor);
        emitEvent(MapEventKind::moveEnd, MapEventSource::drag);
        // Speed over the last few moves; a pause before release means no fling.
        const auto& first = m_samples.front();
        const qint64 now = m_clock.elapsed();
        const double dt = (now - first.ms) / 1000.0;
        // The lower limit on dt avoids a wild speed from a tiny divisor. A drag of 60 pixels in 80
        // ms gives 750 px/s, enough for a fling.
        if (has(m_view->options().gestures, MapGesture::fling) && m_samples.size() >= 2 && dt > 0.005 &&
            now - m_samples.back().ms < 50) {
            const QPointF v = flingVelocity(e->position() - first.pos, dt);
            if (std::hypot(v.x(), v.y()) >= kFlingMinSpeed) {
                m_anim = Anim::fling;
                m_animStart = m_view->camera();
                m_flingVelocity = v;
                m_animStartMs = now;
                emitEvent(MapEventKind::flingStart, MapEventSource::fling);
                startFrames();
            }
        }
        return true;
    }
    const QVector<MapMarker>& markers = m_view->markers();
    // An index of -1 means the click hit no marker, and it is reported as a tap on the map with
    // its coordinates.
    const int hit = hitTestMarkers(markers, m_view->camera(), e->position());
    if (hit >= 0)
        Q_EMIT m_view->markerTapped(markers[hit].key);
    else
        Q_EMIT m_view->mapTapped(m_view->camera().toLatLng(e->position()));
    return true;
}

bool MapGestures::doubleClick(QMouseEvent* e)
{
    const MapOptions& options = m_view->options();
    if (!options.interactive) {
        e->ignore();
        return true;
    }
    if (e->button() != Qt::LeftButton || !has(options.gestures, MapGesture::doubleClickZoom))
        return false;
    // The second press still counts as a press, so a drag may follow.
    m_pressed = false;
    // A double click on a marker is taken here without zooming.
    if (hitTestMarkers(m_view->markers(), m_view->camera(), e->position()) >= 0)
        return true;
    stopAnimation();
    m_anim = Anim::doubleClick;
    m_animStart = m_view->camera();
    // At maxZoom the target equals the start: the animation still runs its time and reports its
    // start and end, but the zoom stays the same.
    m_zoomTarget = options.clampZoom(m_view->camera().zoom + 1.0);
    // Kept in screen pixels, because each frame zooms the starting camera afresh around this
    // point.
    m_zoomAnchor = e->position();
    m_animStartMs = m_clock.elapsed();
    emitEvent(MapEventKind::doubleClickZoomStart, MapEventSource::doubleClick);
    startFrames();
    return true;
}

bool MapGestures::wheel(QWheelEvent* e)
{
    const MapOptions& options = m_view->options();
    if (!options.interactive) {
        e->ignore();
        return true;
    }
    if (!has(options.gestures, MapGesture::wheelZoom))
        return false;
    // One standard wheel notch is 120 units and changes the zoom by 0.5; a finer step of 30
    // changes it by 0.125.
    const double notches = e->angleDelta().y() / 120.0;
    // A purely sideways scroll has no y part; it is taken without ending a running animation.
    if (notches == 0.0)
        return true;
    stopAnimation();
    const MapCamera& camera = m_view->camera();
    const double z = options.clampZoom(camera.zoom + notches * kWheelZoomPerNotch);
    m_view->setCamera(camera.zoomedAround(z, e->position()), MapEventKind::wheelZoom, MapEventSource::wheel);
    e->accept();
    return true;
}

}  // namespace zelmo
