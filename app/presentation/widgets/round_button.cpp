/*
 * Paints a round button from a kept picture and redraws that picture just when something visible
 * has changed. Each paint event gathers the current appearance into a Face and compares it with
 * the stored one; on a difference paintFace draws the disc, the focus ring and then the icon or
 * text. Setters and pointer events merely ask for a repaint and leave the decision to that
 * comparison.
 */
#include "presentation/widgets/round_button.h"

#include "core/theme/app_theme.h"
#include "core/theme/color_scheme.h"
#include "core/theme/theme.h"

#include <QPainter>

namespace zelmo {

RoundButton::RoundButton(QWidget* parent) : QToolButton(parent)
{
    setAttribute(Qt::WA_Hover);
}

RoundButton::RoundButton(int diameter, const QColor& fill, const QColor& hoverFill, QWidget* parent)
    : RoundButton(parent)
{
    setFixedSize(diameter, diameter);
    m_look.fill = fill;
    m_look.hoverFill = hoverFill;
}

void RoundButton::setLook(const Look& look)
{
    m_look = look;
    update();
}

QColor RoundButton::currentFill() const
{
    // The disabled state comes first. A disabled button without a fill of its own falls through to
    // the normal fill and never takes the hover one.
    if (!isEnabled() && m_look.disabledFill.isValid())
        return m_look.disabledFill;
    if (underMouse() && isEnabled() && m_look.hoverFill.isValid())
        return m_look.hoverFill;
    return m_look.fill;
}

// Drawn once per look into a kept picture: the button floats over lists that repaint under it on
// every frame of a scroll.
void RoundButton::paintEvent(QPaintEvent*)
{
    const bool ring = AppTheme::hasKeyboardFocus(this);
    // Face has to hold everything paintFace depends on. A new visual property must be added here
    // and to its operator==, or the old picture stays on screen.
    const Face face{size(),
                    devicePixelRatioF(),
                    currentFill(),
                    ring ? ringColour() : QColor(),
                    icon().cacheKey(),
                    iconSize(),
                    isEnabled(),
                    text(),
                    font(),
                    palette().color(QPalette::ButtonText)};
    // A null picture also forces a drawing, which covers the first paint.
    if (!(face == m_face) || m_face.picture.isNull()) {
        m_face = face;
        // The image is in device pixels: 40 × 40 at a ratio of 1.5 gives 60 × 60. Setting the
        // ratio on it lets paintFace work in widget coordinates.
        m_face.picture = QImage((QSizeF(size()) * face.pixelRatio).toSize(), QImage::Format_ARGB32_Premultiplied);
        m_face.picture.setDevicePixelRatio(face.pixelRatio);
        // A new QImage has undefined contents, and the corners outside the disc are never painted.
        m_face.picture.fill(Qt::transparent);
        QPainter p(&m_face.picture);
        paintFace(p);
    }
    QPainter p(this);
    p.drawImage(QPoint(0, 0), m_face.picture);
}

void RoundButton::paintFace(QPainter& p) const
{
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    if (const QColor fill = m_face.fill; fill.isValid() && fill.alpha() > 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawEllipse(box);
    }
    if (m_face.ring.isValid()) {
        p.setPen(QPen(m_face.ring, 2));
        p.setBrush(Qt::NoBrush);
        // Moving in by half the pen's width keeps the 2-pixel ring inside the widget, where it
        // isn't cut off.
        p.drawEllipse(box.adjusted(1, 1, -1, -1));
    }
    if (!icon().isNull()) {
        const QPixmap pixmap =
            icon().pixmap(iconSize(), m_face.pixelRatio, isEnabled() ? QIcon::Normal : QIcon::Disabled);
        // The pixmap can be smaller than the icon size asked for, so its real size in widget
        // coordinates is used for centring.
        const QSizeF size = pixmap.deviceIndependentSize();
        p.drawPixmap(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), pixmap);
        return;
    }
    p.setFont(font());
    p.setPen(m_face.textColour);
    p.drawText(rect(), Qt::AlignCenter, text());
}

// Without a ring of its own the button takes the theme's primary colour, white on a primary disc.
QColor RoundButton::ringColour() const
{
    if (m_look.ring.isValid())
        return m_look.ring;
    const ColorScheme& scheme = schemeFor(this);
    // The comparison ignores alpha and uses the fill of the moment, so hovering can change the
    // ring's colour too.
    return currentFill().rgb() == scheme.primary.rgb() ? QColor(Qt::white) : scheme.primary;
}

void RoundButton::enterEvent(QEnterEvent* event)
{
    QToolButton::enterEvent(event);
    // The pointer decides which fill currentFill returns, so entering and leaving both need a
    // repaint.
    update();
}

void RoundButton::leaveEvent(QEvent* event)
{
    QToolButton::leaveEvent(event);
    update();
}

}  // namespace zelmo
