/*
 * Lays out, paints and drives a wrapping grid of emoji cells whose rows past the first three can
 * be folded away. Nothing is stored per cell: painting and hit-testing work out each position
 * again from the width, cell size and spacing. Two values describe folding: m_expanded flips at
 * once and decides the label and keyboard range, while m_factor follows the animation and decides
 * height, clipping and arrow angle. Mouse and keyboard input both end in activate(), which either
 * flips the fold or selects an emoji and emits the signal. Rendered glyphs are cached by list
 * index, so whatever alters their look or order must clear that cache.
 */
#include "presentation/widgets/pickers/emoji_picker.h"

#include "core/constants/avatar_constants.h"
#include "core/theme/color_scheme.h"
#include "core/theme/emoji_font.h"
#include "core/theme/material_icons.h"
#include "core/theme/theme.h"
#include "texts/l10n/app_localizations.h"

#include <QEasingCurve>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <utility>

namespace zelmo {

namespace {
constexpr int kDuration = 300;
constexpr int kGapAboveRest = 8;
constexpr int kGapAboveToggle = 8;
constexpr int kToggleHeight = 28;
constexpr int kToggleTextPx = 13;
constexpr int kToggleIconPx = 18;

// The ease-in-out curve of the toolkit the design names: cubic (0.42, 0) (0.58, 1).
QEasingCurve easeInOut()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
    return curve;
}
}  // namespace

EmojiPicker::EmojiPicker(QWidget* parent) : QWidget(parent), m_emojis(avatarEmojis())
{
    // Tracking is needed for hover, since Qt otherwise sends move events only while a button is
    // held. The animation is a child of the widget, which therefore owns it, and its sole effect
    // is to feed setFactor().
    setObjectName(QStringLiteral("emojiPicker"));
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    m_animation = new QVariantAnimation(this);
    m_animation->setDuration(kDuration);
    m_animation->setEasingCurve(easeInOut());
    connect(m_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { setFactor(value.toReal()); });
}

EmojiPicker::~EmojiPicker() = default;

// One spacing is added to the width because the last cell in a row needs none after it. With 44 px
// cells 8 apart, a width of 252 gives 260 / 52 = 5, while 251 gives 4. The lower bound of 1 keeps
// later divisions by the column count valid even at width 0.
int EmojiPicker::perRow(int width, int cellSize, int spacing)
{
    const int step = std::max(1, cellSize + spacing);
    const int n = static_cast<int>(std::floor(double(width + spacing) / step));
    return std::clamp(n, 1, 999);
}

int EmojiPicker::collapsedCount(int width, int count, int cellSize, int spacing)
{
    return std::min(count, perRow(width, cellSize, spacing) * kCollapsedRows);
}

// Hover, press and focus are list indices, so they are dropped or pulled back into the new range.
// The minimum leaves the negative markers alone: -1 stays no focus and kToggleIndex stays on the
// toggle. The selection is kept as text and may match an entry of the new list.
void EmojiPicker::setEmojis(QStringList emojis)
{
    m_emojis = std::move(emojis);
    m_glyphs.clear();
    m_hover = m_pressed = -1;
    m_focus = std::min(m_focus, int(m_emojis.size()) - 1);
    updateGeometry();
    update();
}

void EmojiPicker::setSelectedEmoji(const QString& emoji)
{
    if (emoji == m_selected)
        return;
    m_selected = emoji;
    update();
}

// Cached glyphs are pixmaps of exactly one cell, so a new cell size makes them useless. The bounds
// keep the cell plus spacing step positive for the divisions in indexAt().
void EmojiPicker::setCellMetrics(int cellSize, int spacing)
{
    m_cell = std::max(1, cellSize);
    m_spacing = std::max(0, spacing);
    m_glyphs.clear();
    updateGeometry();
    update();
}

void EmojiPicker::setEmojiPixelSize(int pixelSize)
{
    m_emojiPx = std::max(1, pixelSize);
    m_glyphs.clear();
    update();
}

