/*
 * Paints the parts of the chat edit form by hand: a round avatar, a row of selectable background
 * tiles and a sample conversation. Each widget holds only what its setters gave it and asks for a
 * repaint when that changes, so the owner must push every new emoji, colour or background in.
 * Tiles and conversation share paintBackgroundArea, which keeps a tile's pattern and the larger
 * preview in step. The picker alone takes input: tileRect is the single source of geometry for
 * both painting and hit testing, and backgroundPicked is emitted for clicks and keys but not for
 * setSelected.
 */
#include "presentation/pages/chat_edit/chat_edit_widgets.h"

#include "core/theme/color_scheme.h"
#include "core/theme/emoji_font.h"
#include "core/theme/material_icons.h"
#include "core/theme/theme.h"
#include "core/theme/tokens.h"
#include "core/utils/color_utils.h"
#include "texts/l10n/app_localizations.h"
#include "presentation/widgets/chat_background.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace zelmo {

namespace {
constexpr int kTileWidth = 80;
constexpr int kTileHeight = 100;
constexpr int kTileGap = 12;

// The pattern over a faint wash of the chat colour; white lines in the dark theme.
void paintBackgroundArea(QPainter& p, const QRectF& area, int index, const QColor& color, bool dark, qreal radius,
                         bool cover = false)
{
    // save() and restore() confine the rounded clip to this call; without them the borders, badges
    // and bubbles the callers draw next would be cut by it.
    p.save();
    QPainterPath clip;
    clip.addRoundedRect(area, radius, radius);
    p.setClipPath(clip);
    p.fillRect(area, dark ? AppColors::darkFill : AppColors::grey100);
    // Index 0 means no background, so only the plain base fill remains; tint and pattern start at
    // 1.
    if (index > 0) {
        p.fillRect(area, withAlpha(color, 0.08));
        paintChatBackgroundPattern(p, area, index, withAlpha(dark ? QColor(Qt::white) : color, dark ? 0.12 : 0.25),
                                   cover);
    }
    p.restore();
}
}  // namespace

ChatAvatarPreview::ChatAvatarPreview(QWidget* parent) : QWidget(parent)
{
    setFixedSize(96, 96);
}

void ChatAvatarPreview::setLook(const QString& emoji, const QColor& color)
{
    m_emoji = emoji;
    m_color = color;
    update();
}

void ChatAvatarPreview::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(m_color);
    p.drawEllipse(rect());
    if (m_emoji.isEmpty()) {
        // The 48 px icon sits at (96 - 48) / 2 = 24 on both axes. The device pixel ratio is passed
        // on so that the pixmap has enough pixels on a scaled display.
        p.drawPixmap(24, 24, MaterialIcons::pixmap(MaterialIcons::chat, 48, Qt::white, false, devicePixelRatioF()));
        return;
    }
    p.setFont(emojiFont(font(), 48));
    p.setPen(Qt::white);
    p.drawText(rect(), Qt::AlignCenter, m_emoji);
}

ChatBackgroundPicker::ChatBackgroundPicker(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("backgroundPicker"));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize ChatBackgroundPicker::sizeHint() const
{
    // There are gaps only between tiles, hence count - 1. The extra 4 px are a 2 px margin on each
    // side, which leaves room for outlines that reach past the tile. Six tiles give 6 * 80 + 5 *
    // 12 + 4 = 544 by 104.
    return {kChatBackgroundCount * kTileWidth + (kChatBackgroundCount - 1) * kTileGap + 4, kTileHeight + 4};
}

void ChatBackgroundPicker::setSelected(int index)
{
    m_selected = index;
    update();
}

void ChatBackgroundPicker::setTint(const QColor& color)
{
    m_tint = color;
    update();
}

QRect ChatBackgroundPicker::tileRect(int index) const
{
    // Tile 1 starts at 2 + 92 = 94. Right to left it is mirrored within the widget: at a width of
    // 544 it starts at 544 - 94 - 80 = 370, and tile 0 at 462, again 2 px from the edge.
    int x = 2 + index * (kTileWidth + kTileGap);
    if (layoutDirection() == Qt::RightToLeft)
        x = width() - x - kTileWidth;
    return {x, 2, kTileWidth, kTileHeight};
}

