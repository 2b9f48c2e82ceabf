#include "presentation/pages/chats/chat_list_view.h"

#include "core/errors/log_categories.h"
#include "core/theme/app_theme.h"
#include "core/theme/text_format.h"
#include "core/theme/tokens.h"
#include "core/time/clock.h"
#include "core/utils/text_direction.h"
#include "texts/l10n/app_localizations.h"
#include "presentation/pages/chats/chat_list_paint.h"
#include "presentation/pages/chats/chat_list_rules.h"
#include "presentation/widgets/chat_flag_avatar.h"

#include <QAccessible>
#include <QDateTime>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSet>
#include <QTextLayout>

namespace zelmo {

namespace {

constexpr int kPadH = 16;
constexpr int kPadV = 10;
constexpr qreal kAvatar = 36;
constexpr int kGap = 14;
constexpr int kBadge = 24;

constexpr TextFormat kTitleFormat{TypeRole::title, QFont::Bold};
constexpr TextFormat kSubtitleFormat{TypeRole::body};
constexpr TextFormat kTimeFormat{TypeRole::caption};
constexpr TextFormat kBadgeFormat{TypeRole::small, QFont::DemiBold};

}  // namespace

ChatRowDelegate::ChatRowDelegate(const ChatListModel& model, std::function<QString()> selectedKey, QObject* parent)
    : QStyledItemDelegate(parent), m_model(model), m_selectedKey(std::move(selectedKey))
{
}

ChatRowDelegate::Measures& ChatRowDelegate::measuresFor(const QFont& base) const
{
    if (m_measures && m_measures->base == base)
        return *m_measures;
    Measures& m = m_measures.emplace(Measures{});
    m.base = base;
    m.title = kTitleFormat.font(base);
    m.subtitle = kSubtitleFormat.font(base);
    m.time = kTimeFormat.font(base);
    m.badge = kBadgeFormat.font(base);
    m.titleHeight = QFontMetrics(m.title).height();
    m.lineSpacing = QFontMetrics(m.subtitle).lineSpacing();
    m.timeHeight = QFontMetrics(m.time).height();
    m.digitsWidth = QFontMetrics(m.time).horizontalAdvance(QStringLiteral("00.00"));
    return m;
}

int ChatRowDelegate::advance(QHash<QString, int>& widths, const QFont& font, const QString& text)
{
    if (const auto known = widths.constFind(text); known != widths.cend())
        return *known;
    if (widths.size() > 500)
        widths.clear();  // labels are times, dates and counts: a few hundred at most
    return *widths.insert(text, QFontMetrics(font).horizontalAdvance(text));
}

int ChatRowDelegate::rowHeight(const QFont& base)
{
    const int titleH = QFontMetrics(kTitleFormat.font(base)).height();
    const int lineH = QFontMetrics(kSubtitleFormat.font(base)).lineSpacing();
    return std::max(72, kPadV * 2 + titleH + 2 + 2 * lineH);
}

ChatRowDelegate::Layout ChatRowDelegate::layoutFor(const ChatRow& chat, int width, const QFont& base,
                                                   int subtitleLines) const
{
    return layoutFor(chat, chatTimeLabel(chat.lastActivityAt(), DateTime::now()), width, base, subtitleLines);
}

ChatRowDelegate::Layout ChatRowDelegate::layoutFor(const ChatRow& chat, const QString& time, int width,
                                                   const QFont& base, int subtitleLines) const
{
    Layout l;
    Measures& m = measuresFor(base);
    const UnreadBadge badge = unreadBadge(chat);
    const int badgeTextWidth = advance(m.badgeWidths, m.badge, badge.text);
    const int tw = std::max({advance(m.timeWidths, m.time, time), kBadge, badgeTextWidth + 12, m.digitsWidth});
    const QSizeF avatar = chatFlagAvatarSize(kAvatar);
    const qreal textLeft = kPadH + avatar.width() + kGap;
    const qreal textWidth = std::max<qreal>(40, width - textLeft - kGap - tw - kPadH);

    const int titleH = m.titleHeight;
    const int lineH = m.lineSpacing;
    l.subtitleLines = subtitleLines;

    const int textH = titleH + 2 + l.subtitleLines * lineH;
    // Every row has room for two subtitle lines: one height for all rows lets the view skip
    // measuring a thousand rows before it paints the first screen.
    l.height = std::max(72, kPadV * 2 + titleH + 2 + 2 * lineH);
    const qreal top = (l.height - textH) / 2.0;
    l.avatar = QRectF(QPointF(kPadH, (l.height - kAvatar) / 2.0), avatar);
    l.title = QRectF(textLeft, top, textWidth, titleH);
    l.subtitle = QRectF(textLeft, top + titleH + 2, textWidth, l.subtitleLines * lineH);
    const int timeH = m.timeHeight;
    const qreal trailTop = (l.height - (timeH + 4 + kBadge)) / 2.0;
    const qreal trailRight = width - kPadH;
    l.time = QRectF(trailRight - tw, trailTop, tw, timeH);
    const qreal badgeW = badge.visible ? std::max(kBadge, badgeTextWidth + 12) : kBadge;
    l.badge = QRectF(trailRight - badgeW, trailTop + timeH + 4, badgeW, kBadge);
    return l;
}

QSize ChatRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (!index.isValid() || index.row() >= m_model.rowCount())
        return {};
    const int width = option.rect.width() > 0 ? option.rect.width() : (option.widget ? option.widget->width() : 400);
    return {width, rowHeight(option.font)};
}