void EmojiPicker::setCollapsible(bool collapsible)
{
    m_collapsible = collapsible;
    updateGeometry();
    update();
}

// The state flips and expandedChanged is emitted right away, while the height may still be moving.
// A hidden widget jumps straight to the end, as nobody would see the animation.
void EmojiPicker::setExpanded(bool expanded, bool animated)
{
    if (expanded == m_expanded)
        return;
    m_expanded = expanded;
    m_animation->stop();
    const qreal target = expanded ? 1.0 : 0.0;
    if (animated && isVisible()) {
        // Runs from where the block is now, so a flip in the middle turns back smoothly.
        m_animation->setStartValue(m_factor);
        m_animation->setEndValue(target);
        // The time shrinks with the distance left, which keeps the speed even: closing again from
        // a factor of 0.4 takes 120 ms, not 300.
        m_animation->setDuration(std::max(1, int(std::lround(kDuration * std::abs(target - m_factor)))));
        m_animation->start();
    } else {
        setFactor(target);
    }
    // A focus ring on a cell that is about to be folded away moves to the toggle, so the keyboard
    // never acts on a cell the user can no longer see.
    if (!expanded && m_focus >= 0 && m_focus >= collapsedCount(width(), m_emojis.size(), m_cell, m_spacing))
        m_focus = kToggleIndex;
    Q_EMIT expandedChanged(expanded);
}

void EmojiPicker::setFactor(qreal factor)
{
    m_factor = std::clamp(factor, 0.0, 1.0);
    // The height depends on the factor, so the parent layout has to ask again on each animation
    // step; a repaint alone would leave the widget at its old height.
    updateGeometry();
    update();
}

int EmojiPicker::columns() const
{
    return perRow(width(), m_cell, m_spacing);
}

// Division rounded up: 17 emoji in 5 columns give (17 + 4) / 5 = 4 rows. The column count must be
// at least 1, which perRow() ensures.
int EmojiPicker::rowsFor(int count, int columns) const
{
    return count <= 0 ? 0 : (count + columns - 1) / columns;
}

// Spacing lies only between rows, so 3 rows of 44 with 8 between them are 148 high, with nothing
// added below the last.
int EmojiPicker::blockHeight(int rows) const
{
    return rows <= 0 ? 0 : rows * m_cell + (rows - 1) * m_spacing;
}

// The toggle exists only when folding would hide something. The width is a parameter because
// layouts may ask about widths the widget does not have yet.
bool EmojiPicker::hasToggle(int width) const
{
    return m_collapsible && m_emojis.size() > collapsedCount(width, m_emojis.size(), m_cell, m_spacing);
}

int EmojiPicker::gridHeightFor(int width, qreal factor) const
{
    const int cols = perRow(width, m_cell, m_spacing);
    if (!m_collapsible)
        return blockHeight(rowsFor(m_emojis.size(), cols));
    const int head = collapsedCount(width, m_emojis.size(), m_cell, m_spacing);
    const int rest = m_emojis.size() - head;
    int h = blockHeight(rowsFor(head, cols));
    // The gap and the remaining rows open as one block. With 40 emoji in 5 columns, 15 stay
    // visible in 148 px and 25 fill 252 px more; at a factor of 0.5 the height is 148 + (8 + 252)
    // / 2 = 278.
    if (rest > 0)
        h += int(std::lround((kGapAboveRest + blockHeight(rowsFor(rest, cols))) * factor));
    return h;
}

int EmojiPicker::heightForWidth(int width) const
{
    int h = gridHeightFor(width, m_factor);
    if (hasToggle(width))
        h += kGapAboveToggle + kToggleHeight;
    return h;
}

QSize EmojiPicker::sizeHint() const
{
    // Asks for five cells side by side, 252 px with the default metrics, which perRow() turns back
    // into exactly five columns.
    const int w = 5 * m_cell + 4 * m_spacing;
    return {w, heightForWidth(w)};
}

QSize EmojiPicker::minimumSizeHint() const
{
    return {m_cell, m_cell};
}

