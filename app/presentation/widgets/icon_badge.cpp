/*
 * Paints a filled circle with an icon pixmap at its centre, in a widget of fixed size.
 */
#include "presentation/widgets/icon_badge.h"

#include "core/theme/material_icons.h"

#include <QPainter>

namespace zelmo {

IconBadge::IconBadge(uint icon, int iconSize, const QColor& iconColor, const QColor& fill, int diameter,
                     QWidget* parent)
    : QWidget(parent), m_icon(icon), m_iconSize(iconSize), m_iconColor(iconColor), m_fill(fill)
{
    setFixedSize(diameter, diameter);
    // Clicks go to the widget underneath, so a badge does not swallow those meant for its row.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void IconBadge::setFill(const QColor& fill)
{
    m_fill = fill;
    update();
}

void IconBadge::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(m_fill);
    p.drawEllipse(rect());
    const QPixmap icon = MaterialIcons::pixmap(m_icon, m_iconSize, m_iconColor, layoutDirection() == Qt::RightToLeft,
                                               devicePixelRatioF());
    // Centres in logical pixels: a 22 px icon in a 40 px badge starts at 9, 9.
    const QPoint at((width() - m_iconSize) / 2, (height() - m_iconSize) / 2);
    p.drawPixmap(at, icon);
}

}  // namespace zelmo
