#include "presentation/pages/chats/chat_list_model.h"

#include "core/errors/log_categories.h"
#include "presentation/pages/chats/chat_list_rules.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace zelmo {

namespace {
// Repaints the listed rows where they stand now.
void repaintRows(ChatListModel& model, const QSet<qint64>& changed)
{
    const QList<qint64>& ids = model.ids();
    for (qsizetype i = 0; i < ids.size(); ++i) {
        if (changed.contains(ids[i])) {
            const QModelIndex at = model.index(int(i));
            Q_EMIT model.dataChanged(at, at);
        }
    }
}

// The chat's row in `ids`: `hint` when it holds the chat, else found by id; -1 when absent.
// A chat the store had not listed (no hint) is not among them: a page of new chats is not
// looked for in the whole list, row by row.
qsizetype rowOf(const QList<qint64>& ids, qint64 id, qsizetype hint)
{
    if (hint < 0)
        return -1;
    if (hint < ids.size() && ids[hint] == id)
        return hint;
    return ids.indexOf(id);
}

// A change applied to a plain list (one this model does not show yet).
void applyTo(QList<qint64>& ids, const ChatListChange& change)
{
    const qsizetype from = rowOf(std::as_const(ids), change.row.id(), change.from);
    if (from >= 0)
        ids.removeAt(from);
    if (change.to >= 0)
        ids.insert(std::min(change.to, ids.size()), change.row.id());
}

void moveId(QList<qint64>& ids, qsizetype from, qsizetype to)
{
    if (from != to)
        ids.move(from, to);
}

}  // namespace

ChatListModel::ChatListModel(RowReader readRows, QObject* parent)
    : QAbstractListModel(parent), m_readRows(std::move(readRows))
{
}

bool ChatListModel::withinPace() const
{
    return m_pace.count() > 0 && m_sinceApplied.isValid() && m_sinceApplied.elapsed() < m_pace.count();
}

void ChatListModel::applyUpdate(const ChatListUpdate& update)
{
    const bool appliesNow = !m_held && !m_heldOrder && !m_waiting && m_waitingMoves.empty() && !withinPace();
    if (update.whole && update.rowsComplete && appliesNow) {
        applyPlaced(update);
        return;
    }
    if (update.whole) {
        m_placeWhole = m_placeWhole || update.rowsComplete;
        // Rows read with the list are as new as it is: they need not be read when first shown.
        // Those kept already are read again with the list, and repainted when they changed.
        for (const ChatRow& row : update.rows) {
            if (!m_rows.contains(row.id()))
                keep(row);
        }
        setOrder(update.order);
        return;
    }
    // A chat that left is not painted blank while the pace holds its removal back.
    const bool removes =
        std::any_of(update.changes.begin(), update.changes.end(), [](const ChatListChange& c) { return c.to < 0; });
    const bool many = update.changes.size() > kMaxWaitingMoves;
    if (m_held && !m_waiting && m_waitingMoves.empty() && !many && !removes && holdMoves(update.changes))
        return;
    if (!m_held && !m_heldOrder && !m_waiting && !many) {
        if (removes && !m_waitingMoves.empty()) {
            m_paceTimer.stop();
            m_sinceApplied.start();
            for (const ChatListChange& change : std::exchange(m_waitingMoves, {}))
                applyChange(change);
        }
        if (m_waitingMoves.empty() && (removes || !withinPace())) {
            if (m_pace.count() > 0)
                m_sinceApplied.start();
            for (const ChatListChange& change : update.changes)
                applyChange(change);
            return;
        }
        // Within the pace: the moves wait as they are, a few rows each.
        if (m_waitingMoves.size() + update.changes.size() <= kMaxWaitingMoves) {
            m_waitingMoves.insert(m_waitingMoves.end(), update.changes.begin(), update.changes.end());
            waitForPace();
            return;
        }
    }
    // Held, or more moves than rows worth moving one by one: the moves go into the newest order,
    // which waits as a list. Taken out of its slot, it is not shared and takes each move in place.
    QList<qint64> order = m_waiting     ? *std::exchange(m_waiting, std::nullopt)
                          : m_heldOrder ? *std::exchange(m_heldOrder, std::nullopt)
                                        : m_ids;
    for (const ChatListChange& change : std::exchange(m_waitingMoves, {}))
        applyTo(order, change);
    for (const ChatListChange& change : update.changes)
        applyTo(order, change);
    m_placeWhole = m_placeWhole || many;
    setOrder(std::move(order));
}