// Follows m_expanded rather than the animated factor, so the keyboard can reach the extra cells as
// soon as opening starts and loses them as soon as closing starts.
int EmojiPicker::shownCount() const
{
    if (!m_collapsible || m_expanded)
        return m_emojis.size();
    return collapsedCount(width(), m_emojis.size(), m_cell, m_spacing);
}

// Gives the place a cell has in the fully open grid, whatever the factor; the reveal comes from
// clipping in paintEvent(), not from moving cells. With 5 default columns and 15 head cells, index
// 16 is second in the rest, at x 52 and y 148 + 8 = 156. Right to left at width 252, x becomes 252
// - 52 - 44 = 156.
QRect EmojiPicker::cellRect(int index) const
{
    if (index < 0 || index >= m_emojis.size())
        return {};
    const int cols = columns();
    const int head = m_collapsible ? collapsedCount(width(), m_emojis.size(), m_cell, m_spacing) : m_emojis.size();
    int y;
    int col;
    if (index < head) {
        col = index % cols;
        y = (index / cols) * (m_cell + m_spacing);
    } else {
        // The rest starts on its own row below the collapsed rows.
        const int i = index - head;
        col = i % cols;
        y = blockHeight(rowsFor(head, cols)) + kGapAboveRest + (i / cols) * (m_cell + m_spacing);
    }
    int x = col * (m_cell + m_spacing);
    if (layoutDirection() == Qt::RightToLeft)
        x = width() - x - m_cell;
    return {x, y, m_cell, m_cell};
}

QRect EmojiPicker::toggleRect() const
{
    if (!hasToggle(width()))
        return {};
    return {0, gridHeightFor(width(), m_factor) + kGapAboveToggle, width(), kToggleHeight};
}

// The inverse of cellRect(), limited to the part of the grid that is open now. Taking width 252,
// 40 emoji and the block open, point (60, 160) lies past the 148 px head, so y becomes 160 - 156 =
// 4 and the base 15; column 60 / 52 = 1 gives index 16.
int EmojiPicker::indexAt(const QPoint& pos) const
{
    const int visibleBottom = gridHeightFor(width(), m_factor);
    if (pos.y() >= visibleBottom)
        return -1;
    // Rows are regular, so the row and column come straight from the position.
    const int cols = columns();
    const int head = m_collapsible ? collapsedCount(width(), m_emojis.size(), m_cell, m_spacing) : m_emojis.size();
    const int headHeight = blockHeight(rowsFor(head, cols));
    int base = 0;
    int y = pos.y();
    if (y >= headHeight) {
        y -= headHeight + kGapAboveRest;
        base = head;
        if (y < 0)
            return -1;
    }
    const int step = m_cell + m_spacing;
    const int row = y / step;
    // The remainder within a step is compared with the cell size, so the spacing after a cell
    // belongs to none. The same test is made for columns below.
    if (y - row * step >= m_cell)
        return -1;
    int x = layoutDirection() == Qt::RightToLeft ? width() - 1 - pos.x() : pos.x();
    if (x < 0)
        return -1;
    const int col = x / step;
    if (col >= cols || x - col * step >= m_cell)
        return -1;
    const int index = base + row * cols + col;
    // A last row may be only partly filled, so a valid row and column can still point past the end
    // of its block.
    return index < (base == 0 ? head : int(m_emojis.size())) ? index : -1;
}

// The cache holds pixmaps for one device pixel ratio and is emptied when that changes, as when the
// window moves to another screen. The returned reference points into the hash, so use it before
// the next call, which may insert or clear.
const QPixmap& EmojiPicker::glyph(int index, qreal dpr)
{
    if (dpr != m_glyphDpr) {
        m_glyphs.clear();
        m_glyphDpr = dpr;
    }
    auto it = m_glyphs.find(index);
    if (it != m_glyphs.end())
        return *it;
    // Colour emoji are bitmaps scaled on every draw; each is rendered once per size instead.
    QPixmap pm(QSize(m_cell, m_cell) * dpr);
    // With the ratio set before painting starts, the text can be placed in logical cell
    // coordinates while the pixmap keeps full device resolution. The fill is needed because a new
    // pixmap has undefined content.
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setFont(emojiFontFor(font(), m_emojiPx, m_emojis.at(index)));
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(QRect(0, 0, m_cell, m_cell), Qt::AlignCenter, m_emojis.at(index));
    p.end();
    return *m_glyphs.insert(index, pm);
}

