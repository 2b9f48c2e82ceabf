#include "presentation/pages/chat/emoji_grid.h"

#include "core/theme/app_theme.h"
#include "core/theme/emoji_font.h"
#include "core/theme/theme.h"
#include "core/utils/color_utils.h"
#include "presentation/pages/chat/composer_rules.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace zelmo {

namespace {

constexpr int kEmojiPerRow = 10;
constexpr qreal kEmojiGap = 4;
constexpr qreal kEmojiPadding = 8;
constexpr int kEmojiPixelSize = FontSize::headline;
// Ten cells a row fill the width, up to a size at which a wide window still shows several rows.
constexpr qreal kMaxEmojiCell = 48;

qreal emojiCellFor(int width)
{
    return std::clamp<qreal>((width - 2 * kEmojiPadding - (kEmojiPerRow - 1) * kEmojiGap) / kEmojiPerRow, 8,
                             kMaxEmojiCell);
}

}  // namespace

EmojiGrid::EmojiGrid(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("emojiGrid"));
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

qreal EmojiGrid::cellSize() const
{
    return emojiCellFor(width());
}

int EmojiGrid::heightForWidth(int width) const
{
    const qreal cell = emojiCellFor(width);
    const int rows = int((composerEmoji().size() + kEmojiPerRow - 1) / kEmojiPerRow);
    return int(std::ceil(2 * kEmojiPadding + rows * cell + (rows - 1) * kEmojiGap));
}

QSize EmojiGrid::sizeHint() const
{
    return {360, heightForWidth(360)};
}

QRectF EmojiGrid::cellRect(int index) const
{
    const qreal cell = cellSize();
    const int row = index / kEmojiPerRow;
    int column = index % kEmojiPerRow;
    if (layoutDirection() == Qt::RightToLeft)
        column = kEmojiPerRow - 1 - column;
    // The rows are centred when the cells stop growing.
    const qreal rowWidth = kEmojiPerRow * cell + (kEmojiPerRow - 1) * kEmojiGap;
    const qreal left = std::max<qreal>(kEmojiPadding, (width() - rowWidth) / 2);
    return {left + column * (cell + kEmojiGap), kEmojiPadding + row * (cell + kEmojiGap), cell, cell};
}

int EmojiGrid::indexAt(QPointF point) const
{
    for (int i = 0; i < composerEmoji().size(); ++i)
        if (cellRect(i).contains(point))
            return i;
    return -1;
}

void EmojiGrid::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(emojiFont(font(), kEmojiPixelSize));
    const ColorScheme& scheme = schemeFor(this);
    const QStringList& emoji = composerEmoji();
    const int current = hasFocus() ? m_current : -1;
    for (int i = 0; i < emoji.size(); ++i) {
        const QRectF cell = cellRect(i);
        if (i == m_hover || i == current) {
            p.setPen(Qt::NoPen);
            p.setBrush(withAlpha(scheme.onSurface, 0.08));
            p.drawRoundedRect(cell, 6, 6);
        }
        if (i == current && AppTheme::hasKeyboardFocus(this)) {
            p.setPen(QPen(scheme.primary, 2));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(cell.adjusted(1, 1, -1, -1), 6, 6);
        }
        p.setPen(scheme.onSurface);
        p.drawText(cell, Qt::AlignCenter, emoji.at(i));
    }
}

void EmojiGrid::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const int index = indexAt(event->position());
    if (index >= 0)
        Q_EMIT emojiChosen(composerEmoji().at(index));
}

void EmojiGrid::mouseMoveEvent(QMouseEvent* event)
{
    const int index = indexAt(event->position());
    if (index != m_hover) {
        m_hover = index;
        update();
    }
}

void EmojiGrid::leaveEvent(QEvent*)
{
    m_hover = -1;
    update();
}

void EmojiGrid::keyPressEvent(QKeyEvent* event)
{
    const int count = int(composerEmoji().size());
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (modifiers != Qt::NoModifier || count == 0) {
        QWidget::keyPressEvent(event);
        return;
    }
    // Left and Right go the way they point, also when the rows run right to left.
    const int forward = layoutDirection() == Qt::RightToLeft ? -1 : 1;
    const int at = std::max(m_current, 0);
    int target = -1;
    switch (event->key()) {
    case Qt::Key_Right: target = at + forward; break;
    case Qt::Key_Left: target = at - forward; break;
    case Qt::Key_Down: target = at + kEmojiPerRow; break;
    case Qt::Key_Up: target = at - kEmojiPerRow; break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (m_current >= 0)
            Q_EMIT emojiChosen(composerEmoji().at(m_current));
        return;
    default:
        // Escape and the rest belong to whatever holds the grid.
        QWidget::keyPressEvent(event);
        return;
    }
    // An arrow is the keyboard as much as Tab: the ring shows where it is.
    AppTheme::showFocusRing(this);
    // At an edge the arrow stays where it is.
    setCurrent(m_current < 0 ? 0 : (target >= 0 && target < count ? target : m_current));
}

void EmojiGrid::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    // Reached by the keyboard, the grid starts on its first emoji; a click picks on its own.
    if (m_current < 0 && event->reason() != Qt::MouseFocusReason)
        setCurrent(0);
    update();
}

void EmojiGrid::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    update();
}

void EmojiGrid::setCurrent(int index)
{
    m_current = index;
    // The scroll area round the grid brings the current emoji into view.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(w)) {
            const QRectF cell = cellRect(index);
            area->ensureVisible(int(cell.center().x()), int(cell.center().y()), int(cell.width()), int(cell.height()));
            break;
        }
    }
    update();
}

void EmojiPanel::setFill(const QColor& fill)
{
    m_fill = fill;
    // The scroll area fills its widget with the window colour; the panel's own fill shows instead.
    if (widget())
        widget()->setAutoFillBackground(!fill.isValid());
    update();
}

bool EmojiPanel::event(QEvent* event)
{
    // The area's own paint event (its frame) comes here; the viewport's goes to paintEvent.
    if (event->type() == QEvent::Paint && m_fill.isValid()) {
        QPainter p(this);
        p.fillRect(rect(), m_fill);
    }
    return QScrollArea::event(event);
}

EmojiPanel* makeEmojiPanel(EmojiGrid** grid, int height, QWidget* parent)
{
    auto* area = new EmojiPanel(parent);
    area->setObjectName(QStringLiteral("emojiPicker"));
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setFixedHeight(height);
    *grid = new EmojiGrid(area);
    area->setWidget(*grid);
    return area;
}

}  // namespace zelmo
