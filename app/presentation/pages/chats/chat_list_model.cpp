#include "presentation/pages/chats/chat_list_model.h"

#include "presentation/pages/chats/chat_list_rules.h"

#include <QHash>
#include <QSet>

namespace zelmo {

namespace {

// The chat's row in `chats`: `hint` when it holds the chat, else found by id; -1 when absent.
// A chat the store had not listed (no hint) is not among them: a page of new chats is not
// looked for in the whole list, row by row.
qsizetype rowOf(const QList<Chat>& chats, qint64 id, qsizetype hint)
{
    if (hint < 0)
        return -1;
    if (hint < chats.size() && chats[hint].id() == id)
        return hint;
    for (qsizetype i = 0; i < chats.size(); ++i)
        if (chats[i].id() == id)
            return i;
    return -1;
}

// A change applied to a plain list (one this model does not show yet).
void applyTo(QList<Chat>& chats, const ChatListChange& change)
{
    const qsizetype from = rowOf(std::as_const(chats), change.chat.id(), change.from);
    if (from >= 0)
        chats.removeAt(from);
    if (change.to >= 0)
        chats.insert(std::min(change.to, chats.size()), change.chat);
}

}  // namespace

bool ChatListModel::withinPace() const
{
    return m_pace.count() > 0 && m_sinceApplied.isValid() && m_sinceApplied.elapsed() < m_pace.count();
}

void ChatListModel::applyUpdate(const ChatListUpdate& update)
{
    if (update.whole) {
        setChats(update.chats);
        return;
    }
    if (!m_held && !m_heldOrder && !m_waiting) {
        if (m_waitingMoves.empty() && !withinPace()) {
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
    QList<Chat> order = m_waiting     ? *std::exchange(m_waiting, std::nullopt)
                        : m_heldOrder ? *std::exchange(m_heldOrder, std::nullopt)
                                      : m_chats;
    for (const ChatListChange& change : std::exchange(m_waitingMoves, {}))
        applyTo(order, change);
    for (const ChatListChange& change : update.changes)
        applyTo(order, change);
    setChats(std::move(order));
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
    const qsizetype from = rowOf(std::as_const(m_chats), change.chat.id(), change.from);
    if (change.to < 0) {
        if (from >= 0) {
            beginRemoveRows({}, int(from), int(from));
            m_chats.removeAt(from);
            endRemoveRows();
        }
        return;
    }
    if (from < 0) {
        const qsizetype to = std::min(change.to, m_chats.size());
        beginInsertRows({}, int(to), int(to));
        m_chats.insert(to, change.chat);
        endInsertRows();
        return;
    }
    const qsizetype to = std::min(change.to, m_chats.size() - 1);
    if (to != from) {
        beginMoveRows({}, int(from), int(from), {}, int(to > from ? to + 1 : to));
        moveChatRow(m_chats, from, to);
        endMoveRows();
    }
    if (!m_chats[to].sharesData(change.chat)) {
        m_chats[to] = change.chat;
        const QModelIndex at = index(int(to));
        Q_EMIT dataChanged(at, at);
    }
}

void ChatListModel::setChats(QList<Chat> list)
{
    // A whole list holds every move before it.
    m_waitingMoves.clear();
    if (m_pace.count() > 0) {
        if (m_waiting || withinPace()) {
            m_waiting = std::move(list);
            waitForPace();
            return;
        }
        m_sinceApplied.start();
    }
    applyChats(std::move(list));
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
        QList<Chat> order = m_heldOrder ? *std::exchange(m_heldOrder, std::nullopt) : m_chats;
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

void ChatListModel::applyChats(QList<Chat> list)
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

void ChatListModel::setSynced(bool synced)
{
    if (std::exchange(m_synced, synced) == synced || m_chats.isEmpty())
        return;
    Q_EMIT dataChanged(index(0), index(int(m_chats.size()) - 1));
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
        removeLeftRows(chats, lo, newEnd, tail);
        placeWindowRows(chats, lo, newEnd, tail);
    }
    if (m_chats.size() != chats.size()) {
        // Only a list with a chat twice gets here.
        beginResetModel();
        m_chats = std::move(list);
        endResetModel();
        return;
    }
    refreshChangedRows(chats);
}

// Rows of the window that left the list go first, in runs from the bottom up.
void ChatListModel::removeLeftRows(const QList<Chat>& chats, qsizetype lo, qsizetype newEnd, qsizetype tail)
{
    if (m_chats.size() - tail <= lo)
        return;  // no row there: the window only grows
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
}

// Then each row of the window is moved up from further down, moved down, or inserted.
void ChatListModel::placeWindowRows(const QList<Chat>& chats, qsizetype lo, qsizetype newEnd, qsizetype tail)
{
    for (qsizetype i = lo; i < newEnd; ++i) {
        const qint64 id = chats[i].id();
        const qsizetype oldEnd = m_chats.size() - tail;
        if (i >= oldEnd) {
            // Every row that was here is placed: the rest is new (the rest of a long list after its
            // first screen) and goes in as one run, not a row at a time.
            QList<Chat> after = m_chats.sliced(i);
            beginInsertRows({}, int(i), int(newEnd - 1));
            m_chats.resize(i);
            m_chats.append(chats.sliced(i, newEnd - i));
            m_chats.append(std::move(after));
            endInsertRows();
            return;
        }
        if (m_chats[i].id() == id)
            continue;
        if (i + 1 < oldEnd && m_chats[i + 1].id() == id) {
            // The row here went down (a chat older than its neighbours now): one move down.
            const qint64 down = m_chats[i].id();
            qsizetype to = i + 1;
            while (to < newEnd && chats[to].id() != down)
                ++to;
            to = std::min(to, oldEnd - 1);
            beginMoveRows({}, int(i), int(i), {}, int(to + 1));
            moveChatRow(m_chats, i, to);
            endMoveRows();
            continue;
        }
        qsizetype from = i + 1;
        while (from < oldEnd && m_chats[from].id() != id)
            ++from;
        if (from < oldEnd) {
            beginMoveRows({}, int(from), int(from), {}, int(i));
            moveChatRow(m_chats, from, i);
            endMoveRows();
        } else {
            beginInsertRows({}, int(i), int(i));
            m_chats.insert(i, chats.at(i));
            endInsertRows();
        }
    }
}

// The same chats in the same order now: repaint the rows whose content changed.
void ChatListModel::refreshChangedRows(const QList<Chat>& chats)
{
    for (qsizetype i = 0; i < chats.size(); ++i) {
        // A chat not made yet is not made to compare it: its row is read when it is painted.
        if (chats[i].sharesData(m_chats[i]) || (chats[i].isMade() && m_chats[i].isMade() && chats[i] == m_chats[i]))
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
    case Qt::AccessibleTextRole: return chatDisplayTitle(chat);
    case Qt::ToolTipRole: return QVariant();
    default: return {};
    }
}

}  // namespace zelmo
