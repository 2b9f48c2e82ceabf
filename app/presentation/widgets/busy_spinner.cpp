/*
 * Paints a turning arc and a sliding bar whose steps come from the shared animation scheduler, and
 * builds a centring page. Showing a widget subscribes it to periodic ticks; a tick advances its
 * angle or phase and requests a repaint. Hiding it drops the tick handle but keeps the position.
 * The arc painting is a free function taking the angle and colour as arguments, so it works on any
 * painter without a spinner widget.
 */
#include "presentation/widgets/busy_spinner.h"

#include <QPainter>
#include <QVBoxLayout>

namespace zelmo {

void paintBusyArc(QPainter& p, const QRectF& box, const SpinnerLook& look, const QColor& color, int angle)
{
    // Zero or a negative value selects the derived width: a 36 box gives 4, and a 9 box gives the
    // minimum of 2.
    const qreal stroke = look.stroke > 0 ? look.stroke : qMax(2.0, box.width() / 9.0);
    const qreal inset = look.inset > 0 ? look.inset : stroke / 2 + 1;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, stroke);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // Qt counts arc angles counter-clockwise in sixteenths of a degree, so the negated start makes
    // a growing angle turn the arc clockwise.
    p.drawArc(box.adjusted(inset, inset, -inset, -inset), -angle * 16, 270 * 16);
    p.restore();
}

BusySpinner::BusySpinner(int size, QWidget* parent) : BusySpinner(size, SpinnerLook{}, parent) {}

BusySpinner::BusySpinner(int size, SpinnerLook look, QWidget* parent) : QWidget(parent), m_look(look)
{
    setObjectName(QStringLiteral("busySpinner"));
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void BusySpinner::setColor(const QColor& color)
{
    m_look.color = color;
    update();
}

void BusySpinner::showEvent(QShowEvent*)
{
    m_frames = Scheduler::animations();
    m_turning = m_frames->every(std::chrono::milliseconds(kSpinnerStepMs), [this] {
        m_angle = (m_angle + kSpinnerStepDegrees) % 360;
        update();
    });
}

void BusySpinner::hideEvent(QHideEvent*)
{
    m_turning.reset();
}

void BusySpinner::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paintBusyArc(p, QRectF(rect()), m_look, m_look.color.value_or(palette().color(QPalette::Highlight)), m_angle);
}

LinearBusyBar::LinearBusyBar(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("linearBusyBar"));
    setFixedHeight(2);
}

void LinearBusyBar::showEvent(QShowEvent*)
{
    m_frames = Scheduler::animations();
    m_moving = m_frames->every(std::chrono::milliseconds(kSpinnerStepMs), [this] {
        // 120 steps of 16 ms make one pass of about 1.9 seconds.
        m_phase = (m_phase + 1) % 120;
        update();
    });
}

void LinearBusyBar::hideEvent(QHideEvent*)
{
    m_moving.reset();
}

void LinearBusyBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QColor track = palette().color(QPalette::Highlight);
    track.setAlphaF(0.25);
    p.fillRect(rect(), track);
    const qreal w = width();
    const qreal start = (m_phase / 120.0) * (w * 1.4) - w * 0.4;
    p.fillRect(QRectF(start, 0, w * 0.4, height()), palette().color(QPalette::Highlight));
}

// The layout makes `content` a child of the page, so the page deletes it. Equal stretches above
// and below take the spare height and keep it in the middle.
QWidget* centredPage(QWidget* content, QWidget* parent)
{
    auto* page = new QWidget(parent);
    auto* column = new QVBoxLayout(page);
    column->addStretch();
    column->addWidget(content, 0, Qt::AlignHCenter);
    column->addStretch();
    return page;
}

}  // namespace zelmo
