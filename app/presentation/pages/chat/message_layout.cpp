/*
 * Turns a chat message into boxes and shaped text for its row, and paints the row from them. The
 * parts of a bubble are stacked in the bubble's own coordinates, moved into the row and, for
 * right-to-left, mirrored as the last step, so the measuring is done left to right only. The cache
 * keeps a layout per message id and computes it again when the message, the widths or the local
 * day no longer match. Painting and hit testing use the same boxes, so the fonts and fixed gaps
 * used in painting have to stay equal to those used in measuring.
 */
#include "presentation/pages/chat/message_layout.h"

#include "core/theme/app_theme.h"
#include "core/theme/color_scheme.h"
#include "core/theme/emoji_font.h"
#include "core/theme/material_icons.h"
#include "core/theme/text_format.h"
#include "core/utils/text_direction.h"
#include "core/utils/text_rules.h"
#include "presentation/pages/chat/row_picture_cache.h"
#include "presentation/pages/chats/chat_list_paint.h"
#include "presentation/widgets/cached_text.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QSet>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace zelmo {

namespace M = MessageListMetrics;

namespace {

// The stored map picture, or while there is none a quiet placeholder with a map mark.
void paintMapPreview(QPainter& p, const QRectF& box, const MessagePaintContext& ctx)
{
    const ColorScheme& scheme = *ctx.scheme;
    QPainterPath clip;
    clip.addRoundedRect(box, M::mapPreviewRadius, M::mapPreviewRadius);
    // The clip and the smoothing hint must not reach the parts painted after the map, so the state
    // is put back at the end.
    p.save();
    p.setClipPath(clip);
    if (ctx.mapPreview && !ctx.mapPreview->isNull()) {
        // Painted first so that transparent parts of the picture show the plain ground of the
        // theme.
        p.fillRect(box, ctx.dark ? Qt::black : Qt::white);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(box, *ctx.mapPreview);
    } else {
        p.fillRect(box, scheme.surfaceVariant);
        QColor mark = scheme.onSurfaceVariant;
        mark.setAlphaF(0.45f);
        p.setFont(MaterialIcons::font(36));
        p.setPen(mark);
        p.drawText(box, Qt::AlignCenter, MaterialIcons::glyph(MaterialIcons::map));
    }
    p.restore();
}

// Twice what the server accepts in one message: every real message shows whole, and no text
// costs more than a couple of screenfuls to shape on the UI thread.
constexpr qsizetype kMaxLaidOutText = 8192;
// Two lines never need more than this, at any width.
constexpr qsizetype kMaxTwoLineText = 1024;

// Wraps the text to the width; gives the layout, its widest line and its height. Past the bound
// the text is cut and ends with "…".
std::shared_ptr<QTextLayout> wrapText(const QString& fullText, const QFont& font, qreal width, qreal* natural,
                                      qreal* height)
{
    const QString text = boundedText(fullText, kMaxLaidOutText);
    // Text layout breaks lines at the line separator only; a typed "\n" would run the lines together.
    auto layout = std::make_shared<QTextLayout>(withLayoutLineBreaks(text), font);
    QTextOption option;
    // A single word longer than the width, such as a long link, is broken inside and cannot stick
    // out of the bubble.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // The direction comes from the text itself, not from the interface, so an Arabic message reads
    // right to left in a left-to-right window as well.
    option.setTextDirection(text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    layout->setTextOption(option);
    // Taken from the layout's own text, which may be cut or have other line breaks than the
    // message: the format ranges are positions in that text.
    layout->setFormats(emojiFormats(layout->text(), font));
    layout->setCacheEnabled(true);
    qreal y = 0;
    qreal widest = 0;
    layout->beginLayout();
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
        widest = std::max(widest, line.naturalTextWidth());
    }
    layout->endLayout();
    // Right-to-left lines sit at the end of their line width: lay them out again at their own
    // width so they start where the bubble starts.
    if (text.isRightToLeft() && widest < width) {
        // Rounded up so that the widest line still fits: 80.3 is laid out again at 81.
        const qreal tight = std::ceil(widest);
        y = 0;
        layout->beginLayout();
        for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
            line.setLineWidth(tight);
            line.setPosition(QPointF(0, y));
            y += line.height();
        }
        layout->endLayout();
    }
    *natural = std::ceil(widest);
    *height = std::ceil(y);
    return layout;
}

// Up to two lines of the text at the width; the second ends with an ellipsis when more follows.
QStringList twoLines(const QString& fullText, const QFont& font, qreal width)
{
    const QString text = boundedText(fullText, kMaxTwoLineText);
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    QTextLine first = layout.createLine();
    if (first.isValid()) {
        first.setLineWidth(width);
        lines << text.mid(first.textStart(), first.textLength()).trimmed();
        QTextLine second = layout.createLine();
        if (second.isValid()) {
            second.setLineWidth(width);
            // Everything after the first line goes into the second as one run, with line breaks
            // and repeated spaces folded to single spaces, and is then cut to the width. The
            // second line of the layout only tells where that rest begins.
            const QString rest = text.mid(second.textStart());
            lines << QFontMetricsF(font).elidedText(rest.simplified(), Qt::ElideRight, width);
        }
    }
    layout.endLayout();
    return lines;
}