// A few moves of listed chats while held: they go into the order that waits for the hold to end,
// and each moved row is repainted in place. The kept rows are not read again, nor the whole list
// compared as a new one, which cost a long list several passes over every chat at each move.
bool ChatListModel::holdMoves(const std::vector<ChatListChange>& changes)
{
    for (const ChatListChange& change : changes) {
        if (rowOf(m_ids, change.row.id(), change.from) < 0)
            return false;  // a chat new to the list: it goes in as a whole list does
    }
    QList<qint64> order = m_heldOrder ? *std::exchange(m_heldOrder, std::nullopt) : m_ids;
    for (const ChatListChange& change : changes) {
        applyTo(order, change);
        if (keep(change.row)) {
            const QModelIndex at = index(int(rowOf(m_ids, change.row.id(), change.from)));
            Q_EMIT dataChanged(at, at);
        }
    }
    if (order != m_ids)
        m_heldOrder = std::move(order);
    return true;
}

// Many rows placed at once: the new order as one change of layout, the changed rows read with it.
void ChatListModel::applyPlaced(const ChatListUpdate& update)
{
    if (m_pace.count() > 0)
        m_sinceApplied.start();
    QSet<qint64> changed;
    for (const ChatRow& row : update.rows) {
        // Rows not kept are read when shown: a page of them would push out the rows on screen.
        if (m_rows.contains(row.id()) && keep(row))
            changed.insert(row.id());
    }
    m_placeWhole = true;
    m_rowsHold = true;
    applyChats(update.order);
    if (changed.isEmpty())
        return;
    repaintRows(*this, changed);
}

void ChatListModel::waitForPace()
{
    if (m_paceTimer.isActive())
        return;
    m_paceTimer.setSingleShot(true);
    m_paceTimer.callOnTimeout(this, &ChatListModel::applyWaiting, Qt::UniqueConnection);
    m_paceTimer.start(std::max<qint64>(0, m_pace.count() - m_sinceApplied.elapsed()));
}

// One chat's move as row operations: the rows between its old and new place shift, no others.
void ChatListModel::applyChange(const ChatListChange& change)
{
    const qint64 id = change.row.id();
    const qsizetype from = rowOf(std::as_const(m_ids), id, change.from);
    if (change.to < 0) {
        m_rows.remove(id);
        if (from >= 0) {
            beginRemoveRows({}, int(from), int(from));
            m_ids.removeAt(from);
            endRemoveRows();
        }
        return;
    }
    const bool changed = keep(change.row);
    if (from < 0) {
        const qsizetype to = std::min(change.to, m_ids.size());
        beginInsertRows({}, int(to), int(to));
        m_ids.insert(to, id);
        endInsertRows();
        return;
    }
    const qsizetype to = std::min(change.to, m_ids.size() - 1);
    if (to != from) {
        beginMoveRows({}, int(from), int(from), {}, int(to > from ? to + 1 : to));
        moveId(m_ids, from, to);
        endMoveRows();
    }
    if (changed) {
        const QModelIndex at = index(int(to));
        Q_EMIT dataChanged(at, at);
    }
}