void EmojiPicker::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorScheme& s = schemeFor(this);
    const QRect clip = event->rect();
    const int gridBottom = gridHeightFor(width(), m_factor);
    const qreal dpr = devicePixelRatioF();
    // The opening block is clipped to its animated height.
    p.save();
    p.setClipRect(QRect(0, 0, width(), gridBottom));
    // When fully closed only the head is walked. During the animation every emoji is a candidate,
    // and the loop stops at the first row starting below the animated edge, which works because
    // tops never decrease with the index.
    const int count = (m_collapsible && m_factor <= 0) ? shownCount() : m_emojis.size();
    const QColor neutral = s.dark ? s.surfaceVariant.darker(115) : s.surfaceVariant.lighter(104);
    for (int i = 0; i < count; ++i) {
        const QRect r = cellRect(i);
        if (r.top() >= gridBottom)
            break;
        if (!r.intersects(clip))
            continue;
        const bool selected = !m_selected.isEmpty() && m_emojis.at(i) == m_selected;
        QColor fill = selected ? s.primaryContainer : neutral;
        // In QColor::darker() a factor below 100 lightens, so hover brightens cells in the dark
        // theme and darkens them in the light one.
        if (i == m_hover && !selected)
            fill = fill.darker(s.dark ? 80 : 106);
        p.setPen(selected ? QPen(s.primary, 2) : Qt::NoPen);
        p.setBrush(fill);
        // The 2 px outline is centred on its path, so the ellipse shrinks by 1 px to keep the
        // border inside the cell.
        p.drawEllipse(selected ? QRectF(r).adjusted(1, 1, -1, -1) : QRectF(r));
        if (i == m_focus && hasFocus()) {
            p.setPen(QPen(s.primary, 1.5, Qt::DashLine));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(QRectF(r).adjusted(-2, -2, 2, 2));
        }
        p.drawPixmap(r.topLeft(), glyph(i, dpr));
    }
    p.restore();
    paintToggle(p, s, dpr);
}

// "Show all" / "Collapse" and its arrow, which turns as the block opens.
void EmojiPicker::paintToggle(QPainter& p, const ColorScheme& s, qreal dpr)
{
    const QRect toggle = toggleRect();
    if (toggle.isEmpty())
        return;
    const AppLocalizations l10n = AppLocalizations::current();
    const QString label = m_expanded ? l10n.collapse() : l10n.showAll();
    QFont f = font();
    f.setPixelSize(kToggleTextPx);
    f.setWeight(QFont::Medium);
    const int textWidth = QFontMetrics(f).horizontalAdvance(label);
    const int total = textWidth + 4 + kToggleIconPx;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Label, a 4 px gap and the icon are centred as one group; right to left, the icon takes the
    // left end instead.
    int x = toggle.center().x() - total / 2;
    const QRect textRect(rtl ? x + kToggleIconPx + 4 : x, toggle.top(), textWidth, toggle.height());
    const QRect iconRect(rtl ? x : x + textWidth + 4, toggle.center().y() - kToggleIconPx / 2, kToggleIconPx,
                         kToggleIconPx);
    p.setFont(f);
    p.setPen(s.primary);
    p.drawText(textRect, Qt::AlignCenter, label);
    p.save();
    // The origin moves to the icon's centre so that the arrow turns in place, half a turn from
    // closed to open.
    p.translate(QRectF(iconRect).center());
    p.rotate(180.0 * m_factor);
    p.drawPixmap(QPointF(-kToggleIconPx / 2.0, -kToggleIconPx / 2.0),
                 MaterialIcons::pixmap(MaterialIcons::expandMore, kToggleIconPx, s.primary, false, dpr));
    p.restore();
    if (m_focus == kToggleIndex && hasFocus()) {
        p.setPen(QPen(s.primary, 1.5, Qt::DashLine));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(x - 6, toggle.top() + 1, total + 12, toggle.height() - 2), 6, 6);
    }
}