// Reflects a box within the row: left 10 and width 30 in a row of 200 become left 160. A null box
// marks an absent part and stays null.
QRectF mirrored(const QRectF& r, qreal width)
{
    if (r.isNull())
        return r;
    return QRectF(width - r.right(), r.top(), r.width(), r.height());
}

// One chip before it is measured; mine is set as soon as one of the grouped reactions belongs to
// the current user.
struct ChipGroup {
    QString emoji;
    int count = 0;
    bool mine = false;
};

// Reactions grouped by emoji in order of first occurrence.
QList<ChipGroup> groupReactions(const QList<MessageReaction>& reactions, const QString& userId)
{
    QList<ChipGroup> groups;
    for (const MessageReaction& r : reactions) {
        auto it = std::find_if(groups.begin(), groups.end(), [&](const ChipGroup& g) { return g.emoji == r.emoji(); });
        if (it == groups.end()) {
            // Added with a count of 0, since the increment below counts the first reaction as
            // well. Reactions A, B, A end as A with 2 and B with 1.
            groups.append({r.emoji(), 0, false});
            it = groups.end() - 1;
        }
        ++it->count;
        // An empty user id matches nobody, so a reaction that also lacks an id is not shown as the
        // user's own.
        it->mine = it->mine || (!userId.isEmpty() && r.userId() == userId);
    }
    return groups;
}

}  // namespace

MessageFonts MessageFonts::from(const QFont& base)
{
    MessageFonts f;
    f.body = base;
    // A font set in points reports a pixel size of -1; the body then gets the app's own size.
    if (f.body.pixelSize() <= 0)
        f.body.setPixelSize(FontSize::body);
    f.label = f.body;
    f.label.setWeight(QFont::Bold);
    f.small = TextFormat{TypeRole::small}.font(base);
    f.smallBold = TextFormat{TypeRole::small, QFont::Bold}.font(base);
    f.systemText = f.small;
    f.emoji = emojiFont(base, FontSize::headlineLarge);
    f.reaction = emojiFont(f.body, FontSize::body);
    return f;
}

// Takes a point in the row's coordinates. The label lies inside the bubble, so the smaller parts
// are asked first and the bubble last; the quote, the text and the time have no answer of their
// own and count as the bubble. The box of a system message is reported as a bubble too.
MessageLayout::Hit MessageLayout::hitTest(QPointF p) const
{
    if (!avatar.isNull() && avatar.contains(p))
        return Hit::avatar;
    if (!label.isNull() && label.contains(p))
        return Hit::label;
    if (!mapPreview.isNull() && mapPreview.contains(p))
        return Hit::mapPreview;
    if (!openPoint.isNull() && openPoint.contains(p))
        return Hit::openPoint;
    for (const Chip& chip : chips) {
        if (chip.rect.contains(p))
            return Hit::chip;
    }
    if (bubble.contains(p) || systemBox.contains(p))
        return Hit::bubble;
    return Hit::none;
}

