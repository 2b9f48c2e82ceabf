/*
 * Draws rounded, filled and bordered boxes with QPainter behind frames, labels and buttons, and
 * lays out a button's icon and text. Setters store a look and, where it needs room, adjust margins
 * or geometry; the paint events later read the stored values and pass them to paintBox before any
 * text is drawn. A border is one pixel wide and lies inside the box, so the button's size hint and
 * its painting both allow for that pixel and have to stay in step.
 */
#include "presentation/widgets/painted_boxes.h"

#include "core/theme/app_theme.h"
#include "core/theme/color_scheme.h"
#include "core/theme/theme.h"

#include <QLayout>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>

namespace zelmo {

// The painter is not saved or restored: antialiasing stays on and a valid border replaces the pen
// and brush, so a caller that draws afterwards has to set its own.
void paintBox(QPainter& p, const QRectF& box, const BoxLook& look)
{
    p.setRenderHint(QPainter::Antialiasing);
    // Capping at half the shorter side turns an oversized radius into a pill: a 40 by 20 box with
    // radius 999 is drawn with 10.
    const double radius = std::min<double>(look.radius, std::min(box.width(), box.height()) / 2);
    if (look.fill.style() != Qt::NoBrush) {
        QPainterPath path;
        path.addRoundedRect(box, radius, radius);
        p.fillPath(path, look.fill);
    }
    if (look.border.isValid()) {
        p.setPen(QPen(look.border, 1));
        p.setBrush(Qt::NoBrush);
        // A stroke is centred on its path, so the outline moves in by half a pixel to fill exactly
        // the outermost pixel. The radius shrinks by the same half to follow the fill's curve, and
        // stops at 0 for square corners.
        const double r = std::max(0.0, radius - 0.5);
        p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), r, r);
    }
}

// Call this from the widget's own paint event. Its painter ends on return, which lets a base class
// open another on the same widget.
void paintBox(QWidget* widget, const BoxLook& look)
{
    QPainter p(widget);
    paintBox(p, QRectF(widget->rect()), look);
}

QFrame* dividerLine(QWidget* parent, const QColor& color)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    // A plain frame draws its line in the palette's foreground colour, so setting the text colour
    // colours the rule.
    Theme::setTextColor(line, color);
    return line;
}

void RoundedBox::setLook(const BoxLook& look)
{
    m_look = look;
    // The contents sit inside the border, as a style sheet's box keeps them.
    const int border = look.border.isValid() ? 1 : 0;
    setContentsMargins(border, border, border, border);
    update();
}

// The base class's painting is not called, so a frame shape set on this box does not appear.
void RoundedBox::paintEvent(QPaintEvent*)
{
    paintBox(this, m_look);
}

// Padding counts from the widget's edge and the border lies within it, unlike RoundedBox, which
// adds a margin for the border. The indent is measured with the current font, so set the font
// first.
void PaintedLabel::setLook(const BoxLook& look, const QColor& text, int padding)
{
    m_look = look;
    Theme::setTextColor(this, text);
    setContentsMargins(padding, padding, padding, padding);
    // Half an "x" in from the edge, where a padded style-sheet label drew its text.
    setIndent(QFontMetrics(font()).horizontalAdvance(QLatin1Char('x')) / 2);
    update();
}

void PaintedLabel::paintEvent(QPaintEvent* event)
{
    paintBox(this, m_look);
    QLabel::paintEvent(event);
}

PillLabel::PillLabel(const QColor& fill, int radius, const QMargins& padding, QWidget* parent)
    : QLabel(parent), m_fill(fill), m_radius(radius), m_padding(padding)
{
    setTextFormat(Qt::PlainText);
    // These margins alone separate the text from the fill's edge while the inset is 0.
    setContentsMargins(m_padding);
}

void PillLabel::setFill(const QColor& fill)
{
    m_fill = fill;
    update();
}

void PillLabel::setTextColor(const QColor& color)
{
    Theme::setTextColor(this, color);
}

void PillLabel::setInset(int inset)
{
    m_inset = inset;
    // Rebuilt from the stored padding on each call, so insets do not add up. With padding 8 and
    // inset 2 the margin is 10; paintEvent leaves the outer 2 clear, and 8 remain between fill and
    // text.
    setContentsMargins(m_padding + QMargins(inset, inset, inset, inset));
}

void PillLabel::paintEvent(QPaintEvent* event)
{
    {
        // The enclosing block ends this painter before QLabel starts its own, since a widget takes
        // only one active painter at a time.
        QPainter p(this);
        const QRectF box = rect().marginsRemoved(QMargins(m_inset, m_inset, m_inset, m_inset));
        paintBox(p, box, BoxLook{m_fill.isValid() ? QBrush(m_fill) : QBrush(Qt::NoBrush), QColor(), m_radius});
    }
    QLabel::paintEvent(event);
}

void PaintedButton::setLook(const BoxLook& look, const QColor& hoverFill, const QColor& disabledFill)
{
    m_look = look;
    m_hoverFill = hoverFill;
    m_disabledFill = disabledFill;
    // Makes Qt repaint when the pointer enters or leaves, which paintEvent relies on to switch to
    // the hover fill.
    setAttribute(Qt::WA_Hover, hoverFill.isValid());
    update();
}

void PaintedButton::setLabel(const QColor& color, QFont::Weight weight, int paddingX, int paddingY,
                             const QColor& disabledColor)
{
    m_textColor = color;
    m_disabledTextColor = disabledColor;
    m_weight = weight;
    m_paddingX = paddingX;
    m_paddingY = paddingY;
    // Weight and padding both feed sizeHint, so the parent layout has to ask again.
    updateGeometry();
    update();
}

