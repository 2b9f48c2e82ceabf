/*
 * Builds, measures, paints and hit-tests one notification row and the swipe pane beside it. The
 * texts are made first, the layout is computed from them, and painting needs both, made with the
 * same font, width and read state, or the words won't fit their rectangles. Layouts are kept left
 * to right and mirrored when painted or hit-tested, so one layout serves both directions. The pane
 * has no layout: its painter and its hit test repeat the same division of the width and must
 * change together.
 */
#include "presentation/pages/notifications/notification_tile.h"

#include "core/theme/color_scheme.h"
#include "core/theme/material_icons.h"
#include "core/theme/text_format.h"
#include "core/theme/tokens.h"
#include "core/utils/text_direction.h"
#include "texts/l10n/app_localizations.h"
#include "presentation/pages/chats/chat_list_paint.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>

namespace zelmo {

namespace {

constexpr qreal kPadH = 16;
constexpr qreal kPadV = 12;
constexpr qreal kIcon = 40;
constexpr qreal kIconGap = 12;
constexpr qreal kDotSize = 8;
// The gap between the text column and the dot. Together they take 6 + 8 = 14 pixels from the
// column of an unread row.
constexpr qreal kDotLeft = 6;
constexpr qreal kDotTop = 4;
constexpr qreal kChipSpacing = 6;
constexpr qreal kPreviewPadH = 8;
constexpr qreal kPreviewPadV = 4;

struct ChipStyle {
    uint icon;
    QColor color;
};
// Matched by index with the labels in notificationTileTexts and the actions in reportActionAt. A
// new order here alone would put one choice's icon on another's chip.
const std::array<ChipStyle, 3> kChips = {{
    {MaterialIcons::deleteIcon, AppColors::warning},
    {MaterialIcons::block, AppColors::failure},
    {MaterialIcons::close, AppColors::grey},
}};

// Scales the colour's own alpha (unlike color_utils' withAlpha, which replaces it).
QColor scaledAlpha(QColor c, qreal alpha)
{
    c.setAlphaF(float(c.alphaF() * alpha));
    return c;
}

// Empty text counts as one line, so a row without a body keeps its spacing. The rectangle is 1e6
// high so that only the width limits the wrapping, and the width is at least 1.
qreal wrappedHeight(const QString& text, const QFont& font, qreal width)
{
    if (text.isEmpty())
        return QFontMetricsF(font).height();
    return QFontMetricsF(font)
        .boundingRect(QRectF(0, 0, std::max<qreal>(width, 1), 1e6), Qt::TextWordWrap | Qt::AlignLeft, text)
        .height();
}

// Bold text is wider and may wrap onto more lines, so layout and painting must pass the same
// unread value.
TextFormat titleFormat(bool unread)
{
    return {TypeRole::body, unread ? QFont::Bold : QFont::Normal};
}
constexpr TextFormat kBodyFormat{TypeRole::compact};
constexpr TextFormat kDateFormat{TypeRole::caption, QFont::Normal, Theme::ColorRole::grey};
constexpr TextFormat kChipFormat{TypeRole::caption, QFont::DemiBold};
constexpr TextFormat kBadgeFormat{TypeRole::caption, QFont::Bold, Theme::ColorRole::onAccent};
constexpr TextFormat kActionFormat{TypeRole::small, QFont::Medium};

// The reported message: small and slanted.
QFont previewFont(const QFont& base)
{
    QFont f = TextFormat{TypeRole::small}.font(base);
    f.setItalic(true);
    return f;
}

}  // namespace

// Badge, preview and chips are filled only for a reported message, and the later steps go by
// whether they are empty, not by the type. A count of 3 gives "×3"; 1 or a missing count gives no
// badge. The chips are there even when the preview is empty.
NotificationTileTexts notificationTileTexts(const AppLocalizations& l10n, const AppNotification& n, const DateTime& now)
{
    NotificationTileTexts t;
    t.title = notificationTitle(l10n, n);
    t.body = notificationBody(l10n, n);
    t.date = formatNotificationDate(n.createdAt(), now);
    if (n.type() == NotificationType::messageReported) {
        const qint64 count = n.count().value_or(0);
        if (count > 1)
            t.badge = QStringLiteral("×") + QString::number(count);
        t.preview = n.messagePreview().value_or(QString());
        t.chips = {l10n.reportActionDelete(), l10n.reportActionDeleteBan(), l10n.reportActionIgnore()};
    }
    return t;
}

namespace {

// The title, with the count badge at its trailing end when there is one; returns the next y.
qreal layoutTitleRow(NotificationTileLayout& l, const NotificationTileTexts& texts, bool unread, qreal left,
                     qreal columnWidth, qreal y, const QFont& base)
{
    qreal titleWidth = columnWidth;
    if (!texts.badge.isEmpty()) {
        const QFontMetricsF fm(kBadgeFormat.font(base));
        const QSizeF badge(fm.horizontalAdvance(texts.badge) + 12, fm.height() + 4);
        // The title gives up the badge's width and a gap of 6. In a column of 200 with a badge of
        // 30 the title gets 164 and the badge starts at 170, ending at the column's edge. The
        // minimum of 20 keeps the title from vanishing in a narrow column, where the badge then
        // runs past the edge.
        titleWidth = std::max<qreal>(columnWidth - badge.width() - 6, 20);
        l.badge = QRectF(QPointF(left + titleWidth + 6, y), badge);
    }
    const qreal titleHeight = wrappedHeight(texts.title, titleFormat(unread).font(base), titleWidth);
    l.title = QRectF(left, y, titleWidth, titleHeight);
    return y + std::max(titleHeight, l.badge.height()) + 2;
}

// The reported message's text in its framed box.
qreal layoutPreview(NotificationTileLayout& l, const QString& preview, qreal left, qreal columnWidth, qreal y,
                    const QFont& base)
{
    y += 4;
    const QFont pf = previewFont(base);
    const qreal inner = columnWidth - 2 * kPreviewPadH;
    // The height follows the number of lines the text really takes. Two lines of 15 give 30, and
    // the box 38 with its padding; the painter's limit of two lines has to agree with this count.
    const int lines = subtitleLineCount(preview, pf, inner);
    const qreal h = QFontMetricsF(pf).lineSpacing() * lines;
    l.preview = QRectF(left + kPreviewPadH, y + kPreviewPadV, inner, h);
    l.previewBox = QRectF(left, y, columnWidth, h + 2 * kPreviewPadV);
    return y + l.previewBox.height();
}

// The report's action chips, wrapped onto as many lines as they need.
qreal layoutChips(NotificationTileLayout& l, const QStringList& chips, qreal left, qreal columnWidth, qreal y,
                  const QFont& base)
{
    y += 8;
    const QFontMetricsF fm(kChipFormat.font(base));
    const qreal chipHeight = std::max<qreal>(13, fm.height()) + 8;
    qreal x = left;
    for (const QString& label : chips) {
        const qreal w = 8 + 13 + 4 + fm.horizontalAdvance(label) + 8;
        // The first chip of a line is never wrapped, so a label wider than the column doesn't
        // leave an empty line. With a column of 200 and chips of 90, 80 and 70, the second ends at
        // 176 and stays, while the third would end at 252 and starts a new line.
        if (x > left && x + w > left + columnWidth) {
            x = left;
            y += chipHeight + kChipSpacing;
        }
        l.chips.emplace_back(x, y, w, chipHeight);
        x += w + kChipSpacing;
    }
    return y + chipHeight;
}

}  // namespace

// Stacks the parts downwards, each step handing on the next free y. At width 360 the text starts
// at 68 and ends at 344, so a read row has a column of 276 and an unread one 262. A change of the
// read state can therefore change the wrapping and the height, and needs a new layout.
NotificationTileLayout layoutNotificationTile(const NotificationTileTexts& texts, bool unread, int width,
                                              const QFont& base)
{
    NotificationTileLayout l;
    l.width = width;
    l.icon = QRectF(kPadH, kPadV, kIcon, kIcon);
    const qreal left = kPadH + kIcon + kIconGap;
    qreal right = width - kPadH;
    if (unread) {
        l.dot = QRectF(right - kDotSize, kPadV + kDotTop, kDotSize, kDotSize);
        right -= kDotSize + kDotLeft;
    }
    const qreal columnWidth = std::max<qreal>(right - left, 40);

    qreal y = layoutTitleRow(l, texts, unread, left, columnWidth, kPadV, base);
    const qreal bodyHeight = wrappedHeight(texts.body, kBodyFormat.font(base), columnWidth);
    l.body = QRectF(left, y, columnWidth, bodyHeight);
    y += bodyHeight;
    if (!texts.preview.isEmpty())
        y = layoutPreview(l, texts.preview, left, columnWidth, y, base);

    y += 4;
    const qreal dateHeight = QFontMetricsF(kDateFormat.font(base)).height();
    l.date = QRectF(left, y, columnWidth, dateHeight);
    y += dateHeight;
    if (!texts.chips.isEmpty())
        y = layoutChips(l, texts.chips, left, columnWidth, y, base);
    // A short text still leaves room for the icon, whose bottom is at 52. The sum is rounded up so
    // nothing is cut off, and the 1 added is the divider: content of 90.4 gives 103 + 1 = 104.
    const qreal content = std::max(y, kPadV + kIcon);
    l.height = int(std::ceil(content + kPadV)) + 1;
    return l;
}

namespace {

// Draws one tile's parts in row coordinates, mirrored for right-to-left rows.
struct TilePainter {
    QPainter& p;
    const QRectF& row;
    const NotificationTileLayout& l;
    const NotificationTileTexts& texts;
    const ColorScheme& scheme;
    bool rightToLeft;
    // A copy of the painter's font from before the first part, because each text part sets its own
    // font on p.
    QFont base;