namespace {

// A system message: its centred box of wrapped text, then its map preview and its button.
MessageLayout layoutSystemMessage(const MessageLayoutInput& in, const MessageFonts& fonts)
{
    MessageLayout l;
    l.system = true;
    l.run = in.run;
    l.own = in.own;
    l.rightToLeft = in.rightToLeft;
    const Message& m = in.message;
    // A row of 400 leaves 400 - 64 - 24 = 312 for the text; under 128 the floor of 40 takes over.
    const qreal width = in.width;
    // 32 pixels each side of the box, 12 inside it.
    const qreal maxText = std::max<qreal>(40, width - 2 * 32 - 24);
    qreal natural = 0, textHeight = 0;
    l.textLayout = wrapText(m.content(), fonts.systemText, maxText, &natural, &textHeight);
    // Wrapped lines are centred in the box.
    QTextOption centred = l.textLayout->textOption();
    // Alignment works within the width of a line, so the text is laid out a second time at the
    // width of its widest line. Shorter lines then centre under that one, and the box can fit
    // closely round the text.
    centred.setAlignment(Qt::AlignHCenter);
    l.textLayout->setTextOption(centred);
    qreal y = 0;
    l.textLayout->beginLayout();
    for (QTextLine line = l.textLayout->createLine(); line.isValid(); line = l.textLayout->createLine()) {
        line.setLineWidth(natural);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    l.textLayout->endLayout();
    const qreal boxWidth = natural + 24;
    const qreal boxLeft = (width - boxWidth) / 2;
    // Six pixels stay free above the box and six more inside it above and below the text, so the
    // text starts at 12.
    l.systemBox = QRectF(boxLeft, 6, boxWidth, textHeight + 12);
    l.text = QRectF(boxLeft + 12, 12, natural, textHeight);
    qreal bottom = l.systemBox.bottom();
    l.event = SystemEventData::tryParse(m.metadata());
    if (l.event && l.event->hasMap()) {
        l.mapPreview =
            QRectF(std::round((width - M::mapPreviewWidth) / 2), bottom + 6, M::mapPreviewWidth, M::mapPreviewHeight);
        bottom = l.mapPreview.bottom();
    }
    if (l.event && l.event->pointId()) {
        // A compact outlined button: 12 px each side, a 16 px icon, 8 px, the 12 px label.
        l.openPointText = in.openPointLabel;
        // Measured in the font paintOpenPointButton draws with. A label 70 wide gives a button of
        // 12 + 16 + 8 + 70 + 12 = 118.
        const qreal textWidth = std::ceil(QFontMetricsF(fonts.systemText).horizontalAdvance(l.openPointText));
        const qreal buttonWidth = 12 + 16 + 8 + textWidth + 12;
        l.openPoint = QRectF(std::round((width - buttonWidth) / 2), bottom + 6, buttonWidth, 32);
        bottom = l.openPoint.bottom();
    }
    // Whichever part came last, six pixels follow it, and rounding up keeps a fraction of a pixel
    // from being cut off.
    l.height = int(std::ceil(bottom + 6));
    if (in.rightToLeft) {
        // These parts are centred, so mirroring moves them by no more than the rounding above.
        for (QRectF* r : {&l.systemBox, &l.text, &l.mapPreview, &l.openPoint})
            *r = mirrored(*r, width);
    }
    return l;
}

// The bubble's content laid out top to bottom in the bubble's inner coordinates: where the next
// part goes and the widest part so far.
struct BubbleColumn {
    // Starts below the top inset, so the y of each part already includes it. That is why
    // moveIntoBubble is later given the left inset but no top inset.
    qreal y = M::bubbleInsetTop;
    // Each place function raises this to its own width if that is larger; the bubble is as wide as
    // the widest part needs.
    qreal width = 0;
    qreal innerMax = 0;  // the widest the content may be
};

// The sender's name over the first message of someone else's run.
void placeSenderLabel(MessageLayout& l, const Message& m, const MessageFonts& fonts, BubbleColumn& c)
{
    const QFontMetricsF metrics(fonts.label);
    l.labelText = metrics.elidedText(senderDisplayName(m), Qt::ElideRight, c.innerMax);
    const auto& sender = m.sender();
    // Only decides the colour here: hitTest answers label for a name without a username too.
    l.labelIsLink = sender && sender->username() && !sender->username()->isEmpty();
    const qreal w = std::ceil(metrics.horizontalAdvance(l.labelText));
    l.label = QRectF(0, c.y, w, std::ceil(metrics.height()));
    c.width = std::max(c.width, w);
    c.y += l.label.height() + 4;
}

// The quoted message of a reply: its author and at most two lines.
void placeQuote(MessageLayout& l, const ParsedReply& reply, const MessageFonts& fonts, BubbleColumn& c)
{
    const QFontMetricsF boldMetrics(fonts.smallBold);
    const QFontMetricsF smallMetrics(fonts.small);
    // The bar takes 3 and the padding 8 on each side, so an inner width of 260 leaves 241 for the
    // quoted text.
    const qreal quoteInner = c.innerMax - 3 - 16;
    l.quoteAuthorText = boldMetrics.elidedText(QStringLiteral("@") + reply.author, Qt::ElideRight, quoteInner);
    l.quoteLines = twoLines(reply.text, fonts.small, quoteInner);
    qreal widest = boldMetrics.horizontalAdvance(l.quoteAuthorText);
    for (const QString& line : std::as_const(l.quoteLines))
        widest = std::max(widest, smallMetrics.horizontalAdvance(line));
    // Capped at the room the lines were cut to, so that a line measured slightly wider cannot
    // widen the quote.
    widest = std::ceil(std::min(widest, quoteInner));
    const qreal authorHeight = std::ceil(boldMetrics.height());
    // paintQuote steps down by the same line spacing; with another value the lines would leave the
    // box.
    const qreal textHeight = std::ceil(smallMetrics.lineSpacing() * l.quoteLines.size());
    l.quote = QRectF(0, c.y, widest + 3 + 16, authorHeight + textHeight + 8);
    l.quoteAuthor = QRectF(3 + 8, c.y + 4, widest, authorHeight);
    l.quoteText = QRectF(3 + 8, c.y + 4 + authorHeight, widest, textHeight);
    c.width = std::max(c.width, l.quote.width());
    c.y += l.quote.height() + 6;
}

// For a reply the body is only the part after the quote. The shaped text is later painted from the
// top left corner of this box, even in a mirrored row, so the box has to be exactly as wide as the
// layout.
void placeBody(MessageLayout& l, const QString& body, const MessageFonts& fonts, BubbleColumn& c)
{
    qreal natural = 0, textHeight = 0;
    l.textLayout = wrapText(body, fonts.body, c.innerMax, &natural, &textHeight);
    l.text = QRectF(0, c.y, natural, textHeight);
    c.width = std::max(c.width, natural);
    c.y += textHeight + 4;
}

// Time row: pin mark, time, and for own messages room for the send status mark (kept whether
// or not a mark shows, so the bubble never changes width when it appears).
void placeTimeRow(MessageLayout& l, const Message& m, bool own, const MessageFonts& fonts, const TimeWords& words,
                  const DateTime& now, BubbleColumn& c)
{
    const QFontMetricsF smallMetrics(fonts.small);
    l.timeText = formatMessageTime(m.sentAt(), now, words);
    // Never lower than the 14 pixel status mark, which is centred in this height along with the
    // pin.
    const qreal timeHeight = std::ceil(std::max<qreal>(smallMetrics.height(), 14));
    qreal x = 0;
    if (m.isPinned()) {
        l.pin = QRectF(x, c.y + (timeHeight - 11) / 2, 11, 11);
        x += 11 + 2;
    }
    const qreal timeWidth = std::ceil(smallMetrics.horizontalAdvance(l.timeText));
    l.time = QRectF(x, c.y, timeWidth, timeHeight);
    x += timeWidth;
    if (own) {
        l.status = QRectF(x + 4, c.y + (timeHeight - 14) / 2, 14, 14);
        x += 4 + 14;
    }
    // For a pinned message of one's own with a time 30 wide, the row needs 13 + 30 + 18 = 61, and
    // a very short text gets a bubble at least that wide inside.
    c.width = std::max(c.width, x);
    c.y += timeHeight;
}

// Reaction chips under the bubble, wrapping within the bubble's largest width; answers their
// height (with the gap above them), 0 without reactions.
qreal placeReactionChips(MessageLayout& l, const Message& m, const QString& userId, const MessageFonts& fonts,
                         qreal maxBubble)
{
    const QList<ChipGroup> groups = groupReactions(m.reactions(), userId);
    if (groups.isEmpty())
        return 0;
    const QFontMetricsF emojiMetrics(fonts.reaction);
    const QFontMetricsF smallMetrics(fonts.small);
    constexpr qreal pad = 10, gap = 4;
    // Positions count from the left of the bubble and the top of the chip block; layoutMessage
    // moves them once the bubble's height is known. Each line starts past the width of the tail.
    qreal cx = M::tailWidth, cy = 0;
    for (const ChipGroup& g : groups) {
        // A single reaction shows its emoji without a number.
        const QString text = g.count > 1 ? QString::number(g.count) : QString();
        const qreal emojiWidth = std::ceil(emojiMetrics.horizontalAdvance(g.emoji));
        const qreal countWidth = text.isEmpty() ? 0 : std::ceil(smallMetrics.horizontalAdvance(text));
        // An emoji 18 wide with a count 7 wide gives 10 + 18 + 4 + 7 + 10 = 49, and without a
        // count 38.
        const qreal w = pad + emojiWidth + (text.isEmpty() ? 0 : gap + countWidth) + pad;
        // The first test keeps a chip that is too wide by itself on the line it would start, since
        // wrapping it would only leave an empty line.
        if (cx > M::tailWidth && cx + w > maxBubble) {
            cx = M::tailWidth;
            cy += M::chipHeight + 4;
        }
        MessageLayout::Chip chip{QRectF(cx, cy, w, M::chipHeight), text, g.emoji, g.mine, {}, {}};
        chip.emojiRect = QRectF(cx + pad, cy, emojiWidth, M::chipHeight);
        if (!text.isEmpty())
            chip.countRect = QRectF(chip.emojiRect.right() + gap, cy, countWidth, M::chipHeight);
        l.chips.append(chip);
        cx += w + 4;
    }
    // The 4 added here is the gap between bubble and chips, which layoutMessage adds again when it
    // moves the chips down. The two have to stay equal, or the last line of chips would not fit
    // the row's height.
    return cy + M::chipHeight + 4;
}

// Moves the bubble's content from its inner coordinates to the row's.
void moveIntoBubble(MessageLayout& l, QPointF inner)
{
    // Absent parts are moved too but stay null, because QRectF judges that by the size alone.
    for (QRectF* r : {&l.label, &l.quote, &l.quoteAuthor, &l.quoteText, &l.text, &l.pin, &l.time, &l.status})
        r->translate(inner);
}

void mirrorRow(MessageLayout& l, qreal width)
{
    // Works in the row's coordinates, so it may run only after the content and the chips have been
    // moved there.
    for (QRectF* r :
         {&l.avatar, &l.bubble, &l.label, &l.quote, &l.quoteAuthor, &l.quoteText, &l.text, &l.pin, &l.time, &l.status})
        *r = mirrored(*r, width);
    // The count stays after its emoji in reading order: right to left it sits on the emoji's left.
    for (MessageLayout::Chip& chip : l.chips) {
        chip.rect = mirrored(chip.rect, width);
        chip.emojiRect = mirrored(chip.emojiRect, width);
        chip.countRect = mirrored(chip.countRect, width);
    }
}

}  // namespace

MessageLayout layoutMessage(const MessageLayoutInput& in, const MessageFonts& fonts, const TimeWords& words,
                            const DateTime& now)
{
    const Message& m = in.message;
    if (m.type() == MessageType::system)
        return layoutSystemMessage(in, fonts);

    MessageLayout l;
    l.run = in.run;
    l.own = in.own;
    l.rightToLeft = in.rightToLeft;
    const qreal width = in.width;
    const qreal contentLeft = M::padLeft + M::rowPadH;
    // At least 80 pixels are kept for the content, however narrow the row gets.
    const qreal contentRight = std::max(contentLeft + 80, width - M::padRight - M::rowPadH);
    // Used above and below, so messages within a run stand closer together than the last one does
    // to its neighbours.
    const qreal vPad = in.run.endsRun ? 4 : 1;
    const qreal columnLeft = contentLeft + M::avatarSize + M::avatarGap;
    // The smaller of a share of the window and the room left beside the avatar, but not under 80.
    // The window's width counts apart from the row's, which is why the cache compares both.
    const qreal maxBubble =
        std::max<qreal>(80, std::min<qreal>(std::floor(in.windowWidth * M::maxBubbleShare), contentRight - columnLeft));

    BubbleColumn column;
    column.innerMax = maxBubble - M::bubbleInsetLeft - M::bubbleInsetRight;
    // Own messages and later messages of a run keep an empty label, and the painter skips it.
    if (!in.own && in.run.startsRun)
        placeSenderLabel(l, m, fonts, column);
    const std::optional<ParsedReply> reply = parseReply(m.content());
    if (reply)
        placeQuote(l, *reply, fonts, column);
    placeBody(l, reply ? reply->body : m.content(), fonts, column);
    placeTimeRow(l, m, in.own, fonts, words, now, column);

    // Known only after the last part is placed. The chips do not count towards it: they wrap at
    // the largest bubble width and may reach past a narrow bubble.
    const qreal bubbleWidth = std::min(maxBubble, std::ceil(column.width) + M::bubbleInsetLeft + M::bubbleInsetRight);
    const qreal bubbleHeight = column.y + M::bubbleInsetBottom;
    const qreal chipsHeight = placeReactionChips(l, m, in.currentUserId, fonts, maxBubble);

    const qreal columnHeight = bubbleHeight + chipsHeight;
    // The row that carries the avatar is at least as tall as the avatar, and a lower bubble sinks
    // to the bottom. If the avatar were 36 and the column 30, the column would start at 4 + 36 -
    // 30 = 10.
    const qreal contentHeight = std::max(columnHeight, in.run.endsRun ? qreal(M::avatarSize) : qreal(0));
    const qreal columnTop = vPad + contentHeight - columnHeight;

    l.bubble = QRectF(columnLeft, columnTop, bubbleWidth, bubbleHeight);
    l.hasTail = in.run.endsRun;
    moveIntoBubble(l, QPointF(columnLeft + M::bubbleInsetLeft, columnTop));
    for (MessageLayout::Chip& chip : l.chips) {
        for (QRectF* r : {&chip.rect, &chip.emojiRect, &chip.countRect})
            r->translate(columnLeft, columnTop + bubbleHeight + 4);
    }
    if (in.run.endsRun) {
        // Stands level with the bottom of the column, which is the lowest line of chips when there
        // are any.
        l.avatar = QRectF(contentLeft, vPad + contentHeight - M::avatarSize, M::avatarSize, M::avatarSize);
        if (const auto& sender = m.sender(); sender && sender->avatarEmoji() && !sender->avatarEmoji()->isEmpty())
            l.avatarEmoji = *sender->avatarEmoji();
    }
    l.height = int(std::ceil(vPad + contentHeight + vPad));
    if (in.rightToLeft)
        mirrorRow(l, width);
    return l;
}

// Any reference handed out by layoutFor is dead after this. The generation moves on even if the
// cache was empty.
void MessageLayoutCache::dropAll()
{
    m_entries.clear();
    ++m_generation;
}

// Drops everything on each call, without comparing the fonts first, so it should be called only on
// a real change.
void MessageLayoutCache::setFonts(const MessageFonts& fonts)
{
    m_fonts = fonts;
    dropAll();
}

void MessageLayoutCache::setTimeWords(TimeWords words)
{
    // The same words again cost nothing, so this may be called freely.
    if (words.yesterday == m_words.yesterday && words.weekdays == m_words.weekdays)
        return;
    m_words = std::move(words);
    dropAll();
}

void MessageLayoutCache::clear()
{
    dropAll();
}

// The generation changes only if a layout was really removed, so calling this with an unchanged
// list leaves it alone.
void MessageLayoutCache::retainOnly(const QSet<QString>& ids)
{
    bool dropped = false;
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (ids.contains(it.key())) {
            ++it;
        } else {
            it = m_entries.erase(it);
            dropped = true;
        }
    }
    if (dropped)
        ++m_generation;
}

