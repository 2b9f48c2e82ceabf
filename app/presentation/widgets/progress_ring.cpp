/*
 * Draws a turning arc with a timer and places it over a push button while that button is busy. The
 * button's setters only store their value and then run one common update, which derives text,
 * icon, enabled state and ring from the stored values.
 */
#include "presentation/widgets/progress_ring.h"

#include <QPainter>
#include <QTimer>

namespace zelmo {

ProgressRing::ProgressRing(int size, std::optional<QColor> color, QWidget* parent)
    : QWidget(parent), m_timer(new QTimer(this)), m_color(std::move(color))
{
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_timer->setInterval(16);
    connect(m_timer, &QTimer::timeout, this, [this] {
        // Six degrees every 16 ms make a full turn in 60 ticks, a little under a second.
        m_angle = (m_angle + 6) % 360;
        update();
    });
}

void ProgressRing::showEvent(QShowEvent*)
{
    m_timer->start();
}

void ProgressRing::hideEvent(QHideEvent*)
{
    m_timer->stop();
}

void ProgressRing::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal stroke = std::max(2.0, width() / 10.0);
    QPen pen(m_color.value_or(palette().color(QPalette::Highlight)), stroke);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    // Half the stroke lies outside the arc's path, so the inset keeps it within the widget: size
    // 40 has a stroke of 4 and an inset of 3.
    const qreal in = stroke / 2 + 1;
    // Qt counts arc angles in sixteenths of a degree, counter-clockwise; the negated start makes
    // the arc turn clockwise.
    p.drawArc(QRectF(rect()).adjusted(in, in, -in, -in), -m_angle * 16, 270 * 16);
}

BusyButton::BusyButton(int ringSize, std::optional<QColor> ringColor, QWidget* parent)
    : QPushButton(parent), m_ring(new ProgressRing(ringSize, std::move(ringColor), this))
{
    m_ring->hide();
}

void BusyButton::setLabel(const QString& label)
{
    m_label = label;
    sync();
}

void BusyButton::setLabelIcon(const QIcon& icon)
{
    m_icon = icon;
    sync();
}

void BusyButton::setBusy(bool busy)
{
    m_busy = busy;
    sync();
}

void BusyButton::setAvailable(bool enabled)
{
    m_available = enabled;
    sync();
}

// Busy and available are stored apart, so ending the busy state brings back whatever availability
// was last set. Text, icon or enabled state set directly on the button is overwritten here.
void BusyButton::sync()
{
    setText(m_busy ? QString() : m_label);
    setIcon(m_busy ? QIcon() : m_icon);
    setEnabled(m_available && !m_busy);
    m_ring->setVisible(m_busy);
    m_ring->move((width() - m_ring->width()) / 2, (height() - m_ring->height()) / 2);
}

void BusyButton::resizeEvent(QResizeEvent* event)
{
    QPushButton::resizeEvent(event);
    m_ring->move((width() - m_ring->width()) / 2, (height() - m_ring->height()) / 2);
}

}  // namespace zelmo
