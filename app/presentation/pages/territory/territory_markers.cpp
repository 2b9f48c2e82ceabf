/*
 * Turns a territory square into a map marker whose picture is drawn later, when the map calls the
 * marker's paint function. The function works on copies taken when the marker is built, so a
 * change in the square, the chat or the selection needs a new marker. Painting goes from the
 * bottom up: emblem, level badge, then the attack or immunity mark. The helpers share one painter
 * and leave pen, brush and font changed, so each sets what it needs or relies on the step before
 * it.
 */
#include "presentation/pages/territory/territory_markers.h"

#include "core/theme/material_icons.h"
#include "core/theme/tokens.h"
#include "core/utils/color_utils.h"
#include "core/utils/text_rules.h"
#include "presentation/pages/territory/territory_rules.h"
#include "presentation/widgets/chat_flag_avatar.h"

#include <QPainter>
#include <QPainterPath>

namespace zelmo {

namespace {
constexpr double kSide = 52;
// The level badge reaches 4 pixels past the marker and its shadow 2 more at the bottom, so 8
// leaves room for both.
constexpr double kInset = 8;  // room for badges and shadows around the marker

// A soft shadow under a rounded shape: a few widening translucent copies.
void softShadow(QPainter& p, const QRectF& r, double radius, double alpha, double blur)
{
    p.setPen(Qt::NoPen);
    // Each copy gets an equal share of the alpha, so they add up to roughly the full shadow under
    // the shape and fade outwards. With blur 6 there are six copies, growing from 3 pixels down to
    // 0.5, each shifted 1 pixel down. A blur below 1 still gives one copy, which also avoids
    // dividing by zero.
    const int steps = std::max(1, int(blur));
    for (int i = steps; i > 0; --i) {
        p.setBrush(translucent(Qt::black, int(255 * alpha / steps)));
        const double grow = i * blur / steps / 2;
        p.drawRoundedRect(r.adjusted(-grow, -grow + 1, grow, grow + 1), radius + grow, radius + grow);
    }
}

void paintFlagBox(QPainter& p, QPointF at, double size, const ChatAvatarSpec& spec, double shadowAlpha, double blur)
{
    const QRectF box(at, chatFlagAvatarSize(size));
    // The shadow is drawn before the clip is set, since the clip would cut off the part that shows
    // around the box.
    softShadow(p, box, 4, shadowAlpha, blur);
    QPainterPath clip;
    clip.addRoundedRect(box, 4, 4);
    p.save();
    p.setClipPath(clip);
    paintChatFlagAvatar(p, at, size, spec, Qt::white);
    p.restore();
}

void paintIcon(QPainter& p, uint codePoint, const QRectF& r, double pixelSize, const QColor& color)
{
    const QString glyph = MaterialIcons::glyph(codePoint);
    // Without a glyph nothing is drawn, and the painter keeps its font and pen.
    if (glyph.isEmpty())
        return;
    p.setFont(MaterialIcons::font(int(pixelSize)));
    p.setPen(color);
    p.drawText(r, Qt::AlignCenter, glyph);
}

void paintLevelBadge(QPainter& p, const QRectF& marker, qint64 level, const QColor& fill, bool underAttack)
{
    QFont f = p.font();
    f.setPixelSize(9);
    f.setWeight(QFont::Bold);
    p.setFont(f);
    const QString text = QStringLiteral("L%1").arg(level);
    const QFontMetricsF fm(f);
    const QSizeF size(fm.horizontalAdvance(text) + 8, fm.height() * 1.2 / 1.2 + 2);
    // Under attack the badge ends at right - 12, the left edge of the 16 pixel corner mark,
    // instead of at right + 4. The width follows the text, so longer levels grow to the left.
    const double right = underAttack ? marker.right() - 12 : marker.right() + 4;
    const QRectF badge(right - size.width(), marker.bottom() + 4 - size.height(), size.width(), size.height());
    softShadow(p, badge, 6, 0.25, 2);
    // Brush and pen are set only now because softShadow replaces both.
    p.setBrush(fill);
    p.setPen(QPen(Qt::white, 1));
    p.drawRoundedRect(badge, 6, 6);
    p.setPen(territoryLevelTextColor(fill));
    p.drawText(badge, Qt::AlignCenter, text);
}

void paintCornerBadge(QPainter& p, const QRectF& marker, const QColor& fill)
{
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawEllipse(QRectF(marker.right() + 4 - 16, marker.top() - 4, 16, 16));
}

// The square's emblem: the owning chat's flag, another chat's flag in its colour, or a free
// square's round mark (a shield while immune, else a plus).
void paintEmblem(QPainter& p, const QRectF& marker, const TerritorySquare& square, const ChatAvatarSpec& ownSpec,
                 bool selected)
{
    // Selection enlarges only the emblem, which stays pinned to the marker's top left. The marker
    // rectangle keeps its size, so badges and click box do not move.
    const QString emblem = territoryEmblemColor(square);
    if (square.isOwned()) {
        paintFlagBox(p, marker.topLeft(), selected ? 44 : 34, ownSpec, selected ? 0.35 : 0.18, selected ? 6 : 3);
    } else if (square.chatId()) {
        const ChatAvatarSpec spec{emblem, square.chatIcon().value_or(QString()), false};
        paintFlagBox(p, marker.topLeft(), selected ? 44 : 36, spec, selected ? 0.35 : 0.2, selected ? 6 : 3);
    } else {
        const double d = selected ? 38 : 30;
        const QRectF circle(marker.topLeft(), QSizeF(d, d));
        softShadow(p, circle, d / 2, 0.2, 3);
        // softShadow has left the painter without a pen, so the circle gets no outline.
        p.setBrush(parseHexColor(emblem).value_or(QColor(EmblemColors::freeSquare)));
        p.drawEllipse(circle);
        paintIcon(p, square.hasActiveImmunity() ? MaterialIcons::shield : MaterialIcons::add, circle, 18, Qt::white);
    }
}

// The top corner's mark: crossed swords while under attack, else a shield on an immune square of a
// chat (a free immune square has the shield as its emblem).
void paintStateMark(QPainter& p, const QRectF& marker, const TerritorySquare& square)
{
    const QRectF corner(marker.right() + 4 - 16, marker.top() - 4, 16, 16);
    if (square.isUnderAttack()) {
        paintCornerBadge(p, marker, AppColors::warning);
        // On a chat's square the painter still holds the bold font of the level badge, and the
        // swords inherit it.
        QFont f = p.font();
        f.setPixelSize(9);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(corner, Qt::AlignCenter, QStringLiteral("⚔"));
    } else if ((square.isOwned() || square.chatId()) && square.hasActiveImmunity()) {
        paintCornerBadge(p, marker, AppColors::seed);
        paintIcon(p, MaterialIcons::shield, corner, 10, Qt::white);
    }
}

}  // namespace

MapMarker territorySquareMarker(const TerritorySquare& square, const Chat& chat, bool selected)
{
    MapMarker m;
    m.position = {square.latitude(), square.longitude()};
    m.size = QSizeF(kSide + 2 * kInset, kSide + 2 * kInset);
    m.anchor = {0.5, 0.5};
    m.hitBox = QRectF(kInset, kInset, kSide, kSide);
    // The key is built from ownership and coordinates, not from selection, so selecting a square
    // keeps its key while a change of ownership gives it a new one.
    m.key = (square.isOwned() ? QStringLiteral("own-square-") : QStringLiteral("other-square-")) +
            shortestDecimalText(square.latitude()) + QLatin1Char('-') + shortestDecimalText(square.longitude());
    const QColor chatColor = territoryChatColor(chat);
    const ChatAvatarSpec ownSpec{chat.color(), chat.icon(), false};
    m.paint = [square, selected, chatColor, ownSpec](QPainter& p, const QRectF& box) {
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        // The same inset as in hitBox, so the drawn marker and the clickable area coincide.
        const QRectF marker(box.topLeft() + QPointF(kInset, kInset), QSizeF(kSide, kSide));
        paintEmblem(p, marker, square, ownSpec, selected);
        if (square.isOwned() || square.chatId()) {
            paintLevelBadge(p, marker, square.level(), territoryLevelColor(square, chatColor), square.isUnderAttack());
        }
        paintStateMark(p, marker, square);
        p.restore();
    };
    return m;
}

}  // namespace zelmo
