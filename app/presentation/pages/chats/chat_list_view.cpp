#include "presentation/pages/chats/chat_list_view.h"

#include "core/theme/app_theme.h"
#include "core/time/clock.h"
#include "generated/l10n/app_localizations.h"
#include "presentation/pages/chats/chat_list_paint.h"
#include "presentation/pages/chats/chat_list_rules.h"
#include "presentation/widgets/chat_flag_avatar.h"

#include <QKeyEvent>
#include <QPainter>
#include <QSet>
#include <QTextLayout>

namespace zelmo {

// ---------------------------------------------------------------------------------------------

void ChatListModel::setChats(QList<Chat> list)
{
    bool sameRows = list.size() == m_chats.size();
    for (qsizetype i = 0; sameRows && i < list.size(); ++i)
        sameRows = list[i].id() == m_chats[i].id();
    if (!sameRows && m_held) {
        // The same chats in another order: each keeps its row until the hold ends.
        QHash<qint64, qsizetype> rowOf;
        for (qsizetype i = 0; i < m_chats.size(); ++i)
            rowOf.insert(m_chats[i].id(), i);
        QList<Chat> inPlace(m_chats);
        bool sameChats = list.size() == m_chats.size();
        for (qsizetype i = 0; sameChats && i < list.size(); ++i) {
            const auto row = rowOf.constFind(list[i].id());
            sameChats = row != rowOf.constEnd();
            if (sameChats)
                inPlace[*row] = list[i];
        }
        if (sameChats) {
            m_heldOrder = std::move(list);
            applyList(std::move(inPlace));
            return;
        }
    }
    m_heldOrder.reset();
    applyList(std::move(list));
}

void ChatListModel::setOrderHeld(bool held)
{
    m_held = held;
    if (!held && m_heldOrder)
        setChats(*std::exchange(m_heldOrder, std::nullopt));
}

void ChatListModel::applyList(QList<Chat> list)
{
    // Read through a const view: a writable index into a shared list would copy it whole.
    const QList<Chat>& chats = list;
    // Only the window between the rows that kept their place at either end can differ: a chat
    // lifted by a new message is one move there, whatever the number of chats.
    const qsizetype common = std::min(chats.size(), m_chats.size());
    qsizetype lo = 0;
    while (lo < common && chats[lo].id() == m_chats[lo].id())
        ++lo;
    qsizetype tail = 0;
    while (tail < common - lo && chats[chats.size() - 1 - tail].id() == m_chats[m_chats.size() - 1 - tail].id())
        ++tail;
    const qsizetype newEnd = chats.size() - tail;

    if (lo < newEnd || lo < m_chats.size() - tail) {
        // Rows that left the list go first, in runs from the bottom up.
        QSet<qint64> kept;
        for (qsizetype i = lo; i < newEnd; ++i)
            kept.insert(chats[i].id());
        for (qsizetype end = m_chats.size() - tail; end > lo;) {
            if (kept.contains(m_chats[end - 1].id())) {
                --end;
                continue;
            }
            qsizetype start = end - 1;
            while (start > lo && !kept.contains(m_chats[start - 1].id()))
                --start;
            beginRemoveRows({}, int(start), int(end - 1));
            m_chats.remove(start, end - start);
            endRemoveRows();
            end = start;
        }
        // Then each row of the window is moved up from further down, or inserted.
        for (qsizetype i = lo; i < newEnd; ++i) {
            const qint64 id = chats[i].id();
            const qsizetype oldEnd = m_chats.size() - tail;
            if (i < oldEnd && m_chats[i].id() == id)
                continue;
            if (i + 1 < oldEnd && m_chats[i + 1].id() == id) {
                // The row here went down (a chat older than its neighbours now): one move down.
                const qint64 down = m_chats[i].id();
                qsizetype to = i + 1;
                while (to < newEnd && chats[to].id() != down)
                    ++to;
                to = std::min(to, oldEnd - 1);
                beginMoveRows({}, int(i), int(i), {}, int(to + 1));
                m_chats.move(i, to);
                endMoveRows();
                continue;
            }
            qsizetype from = i + 1;
            while (from < oldEnd && m_chats[from].id() != id)
                ++from;
            if (from < oldEnd) {
                beginMoveRows({}, int(from), int(from), {}, int(i));
                m_chats.move(from, i);
                endMoveRows();
            } else {
                beginInsertRows({}, int(i), int(i));
                m_chats.insert(i, chats.at(i));
                endInsertRows();
            }
        }
    }
    if (m_chats.size() != chats.size()) {
        // Only a list with a chat twice gets here.
        beginResetModel();
        m_chats = std::move(list);
        endResetModel();
        return;
    }
    // The same chats in the same order now: repaint the rows whose content changed.
    for (qsizetype i = 0; i < chats.size(); ++i) {
        if (chats[i].sharesData(m_chats[i]) || chats[i] == m_chats[i])
            continue;
        m_chats[i] = chats.at(i);
        const QModelIndex at = index(int(i));
        Q_EMIT dataChanged(at, at);
    }
}

int ChatListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_chats.size());
}