    // Mirrors first and moves second, since the layout's coordinates start at 0 and not at the
    // row's place in the view.
    QRectF at(const QRectF& r) const { return mirroredIn(r, row.width(), rightToLeft).translated(row.topLeft()); }
    qreal dpr() const { return p.device()->devicePixelRatioF(); }
    Qt::LayoutDirection direction() const { return rightToLeft ? Qt::RightToLeft : Qt::LeftToRight; }

    // The type's icon in a circle of its colour.
    void icon(const NotificationLook& look)
    {
        const QRectF box = at(l.icon);
        p.setPen(Qt::NoPen);
        p.setBrush(scaledAlpha(look.color, 0.15));
        p.drawEllipse(box);
        const QPixmap glyph = MaterialIcons::pixmap(look.icon, 20, look.color, rightToLeft, dpr());
        p.drawPixmap(QPointF(box.center().x() - 10, box.center().y() - 10), glyph);
    }

    void titleAndBadge(bool unread)
    {
        p.setPen(scheme.onSurface);
        p.setFont(titleFormat(unread).font(base));
        drawContentText(p, at(l.title), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, texts.title, direction());
        if (texts.badge.isEmpty())
            return;
        const QRectF badge = at(l.badge);
        p.setPen(Qt::NoPen);
        p.setBrush(AppColors::deepOrange);
        p.drawRoundedRect(badge, 10, 10);
        p.setPen(kBadgeFormat.color(scheme));
        p.setFont(kBadgeFormat.font(base));
        p.drawText(badge, Qt::AlignCenter, texts.badge);
    }