// The reference leads into the cache and should be used before the next call on it, since another
// message's layout may move or drop the entry.
const MessageLayout& MessageLayoutCache::layoutFor(const MessageLayoutInput& in)
{
    const DateTime now = DateTime::now();
    // Time labels name days relative to today. The local day is worked out again only once the
    // clock leaves it: a time zone conversion on every row of every frame is not cheap.
    const qint64 nowMs = now.millisecondsSinceEpoch();
    if (nowMs < m_dayStartMs || nowMs >= m_dayEndMs) {
        const QDate today = now.toLocal().toQDateTime().date();
        // If the date is still the same, only the bounds are renewed and the layouts are kept.
        if (today != m_day) {
            dropAll();
            m_day = today;
        }
        // Both bounds are built from local midnights and not by adding 24 hours, so days with a
        // clock change come out at their true length.
        m_dayStartMs = QDateTime(today, QTime(0, 0)).toMSecsSinceEpoch();
        m_dayEndMs = QDateTime(today.addDays(1), QTime(0, 0)).toMSecsSinceEpoch();
    }
    auto it = m_entries.find(in.message.id());
    if (it != m_entries.end()) {
        const Entry& e = *it;
        // The numbers and flags are compared first and the whole message last, so a difference in
        // width is found without comparing the message.
        if (e.width == in.width && e.windowWidth == in.windowWidth && e.run == in.run && e.own == in.own &&
            e.rightToLeft == in.rightToLeft && e.openPointLabel == in.openPointLabel && e.message == in.message)
            return e.layout;
    }
    // Counts the layouts computed and also numbers them: a message laid out again gets a new
    // serial, which tells the new layout from the old one.
    ++m_computations;
    Entry entry{in.message,
                in.run,
                in.own,
                in.width,
                in.windowWidth,
                in.rightToLeft,
                in.openPointLabel,
                layoutMessage(in, m_fonts, m_words, now)};
    entry.layout.serial = m_computations;
    // Replaces an outdated layout stored under the same id.
    it = m_entries.emplace(in.message.id(), std::move(entry));
    return it->layout;
}

