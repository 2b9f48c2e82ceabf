/*
 * Shows a wrapping grid of round colour swatches and reports the one picked by mouse or keyboard.
 * Swatch positions are computed from the current width on demand, and painting and hit testing
 * share that calculation. The keyboard position is kept as an index, while the selection is kept
 * as a colour and looked up in the list when needed. Mouse and keyboard picks both end in pick(),
 * which emits the signal; setting the selection from code emits nothing.
 */
#include "presentation/widgets/pickers/color_picker.h"

#include "core/constants/avatar_constants.h"
#include "core/theme/color_scheme.h"
#include "core/theme/theme.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRadialGradient>

#include <algorithm>
#include <utility>

namespace zelmo {

namespace {
// Also serves as the margin around the grid through inset(), which gives the glow of edge swatches
// room.
constexpr int kGlowBlur = 6;
constexpr int kGlowSpread = 1;
}  // namespace

ColorPicker::ColorPicker(QWidget* parent) : QWidget(parent), m_colors(avatarColors())
{
    setObjectName(QStringLiteral("colorPicker"));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ColorPicker::setColors(QList<QColor> colors)
{
    m_colors = std::move(colors);
    // Keeps the index inside a shorter list: going from 8 colours to 5 moves 7 to 4, and an empty
    // list gives -1, meaning no swatch. The selected colour stays even when the new list lacks it.
    m_focus = std::min(m_focus, int(m_colors.size()) - 1);
    updateGeometry();
    update();
}

void ColorPicker::setBorderRole(BorderRole role)
{
    m_border = role;
    update();
}

void ColorPicker::setSelectedColor(std::optional<QColor> color)
{
    m_selected = color;
    update();
}

// Compares 8-bit ARGB values, so the same colour held in another colour model still matches. Of
// duplicates the first is returned, and -1 when nothing matches.
int ColorPicker::selectedIndex() const
{
    if (!m_selected)
        return -1;
    for (int i = 0; i < m_colors.size(); ++i) {
        if (m_colors.at(i).rgba() == m_selected->rgba())
            return i;
    }
    return -1;
}

int ColorPicker::inset() const
{
    return kGlowBlur;
}

int ColorPicker::columnsFor(int width) const
{
    const int usable = width - 2 * inset();
    // The last column has no gap after it, so one spacing is added before dividing. With 40-pixel
    // swatches and gaps of 12, 200 usable pixels give 212 / 52 = 4 columns. At least 1 is
    // returned, as callers divide by it.
    return std::max(1, (usable + kSpacing) / (m_swatch + kSpacing));
}

int ColorPicker::columns() const
{
    return columnsFor(width());
}

QRect ColorPicker::swatchRect(int index) const
{
    if (index < 0 || index >= m_colors.size())
        return {};
    const int cols = columns();
    const int step = m_swatch + kSpacing;
    int x = inset() + (index % cols) * step;
    // Mirrors across the whole width, so the first column sits at the right edge.
    if (layoutDirection() == Qt::RightToLeft)
        x = width() - x - m_swatch;
    return {x, inset() + (index / cols) * step, m_swatch, m_swatch};
}

int ColorPicker::indexAt(const QPoint& pos) const
{
    for (int i = 0; i < m_colors.size(); ++i) {
        const QRect r = swatchRect(i);
        // Round swatches: a corner of the box is not the swatch.
        const QPointF d = QPointF(pos) - QRectF(r).center();
        if (d.x() * d.x() + d.y() * d.y() <= (m_swatch / 2.0) * (m_swatch / 2.0))
            return i;
    }
    return -1;
}

int ColorPicker::heightForWidth(int width) const
{
    const int cols = columnsFor(width);
    // Rounds up: 10 colours in 4 columns give 13 / 4 = 3 rows.
    const int rows = (int(m_colors.size()) + cols - 1) / cols;
    // With no rows the formula below would subtract a gap that does not exist.
    if (rows == 0)
        return 2 * inset();
    return 2 * inset() + rows * m_swatch + (rows - 1) * kSpacing;
}

QSize ColorPicker::sizeHint() const
{
    // Prefers eight columns; columnsFor() gets exactly 8 back from this width.
    const int w = 2 * inset() + 8 * m_swatch + 7 * kSpacing;
    return {w, heightForWidth(w)};
}

QSize ColorPicker::minimumSizeHint() const
{
    return {m_swatch + 2 * inset(), m_swatch + 2 * inset()};
}

void ColorPicker::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorScheme& s = schemeFor(this);
    // Looked up once before the loop, and as an index, so a duplicate colour further on is not
    // marked too.
    const int selected = selectedIndex();
    for (int i = 0; i < m_colors.size(); ++i) {
        const QRectF r = swatchRect(i);
        const QColor color = m_colors.at(i);
        if (i == selected) {
            // A soft shadow of the swatch's own colour around it.
            const qreal inner = r.width() / 2 + kGlowSpread;
            const qreal outer = inner + kGlowBlur;
            QRadialGradient glow(r.center(), outer);
            QColor c = color;
            c.setAlphaF(0.6);
            glow.setColorAt(0, c);
            // Holds the colour to just past the swatch's edge, then fades it out. For a swatch of
            // radius 20, inner is 21 and outer 27, so the fade starts at about 0.78. The swatch is
            // painted over the middle afterwards.
            glow.setColorAt(inner / outer, c);
            c.setAlphaF(0);
            glow.setColorAt(1, c);
            p.setPen(Qt::NoPen);
            p.setBrush(glow);
            p.drawEllipse(r.center(), outer, outer);
        }
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(r);
        if (i == selected) {
            const qreal width = 3;
            const QColor border = m_border == BorderRole::onSurface ? s.onSurface : s.outline;
            p.setPen(QPen(border, width));
            p.setBrush(Qt::NoBrush);
            // Inset by half the pen width, so the ring stays within the swatch.
            p.drawEllipse(r.adjusted(width / 2, width / 2, -width / 2, -width / 2));
        }
        if (i == m_focus && hasFocus()) {
            p.setPen(QPen(s.primary, 1.5, Qt::DashLine));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(r.adjusted(-3, -3, 3, 3));
        }
    }
}

void ColorPicker::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    m_pressed = indexAt(event->position().toPoint());
}

