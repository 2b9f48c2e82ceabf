/*
 * Builds each easing curve once, on first use, and returns a reference to that same constant
 * object afterwards.
 */
#include "presentation/pages/chat/animation_curves.h"

#include <QPointF>

namespace zelmo {

namespace {
// The spline starts at (0, 0) by itself and ends at (1, 1), so only the control points differ.
QEasingCurve cubic(QPointF c1, QPointF c2)
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(c1, c2, QPointF(1, 1));
    return curve;
}
}  // namespace

const QEasingCurve& easeOutCurve()
{
    static const QEasingCurve curve = cubic({0, 0}, {0.58, 1});
    return curve;
}

const QEasingCurve& easeInCurve()
{
    static const QEasingCurve curve = cubic({0.42, 0}, {1, 1});
    return curve;
}

const QEasingCurve& easeInOutCurve()
{
    static const QEasingCurve curve = cubic({0.42, 0}, {0.58, 1});
    return curve;
}

}  // namespace zelmo