// Built at the origin with the tail at the bottom left, then moved to its place.
QPainterPath bubblePath(const QRectF& b, bool hasTail, bool rightToLeft)
{
    const qreal w = b.width();
    const qreal h = b.height();
    QPainterPath path;
    if (!hasTail) {
        // The strip of 8 on the left belongs to the tail and stays empty without one, so the
        // bubbles of a run line up.
        path.addRoundedRect(QRectF(8, 0, std::max<qreal>(0, w - 8), h), 14, 14);
    } else {
        path.moveTo(22, 0);
        path.lineTo(w - 14, 0);
        path.quadTo(w, 0, w, 14);
        path.lineTo(w, h - 14);
        path.quadTo(w, h, w - 14, h);
        path.lineTo(8, h);
        // The tail is a small triangle: along the bottom out to the corner, then back up to the
        // side 8 pixels higher.
        path.lineTo(0, h);
        path.lineTo(8, h - 8);
        path.lineTo(8, 14);
        path.quadTo(8, 0, 22, 0);
        path.closeSubpath();
    }
    QTransform t;
    if (rightToLeft) {
        // The scale acts on the path first and the move after it. For a bubble at 100 with width
        // 200, x 0 lands on 300 and x 200 on 100, so the tail comes out at the right.
        t.translate(b.left() + w, b.top());
        t.scale(-1, 1);
    } else {
        t.translate(b.left(), b.top());
    }
    return t.map(path);
}