void EmojiPicker::mouseMoveEvent(QMouseEvent* event)
{
    const int hover = indexAt(event->position().toPoint());
    const bool overToggle = toggleRect().contains(event->position().toPoint());
    setCursor(hover >= 0 || overToggle ? Qt::PointingHandCursor : Qt::ArrowCursor);
    if (hover != m_hover) {
        m_hover = hover;
        update();
    }
}

void EmojiPicker::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    const QPoint pos = event->position().toPoint();
    m_pressed = toggleRect().contains(pos) ? kToggleIndex : indexAt(pos);
}

// A click counts only when press and release hit the same target, so dragging off a cell cancels
// it. The stored press is cleared either way.
void EmojiPicker::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    const QPoint pos = event->position().toPoint();
    const int released = toggleRect().contains(pos) ? kToggleIndex : indexAt(pos);
    const int pressed = std::exchange(m_pressed, -1);
    if (released == pressed && released != -1)
        activate(released);
}

void EmojiPicker::leaveEvent(QEvent* event)
{
    m_hover = -1;
    update();
    QWidget::leaveEvent(event);
}

// The shared end of clicks and keys. The selection is stored before the signal goes out, so a
// receiver reading it sees the new emoji; picking the already selected one emits again.
void EmojiPicker::activate(int index)
{
    if (index == kToggleIndex) {
        setExpanded(!m_expanded);
        return;
    }
    if (index < 0 || index >= m_emojis.size())
        return;
    m_focus = index;
    setSelectedEmoji(m_emojis.at(index));
    Q_EMIT emojiPicked(m_emojis.at(index));
}

void EmojiPicker::moveFocus(int delta)
{
    const int shown = shownCount();
    const bool toggle = hasToggle(width());
    if (m_focus == kToggleIndex) {
        if (delta < 0)
            m_focus = shown - 1;
    } else if (m_focus < 0) {
        // The first arrow key only makes the ring appear, on the selected emoji if it is shown and
        // otherwise on the first; the step itself is ignored.
        m_focus = std::max(0, int(m_emojis.indexOf(m_selected)));
        if (m_focus >= shown)
            m_focus = 0;
    } else {
        const int next = m_focus + delta;
        // Stepping past the last shown cell lands on the toggle: with 15 shown in 5 columns, Down
        // from index 12 gives 17. Without a toggle the ring stops at the last cell.
        if (next >= shown && toggle)
            m_focus = kToggleIndex;
        else
            m_focus = std::clamp(next, 0, shown - 1);
    }
    update();
}

void EmojiPicker::keyPressEvent(QKeyEvent* event)
{
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    switch (event->key()) {
    case Qt::Key_Left: moveFocus(rtl ? 1 : -1); break;
    case Qt::Key_Right: moveFocus(rtl ? -1 : 1); break;
    case Qt::Key_Up: moveFocus(-columns()); break;
    case Qt::Key_Down: moveFocus(columns()); break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // With no ring yet, Enter or Space only places it, so nothing is picked that the user has
        // not seen focused.
        if (m_focus == -1)
            moveFocus(0);
        else
            activate(m_focus);
        break;
    default: QWidget::keyPressEvent(event); return;
    }
    event->accept();
}

void EmojiPicker::changeEvent(QEvent* event)
{
    // Text colour and font are baked into the cached glyphs, so these changes require rendering
    // them again. Direction and language are read afresh at every paint and need only an update.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange ||
        event->type() == QEvent::StyleChange)
        m_glyphs.clear();
    if (event->type() == QEvent::LayoutDirectionChange || event->type() == QEvent::LanguageChange)
        update();
    QWidget::changeEvent(event);
}

}  // namespace zelmo
