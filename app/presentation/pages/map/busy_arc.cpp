/*
 * Advances an angle on a timer that runs between the show and hide events, and paints the arc from
 * that angle.
 */
#include "presentation/pages/map/busy_arc.h"

#include <QPainter>

namespace zelmo {

BusyArc::BusyArc(int side, QColor color, double stroke, QWidget* parent)
    : QWidget(parent), m_color(std::move(color)), m_stroke(stroke)
{
    setFixedSize(side, side);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_timer.setInterval(16);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_angle = (m_angle + 6) % 360;
        update();
    });
}

void BusyArc::setColor(const QColor& color)
{
    m_color = color;
    update();
}

void BusyArc::showEvent(QShowEvent*) { m_timer.start(); }
void BusyArc::hideEvent(QHideEvent*) { m_timer.stop(); }

void BusyArc::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(m_color, m_stroke);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    const double inset = m_stroke / 2 + 1;
    // Qt counts arc angles in sixteenths of a degree, counter-clockwise: the negated start turns
    // the arc clockwise, and 270 * 16 spans three quarters of a circle.
    p.drawArc(QRectF(rect()).adjusted(inset, inset, -inset, -inset), -m_angle * 16, 270 * 16);
}

}  // namespace zelmo
