/*
 * Lays out and paints the rows of two lists, points and search results, where section headers
 * stand between tiles. An item is first turned into a Tile, a plain description of its texts and
 * side widths, from which measure works out rectangles and a height. sizeHint and paint use the
 * same tile builder and the same measure, so a row fits the height it asked for as long as width
 * and font agree. rowSize and paintRow hold what both delegates share and deal with headers
 * themselves, so the tile code behind them gets only tiles.
 */
#include "presentation/pages/chats/result_lists.h"

#include "core/theme/color_scheme.h"
#include "core/theme/material_icons.h"
#include "core/theme/text_format.h"
#include "core/theme/tokens.h"
#include "core/utils/color_utils.h"
#include "core/utils/overloaded.h"
#include "core/utils/text_direction.h"
#include "texts/l10n/app_localizations.h"
#include "presentation/widgets/map/point_pin.h"
#include "presentation/pages/chats/chat_list_paint.h"
#include "presentation/pages/chats/chat_list_rules.h"
#include "presentation/pages/chats/chat_list_view.h"
#include "presentation/widgets/chat_flag_avatar.h"

#include <QPainter>
#include <QPainterPath>

namespace zelmo {

namespace {

// One list tile: leading area, a title line, up to two subtitle lines, an extra line and a
// trailing area. Heights follow the lines actually used.
struct Tile {
    // Wide enough for the 24 pixel icons of the search tiles; tiles with a pin or an avatar set
    // their own width.
    qreal leadingWidth = 24;
    QString title;
    TextFormat titleFormat{TypeRole::bodyLarge};
    QString subtitle;
    int subtitleMaxLines = 1;
    QString extra;  // a third line (tags)
    qreal trailingWidth = 0;
};

constexpr int kTilePadV = 8;
constexpr TextFormat kTileSubtitleFormat{TypeRole::compact};
constexpr TextFormat kTileExtraFormat{TypeRole::caption, QFont::Medium};

// Rectangles are in the row's own coordinates, left to right as measure fills them, until mirror
// is applied.
struct TileMetrics {
    QRectF leading, title, subtitle, extra, trailing;
    int height = 48;
    int subtitleLines = 0;
};

// Works out the text width first, as the number of subtitle lines depends on it, then the height,
// and last the rectangles. The fonts must be the ones paintTileText draws with, or the text would
// not fit its boxes.
TileMetrics measure(const Tile& t, int width, const QFont& base)
{
    TileMetrics m;
    const QFont titleFont = t.titleFormat.font(base);
    const QFont subFont = kTileSubtitleFormat.font(base);
    const QFont extraFont = kTileExtraFormat.font(base);
    const qreal left = 16 + t.leadingWidth + 16;
    // A row 360 wide with a leading width of 40 and a trailing width of 18 has left = 72 and
    // leaves 360 - 72 - 16 - 30 = 242 for text. The floor of 40 keeps the width positive in a very
    // narrow list.
    const qreal textW = std::max<qreal>(40, width - left - 16 - (t.trailingWidth > 0 ? t.trailingWidth + 12 : 0));
    const int titleH = QFontMetrics(titleFont).height();
    const int lineH = QFontMetrics(subFont).lineSpacing();
    // Includes the gap of 2 above the line, which the extra rectangle takes off again. Without an
    // extra line that rectangle gets a negative height, so it must not be drawn into.
    const int extraH = t.extra.isEmpty() ? 0 : QFontMetrics(extraFont).height() + 2;
    m.subtitleLines =
        t.subtitle.isEmpty() ? 0 : std::min(t.subtitleMaxLines, subtitleLineCount(t.subtitle, subFont, textW));
    const int textH = titleH + (m.subtitleLines ? 2 + m.subtitleLines * lineH : 0) + extraH;
    // A title 20 high alone needs 20 + 16 + 4 = 40 and gets the minimum of 48. With one subtitle
    // line of 16 the text is 38 high, needs 58 and so exceeds the minimum of 56.
    m.height = std::max(m.subtitleLines || extraH ? 56 : 48, textH + 2 * kTilePadV + 4);
    // The text lines are centred as one block: 38 in a row of 58 starts at 10.
    const qreal top = (m.height - textH) / 2.0;
    m.title = QRectF(left, top, textW, titleH);
    m.subtitle = QRectF(left, top + titleH + 2, textW, m.subtitleLines * lineH);
    m.extra = QRectF(left, m.subtitle.bottom() + 2, textW, extraH - 2);
    m.leading = QRectF(16, 0, t.leadingWidth, m.height);
    m.trailing = QRectF(width - 16 - t.trailingWidth, 0, t.trailingWidth, m.height);
    return m;
}

// Flips all the parts together, so measure needs no right-to-left case of its own. A part added to
// TileMetrics has to be listed here too.
void mirror(TileMetrics& m, qreal width, bool rtl)
{
    for (QRectF* r : {&m.leading, &m.title, &m.subtitle, &m.extra, &m.trailing})
        *r = mirroredIn(*r, width, rtl);
}

void paintTileText(QPainter& p, const Tile& t, const TileMetrics& m, const QFont& base, const QColor& titleColor,
                   const QColor& subColor, const QColor& extraColor, bool rtl)
{
    const Qt::LayoutDirection interface = rtl ? Qt::RightToLeft : Qt::LeftToRight;
    const QFont titleFont = t.titleFormat.font(base);
    p.setFont(titleFont);
    p.setPen(titleColor);
    // Elided to the measured width, since a title has just one line whatever its length.
    drawContentText(p, m.title, Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetrics(titleFont).elidedText(t.title, Qt::ElideRight, int(m.title.width())), interface);
    // Goes by the measured line count and not by the text, so no more lines are painted than the
    // height was made for.
    if (m.subtitleLines > 0)
        paintSubtitle(p, m.subtitle, QString(), t.subtitle, kTileSubtitleFormat.font(base), subColor, subColor,
                      m.subtitleLines, rtl);
    if (!t.extra.isEmpty()) {
        const QFont f = kTileExtraFormat.font(base);
        p.setFont(f);
        p.setPen(extraColor);
        drawContentText(p, m.extra, Qt::AlignLeft | Qt::AlignVCenter,
                        QFontMetrics(f).elidedText(t.extra, Qt::ElideRight, int(m.extra.width())), interface);
    }
}

void paintIcon(QPainter& p, const QRectF& box, uint codePoint, int size, const QColor& color)
{
    const QString glyph = MaterialIcons::glyph(codePoint);
    // A code point without a glyph leaves the box blank and the painter's font and pen as they
    // were.
    if (glyph.isEmpty())
        return;
    p.setFont(MaterialIcons::font(size));
    p.setPen(color);
    p.drawText(box, Qt::AlignCenter, glyph);
}

// Used for both the size and the painting of a point's row, so a change here reaches both.
Tile pointTile(const PointListModel::Entry& e)
{
    Tile t;
    t.leadingWidth = 40;
    t.title = e.point.name();
    t.titleFormat.weight = QFont::DemiBold;
    t.subtitle = e.point.description();
    t.subtitleMaxLines = 2;
    // No tags join to an empty string, which measure takes as no extra line.
    t.extra = e.point.tags().join(QStringLiteral("    "));
    // The same 18 as the bookmark's size in paint; a width of 0 also gives the text the gap of 12
    // back.
    t.trailingWidth = e.favorite ? 18 : 0;
    return t;
}

// Starts from the defaults of Tile, and each kind of hit changes just what differs. The visitor
// has to name every alternative of Item, or it does not compile.
Tile searchTile(const SearchResultsModel::Item& item)
{
    Tile t;
    t.title = searchResultTitle(item);
    std::visit(Overloaded{
                   [](const SearchResultsModel::Header&) {},
                   [&t](const ChatHit& h) { t.subtitle = usernameHandle(h.username); },
                   [&t](const UserHit& h) {
                       // A score of 0 or less leaves the subtitle empty, and the row then has the
                       // lower minimum height of 48.
                       if (h.reputationScore > 0)
                           t.subtitle = AppLocalizations::current().reputationShort(h.reputationScore);
                   },
                   [&t](const PointHit& h) {
                       t.subtitle = h.description;
                       t.subtitleMaxLines = 2;
                   },
                   [&t](const MessageHit& h) {
                       // Taken from the avatar's real size for 32, the size paintSearchTile asks
                       // for, so the text starts clear of it.
                       t.leadingWidth = chatFlagAvatarSize(32).width();
                       t.titleFormat.weight = QFont::DemiBold;
                       t.subtitle = h.content;
                       t.subtitleMaxLines = 2;
                       // Room for the time label, kept even when the message has no time.
                       t.trailingWidth = 40;
                   },
               },
               item);
    return t;
}

// A size may be asked for before the option has a rectangle, yet the height depends on where the
// subtitle wraps, so the widget's width stands in, and 400 without a widget.
int widthOf(const QStyleOptionViewItem& option)
{
    return option.rect.width() > 0 ? option.rect.width() : (option.widget ? option.widget->width() : 400);
}

// Both result lists are section headers between tiles: a header's fixed height, a tile's laid out.
template <typename Model, typename TileOf>
QSize rowSize(const Model& model, const QStyleOptionViewItem& option, const QModelIndex& index, TileOf tileOf)
{
    if (!index.isValid() || index.row() >= model.rowCount())
        return {};
    const int width = widthOf(option);
    const auto& item = model.itemAt(index.row());
    // Headers are answered before tileOf is called; PointItemDelegate relies on this when it takes
    // an Entry out of the item.
    if (std::holds_alternative<typename Model::Header>(item))
        return {width, kSectionHeaderHeight};
    return {width, measure(tileOf(item), width, option.font).height};
}

// A result row painted in the row's own coordinates (the painter is saved and moved there, and
// restored after): a header whole, in the list's shade of the text colour; a tile by paintTile,
// given the row's rectangle.
template <typename Model, typename PaintTile>
void paintRow(QPainter& p, const Model& model, const QStyleOptionViewItem& option, const QModelIndex& index,
              qreal headerAlpha, PaintTile paintTile)
{
    // An index beyond the rows paints nothing, as itemAt must not be called with it.
    if (!index.isValid() || index.row() >= model.rowCount())
        return;
    const auto& item = model.itemAt(index.row());
    p.save();
    p.translate(option.rect.topLeft());
    const QRectF row(0, 0, option.rect.width(), option.rect.height());
    if (const auto* h = std::get_if<typename Model::Header>(&item)) {
        paintSectionHeader(p, row, h->title, option.font, withAlpha(schemeFor(option.widget).onSurface, headerAlpha),
                           option.direction == Qt::RightToLeft);
    } else {
        paintTile(item, row);
    }
    p.restore();
}

// A tile's parts placed in the row, mirrored in a right-to-left layout.
TileMetrics layOut(const Tile& t, const QRectF& row, const QStyleOptionViewItem& option)
{
    // Measured again at the row's painted width; nothing is kept from sizeHint.
    TileMetrics m = measure(t, int(row.width()), option.font);
    mirror(m, row.width(), option.direction == Qt::RightToLeft);
    return m;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

PointItemDelegate::PointItemDelegate(const PointListModel& model, std::function<QString()> selectedPointId,
                                     QObject* parent)
    : QStyledItemDelegate(parent), m_model(model), m_selectedPointId(std::move(selectedPointId))
{
}

QSize PointItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    return rowSize(m_model, option, index,
                   [](const PointListModel::Item& item) { return pointTile(std::get<PointListModel::Entry>(item)); });
}

void PointItemDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The std::get below cannot throw, as paintRow hands over only items that are not headers.
    paintRow(*p, m_model, option, index, 0.5, [&](const PointListModel::Item& item, const QRectF& row) {
        const ColorScheme& s = schemeFor(option.widget);
        const auto& e = std::get<PointListModel::Entry>(item);
        const QString id = QString::number(e.point.id());
        // Calling an empty std::function throws, so it is tested first. The callback's empty
        // string equals no number, so then no row is selected.
        const bool selected = m_selectedPointId && m_selectedPointId() == id;
        paintRowBackground(*p, row, s, selected, option.state & QStyle::State_MouseOver,
                           option.state & QStyle::State_HasFocus, false);
        const Tile t = pointTile(e);
        const TileMetrics m = layOut(t, row, option);
        const QColor color = pointColor(e.point.color());
        // Centred in the leading column of 40: a pin 30 wide has 5 free on each side. Starting
        // from m.leading keeps it right when the row is mirrored.
        const QSizeF pin = pointPinSize(40 / 1.4);
        paintPointPin(*p,
                      QRectF(QPointF(m.leading.left() + (40 - pin.width()) / 2, (m.height - pin.height()) / 2.0), pin),
                      color, e.point.emoji());
        // The point's own colour also paints the tag line, while selection recolours just the
        // title.
        paintTileText(*p, t, m, option.font, selected ? s.primary : s.onSurface, s.onSurfaceVariant, color,
                      option.direction == Qt::RightToLeft);
        if (e.favorite)
            paintIcon(*p, m.trailing, MaterialIcons::bookmark, 18, withAlpha(s.primary, 0.7));
    });
}

// ---------------------------------------------------------------------------------------------

namespace {

// A search result's tile: its kind's icon, or for a message its chat's flag and its day.
void paintSearchTile(QPainter* p, const QStyleOptionViewItem& option, const SearchResultsModel::Item& item,
                     const QRectF& row)
{
    const ColorScheme& s = schemeFor(option.widget);
    // Focus wins over hover: a row with both gets the shade of 0.08, not 0.04.
    if (option.state & (QStyle::State_MouseOver | QStyle::State_HasFocus))
        p->fillRect(row, withAlpha(s.onSurface, option.state & QStyle::State_HasFocus ? 0.08 : 0.04));
    const Tile t = searchTile(item);
    const bool rtl = option.direction == Qt::RightToLeft;
    const TileMetrics m = layOut(t, row, option);
    const QColor iconColor = s.onSurfaceVariant;
    if (std::holds_alternative<ChatHit>(item))
        paintIcon(*p, m.leading, MaterialIcons::chatBubbleOutline, 24, iconColor);
    else if (std::holds_alternative<UserHit>(item))
        paintIcon(*p, m.leading, MaterialIcons::personOutline, 24, iconColor);
    else if (std::holds_alternative<PointHit>(item))
        paintIcon(*p, m.leading, MaterialIcons::place, 24, iconColor);
    else if (const auto* hit = std::get_if<MessageHit>(&item)) {
        // The pixmap is made for the screen's pixel ratio so that it stays sharp on high density
        // displays.
        const qreal dpr = option.widget ? option.widget->devicePixelRatioF() : 1.0;
        const ChatAvatarSpec spec{hit->chatColor, hit->chatIcon, hit->chatType == Chat::kDirectType};
        // 32 high in a row of 56 starts at 12.
        p->drawPixmap(QPointF(m.leading.left(), (m.height - 32) / 2.0), chatFlagAvatarPixmap(32, spec, s.surface, dpr));
        p->setFont(TextFormat{TypeRole::caption}.font(option.font));
        p->setPen(s.onSurfaceVariant);
        // m.trailing is already mirrored and the side is chosen by rtl here. AlignAbsolute stops
        // Qt from swapping left and right once more in a right-to-left layout.
        if (hit->sentAt)
            p->drawText(m.trailing, (rtl ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignAbsolute | Qt::AlignVCenter,
                        chatTimeLabel(*hit->sentAt, DateTime::now()));  // as the chat list reads it
    }
    paintTileText(*p, t, m, option.font, s.onSurface, s.onSurfaceVariant, s.onSurfaceVariant, rtl);
}

}  // namespace

// Keeps a reference to the model, which therefore has to outlive the delegate.
SearchResultDelegate::SearchResultDelegate(const SearchResultsModel& model, QObject* parent)
    : QStyledItemDelegate(parent), m_model(model)
{
}

QSize SearchResultDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // searchTile would accept a header as well, but rowSize does not pass it one.
    return rowSize(m_model, option, index, &searchTile);
}

void SearchResultDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    paintRow(*p, m_model, option, index, 0.55,
             [&](const SearchResultsModel::Item& item, const QRectF& row) { paintSearchTile(p, option, item, row); });
}

}  // namespace zelmo