QVariant ChatListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_chats.size())
        return {};
    const Chat& chat = m_chats.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return chatDisplayTitle(chat);
    case Qt::ToolTipRole:
        return QVariant();
    default:
        return {};
    }
}

// ---------------------------------------------------------------------------------------------

namespace {

constexpr int kPadH = 16;
constexpr int kPadV = 10;
constexpr qreal kAvatar = 36;
constexpr int kGap = 14;
constexpr int kBadge = 24;

QFont sized(const QFont& base, int px, int weight = QFont::Normal)
{
    QFont f = base;
    f.setPixelSize(px);
    f.setWeight(QFont::Weight(weight));
    return f;
}

int trailingWidth(const QFont& base, const QString& time, const QString& badge)
{
    const QFontMetrics tm(sized(base, 11));
    const QFontMetrics bm(sized(base, 12, QFont::DemiBold));
    return std::max({tm.horizontalAdvance(time), kBadge, bm.horizontalAdvance(badge) + 12, tm.horizontalAdvance(QStringLiteral("00.00"))});
}

}  // namespace

ChatItemWidget::ChatItemWidget(const ChatListModel& model, std::function<QString()> selectedKey, QObject* parent)
    : QStyledItemDelegate(parent), m_model(model), m_selectedKey(std::move(selectedKey))
{
}

int ChatItemWidget::rowHeight(const QFont& base)
{
    const int titleH = QFontMetrics(sized(base, 16, QFont::Bold)).height();
    const int lineH = QFontMetrics(sized(base, 14)).lineSpacing();
    return std::max(72, kPadV * 2 + titleH + 2 + 2 * lineH);
}

ChatItemWidget::Layout ChatItemWidget::layoutFor(const Chat& chat, int width, const QFont& base) const
{
    Layout l;
    const QString time = chatTimeLabel(chat.lastActivityAt(), DateTime::now());
    const UnreadBadge badge = unreadBadge(chat);
    const int tw = trailingWidth(base, time, badge.text);
    const QSizeF avatar = chatFlagAvatarSize(kAvatar);
    const qreal textLeft = kPadH + avatar.width() + kGap;
    const qreal textWidth = std::max<qreal>(40, width - textLeft - kGap - tw - kPadH);

    const QFont titleFont = sized(base, 16, QFont::Bold);
    const QFont subFont = sized(base, 14);
    const int titleH = QFontMetrics(titleFont).height();
    const int lineH = QFontMetrics(subFont).lineSpacing();

    const ChatSubtitle sub = chatSubtitle(chat, QString());
    const QString fullText = (sub.isDraft ? draftPrefix() : QString()) + sub.text;
    const QString cacheKey = fullText + QLatin1Char('\x1f') + QString::number(int(textWidth));
    auto it = m_lineCache.constFind(cacheKey);
    if (it == m_lineCache.constEnd()) {
        if (m_lineCache.size() > 4000)
            m_lineCache.clear();
        it = m_lineCache.insert(cacheKey, subtitleLineCount(fullText, subFont, textWidth));
    }
    l.subtitleLines = *it;

    const int textH = titleH + 2 + l.subtitleLines * lineH;
    // Every row has room for two subtitle lines: one height for all rows lets the view skip
    // measuring a thousand rows before it paints the first screen.
    l.height = std::max(72, kPadV * 2 + titleH + 2 + 2 * lineH);
    const qreal top = (l.height - textH) / 2.0;
    l.avatar = QRectF(QPointF(kPadH, (l.height - kAvatar) / 2.0), avatar);
    l.title = QRectF(textLeft, top, textWidth, titleH);
    l.subtitle = QRectF(textLeft, top + titleH + 2, textWidth, l.subtitleLines * lineH);
    const int timeH = QFontMetrics(sized(base, 11)).height();
    const qreal trailTop = (l.height - (timeH + 4 + kBadge)) / 2.0;
    const qreal trailRight = width - kPadH;
    l.time = QRectF(trailRight - tw, trailTop, tw, timeH);
    const qreal badgeW = badge.visible
                             ? std::max(kBadge, QFontMetrics(sized(base, 12, QFont::DemiBold)).horizontalAdvance(badge.text) + 12)
                             : kBadge;
    l.badge = QRectF(trailRight - badgeW, trailTop + timeH + 4, badgeW, kBadge);
    return l;
}