bool ChatListModel::keep(ChatRow row) const
{
    const qint64 id = row.id();
    auto kept = m_rows.find(id);
    if (kept == m_rows.end()) {
        if (quint64(m_rows.size()) >= 2 * kKeptRows) {
            // The last kKeptRows uses name at most kKeptRows rows: the rest go.
            const quint64 uses = m_uses;
            m_rows.removeIf([uses](const auto& entry) { return entry.value().used + kKeptRows < uses; });
        }
        m_rows.insert(id, KeptRow{std::move(row), ++m_uses});
        return true;
    }
    kept->used = ++m_uses;
    if (kept->row == row)
        return false;
    kept->row = std::move(row);
    return true;
}

ChatRow ChatListModel::rowAt(int row) const
{
    const qint64 id = m_ids.at(row);
    if (const auto kept = m_rows.find(id); kept != m_rows.end()) {
        kept->used = ++m_uses;
        return kept->row;
    }
    // The rows after it are painted next: read with it, they cost no query of their own.
    QList<qint64> wanted{id};
    for (qsizetype i = row + 1; i < m_ids.size() && wanted.size() < kReadAhead; ++i) {
        if (!m_rows.contains(m_ids[i]))
            wanted.push_back(m_ids[i]);
    }
    QList<ChatRow> read;
    try {
        read = m_readRows ? m_readRows(wanted) : QList<ChatRow>();
    } catch (const std::exception& e) {
        qCWarning(lcChats) << "The chat list's rows could not be read:" << e.what();
        // Not kept: the next paint reads it again.
        ChatRow::Data alone;
        alone.id = id;
        return ChatRow(std::move(alone));
    }
    bool found = false;
    for (ChatRow& r : read) {
        found = found || r.id() == id;
        keep(std::move(r));
    }
    if (!found) {
        ChatRow::Data alone;
        alone.id = id;
        keep(ChatRow(std::move(alone)));
    }
    return m_rows.find(id)->row;
}

void ChatListModel::setOrder(QList<qint64> list)
{
    // A whole list holds every move before it.
    m_waitingMoves.clear();
    if (m_pace.count() > 0) {
        if ((m_waiting || withinPace()) && !dropsShownChat(list)) {
            m_waiting = std::move(list);
            waitForPace();
            return;
        }
        m_paceTimer.stop();
        m_waiting.reset();
        m_sinceApplied.start();
    }
    applyChats(std::move(list));
}

// A list without a chat shown now: applied at once, so the removed chat's row is not painted
// blank (the store no longer holds it) while the pace holds the list back.
bool ChatListModel::dropsShownChat(const QList<qint64>& list) const
{
    if (list.size() < m_ids.size())
        return true;
    const QSet<qint64> listed(list.cbegin(), list.cend());
    return std::any_of(m_ids.cbegin(), m_ids.cend(), [&listed](qint64 id) { return !listed.contains(id); });
}

void ChatListModel::applyWaiting()
{
    if (!m_waitingMoves.empty()) {
        m_sinceApplied.start();
        const std::vector<ChatListChange> moves = std::exchange(m_waitingMoves, {});
        if (!m_held && !m_heldOrder) {
            for (const ChatListChange& change : moves)
                applyChange(change);
            return;
        }
        // Held since they came: the order they make waits behind the rows as they are.
        QList<qint64> order = m_heldOrder ? *std::exchange(m_heldOrder, std::nullopt) : m_ids;
        for (const ChatListChange& change : moves)
            applyTo(order, change);
        applyChats(std::move(order));
        return;
    }
    if (!m_waiting)
        return;
    m_sinceApplied.start();
    applyChats(*std::exchange(m_waiting, std::nullopt));
}

void ChatListModel::applyChats(QList<qint64> list)
{
    if (list != m_ids && m_held) {
        // The same chats in another order: each keeps its row until the hold ends.
        QList<qint64> sorted = list;
        QList<qint64> shown = m_ids;
        std::sort(sorted.begin(), sorted.end());
        std::sort(shown.begin(), shown.end());
        if (sorted == shown) {
            m_heldOrder = std::move(list);
            applyList(m_ids);
            return;
        }
    }
    m_heldOrder.reset();
    applyList(std::move(list));
}