    void body()
    {
        p.setPen(scaledAlpha(scheme.onSurface, 0.7));
        p.setFont(kBodyFormat.font(base));
        // In the direction of the sentence's own language: the names in it are isolated.
        drawContentText(p, at(l.body), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, texts.body, direction());
    }

    // The reported message, two lines at most, in a faint orange frame.
    void preview()
    {
        const QRectF box = at(l.previewBox);
        p.setPen(QPen(scaledAlpha(AppColors::deepOrange, 0.3), 1));
        p.setBrush(scaledAlpha(scheme.surfaceVariant, 0.5));
        // Half a pixel inwards, so the one pixel wide pen, which is centred on the outline, stays
        // inside the box.
        p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        paintSubtitle(p, at(l.preview), QString(), texts.preview, previewFont(base),
                      scaledAlpha(scheme.onSurface, 0.65), QColor(), 2, rightToLeft);
    }

    void date()
    {
        p.setPen(kDateFormat.color(scheme));
        p.setFont(kDateFormat.font(base));
        p.drawText(at(l.date), Qt::AlignLeft | Qt::AlignVCenter, texts.date);
    }

    // Delete, delete and ban, ignore: icon and label in a tinted pill each.
    void reportChips()
    {
        for (size_t i = 0; i < l.chips.size() && i < kChips.size(); ++i) {
            const ChipStyle& style = kChips[i];
            const QRectF chip = at(l.chips[i]);
            p.setPen(QPen(scaledAlpha(style.color, 0.4), 1));
            p.setBrush(scaledAlpha(style.color, 0.12));
            p.drawRoundedRect(chip.adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
            // at() has mirrored the chip as a whole, but the order inside it must be turned here:
            // the icon goes to the right end in a right-to-left row.
            const qreal iconX = rightToLeft ? chip.right() - 8 - 13 : chip.left() + 8;
            p.drawPixmap(QPointF(iconX, chip.center().y() - 6.5),
                         MaterialIcons::pixmap(style.icon, 13, style.color, rightToLeft, dpr()));
            p.setPen(style.color);
            p.setFont(kChipFormat.font(base));
            const qreal labelLeft = rightToLeft ? chip.left() + 8 : chip.left() + 8 + 13 + 4;
            const QRectF label(labelLeft, chip.top(), chip.width() - 8 - 13 - 4 - 8, chip.height());
            p.drawText(label, Qt::AlignVCenter | Qt::AlignLeft, texts.chips.value(int(i)));
        }
    }

    void unreadDot()
    {
        p.setPen(Qt::NoPen);
        p.setBrush(scheme.primary);
        p.drawEllipse(at(l.dot));
    }
};

}  // namespace

// The painter's current font must be the one the layout was measured with, as it becomes the base
// of every text. The background leaves out the last pixel line, which belongs to the divider.
void paintNotificationTile(QPainter& p, const QRectF& row, const NotificationTileLayout& l,
                           const NotificationTileTexts& texts, const AppNotification& n, const ColorScheme& scheme,
                           bool rightToLeft)
{
    const bool unread = !n.isRead();
    const QRectF tile(row.left(), row.top(), row.width(), row.height() - 1);
    p.fillRect(tile, scheme.surface);
    if (unread)
        p.fillRect(tile, scaledAlpha(scheme.primaryContainer, 0.18));

    p.save();
    // drawText reads AlignLeft as the leading side under this direction, which moves the date and
    // chip labels to the right in right-to-left rows.
    p.setLayoutDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    p.setRenderHint(QPainter::Antialiasing);
    TilePainter parts{p, row, l, texts, scheme, rightToLeft, p.font()};
    parts.icon(notificationLook(n.type()));
    parts.titleAndBadge(unread);
    parts.body();
    if (!texts.preview.isEmpty())
        parts.preview();
    parts.date();
    parts.reportChips();
    if (unread)
        parts.unreadDot();
    p.restore();

    // The divider under the row.
    p.fillRect(QRectF(row.left(), row.bottom() - 1, row.width(), 1), scheme.outlineVariant);
}

// The actions share the revealed width evenly, so they grow as the row is dragged. With 160 pixels
// revealed in an unread row 400 wide the pane starts at 240 and each action gets 80; a read row
// gives the whole pane to delete.
void paintSwipePane(QPainter& p, const QRectF& row, qreal revealed, bool unread, const SwipeActionLabels& labels,
                    const QFont& base, bool rightToLeft)
{
    if (revealed <= 0)
        return;
    const qreal h = row.height() - 1;
    const qreal paneLeft = rightToLeft ? row.left() : row.right() - revealed;
    struct Action {
        QString label;
        uint icon;
        QColor color;
    };
    std::vector<Action> actions;
    if (unread)
        actions.push_back({labels.read, MaterialIcons::done, AppColors::seed});
    actions.push_back({labels.remove, MaterialIcons::deleteIcon, AppColors::failure});
    const qreal each = revealed / qreal(actions.size());
    p.save();
    // While the pane is still narrow the icons are wider than their slots; the clip keeps them off
    // the tile.
    p.setClipRect(QRectF(paneLeft, row.top(), revealed, h));
    const QFont font = kActionFormat.font(base);
    const QFontMetricsF fm(font);
    for (size_t i = 0; i < actions.size(); ++i) {
        // Leading to trailing: in right-to-left rows the first action sits rightmost.
        const size_t slot = rightToLeft ? actions.size() - 1 - i : i;
        const QRectF r(paneLeft + each * qreal(slot), row.top(), each, h);
        p.fillRect(r, actions[i].color);
        const qreal blockHeight = 20 + 4 + fm.height();
        const qreal top = r.center().y() - blockHeight / 2;
        p.drawPixmap(QPointF(r.center().x() - 10, top),
                     MaterialIcons::pixmap(actions[i].icon, 20, Qt::white, false, p.device()->devicePixelRatioF()));
        p.setPen(Qt::white);
        p.setFont(font);
        p.drawText(QRectF(r.left() + 2, top + 24, r.width() - 4, fm.height()), Qt::AlignCenter,
                   fm.elidedText(actions[i].label, Qt::ElideRight, r.width() - 4));
    }
    p.restore();
}

// Repeats paintSwipePane's geometry with the row starting at 0. In an unread row of 400 with 160
// revealed, x = 330 lies 90 into the pane, 90 / 80 truncates to 1, and that is delete. Right to
// left the pane starts at 0 and the slot is turned round, so x = 30 is delete too.
int swipeActionAt(qreal x, qreal rowWidth, qreal revealed, bool unread, bool rightToLeft)
{
    if (revealed <= 0)
        return -1;
    const qreal paneLeft = rightToLeft ? 0 : rowWidth - revealed;
    if (x < paneLeft || x >= paneLeft + revealed)
        return -1;
    const int count = unread ? 2 : 1;
    // The clamp catches a quotient that rounding lifts to count at the pane's far edge.
    int slot = std::clamp(int((x - paneLeft) / (revealed / count)), 0, count - 1);
    if (rightToLeft)
        slot = count - 1 - slot;
    // Read rows hold only the delete action.
    return unread ? slot : 1;
}

// Mirrors by the layout's own width, so pos must come from a row shown at that width. A point in
// the gap between chips, or in a row without chips, gives no action.
std::optional<ReportAction> reportActionAt(const NotificationTileLayout& layout, QPointF pos, bool rightToLeft)
{
    static const std::array<ReportAction, 3> kActions = {ReportAction::remove, ReportAction::removeAndBan,
                                                         ReportAction::ignore};
    for (size_t i = 0; i < layout.chips.size() && i < kActions.size(); ++i)
        if (mirroredIn(layout.chips[i], layout.width, rightToLeft).contains(pos))
            return kActions[i];
    return std::nullopt;
}

}  // namespace zelmo
