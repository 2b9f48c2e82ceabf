/*
 * Paints chat avatars as a waving flag, or for direct chats as a circle with a lock badge, and
 * offers the result as a direct paint, a cached pixmap or a widget. All three go through
 * paintChatFlagAvatar, which scales its shapes and glyphs from the one height it is given. The
 * pixmap route keys its cache on the spec, size, badge surface and pixel ratio. The widget paints
 * afresh from its stored spec and takes the surface from its palette.
 */
#include "presentation/widgets/chat_flag_avatar.h"

#include "core/theme/emoji_font.h"
#include "core/theme/material_icons.h"
#include "core/theme/tokens.h"
#include "core/utils/color_utils.h"

#include <QCache>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <cmath>

namespace zelmo {

namespace {

// A missing colour and one that cannot be parsed both end at the default.
QColor avatarColor(const ChatAvatarSpec& spec)
{
    if (spec.color)
        if (auto c = parseHexColor(*spec.color))
            return *c;
    return AppColors::defaultChat;
}

// True only when the icon has a value, which is what lets the callers dereference it afterwards.
bool hasEmoji(const ChatAvatarSpec& spec)
{
    return spec.icon && isEmoji(*spec.icon);
}

void drawCentredText(QPainter& p, const QRectF& box, const QString& text, qreal pixelSize, const QFont& base,
                     const QColor& color)
{
    // QFont needs a pixel size above zero, so a tiny avatar is held at 1.
    p.setFont(emojiFontFor(base, std::max(1, int(std::lround(pixelSize))), text));
    p.setPen(color);
    p.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, text);
}

void drawIcon(QPainter& p, const QRectF& box, uint codePoint, qreal pixelSize, const QColor& color)
{
    const QString glyph = MaterialIcons::glyph(codePoint);
    if (glyph.isEmpty())
        return;
    QFont font = MaterialIcons::font(std::max(1, int(std::lround(pixelSize))));
    p.setFont(font);
    p.setPen(color);
    p.drawText(box, Qt::AlignCenter, glyph);
}

// The cloth waves twice along its width; the pole is the colour mixed 30 % towards black.
void paintFlag(QPainter& p, const QRectF& r, const QColor& color)
{
    const qreal W = r.width(), H = r.height();
    // `a` is the wave's depth and `h` half the cloth's width. For a 128 × 100 box the pole is 9.6,
    // `a` is 13 and `h` is 59.2.
    const qreal pole = 0.075 * W, a = 0.13 * H, h = (W - pole) / 2;
    const QPointF o = r.topLeft();
    QPainterPath cloth;
    cloth.moveTo(o + QPointF(pole, a));
    // A quadratic curve reaches halfway to its control point, so with `a` = 13 the top edge rises
    // to 6.5 in the left half and sinks to 19.5 in the right.
    cloth.quadTo(o + QPointF(pole + 0.5 * h, 0), o + QPointF(pole + h, a));
    cloth.quadTo(o + QPointF(pole + 1.5 * h, 2 * a), o + QPointF(W, a));
    cloth.lineTo(o + QPointF(W, H - a));
    // The lower edge runs right to left and bends the same way as the top above it, so the cloth
    // keeps a height of H - 2a throughout, 74 for H = 100.
    cloth.quadTo(o + QPointF(W - 0.5 * h, H), o + QPointF(W - h, H - a));
    cloth.quadTo(o + QPointF(W - 1.5 * h, H - 2 * a), o + QPointF(pole, H - a));
    cloth.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawPath(cloth);
    const QColor poleColor =
        QColor::fromRgbF(color.redF() * 0.7f, color.greenF() * 0.7f, color.blueF() * 0.7f, color.alphaF());
    p.setBrush(poleColor);
    p.drawRoundedRect(QRectF(o, QSizeF(pole, H)), 2, 2);
}

}  // namespace

QSizeF chatFlagAvatarSize(qreal size)
{
    return {1.28 * size, size};
}