void ChatListModel::setSynced(bool synced)
{
    if (std::exchange(m_synced, synced) == synced || m_ids.isEmpty())
        return;
    Q_EMIT dataChanged(index(0), index(int(m_ids.size()) - 1));
}

void ChatListModel::setOrderHeld(bool held)
{
    m_held = held;
    if (held)
        return;
    // A waiting list is newer than the held order.
    if (m_waiting) {
        m_paceTimer.stop();
        m_heldOrder.reset();
        applyWaiting();
    } else if (m_heldOrder) {
        applyChats(*std::exchange(m_heldOrder, std::nullopt));
    }
}

void ChatListModel::applyList(QList<qint64> list)
{
    // Read through a const view: a writable index into a shared list would copy it whole.
    const QList<qint64>& ids = list;
    // Only the window between the rows that kept their place at either end can differ: a chat
    // lifted by a new message is one move there, whatever the number of chats.
    const qsizetype common = std::min(ids.size(), m_ids.size());
    qsizetype lo = 0;
    while (lo < common && ids[lo] == m_ids[lo])
        ++lo;
    qsizetype tail = 0;
    while (tail < common - lo && ids[ids.size() - 1 - tail] == m_ids[m_ids.size() - 1 - tail])
        ++tail;
    const qsizetype newEnd = ids.size() - tail;
    const bool whole = std::exchange(m_placeWhole, false);
    const bool rowsHold = std::exchange(m_rowsHold, false);
    if (lo < newEnd || lo < m_ids.size() - tail) {
        removeLeftRows(ids, lo, newEnd, tail);
        if (whole)
            placeWindowAtOnce(ids, lo, newEnd, tail);
        else
            placeWindowRows(ids, lo, newEnd, tail);
    }
    if (m_ids.size() != ids.size()) {
        // Only a list with a chat twice gets here.
        beginResetModel();
        m_ids = std::move(list);
        m_rows.clear();
        endResetModel();
        return;
    }
    if (!rowsHold)
        refreshKeptRows();
}

// Many moves in the window: its new rows go in as one run after it, then the window takes its
// new order in one change of layout, where a move a row would shift the whole list once per row.
void ChatListModel::placeWindowAtOnce(const QList<qint64>& ids, qsizetype lo, qsizetype newEnd, qsizetype tail)
{
    const qsizetype oldEnd = m_ids.size() - tail;
    QSet<qint64> shown;
    shown.reserve(oldEnd - lo);
    for (qsizetype i = lo; i < oldEnd; ++i)
        shown.insert(m_ids[i]);
    QList<qint64> added;
    for (qsizetype i = lo; i < newEnd; ++i) {
        if (!shown.contains(ids[i]))
            added.push_back(ids[i]);
    }
    if (!added.isEmpty()) {
        beginInsertRows({}, int(oldEnd), int(oldEnd + added.size() - 1));
        m_ids.insert(oldEnd, added.size(), 0);
        std::copy(added.cbegin(), added.cend(), m_ids.begin() + oldEnd);
        endInsertRows();
    }
    if (m_ids.size() != ids.size() || std::equal(ids.cbegin() + lo, ids.cbegin() + newEnd, m_ids.cbegin() + lo))
        return;
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    QHash<qint64, qsizetype> placed;
    placed.reserve(newEnd - lo);
    for (qsizetype i = lo; i < newEnd; ++i)
        placed.insert(ids[i], i);
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& at : before) {
        const qsizetype row = at.row();
        after.push_back(row >= lo && row < newEnd ? index(int(placed.value(m_ids[row], row))) : at);
    }
    changePersistentIndexList(before, after);
    std::copy(ids.cbegin() + lo, ids.cbegin() + newEnd, m_ids.begin() + lo);
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// Rows of the window that left the list go first, in runs from the bottom up.
void ChatListModel::removeLeftRows(const QList<qint64>& ids, qsizetype lo, qsizetype newEnd, qsizetype tail)
{
    if (m_ids.size() - tail <= lo)
        return;  // no row there: the window only grows
    QSet<qint64> kept;
    for (qsizetype i = lo; i < newEnd; ++i)
        kept.insert(ids[i]);
    for (qsizetype end = m_ids.size() - tail; end > lo;) {
        if (kept.contains(m_ids[end - 1])) {
            --end;
            continue;
        }
        qsizetype start = end - 1;
        while (start > lo && !kept.contains(m_ids[start - 1]))
            --start;
        beginRemoveRows({}, int(start), int(end - 1));
        for (qsizetype i = start; i < end; ++i)
            m_rows.remove(m_ids[i]);
        m_ids.remove(start, end - start);
        endRemoveRows();
        end = start;
    }
}