namespace {

// The compact outlined button under a system message that opens its point.
void paintOpenPointButton(QPainter& p, const MessageLayout& l, const MessagePaintContext& ctx)
{
    const ColorScheme& scheme = *ctx.scheme;
    // Drawn in by half a pixel so that the one pixel outline lies fully inside the button's box.
    const QRectF b = l.openPoint.adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(scheme.outline, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(b, b.height() / 2, b.height() / 2);
    const bool rtl = l.rightToLeft;
    // The layout keeps only the whole button's box, so the icon and the label are placed here by
    // direction, with the same 12, 16 and 8 that were used to measure it.
    const QRectF icon(rtl ? l.openPoint.right() - 12 - 16 : l.openPoint.left() + 12, l.openPoint.center().y() - 8, 16,
                      16);
    p.setFont(MaterialIcons::font(16));
    p.setPen(scheme.primary);
    p.drawText(icon, Qt::AlignCenter, MaterialIcons::glyph(MaterialIcons::place));
    const QRectF text =
        rtl ? l.openPoint.adjusted(12, 0, -(12 + 16 + 8), 0) : l.openPoint.adjusted(12 + 16 + 8, 0, -12, 0);
    p.setFont(ctx.fonts->systemText);
    p.drawText(text, Qt::AlignCenter, l.openPointText);
}

void paintSystemRow(QPainter& p, const MessageLayout& l, const MessagePaintContext& ctx)
{
    const ColorScheme& scheme = *ctx.scheme;
    p.setPen(Qt::NoPen);
    QColor box = scheme.surfaceVariant;
    box.setAlphaF(0.9f);
    p.setBrush(box);
    p.drawRoundedRect(l.systemBox, 12, 12);
    // The text layout carries no colour of its own here and draws with the painter's pen.
    p.setPen(scheme.onSurfaceVariant);
    if (l.textLayout)
        l.textLayout->draw(&p, l.text.topLeft());
    if (!l.mapPreview.isNull())
        paintMapPreview(p, l.mapPreview, ctx);
    if (!l.openPoint.isNull())
        paintOpenPointButton(p, l, ctx);
}

// The circle in the sender's colour with its emoji, or the person mark.
void drawAvatar(QPainter& p, const QRectF& box, const QColor& color, const QString& emoji, const MessageFonts& fonts)
{
    // The direct path and the kept pictures both draw through here, which keeps them looking
    // alike.
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(box);
    if (!emoji.isEmpty()) {
        drawCachedText(p, box, Qt::AlignCenter, emoji, fonts.emoji, Qt::white);
    } else {
        p.setFont(MaterialIcons::font(20));
        p.setPen(Qt::white);
        p.drawText(box, Qt::AlignCenter, MaterialIcons::glyph(MaterialIcons::person));
    }
}

// Whether the point lands on a whole device pixel, the painter only moving what it paints (and
// scaling it by the device's pixel ratio).
bool onWholePixels(const QPainter& p, QPointF point, qreal ratio)
{
    // Turned or sheared painters are refused, as is any zoom besides the pixel ratio. At a ratio
    // of 2, a point at 10.5 lands on 21 and passes, while 10.25 lands on 20.5 and does not.
    const QTransform& t = p.deviceTransform();
    if (t.type() > QTransform::TxScale || t.m11() != ratio || t.m22() != ratio)
        return false;
    const QPointF device = t.map(point);
    return device.x() == std::round(device.x()) && device.y() == std::round(device.y());
}

void paintAvatar(QPainter& p, const Message& m, const MessageLayout& l, const MessagePaintContext& ctx)
{
    const QColor color = senderAvatarColor(m);
    const qreal ratio = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    // A kept picture is copied only where it lands pixel for pixel and nothing changes how it is
    // blended: a whole ratio, the standard size, no highlight, clip or opacity, and plain painting
    // over. In every other case the avatar is drawn directly.
    if (ctx.avatars && ctx.highlight <= 0 && ratio == std::round(ratio) &&
        l.avatar.size() == QSizeF(M::avatarSize, M::avatarSize) && p.opacity() == 1 && !p.hasClipping() &&
        p.compositionMode() == QPainter::CompositionMode_SourceOver && onWholePixels(p, l.avatar.topLeft(), ratio)) {
        p.drawImage(l.avatar.topLeft(), ctx.avatars->picture(color, l.avatarEmoji, *ctx.fonts, ratio, p.renderHints()));
        return;
    }
    drawAvatar(p, l.avatar, color, l.avatarEmoji, *ctx.fonts);
}

// The quoted message of a reply: a tinted box with a bar at its start, the author and its lines.
void paintQuote(QPainter& p, const MessageLayout& l, const MessagePaintContext& ctx)
{
    const ColorScheme& scheme = *ctx.scheme;
    QColor fill = scheme.primary;
    fill.setAlphaF(0.06f);
    QPainterPath box;
    const QRectF q = l.quote;
    // Right corners rounded by 4 (left ones in right-to-left rows); the border at the start.
    box.addRoundedRect(q, 4, 4);
    QPainterPath squareStart;
    squareStart.addRect(l.rightToLeft ? QRectF(q.right() - 4, q.top(), 4, q.height())
                                      : QRectF(q.left(), q.top(), 4, q.height()));
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    // The extra rectangle squares off the two corners beside the bar. Both shapes are joined into
    // one path because the fill is translucent: painted one after the other, they would be darker
    // where they overlap.
    p.drawPath(box.united(squareStart));
    p.setBrush(scheme.primary);
    p.drawRect(l.rightToLeft ? QRectF(q.right() - 3, q.top(), 3, q.height())
                             : QRectF(q.left(), q.top(), 3, q.height()));
    p.setFont(ctx.fonts->smallBold);
    p.setPen(scheme.primary);
    const Qt::LayoutDirection interface = l.rightToLeft ? Qt::RightToLeft : Qt::LeftToRight;
    drawContentText(p, l.quoteAuthor, Qt::AlignLeft | Qt::AlignVCenter, l.quoteAuthorText, interface);
    p.setFont(ctx.fonts->small);
    p.setPen(scheme.onSurfaceVariant);
    const qreal lineHeight = QFontMetricsF(ctx.fonts->small).lineSpacing();
    // One line high and as wide as the quote's text; it moves down by the spacing placeQuote
    // reserved.
    QRectF line(l.quoteText.left(), l.quoteText.top(), l.quoteText.width(), lineHeight);
    for (const QString& text : l.quoteLines) {
        drawContentText(p, line, Qt::AlignLeft | Qt::AlignVCenter, text, interface);
        line.translate(0, lineHeight);
    }
}

// The pin mark, the time and, for own messages, the failed or (after a while) sending mark.
void paintTimeRow(QPainter& p, const Message& m, const MessageLayout& l, const MessagePaintContext& ctx)
{
    const QColor grey = AppColors::grey;
    if (!l.pin.isNull()) {
        p.setFont(MaterialIcons::font(11));
        p.setPen(grey);
        p.drawText(l.pin, Qt::AlignCenter, MaterialIcons::glyph(MaterialIcons::pushPin));
    }
    p.setFont(ctx.fonts->small);
    p.setPen(grey);
    p.drawText(l.time, Qt::AlignLeft | Qt::AlignVCenter, l.timeText);
    // Messages of others have no status box. For own messages the room may stay empty, as it does
    // for any state other than the two below.
    if (!l.own || l.status.isNull())
        return;
    if (m.status() == MessageStatus::failed) {
        p.setFont(MaterialIcons::font(14));
        p.setPen(AppColors::failure);
        p.drawText(l.status, Qt::AlignCenter, MaterialIcons::glyph(MaterialIcons::error));
    } else if (m.status() == MessageStatus::sending && ctx.showClock) {
        p.setFont(MaterialIcons::font(12));
        p.setPen(grey);
        p.drawText(l.status, Qt::AlignCenter, MaterialIcons::glyph(MaterialIcons::accessTime));
    }
}

void paintReactionChips(QPainter& p, const MessageLayout& l, const MessagePaintContext& ctx)
{
    const ColorScheme& scheme = *ctx.scheme;
    for (const MessageLayout::Chip& chip : l.chips) {
        // A reaction of the user's own is tinted with the primary colour at 0.18 and outlined in
        // it; the others have a solid neutral fill.
        QColor fill = chip.mine ? scheme.primary : scheme.surfaceVariant;
        fill.setAlphaF(chip.mine ? 0.18f : 1.0f);
        p.setPen(chip.mine ? scheme.primary : scheme.outlineVariant);
        p.setBrush(fill);
        p.drawRoundedRect(chip.rect.adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        // Each part in its own box, centred: the painter's direction cannot move one over the other.
        drawCachedText(p, chip.emojiRect, Qt::AlignCenter, chip.emoji, ctx.fonts->reaction, scheme.onSurface);
        if (!chip.text.isEmpty()) {
            p.setPen(scheme.onSurface);
            p.setFont(ctx.fonts->small);
            p.drawText(chip.countRect, Qt::AlignCenter, chip.text);
        }
    }
}

}  // namespace

void paintRowHighlight(QPainter& p, const ColorScheme& scheme, qreal highlight, qreal width, qreal height)
{
    QColor fill = scheme.primary;
    // A highlight of 1 gives the strongest tint, 0.22, and one of 0.5 gives 0.11, so a falling
    // value fades it out.
    fill.setAlphaF(float(0.22 * highlight));
    p.fillRect(QRectF(0, 0, width, height), fill);
}

// Expects the painter's origin at the row's top left corner and a layout made from the same
// message. Painting goes from back to front: highlight, avatar, bubble, then what lies on the
// bubble, and the chips last.
void paintMessageRow(QPainter& p, const Message& m, const MessageLayout& l, const MessagePaintContext& ctx)
{
    const ColorScheme& scheme = *ctx.scheme;
    if (ctx.highlight > 0)
        paintRowHighlight(p, scheme, ctx.highlight, ctx.rowWidth, l.height);
    if (l.system) {
        paintSystemRow(p, l, ctx);
        return;
    }
    if (!l.avatar.isNull())
        paintAvatar(p, m, l, ctx);

    const QColor bubbleColor = l.own ? scheme.primaryContainer : scheme.surfaceVariant;
    const QColor textColor = l.own ? scheme.onPrimaryContainer : scheme.onSurface;
    p.setPen(Qt::NoPen);
    p.setBrush(bubbleColor);
    p.drawPath(bubblePath(l.bubble, l.hasTail, l.rightToLeft));
    if (!l.labelText.isEmpty()) {
        p.setFont(ctx.fonts->label);
        p.setPen(l.labelIsLink ? scheme.primary : textColor);
        drawContentText(p, l.label, Qt::AlignLeft | Qt::AlignVCenter, l.labelText,
                        l.rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    }
    if (!l.quote.isNull())
        paintQuote(p, l, ctx);
    // The label and the quote leave their own pen behind, so the colour is set again before the
    // body.
    p.setPen(textColor);
    if (l.textLayout)
        l.textLayout->draw(&p, l.text.topLeft());
    paintTimeRow(p, m, l, ctx);
    paintReactionChips(p, l, ctx);
}

// The picture is drawn on first use and copied from then on. The reference leads into the store
// and is good only until the next call, which may empty or grow it.
const QImage& AvatarPictures::picture(const QColor& color, const QString& emoji, const MessageFonts& fonts, qreal ratio,
                                      int renderHints)
{
    // Holds everything that changes the pixels; a value missing here would bring up a picture
    // drawn for other settings.
    const QString key = QString::number(color.rgba(), 16) + QLatin1Char('|') + QString::number(ratio) +
                        QLatin1Char('|') + QString::number(renderHints) + QLatin1Char('|') + fonts.emoji.key() +
                        QLatin1Char('|') + emoji;
    auto it = m_pictures.find(key);
    if (it != m_pictures.end())
        return *it;
    // A few senders' avatars in a chat; a list that somehow shows hundreds starts again.
    constexpr qsizetype kKept = 64;
    // Emptied before the new picture goes in, so no more than 64 are held at once.
    if (m_pictures.size() >= kKept)
        m_pictures.clear();
    QImage image((QSizeF(M::avatarSize, M::avatarSize) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    // Set before painting, so that the drawing keeps the row's units while the image holds ratio
    // times as many pixels each way.
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        // The painter's default hints are switched off first, so that exactly the caller's hints
        // apply, as the key says.
        p.setRenderHints(p.renderHints(), false);
        p.setRenderHints(QPainter::RenderHints(renderHints));
        drawAvatar(p, QRectF(0, 0, M::avatarSize, M::avatarSize), color, emoji, fonts);
    }
    return *m_pictures.insert(key, image);
}

}  // namespace zelmo
