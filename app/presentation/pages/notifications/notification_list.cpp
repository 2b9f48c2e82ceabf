/*
 * Shows a list of notifications and turns mouse and key input into signals; the rows change only
 * when a new list is set. The model compares the new list with the old by id and reports the
 * narrowest change it recognises, so the delegate can keep cached texts and layouts and the view
 * its open swipe pane. The view holds the swipe state, one open id and the width revealed, which
 * the delegate asks for while painting. A left press, its moves and its release form one gesture
 * that ends as a swipe, a click or nothing.
 */
#include "presentation/pages/notifications/notification_list.h"

#include "core/theme/color_scheme.h"
#include "texts/l10n/app_localizations.h"
#include "presentation/pages/chats/chat_list_view.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

namespace zelmo {

namespace {

constexpr int kDragThreshold = 8;

QList<qint64> idsOf(const QList<AppNotification>& list)
{
    QList<qint64> ids;
    ids.reserve(list.size());
    for (const AppNotification& n : list)
        ids << n.id();
    return ids;
}

// Decides whether a row is announced as changed. A change in a field left out here is stored but
// not announced, so the delegate can keep the texts it cached for that row.
bool sameShown(const AppNotification& a, const AppNotification& b)
{
    return a.id() == b.id() && a.isRead() == b.isRead() && a.type() == b.type() && a.data().count == b.data().count &&
           a.createdAt() == b.createdAt();
}

}  // namespace

// ---------------------------------------------------------------------------------------------

void NotificationListModel::setNotifications(QList<AppNotification> list)
{
    const QList<qint64> before = idsOf(m_items);
    const QList<qint64> after = idsOf(list);
    if (before == after) {
        // Same ids in the same order: each item is replaced, but only rows that look different are
        // announced, which also drops their cached layout.
        for (int i = 0; i < list.size(); ++i) {
            const bool changed = !sameShown(m_items[i], list[i]);
            m_items[i] = list[i];
            if (changed)
                Q_EMIT dataChanged(index(i), index(i));
        }
        return;
    }
    // New ones on top (a pushed notification).
    if (after.size() > before.size() && after.mid(after.size() - before.size()) == before) {
        // The old ids must be the tail of the new ones: [3, 2, 1] to [5, 4, 3, 2, 1] adds 2, so
        // rows 0 and 1 are inserted.
        const int added = int(after.size() - before.size());
        beginInsertRows({}, 0, added - 1);
        m_items = std::move(list);
        endInsertRows();
        return;
    }
    // Some removed, the rest in the same order.
    QList<qint64> kept;
    for (qint64 id : before)
        if (after.contains(id))
            kept << id;
    // [4, 3, 2, 1] to [4, 2] keeps [4, 2] and passes; a reordered list, or one that both adds and
    // removes, falls through to the reset.
    if (kept == after) {
        // From the bottom up, so a removal does not shift the rows still to be checked.
        for (int i = int(m_items.size()) - 1; i >= 0; --i) {
            if (after.contains(m_items[i].id()))
                continue;
            beginRemoveRows({}, i, i);
            m_items.removeAt(i);
            endRemoveRows();
        }
        // The ids now match, so this call takes the first branch and goes no deeper.
        setNotifications(std::move(list));  // read flags may have changed too
        return;
    }
    beginResetModel();
    m_items = std::move(list);
    endResetModel();
}

int NotificationListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant NotificationListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_items.size())
        return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
        const AppLocalizations l10n = AppLocalizations::current();
        const AppNotification& n = m_items.at(index.row());
        return role == Qt::DisplayRole ? notificationTitle(l10n, n)
                                       : notificationTitle(l10n, n) + QStringLiteral(". ") + notificationBody(l10n, n);
    }
    return {};
}

// ---------------------------------------------------------------------------------------------

NotificationTileDelegate::NotificationTileDelegate(NotificationListModel& model, NotificationListView& view)
    : QStyledItemDelegate(&view), m_model(model), m_view(view)
{
    // Entries are keyed by id, so inserted or removed rows leave the others valid; only changed
    // content has to be dropped here.
    connect(&model, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex& from, const QModelIndex& to) {
        for (int row = from.row(); row <= to.row() && row < m_model.rowCount(); ++row)
            m_cache.remove(m_model.at(row).id());
    });
    connect(&model, &QAbstractItemModel::modelReset, this, &NotificationTileDelegate::clearCache);
}

void NotificationTileDelegate::clearCache()
{
    m_cache.clear();
}

// Returns the entry for a row, rebuilt when the read state or the width differs. Each id has one
// entry for one width, so asking with alternating widths rebuilds it each time. The reference ends
// when the entry is removed, as by dataChanged or clearCache().
const NotificationTileDelegate::Cached& NotificationTileDelegate::cached(int row, int width) const
{
    const AppNotification& n = m_model.at(row);
    auto it = m_cache.find(n.id());
    if (it == m_cache.end() || it->read != n.isRead() || it->layout.width != width) {
        Cached c;
        c.read = n.isRead();
        c.texts = notificationTileTexts(AppLocalizations::current(), n, DateTime::now());
        c.layout = layoutNotificationTile(c.texts, !n.isRead(), width, m_view.font());
        it = m_cache.emplace(n.id(), std::move(c));
    }
    return *it;
}