void ColorPicker::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    const int released = indexAt(event->position().toPoint());
    // A pick needs press and release on the same swatch; sliding to another one or into a gap
    // cancels it.
    if (released >= 0 && released == std::exchange(m_pressed, -1))
        pick(released);
}

// The index has to be valid. State is updated before the signal, so a slot that asks for the
// selection sees the new one.
void ColorPicker::pick(int index)
{
    m_focus = index;
    m_selected = m_colors.at(index);
    update();
    Q_EMIT colorPicked(m_colors.at(index), index);
}

void ColorPicker::keyPressEvent(QKeyEvent* event)
{
    // Besides leaving the key to the base class, this keeps the clamp below from getting an upper
    // bound of -1.
    if (m_colors.isEmpty())
        return QWidget::keyPressEvent(event);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    int delta = 0;
    switch (event->key()) {
    case Qt::Key_Left: delta = rtl ? 1 : -1; break;
    case Qt::Key_Right: delta = rtl ? -1 : 1; break;
    case Qt::Key_Up: delta = -columns(); break;
    case Qt::Key_Down: delta = columns(); break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // With no current swatch, the first press only moves to the selected one, or to the first,
        // and picks nothing.
        if (m_focus >= 0)
            pick(m_focus);
        else
            m_focus = std::max(0, selectedIndex());
        update();
        event->accept();
        return;
    default: return QWidget::keyPressEvent(event);
    }
    // An arrow key also just lands there at first, ignoring its direction. Later moves stop at the
    // ends: with 10 colours in 4 columns, Down from 7 aims at 11 and stops at 9.
    m_focus = m_focus < 0 ? std::max(0, selectedIndex()) : std::clamp(m_focus + delta, 0, int(m_colors.size()) - 1);
    update();
    event->accept();
}

}  // namespace zelmo