QSize ChatItemWidget::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (!index.isValid() || index.row() >= m_model.chats().size())
        return {};
    const int width = option.rect.width() > 0 ? option.rect.width()
                                              : (option.widget ? option.widget->width() : 400);
    return {width, rowHeight(option.font)};
}

void ChatItemWidget::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (!index.isValid() || index.row() >= m_model.chats().size())
        return;
    const Chat& chat = m_model.chatAt(index.row());
    const ColorScheme& scheme = schemeFor(option.widget);
    const QRect r = option.rect;
    const QString key = chatNavigationKey(chat);
    const bool selected = m_selectedKey && !key.isEmpty() && m_selectedKey() == key;
    Layout l = layoutFor(chat, r.width(), option.font);
    const bool rtl = option.direction == Qt::RightToLeft;
    for (QRectF* rect : {&l.avatar, &l.title, &l.subtitle, &l.time, &l.badge})
        *rect = mirroredIn(*rect, r.width(), rtl);
    // Absolute: a painter on a right-to-left widget would mirror these once more.
    const Qt::Alignment start = (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute;
    const Qt::Alignment end = (rtl ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignAbsolute;

    p->save();
    p->translate(r.topLeft());
    const QRectF row(0, 0, r.width(), r.height());
    paintRowBackground(*p, row, scheme, selected, option.state & QStyle::State_MouseOver,
                       option.state & QStyle::State_HasFocus);

    const qreal dpr = option.widget ? option.widget->devicePixelRatioF() : 1.0;
    p->drawPixmap(l.avatar.topLeft(),
                  chatFlagAvatarPixmap(kAvatar, ChatAvatarSpec{chat.color(), chat.icon(), chat.isDirect()},
                                       scheme.surface, dpr));

    const QFont titleFont = sized(option.font, 16, QFont::Bold);
    p->setFont(titleFont);
    p->setPen(selected ? scheme.primary : scheme.onSurface);
    p->drawText(l.title, start | Qt::AlignVCenter,
                QFontMetrics(titleFont).elidedText(chatDisplayTitle(chat), Qt::ElideRight, int(l.title.width())));

    const AppLocalizations l10n = AppLocalizations::of(option.widget);
    const ChatSubtitle sub = chatSubtitle(chat, l10n.noMessages());
    paintSubtitle(*p, l.subtitle, sub.isDraft ? draftPrefix() : QString(), sub.text, sized(option.font, 14),
                  scheme.onSurfaceVariant, kDraftColor, 2, rtl);

    const QFont timeFont = sized(option.font, 11);
    p->setFont(timeFont);
    p->setPen(scheme.onSurfaceVariant);
    p->drawText(l.time, end | Qt::AlignVCenter, chatTimeLabel(chat.lastActivityAt(), DateTime::now()));

    const UnreadBadge badge = unreadBadge(chat);
    if (badge.visible) {
        p->setRenderHint(QPainter::Antialiasing);
        p->setPen(Qt::NoPen);
        p->setBrush(badge.color);
        p->drawRoundedRect(l.badge, kBadge / 2.0, kBadge / 2.0);
        p->setFont(sized(option.font, 12, QFont::DemiBold));
        p->setPen(Qt::white);
        p->drawText(l.badge, Qt::AlignCenter, badge.text);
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