void ChatBackgroundPicker::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorScheme& s = schemeFor(this);
    const AppLocalizations l10n = AppLocalizations::current();
    for (int i = 0; i < kChatBackgroundCount; ++i) {
        const QRectF r = tileRect(i);
        paintBackgroundArea(p, r, i, m_tint, s.dark, 12);
        if (i == 0) {
            // In a tile from y = 2 to 102 the centre is 52, so the icon covers 28 to 56 and the
            // caption 60 to 76, a group roughly centred on the tile.
            p.drawPixmap(QPointF(r.center().x() - 14, r.center().y() - 24),
                         MaterialIcons::pixmap(MaterialIcons::block, 28, AppColors::grey, false, devicePixelRatioF()));
            QFont f = font();
            f.setPixelSize(FontSize::caption);
            p.setFont(f);
            p.setPen(AppColors::grey);
            p.drawText(QRectF(r.left(), r.center().y() + 8, r.width(), 16), Qt::AlignCenter, l10n.noOption());
        }
        const bool selected = i == m_selected;
        p.setBrush(Qt::NoBrush);
        p.setPen(selected ? QPen(m_tint, 3) : QPen(withAlpha(AppColors::grey, 0.3), 1));
        // Half a pixel of inset puts the 1 px border on whole pixels. The 3 px border of the
        // selected tile then reaches 1 px outside it, within the 2 px margin.
        p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        if (selected) {
            const QRectF badge(r.right() - 24, r.top() + 6, 18, 18);
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::white);
            // The white disc shows through the transparent parts of the check icon; it is 1 px
            // smaller all round so that no white rim appears outside it.
            p.drawEllipse(badge.adjusted(1, 1, -1, -1));
            p.drawPixmap(badge.topLeft(),
                         MaterialIcons::pixmap(MaterialIcons::checkCircle, 18, m_tint, false, devicePixelRatioF()));
        }
        // The dashed outline marks m_focus, the tile the keyboard would pick, which can differ
        // from the selected one.
        if (hasFocus() && i == m_focus) {
            p.setPen(QPen(s.primary, 1.5, Qt::DashLine));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(r.adjusted(-1.5, -1.5, 1.5, 1.5), 13, 13);
        }
    }
}

void ChatBackgroundPicker::mouseReleaseEvent(QMouseEvent* event)
{
    // A release in a gap or margin matches no tile and changes nothing. A hit also moves m_focus,
    // so the arrow keys continue from the clicked tile.
    for (int i = 0; i < kChatBackgroundCount; ++i) {
        if (tileRect(i).contains(event->position().toPoint())) {
            m_focus = i;
            setSelected(i);
            Q_EMIT backgroundPicked(i);
            return;
        }
    }
}

void ChatBackgroundPicker::keyPressEvent(QKeyEvent* event)
{
    // The arrows follow the screen, not the index: right to left, higher indexes lie further left,
    // so Left takes m_focus from 2 to 3. The clamp stops at both ends without wrapping, and moving
    // alone picks nothing.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    switch (event->key()) {
    case Qt::Key_Left: m_focus = std::clamp(m_focus + (rtl ? 1 : -1), 0, kChatBackgroundCount - 1); break;
    case Qt::Key_Right: m_focus = std::clamp(m_focus + (rtl ? -1 : 1), 0, kChatBackgroundCount - 1); break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        setSelected(m_focus);
        Q_EMIT backgroundPicked(m_focus);
        break;
    // Other keys leave before accept(), so the base class can pass them on, for instance to a
    // parent widget.
    default: return QWidget::keyPressEvent(event);
    }
    update();
    event->accept();
}

ChatBackgroundPreview::ChatBackgroundPreview(QWidget* parent) : QWidget(parent)
{
    setFixedHeight(130);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ChatBackgroundPreview::setLook(int background, const QColor& color)
{
    m_background = background;
    m_color = color;
    update();
}

void ChatBackgroundPreview::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorScheme& s = schemeFor(this);
    const AppLocalizations l10n = AppLocalizations::current();
    // The wide, low panel is covered by the pattern, as the chat screen behind it would be.
    paintBackgroundArea(p, rect(), m_background, m_color, s.dark, 12, true);
    QFont f = font();
    f.setPixelSize(FontSize::compact);
    p.setFont(f);
    const QFontMetrics fm(f);
    const int maxBubble = width() * 3 / 4;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Bubbles take at most three quarters of the width, padding included. At 400 px that is 300,
    // so text measuring 500 is elided to 276 and an outgoing bubble starts at 400 - 12 - 300 = 88.
    auto bubble = [&](const QString& text, int top, bool outgoing) {
        // A little slack: the measured advance and the drawn text may differ by a pixel.
        const int full = fm.horizontalAdvance(text) + 2;
        const int textWidth = std::min(full, maxBubble - 24);
        QRect box(0, top, textWidth + 24, fm.height() + 16);
        // Outgoing messages belong at the trailing side: right when reading left to right, left
        // when reading right to left. Incoming ones take the opposite side.
        const bool atEnd = outgoing != rtl;
        box.moveLeft(atEnd ? width() - 12 - box.width() : 12);
        p.setPen(Qt::NoPen);
        p.setBrush(outgoing ? m_color : s.surface);
        p.drawRoundedRect(box, 14, 14);
        p.setPen(outgoing ? QColor(Qt::white) : s.onSurface);
        p.drawText(box.adjusted(12, 8, -12, -8), Qt::AlignVCenter | Qt::AlignLeading,
                   full > textWidth ? fm.elidedText(text, Qt::ElideRight, textWidth) : text);
    };
    // The tops are fixed 50 px apart and a bubble is the line height plus 16, so the two stay
    // clear of each other up to a line height of 34 px.
    bubble(l10n.chatPreviewMsg1(), 20, false);
    bubble(l10n.chatPreviewMsg2(), 70, true);
}

}  // namespace zelmo
