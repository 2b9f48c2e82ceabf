#include "presentation/widgets/busy_spinner.h"

#include <QPainter>
#include <QVBoxLayout>

namespace zelmo {

BusySpinner::BusySpinner(int size, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("busySpinner"));
    setFixedSize(size, size);
    m_timer.setInterval(16);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_angle = (m_angle + 6) % 360;
        update();
    });
}

void BusySpinner::showEvent(QShowEvent*)
{
    m_timer.start();
}

void BusySpinner::hideEvent(QHideEvent*)
{
    m_timer.stop();
}

void BusySpinner::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int stroke = width() >= 30 ? 4 : 2;
    QPen pen(palette().color(QPalette::Highlight), stroke);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.drawArc(rect().adjusted(stroke, stroke, -stroke, -stroke), -m_angle * 16, 270 * 16);
}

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
