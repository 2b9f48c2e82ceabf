/*
 * Fixes the thickness to one pixel, leaves the length to the layout, and looks the colour up at
 * each repaint.
 */
#include "presentation/widgets/divider.h"

#include "core/theme/theme.h"

#include <QPainter>

namespace zelmo {

Divider::Divider(Qt::Orientation orientation, QWidget* parent) : QWidget(parent)
{
    if (orientation == Qt::Horizontal)
        setFixedHeight(1);
    else
        setFixedWidth(1);
}

void Divider::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), schemeFor(this).outlineVariant);
}

}  // namespace zelmo