const NotificationTileLayout& NotificationTileDelegate::layoutFor(int row, int width) const
{
    return cached(row, width).layout;
}

const NotificationTileTexts& NotificationTileDelegate::textsFor(int row) const
{
    return cached(row, m_view.viewport()->width()).texts;
}

QSize NotificationTileDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (!index.isValid() || index.row() >= m_model.rowCount())
        return {};
    // An option with an empty or narrower rectangle is measured at the viewport's width, since a
    // height holds for one width only.
    const int width = std::max(option.rect.width(), m_view.viewport()->width());
    return QSize(width, cached(index.row(), width).layout.height);
}

void NotificationTileDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (!index.isValid() || index.row() >= m_model.rowCount())
        return;
    const AppNotification& n = m_model.at(index.row());
    const QRectF row = option.rect;
    const Cached& c = cached(index.row(), option.rect.width());
    const bool rtl = option.direction == Qt::RightToLeft;
    const ColorScheme& scheme = schemeFor(&m_view);
    const qreal revealed = m_view.revealedFor(n.id());
    p->save();
    p->setFont(m_view.font());
    // Set before the shift, so the clip stays on the row while the content slides out of it.
    p->setClipRect(option.rect);
    // The content slides towards the leading side by what the pane shows.
    p->translate(rtl ? revealed : -revealed, 0);
    paintNotificationTile(*p, row, c.layout, c.texts, n, scheme, rtl);
    if (option.state & QStyle::State_HasFocus && m_view.hasFocus()) {
        QColor over = scheme.onSurface;
        over.setAlphaF(0.08f);
        p->fillRect(row.adjusted(0, 0, 0, -1), over);
    }
    // Undoes the shift and the clip, so the pane is placed by the row itself and painted over the
    // content.
    p->restore();
    if (revealed > 0) {
        const AppLocalizations l10n = AppLocalizations::current();
        paintSwipePane(*p, row, revealed, !n.isRead(), {l10n.markAsRead(), l10n.delete_()}, m_view.font(), rtl);
    }
}

// ---------------------------------------------------------------------------------------------

NotificationListView::NotificationListView(NotificationListModel& model, QWidget* parent)
    : QListView(parent), m_model(model)
{
    setObjectName(QStringLiteral("notificationList"));
    setModel(&model);
    m_delegate = new NotificationTileDelegate(model, *this);
    setItemDelegate(m_delegate);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFrameShape(QFrame::NoFrame);
    setUniformItemSizes(false);
    setResizeMode(QListView::Adjust);
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
    connect(&model, &QAbstractItemModel::rowsRemoved, this, [this] {
        if (m_openId >= 0 && rowOf(m_openId) < 0) {
            m_openId = -1;
            m_revealed = 0;
        }
    });
    connect(&model, &QAbstractItemModel::modelReset, this, [this] {
        m_openId = -1;
        m_revealed = 0;
    });
}

qreal NotificationListView::paneWidthFor(const AppNotification& n) const
{
    return viewport()->width() * swipePaneFraction(n.isRead());
}

int NotificationListView::rowOf(qint64 id) const
{
    const auto& items = m_model.notifications();
    for (int i = 0; i < items.size(); ++i)
        if (items[i].id() == id)
            return i;
    return -1;
}

void NotificationListView::refreshRow(qint64 id)
{
    const int row = rowOf(id);
    if (row >= 0)
        viewport()->update(visualRect(m_model.index(row)));
}

// Only one pane can be open, so opening one replaces the other, and both rows are repainted. An id
// that is not listed opens nothing, and closing a row that is not open changes nothing. Opening
// shows the full pane width, whatever a drag had revealed.
void NotificationListView::setOpen(qint64 id, bool open)
{
    const qint64 previous = m_openId;
    const int row = rowOf(id);
    if (open && row >= 0) {
        m_openId = id;
        m_revealed = paneWidthFor(m_model.at(row));
    } else if (id == m_openId) {
        m_openId = -1;
        m_revealed = 0;
    }
    refreshRow(previous);
    refreshRow(id);
}

void NotificationListView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QListView::mousePressEvent(event);
        return;
    }
    const QModelIndex index = indexAt(event->position().toPoint());
    m_pressing = true;
    m_dragging = false;
    m_pressPos = event->position().toPoint();
    m_pressIndex = index;
    m_pressClosedPane = false;
    // -1 stands for a press on empty space, which closes an open pane too, since it differs from
    // the open id.
    const qint64 id = index.isValid() ? m_model.at(index.row()).id() : -1;
    // A press on another row than the open one closes the open pane and does nothing else.
    if (m_openId >= 0 && id != m_openId) {
        setOpen(m_openId, false);
        m_pressClosedPane = true;
    }
    m_pressRevealed = revealedFor(id);
    if (index.isValid())
        setCurrentIndex(index);
    event->accept();
}