void paintChatFlagAvatar(QPainter& p, QPointF topLeft, qreal s, const ChatAvatarSpec& spec, const QColor& surface)
{
    const QRectF box(topLeft, chatFlagAvatarSize(s));
    const QColor color = avatarColor(spec);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // Taken before any glyph is drawn, since the helpers replace the painter's font.
    const QFont base = p.font();
    if (!spec.isDirect) {
        paintFlag(p, box, color);
        // Skips the left tenth so the symbol is centred on the cloth rather than on cloth and pole
        // together.
        const QRectF content(box.left() + 0.1 * box.width(), box.top(), box.width() * 0.9, s);
        if (hasEmoji(spec))
            drawCentredText(p, content, *spec.icon, 0.48 * s, base, Qt::black);
        else
            drawIcon(p, content, MaterialIcons::chat, 0.45 * s, Qt::white);
    } else {
        // The circle is centred in the wider flag box, which leaves room for the badge to stick
        // out: at size 100 the circle spans x 14 to 114 and the badge 86 to 128.
        const QRectF circle(box.center().x() - s / 2, box.top(), s, s);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(circle);
        if (hasEmoji(spec))
            drawCentredText(p, circle, *spec.icon, 0.48 * s, base, Qt::black);
        else
            drawIcon(p, circle, MaterialIcons::person, 0.55 * s, Qt::white);
        const qreal d = 0.42 * s;
        const QRectF badge(box.right() - d, box.bottom() - d, d, d);
        p.setPen(QPen(color, 1.5));
        p.setBrush(surface);
        // Half the 1.5 pen width, so the outline stays inside the badge's square.
        p.drawEllipse(badge.adjusted(0.75, 0.75, -0.75, -0.75));
        drawIcon(p, badge, MaterialIcons::lock, 0.24 * s, color);
    }
    p.restore();
}

namespace {

// What an avatar picture is drawn from; compared and hashed as it is, with no text built for it.
struct AvatarKey {
    ChatAvatarSpec spec;
    qreal size = 0;
    QRgb surface = 0;
    qreal dpr = 1;

    bool operator==(const AvatarKey& o) const
    {
        // Compared member by member because ChatAvatarSpec has no equality operator of its own.
        return spec.color == o.spec.color && spec.icon == o.spec.icon && spec.isDirect == o.spec.isDirect &&
               size == o.size && surface == o.surface && dpr == o.dpr;
    }
};

// Hashes the same fields that equality compares, as equal keys must hash alike. The has_value
// flags tell a missing text from an empty one.
size_t qHash(const AvatarKey& k, size_t seed = 0)
{
    return qHashMulti(seed, k.spec.color.value_or(QString()), k.spec.color.has_value(), k.spec.icon.value_or(QString()),
                      k.spec.icon.has_value(), k.spec.isDirect, k.size, k.surface, k.dpr);
}

}  // namespace

QPixmap chatFlagAvatarPixmap(qreal size, const ChatAvatarSpec& spec, const QColor& surface, qreal dpr)
{
    // Inserts use the default cost of 1, so the limit is 256 pictures whatever their size.
    static QCache<AvatarKey, QPixmap> cache(256);
    const AvatarKey key{spec, size, surface.rgba(), dpr};
    if (QPixmap* hit = cache.object(key))
        return *hit;
    const QSizeF logical = chatFlagAvatarSize(size);
    // toSize() rounds to nearest, so the extra pixel covers a fraction rounded away: height 40 at
    // ratio 1 is 51.2 wide, giving 51 + 1.
    auto* pixmap = new QPixmap((logical * dpr).toSize() + QSize(1, 1));
    pixmap->setDevicePixelRatio(dpr);
    pixmap->fill(Qt::transparent);
    {
        QPainter p(pixmap);
        paintChatFlagAvatar(p, QPointF(0, 0), size, spec, surface);
    }
    // Copied before the insert hands ownership to the cache, which may delete the original.
    // QPixmap shares its data, so the copy is cheap.
    QPixmap copy = *pixmap;
    cache.insert(key, pixmap);
    return copy;
}

ChatFlagAvatar::ChatFlagAvatar(std::optional<QString> color, std::optional<QString> icon, qreal size, bool isDirect,
                               QWidget* parent)
    : QWidget(parent), m_spec{std::move(color), std::move(icon), isDirect}, m_size(size)
{
    setObjectName(QStringLiteral("chatFlagAvatar"));
    setFixedSize(sizeHint());
}

// Only the look changes; the size was fixed at construction, so a repaint is enough.
void ChatFlagAvatar::setSpec(ChatAvatarSpec spec)
{
    m_spec = std::move(spec);
    update();
}

QSize ChatFlagAvatar::sizeHint() const
{
    return chatFlagAvatarSize(m_size).toSize() + QSize(1, 0);
}

void ChatFlagAvatar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paintChatFlagAvatar(p, QPointF(0, 0), m_size, m_spec, palette().color(QPalette::Base));
}

}  // namespace zelmo