const ChatRowDelegate::RowText& ChatRowDelegate::rowText(const ChatRow& chat, int width, const QFont& font,
                                                         bool rightToLeft) const
{
    const DateTime now = DateTime::now();
    if (const qint64 second = now.millisecondsSinceEpoch() / 1000; second != m_todayRead) {
        m_todayRead = second;
        m_today = now.toLocal().toQDateTime().date();
    }
    const QDate today = m_today;
    const AppLocalizations l10n = AppLocalizations::current();
    // Before the first sync has finished, a chat's line may still be on its way: no text then.
    const QString noMessages = m_model.isSynced() ? l10n.noMessages() : QString();
    const QString draft = draftPrefix();
    const quint64 use = ++m_uses;
    auto it = m_rowTexts.find(chat.id());
    if (it != m_rowTexts.end() && it->chat == chat && it->width == width && it->rightToLeft == rightToLeft &&
        it->today == today && it->noMessages == noMessages && it->draft == draft && it->font == font) {
        it->used = use;
        return *it;
    }
    if (it == m_rowTexts.end()) {
        if (quint64(m_rowTexts.size()) >= 2 * kKeptRows) {
            // The last kKeptRows uses name at most kKeptRows rows: the rest go.
            m_rowTexts.removeIf([use](const auto& row) { return row.value().used + kKeptRows < use; });
        }
        it = m_rowTexts.insert(chat.id(), RowText{});
    }
    RowText& t = *it;
    // A new message changes a row's line and time but seldom its title: what is unchanged is kept.
    RowText old = std::exchange(t, RowText{chat, width, font, rightToLeft, today, noMessages, draft});
    t.used = use;
    const QString time = chatTimeLabel(chat.lastActivityAt(), now);
    // The subtitle is shaped once, at the row's text width, and its lines place the texts.
    t.layout = layoutFor(chat, time, width, font, 1);
    const ChatSubtitle sub = chatSubtitle(chat, noMessages);
    t.subtitle = ShapedSubtitle(sub.isDraft ? draft : QString(), sub.text, kSubtitleFormat.font(font),
                                AppColors::failure, t.layout.subtitle.width(), 2, rightToLeft);
    if (t.subtitle.lineCount() != t.layout.subtitleLines)
        t.layout = layoutFor(chat, time, width, font, t.subtitle.lineCount());
    Layout& l = t.layout;
    for (QRectF* rect : {&l.avatar, &l.title, &l.subtitle, &l.time, &l.badge})
        *rect = mirroredIn(*rect, width, rightToLeft);
    const Qt::LayoutDirection interface = rightToLeft ? Qt::RightToLeft : Qt::LeftToRight;
    const bool sameFrame = old.font == font && old.rightToLeft == rightToLeft;

    t.titleText = chatDisplayTitle(chat);
    if (sameFrame && old.titleText == t.titleText && old.layout.title.size() == l.title.size()) {
        t.title = std::move(old.title);
    } else {
        const QFont titleFont = kTitleFormat.font(font);
        const QString title = QFontMetrics(titleFont).elidedText(t.titleText, Qt::ElideRight, int(l.title.width()));
        t.title = ShapedLine(title, titleFont, contentTextOption(title, Qt::AlignLeft, interface), l.title.width());
    }

    t.timeText = time;
    if (sameFrame && old.timeText == time && old.layout.time.size() == l.time.size()) {
        t.time = std::move(old.time);
    } else {
        // Absolute: a painter on a right-to-left widget would mirror it once more.
        QTextOption end((rightToLeft ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignAbsolute);
        t.time = ShapedLine(time, kTimeFormat.font(font), end, l.time.width());
    }
    t.unread = unreadBadge(chat);
    if (t.unread.visible)
        t.badge = ShapedLine(t.unread.text, kBadgeFormat.font(font), QTextOption(Qt::AlignHCenter | Qt::AlignAbsolute),
                             l.badge.width());
    return t;
}

void ChatRowDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (!index.isValid() || index.row() >= m_model.rowCount())
        return;
    static bool firstRowsNoted = false;
    if (!firstRowsNoted) {
        firstRowsNoted = true;
        qCDebug(lcStartup) << "chat list shows" << m_model.rowCount() << "rows";
    }
    const ChatRow chat = m_model.rowAt(index.row());
    static bool previewsNoted = false;
    if (!previewsNoted && chat.lastMessage() && !chat.lastMessage()->isEmpty()) {
        previewsNoted = true;
        qCDebug(lcStartup) << "chat list shows previews";
    }
    const ColorScheme& scheme = schemeFor(option.widget);
    const QRect r = option.rect;
    const QString key = chatNavigationKey(chat);
    // A chat opened from a search hit is open under its id, one opened from its row under its key.
    const QString open = m_selectedKey ? m_selectedKey() : QString();
    const bool selected = !key.isEmpty() && !open.isEmpty() && (open == key || open == QString::number(chat.id()));
    const RowText& t = rowText(chat, r.width(), option.font, option.direction == Qt::RightToLeft);
    const Layout& l = t.layout;

    p->save();
    p->translate(r.topLeft());
    const QRectF row(0, 0, r.width(), r.height());
    paintRowBackground(*p, row, scheme, selected, option.state & QStyle::State_MouseOver,
                       option.state & QStyle::State_HasFocus);

    const qreal dpr = option.widget ? option.widget->devicePixelRatioF() : 1.0;
    p->drawPixmap(
        l.avatar.topLeft(),
        chatFlagAvatarPixmap(kAvatar, ChatAvatarSpec{chat.color(), chat.icon(), chat.isDirect()}, scheme.surface, dpr));

    p->setPen(selected ? scheme.primary : scheme.onSurface);
    t.title.draw(*p, l.title);
    t.subtitle.draw(*p, l.subtitle.topLeft(), scheme.onSurfaceVariant);
    p->setPen(scheme.onSurfaceVariant);
    t.time.draw(*p, l.time);

    if (t.unread.visible) {
        p->setRenderHint(QPainter::Antialiasing);
        p->setPen(Qt::NoPen);
        p->setBrush(t.unread.color);
        p->drawRoundedRect(l.badge, kBadge / 2.0, kBadge / 2.0);
        p->setPen(Qt::white);
        t.badge.draw(*p, l.badge);
    }
    p->restore();
}