void NotificationListView::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressing || !(event->buttons() & Qt::LeftButton) || !m_pressIndex.isValid() || m_pressClosedPane) {
        QListView::mouseMoveEvent(event);
        return;
    }
    const QPoint delta = event->position().toPoint() - m_pressPos;
    if (!m_dragging) {
        // A swipe starts at 8 pixels or more, and not while the move is mainly vertical: (-12, 5)
        // starts one, (6, 2) and (10, 12) do not.
        if (std::abs(delta.x()) < kDragThreshold || std::abs(delta.x()) < std::abs(delta.y()))
            return;
        m_dragging = true;
    }
    const AppNotification& n = m_model.at(m_pressIndex.row());
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Towards the leading side opens the pane on the trailing side.
    const qreal towardsLeading = rtl ? delta.x() : -delta.x();
    // With a pane of 160 pixels, left to right: a drag of -60 from closed reveals 60, and +200
    // from fully open gives -40, held at 0.
    const qreal revealed = std::clamp(m_pressRevealed + towardsLeading, 0.0, paneWidthFor(n));
    if (m_openId != n.id() && m_openId >= 0)
        setOpen(m_openId, false);
    m_openId = n.id();
    m_revealed = revealed;
    refreshRow(n.id());
    event->accept();
}

void NotificationListView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_pressing) {
        QListView::mouseReleaseEvent(event);
        return;
    }
    m_pressing = false;
    event->accept();
    if (!m_pressIndex.isValid())
        return;
    const AppNotification& n = m_model.at(m_pressIndex.row());
    // setOpen() settles the pane at either end: of 160 pixels, 90 goes on to 160, while 80 is not
    // past half and closes.
    if (m_dragging) {
        m_dragging = false;
        // A pane dragged past half its width stays open.
        setOpen(n.id(), m_revealed > paneWidthFor(n) / 2);
        return;
    }
    if (m_pressClosedPane)
        return;
    // A click counts only when it ends on the row where it began; moves too short for a drag do
    // not spoil it.
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index == QModelIndex(m_pressIndex))
        click(index, event->position().toPoint());
}

void NotificationListView::click(const QModelIndex& index, QPoint pos)
{
    const AppNotification n = m_model.at(index.row());
    const QRect rect = visualRect(index);
    const QPointF inRow(pos.x() - rect.left(), pos.y() - rect.top());
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const qreal revealed = revealedFor(n.id());
    // With the pane showing, a click anywhere on the row closes it; 0 then asks to mark as read
    // and 1 to delete, and another value does nothing more. The row itself is not tapped.
    if (revealed > 0) {
        const int action = swipeActionAt(inRow.x(), rect.width(), revealed, !n.isRead(), rtl);
        setOpen(n.id(), false);
        if (action == 0)
            Q_EMIT markReadRequested(n.id());
        else if (action == 1)
            Q_EMIT deleteRequested(n.id());
        return;
    }
    // The actions inside a reported-message tile take the click first; elsewhere on the tile it
    // falls through to tapped().
    if (n.type() == NotificationType::messageReported) {
        const NotificationTileLayout& layout = m_delegate->layoutFor(index.row(), rect.width());
        if (const auto action = reportActionAt(layout, inRow, rtl)) {
            Q_EMIT reportActionRequested(n.id(), *action);
            return;
        }
    }
    Q_EMIT tapped(n.id());
}

void NotificationListView::keyPressEvent(QKeyEvent* event)
{
    // Acts on the current row, which a left press also sets, and emits tapped() whether or not its
    // pane is open.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentIndex().isValid()) {
        Q_EMIT tapped(m_model.at(currentIndex().row()).id());
        return;
    }
    QListView::keyPressEvent(event);
}

void NotificationListView::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::FontChange ||
        event->type() == QEvent::LayoutDirectionChange || event->type() == QEvent::PaletteChange) {
        // Language and font shape the cached texts and layouts, yet cached() compares only read
        // state and width, so without this the old ones would stay.
        m_delegate->clearCache();
        scheduleDelayedItemsLayout();
    }
    QListView::changeEvent(event);
}

void NotificationListView::resizeEvent(QResizeEvent* event)
{
    // Row heights depend on the width; an open pane keeps its share of the new width.
    if (m_openId >= 0) {
        const int row = rowOf(m_openId);
        if (row >= 0)
            m_revealed = std::min(m_revealed, paneWidthFor(m_model.at(row)));
    }
    QListView::resizeEvent(event);
    // The new heights are measured in this layout, when cached() meets the new width and rebuilds
    // the entries.
    scheduleDelayedItemsLayout();
}

}  // namespace zelmo
