/*
 * Paints rounded boxes behind a frame's children and a label's text, both through one routine that
 * takes an invalid colour as nothing to draw. The stored colours are read afresh at each paint,
 * while contents margins keep children and text clear of the border, padding and inset.
 */
#include "presentation/widgets/map/painted_box.h"

#include <QPainter>
#include <QPainterPath>

namespace zelmo {

namespace {

// A radius larger than half the box would bend the straight edges: it is cut to fit, as the
// style sheets these boxes replace did.
void paintRoundedBox(QPainter& p, const QRectF& box, int radius, const QColor& fill, const QColor& border)
{
    // A 100 × 20 box asked for radius 28 gets 10.
    const qreal r = std::min<qreal>(radius, std::min(box.width(), box.height()) / 2);
    p.setRenderHint(QPainter::Antialiasing);
    if (border.isValid()) {
        p.setPen(QPen(border, 1));
        p.setBrush(fill.isValid() ? QBrush(fill) : QBrush(Qt::NoBrush));
        // The pen straddles its path, so half a pixel of inset keeps the one-pixel line inside the
        // box, and the smaller radius keeps its outer curve at r.
        const QRectF inner = box.adjusted(0.5, 0.5, -0.5, -0.5);
        p.drawRoundedRect(inner, std::max<qreal>(r - 0.5, 0), std::max<qreal>(r - 0.5, 0));
        return;
    }
    if (!fill.isValid())
        return;
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(box, r, r);
}

}  // namespace

PaintedBox::PaintedBox(const QColor& fill, int radius, QWidget* parent)
    : QFrame(parent), m_fill(fill), m_radius(radius)
{
}

void PaintedBox::setFill(const QColor& fill)
{
    m_fill = fill;
    update();
}

void PaintedBox::setBorder(const QColor& border)
{
    m_border = border;
    const int w = border.isValid() ? 1 : 0;
    setContentsMargins(w, w, w, w);
    update();
}

void PaintedBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paintRoundedBox(p, rect(), m_radius, m_fill, m_border);
}

PillLabel::PillLabel(const QColor& fill, int radius, const QMargins& padding, QWidget* parent)
    : QLabel(parent), m_fill(fill), m_radius(radius), m_padding(padding)
{
    setTextFormat(Qt::PlainText);
    setContentsMargins(m_padding);
}

void PillLabel::setFill(const QColor& fill)
{
    m_fill = fill;
    update();
}

void PillLabel::setTextColor(const QColor& color)
{
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, color);
    setPalette(pal);
}

void PillLabel::setInset(int inset)
{
    m_inset = inset;
    // Padding 8 with inset 2 puts the fill 2 pixels in and the text 10.
    setContentsMargins(m_padding + QMargins(inset, inset, inset, inset));
}

void PillLabel::paintEvent(QPaintEvent* event)
{
    {
        // The block ends this painter before QLabel opens its own on the same widget.
        QPainter p(this);
        paintRoundedBox(p, rect().marginsRemoved(QMargins(m_inset, m_inset, m_inset, m_inset)), m_radius, m_fill,
                        QColor());
    }
    QLabel::paintEvent(event);
}

}  // namespace zelmo