// ---------------------------------------------------------------------------------------------

OpeningListView::OpeningListView(QWidget* parent) : QListView(parent)
{
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::NoSelection);
    setMouseTracking(true);
    setFrameShape(QFrame::NoFrame);
    setUniformItemSizes(false);
    setResizeMode(QListView::Adjust);
    viewport()->setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    connect(this, &QListView::clicked, this, &OpeningListView::rowOpened);
}

void OpeningListView::setModel(QAbstractItemModel* model)
{
    QListView::setModel(model);
    if (!model)
        return;
    // The view's own answer to a move lays out every row again and repaints all it shows.
    QObject::disconnect(model, &QAbstractItemModel::rowsMoved, this, nullptr);
    connect(model, &QAbstractItemModel::rowsMoved, this, &OpeningListView::shiftMovedRows);
}

// Rows of one height keep their places when their content changes: only the changed rows are
// painted, where the list view would lay out every row again and repaint all it shows.
void OpeningListView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles)
{
    if (!uniformItemSizes() || viewMode() != ListMode)
        return QListView::dataChanged(topLeft, bottomRight, roles);
    // One changed row in a plain column: its rectangle follows from the row height, where the
    // list view would build a full style option to find it. The rows are opened, never edited.
    if (topLeft != bottomRight || !topLeft.isValid() || topLeft.parent().isValid() || !plainColumn() || rowPitch() <= 0)
        // NOLINTNEXTLINE(bugprone-parent-virtual-call): skips the list view's relayout on purpose
        return QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
    if (isVisible()) {
        if (const QRect rect = rowsRect(topLeft.row(), topLeft.row()); !rect.isEmpty())
            viewport()->update(rect);
    }
#if QT_CONFIG(accessibility)
    if (QAccessible::isActive()) {
        QAccessibleTableModelChangeEvent event(this, QAccessibleTableModelChangeEvent::DataChanged);
        event.setFirstRow(topLeft.row());
        event.setFirstColumn(topLeft.column());
        event.setLastRow(bottomRight.row());
        event.setLastColumn(bottomRight.column());
        QAccessible::updateAccessibility(&event);
    }
#endif
}

