/*
 * Draws two activity animations, a turning arc and a bar with a sliding segment. In both, a 16 ms
 * timer tick advances one counter and asks for a repaint, and paintEvent derives the picture from
 * that counter. The timer runs from showEvent to hideEvent; the counter is not reset, so a widget
 * shown again carries on where it stopped.
 */
#include "presentation/widgets/busy_indicator.h"

#include <QPainter>

namespace zelmo {

BusyIndicator::BusyIndicator(int size, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("busyIndicator"));
    setFixedSize(size, size);
    m_timer.setInterval(16);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_angle = (m_angle + 6) % 360;
        update();
    });
}

void BusyIndicator::setColor(const QColor& color)
{
    m_color = color;
    update();
}

void BusyIndicator::showEvent(QShowEvent*)
{
    m_timer.start();
}

void BusyIndicator::hideEvent(QHideEvent*)
{
    m_timer.stop();
}

void BusyIndicator::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal stroke = qMax(2.0, width() / 9.0);
    QPen pen(m_color.isValid() ? m_color : palette().color(QPalette::Highlight), stroke);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    // The pen is centred on the arc, so this keeps the whole stroke inside: a side of 36 gives
    // stroke 4 and inset 3.
    const qreal inset = stroke / 2 + 1;
    p.drawArc(QRectF(rect()).adjusted(inset, inset, -inset, -inset), -m_angle * 16, 270 * 16);
}

LinearBusyBar::LinearBusyBar(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("linearBusyBar"));
    setFixedHeight(2);
    m_timer.setInterval(16);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_phase = (m_phase + 1) % 120;
        update();
    });
}

void LinearBusyBar::showEvent(QShowEvent*)
{
    m_timer.start();
}

void LinearBusyBar::hideEvent(QHideEvent*)
{
    m_timer.stop();
}

void LinearBusyBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QColor track = palette().color(QPalette::Highlight);
    track.setAlphaF(0.25);
    p.fillRect(rect(), track);
    const qreal w = width();
    // Travel is 1.4 widths, so the segment slides in from beyond the left edge: at width 100 it
    // starts at -40 in phase 0 and at 30 in phase 60.
    const qreal start = (m_phase / 120.0) * (w * 1.4) - w * 0.4;
    p.fillRect(QRectF(start, 0, w * 0.4, height()), palette().color(QPalette::Highlight));
}

}  // namespace zelmo