// Shared by sizeHint and paintEvent, so the text is measured in the weight it is drawn in.
QFont PaintedButton::labelFont() const
{
    QFont f = font();
    f.setWeight(m_weight);
    return f;
}

// A layout's own hint wins, and the padding from setLabel then plays no part. Otherwise a 60 by 16
// text with a 20 by 20 icon, padding 12 and 8 and a border gives 84 by 20 of content and a hint of
// 110 by 38.
QSize PaintedButton::sizeHint() const
{
    if (layout())
        return layout()->sizeHint();
    const QFontMetrics metrics(labelFont());
    QSize content = metrics.size(Qt::TextShowMnemonic, text());
    if (!icon().isNull()) {
        // The 4 equals kIconSpacing in paintButtonFace; change both together or the text no longer
        // fits its hint.
        content.rwidth() += iconSize().width() + (text().isEmpty() ? 0 : 4);
        content.setHeight(std::max(content.height(), iconSize().height()));
    }
    const int border = m_look.border.isValid() ? 1 : 0;
    return content + QSize(2 * (m_paddingX + border), 2 * (m_paddingY + border));
}

QSize PaintedButton::minimumSizeHint() const
{
    // Without a layout the minimum is the full hint, so a parent layout does not squeeze the
    // label.
    return layout() ? layout()->minimumSize() : sizeHint();
}

bool PaintedButton::hasHeightForWidth() const
{
    return layout() && layout()->hasHeightForWidth();
}

int PaintedButton::heightForWidth(int width) const
{
    return layout() ? layout()->totalHeightForWidth(width) : QPushButton::heightForWidth(width);
}

void PaintedButton::paintEvent(QPaintEvent*)
{
    // A copy, so the fill chosen for this state does not overwrite the stored look. A valid
    // disabled fill is tested first and wins over hover.
    BoxLook look = m_look;
    if (!isEnabled() && m_disabledFill.isValid())
        look.fill = m_disabledFill;
    else if (underMouse() && m_hoverFill.isValid())
        look.fill = m_hoverFill;
    QPainter p(this);
    paintBox(p, QRectF(rect()), look);
    if (AppTheme::hasKeyboardFocus(this))
        paintFocusRing(p, look);
    // Child widgets draw the face themselves, on top of the box and ring painted so far.
    if (layout())
        return;
    const int inset = m_look.border.isValid() ? 1 : 0;
    const QColor textColor = !isEnabled() && m_disabledTextColor.isValid() ? m_disabledTextColor : m_textColor;
    paintButtonFace(this, p,
                    rect().adjusted(m_paddingX + inset, m_paddingY + inset, -m_paddingX - inset, -m_paddingY - inset),
                    labelFont(), textColor.isValid() ? textColor : palette().color(QPalette::ButtonText));
}

// A 2-pixel ring along the edge, inside the box, as the style sheet rings a focused push button:
// the text colour on an opaque fill, the primary colour elsewhere.
void PaintedButton::paintFocusRing(QPainter& p, const BoxLook& look) const
{
    const ColorScheme& scheme = schemeFor(this);
    // Judged on the fill chosen for the current state; a gradient, no fill or any transparency
    // counts as not opaque.
    const bool opaque = look.fill.style() == Qt::SolidPattern && look.fill.color().alpha() == 255;
    const QRectF ring = QRectF(rect()).adjusted(1, 1, -1, -1);
    const double radius = std::max(0.0, std::min<double>(look.radius, std::min(width(), height()) / 2.0) - 1);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(opaque ? scheme.onSurface : scheme.primary, 2));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(ring, radius, radius);
}

void paintButtonFace(const QPushButton* button, QPainter& p, QRect textRect, const QFont& font, const QColor& color)
{
    // Icon and text as one centred group, the icon leading, spaced as a push button spaces them.
    p.setFont(font);
    p.setPen(color);
    int flags = Qt::AlignVCenter | Qt::TextShowMnemonic;
    const QString text = button->text();
    const QIcon icon = button->icon();
    if (icon.isNull()) {
        p.drawText(textRect, flags | Qt::AlignHCenter, text);
        return;
    }
    constexpr int kIconSpacing = 4;
    const QSize s = button->iconSize();
    int labelWidth = s.width();
    // Measured with the mnemonic flag, so the ampersand that marks a shortcut adds no width.
    if (!text.isEmpty())
        labelWidth += QFontMetrics(font).boundingRect(button->rect(), flags, text).width() + kIconSpacing;
    // With textRect at x 12 and 100 wide, a 20-pixel icon and a 60-pixel text, the group is 84
    // wide and the icon starts at 12 + 8 = 20.
    QRect iconRect(textRect.x() + (textRect.width() - labelWidth) / 2,
                   textRect.y() + (textRect.height() - s.height()) / 2, s.width(), s.height());
    // Mirrors the icon within textRect for right-to-left layouts; the text is then placed from the
    // mirrored position, so this has to come first.
    iconRect = QStyle::visualRect(button->layoutDirection(), textRect, iconRect);
    icon.paint(&p, iconRect, Qt::AlignCenter, button->isEnabled() ? QIcon::Normal : QIcon::Disabled);
    if (button->layoutDirection() == Qt::RightToLeft) {
        flags |= Qt::AlignRight;
        textRect.setRight(iconRect.left() - kIconSpacing / 2);
    } else {
        // Only half the spacing goes between icon and text. The icon above ends at pixel 39, so
        // the text starts at 39 + 1 + 2 = 42; the 1 is there because QRect::right() is the last
        // pixel inside.
        flags |= Qt::AlignLeft;
        textRect.setLeft(iconRect.right() + 1 + kIconSpacing / 2);
    }
    p.drawText(textRect, flags, text);
}

}  // namespace zelmo