// One column of rows of one height, placed one under the other from the top with no gaps.
bool OpeningListView::plainColumn() const
{
    return uniformItemSizes() && viewMode() == ListMode && flow() == TopToBottom && !isWrapping() && spacing() == 0 &&
           verticalScrollMode() == ScrollPerPixel && model();
}

int OpeningListView::rowPitch() const
{
    if (m_rowPitch <= 0 && model() && model()->rowCount() > 0)
        m_rowPitch = visualRect(model()->index(0, 0)).height();  // finding a rect is costly: once per layout
    return m_rowPitch;
}

// The part of the viewport that rows first to last cover, in a plain column whose pitch is known.
QRect OpeningListView::rowsRect(int first, int last) const
{
    return QRect(0, first * m_rowPitch - verticalOffset(), viewport()->width(), (last - first + 1) * m_rowPitch) &
           viewport()->rect();
}

// In a single column of rows of one height a move changes no geometry: the rows between the
// block's old and new place shift by its height. Their pixels are moved and only the rows the
// block lands on are painted, where a chat lifted by a message would repaint the whole list.
void OpeningListView::shiftMovedRows(const QModelIndex& parent, int start, int end, const QModelIndex& destination,
                                     int row)
{
#if QT_CONFIG(accessibility)
    if (QAccessible::isActive()) {
        QAccessibleTableModelChangeEvent event(this, QAccessibleTableModelChangeEvent::ModelReset);
        QAccessible::updateAccessibility(&event);
    }
#endif
    const int count = end - start + 1;
    const int to = row > start ? row - count : row;  // the block's first row in the new order
    const int lo = std::min(start, to);
    const int hi = std::max(end, to + count - 1);
    const bool plain =
        !parent.isValid() && !destination.isValid() && to != start && plainColumn() && hi < model()->rowCount();
    if (!plain || rowPitch() <= 0) {
        scheduleDelayedItemsLayout();
        return;
    }
    const QRect band = rowsRect(lo, hi);
    if (band.isEmpty())
        return;
    // The band holds rows only, and rows paint every pixel they cover: its pixels can be moved
    // although the list shows what is behind it below its last row. Qt moves pixels only where
    // no other widget lies over them; the band's part under one is painted anew.
    const int shift = count * m_rowPitch;
    QRect moved = uncoveredTop(band);
    if (moved.height() > shift) {
        const bool opaque = viewport()->testAttribute(Qt::WA_OpaquePaintEvent);
        viewport()->setAttribute(Qt::WA_OpaquePaintEvent, true);
        viewport()->scroll(0, to < start ? shift : -shift, moved);
        viewport()->setAttribute(Qt::WA_OpaquePaintEvent, opaque);
    } else {
        moved = QRect(band.topLeft(), QSize(band.width(), 0));
    }
    const QRect rest(band.left(), moved.top() + moved.height(), band.width(), band.bottom() - moved.bottom());
    if (!rest.isEmpty())
        viewport()->update(rest);
}

void OpeningListView::updateGeometries()
{
    QListView::updateGeometries();
    m_rowPitch = 0;
    // Rows as tall as the view leave nothing of what is behind it to show, and rows paint every
    // pixel they cover: a changed row is then painted alone, not with every widget under it.
    const bool covered = uniformItemSizes() && viewMode() == ListMode && model() && model()->rowCount() > 0 &&
                         verticalScrollBar()->maximum() > 0;
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent, covered);
}

// The top part of `rect` (in the viewport) that no widget stacked above the viewport covers.
QRect OpeningListView::uncoveredTop(QRect rect) const
{
    for (const QWidget* w = viewport(); w && !w->isWindow(); w = w->parentWidget()) {
        const QWidget* parent = w->parentWidget();
        const QObjectList& siblings = parent->children();
        for (qsizetype i = siblings.indexOf(const_cast<QWidget*>(w)) + 1; i < siblings.size(); ++i) {
            if (!siblings.at(i)->isWidgetType())
                continue;
            const auto* over = static_cast<const QWidget*>(siblings.at(i));
            if (over->isWindow() || !over->isVisible())
                continue;
            const QRect covered(viewport()->mapFrom(parent, over->geometry().topLeft()), over->size());
            if (covered.intersects(rect))
                rect.setBottom(covered.top() - 1);
        }
    }
    return rect;
}

void OpeningListView::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentIndex().isValid()) {
        Q_EMIT rowOpened(currentIndex());
        return;
    }
    QListView::keyPressEvent(event);
}

void OpeningListView::enterEvent(QEnterEvent* event)
{
    QListView::enterEvent(event);
    Q_EMIT pointerInside(true);
}

void OpeningListView::leaveEvent(QEvent* event)
{
    QListView::leaveEvent(event);
    Q_EMIT pointerInside(false);
}

}  // namespace zelmo