// Then each row of the window is moved up from further down, moved down, or inserted.
void ChatListModel::placeWindowRows(const QList<qint64>& ids, qsizetype lo, qsizetype newEnd, qsizetype tail)
{
    for (qsizetype i = lo; i < newEnd; ++i) {
        const qint64 id = ids[i];
        const qsizetype oldEnd = m_ids.size() - tail;
        if (i >= oldEnd) {
            // Every row that was here is placed: the rest is new (the rest of a long list after its
            // first screen) and goes in as one run, not a row at a time.
            QList<qint64> after = m_ids.sliced(i);
            beginInsertRows({}, int(i), int(newEnd - 1));
            m_ids.resize(i);
            m_ids.append(ids.sliced(i, newEnd - i));
            m_ids.append(std::move(after));
            endInsertRows();
            return;
        }
        if (m_ids[i] == id)
            continue;
        if (i + 1 < oldEnd && m_ids[i + 1] == id) {
            // The row here went down (a chat older than its neighbours now): one move down.
            const qint64 down = m_ids[i];
            qsizetype to = i + 1;
            while (to < newEnd && ids[to] != down)
                ++to;
            to = std::min(to, oldEnd - 1);
            beginMoveRows({}, int(i), int(i), {}, int(to + 1));
            moveId(m_ids, i, to);
            endMoveRows();
            continue;
        }
        qsizetype from = i + 1;
        while (from < oldEnd && m_ids[from] != id)
            ++from;
        if (from < oldEnd) {
            beginMoveRows({}, int(from), int(from), {}, int(i));
            moveId(m_ids, from, i);
            endMoveRows();
        } else {
            beginInsertRows({}, int(i), int(i));
            m_ids.insert(i, id);
            endInsertRows();
        }
    }
}

void ChatListModel::refreshKeptRows()
{
    if (m_rows.isEmpty())
        return;
    QList<ChatRow> read;
    try {
        read = m_readRows ? m_readRows(m_rows.keys()) : QList<ChatRow>();
    } catch (const std::exception& e) {
        qCWarning(lcChats) << "The chat list's rows could not be read:" << e.what();
        m_rows.clear();  // read again when shown
        if (!m_ids.isEmpty())
            Q_EMIT dataChanged(index(0), index(int(m_ids.size()) - 1));
        return;
    }
    QSet<qint64> changed;
    QSet<qint64> found;
    for (ChatRow& row : read) {
        const qint64 id = row.id();
        found.insert(id);
        if (keep(std::move(row)))
            changed.insert(id);
    }
    // A kept row the store no longer holds is read again when shown, as its id alone.
    m_rows.removeIf([&found](const auto& entry) { return !found.contains(entry.key()); });
    if (changed.isEmpty())
        return;
    repaintRows(*this, changed);
}

int ChatListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_ids.size());
}

QVariant ChatListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_ids.size())
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole: return chatDisplayTitle(rowAt(index.row()));
    case Qt::ToolTipRole: return QVariant();
    default: return {};
    }
}

}  // namespace zelmo
