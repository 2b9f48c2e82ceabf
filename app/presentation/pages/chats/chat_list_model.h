#pragma once

#include "data/local/chat_list_update.h"
#include "domain/entities/chat.h"

#include <QAbstractListModel>
#include <QElapsedTimer>
#include <QList>
#include <QTimer>

#include <chrono>
#include <optional>

namespace zelmo {

// The chats in the store's order. A new list is applied as row removals, moves, inserts and
// changes, never a reset, so the view keeps its place and repaints only what changed. The
// store's moves (applyUpdate) are applied as they are, one row each, without comparing lists.
//
// While the order is held (the pointer is over the list) the same chats in a new order keep
// their rows, so a row never moves away under a click; releasing the hold applies the order.
//
// With a pace set, a list that comes within the pace of the last one applied waits, and only the
// newest waiting list is applied when the pace has passed: while messages stream in, the rows
// are reordered and repainted a few times a second rather than once per message. Moves that come
// within the pace wait as moves, and are applied one row each when it has passed.
class ChatListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    void setChats(QList<Chat> chats);
    // The store's next update after the list this model holds (or the whole list).
    void applyUpdate(const ChatListUpdate& update);
    // 10 lists a second at most: what the chats page uses. A message after a quiet spell is shown
    // at once, with no timer of its own; in a stream the moves wait at most 0.1 s, and a list
    // reordered more often than that cannot be read anyway.
    static constexpr std::chrono::milliseconds kLivePace{100};
    // Off (zero) by default: every list is applied at once.
    void setPace(std::chrono::milliseconds pace) { m_pace = pace; }
    // Whether a list or moves wait for the pace.
    bool hasWaitingList() const { return m_waiting.has_value() || !m_waitingMoves.empty(); }
    const QList<Chat>& chats() const { return m_chats; }
    const Chat& chatAt(int row) const { return m_chats.at(row); }
    // Whether a sync has finished: before, a chat without a last message shows no line for it
    // (it may still come), after, the text that it has none. A change repaints every row.
    void setSynced(bool synced);
    bool isSynced() const { return m_synced; }
    void setOrderHeld(bool held);
    bool isOrderHeld() const { return m_held; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    bool withinPace() const;
    void applyChange(const ChatListChange& change);
    void applyChats(QList<Chat> chats);
    void applyWaiting();
    void waitForPace();
    void applyList(QList<Chat> list);
    void removeLeftRows(const QList<Chat>& chats, qsizetype lo, qsizetype newEnd, qsizetype tail);
    void placeWindowRows(const QList<Chat>& chats, qsizetype lo, qsizetype newEnd, qsizetype tail);
    void refreshChangedRows(const QList<Chat>& chats);

    QList<Chat> m_chats;
    bool m_held = false;
    bool m_synced = true;
    std::optional<QList<Chat>> m_heldOrder;  // the newest list in the store's order, while held
    std::chrono::milliseconds m_pace{0};
    std::optional<QList<Chat>> m_waiting;  // the newest list that came within the pace
    // Moves that came within the pace, after the rows shown (never with a waiting list). Past
    // kMaxWaitingMoves they are folded into a waiting list, whose rows are compared once.
    std::vector<ChatListChange> m_waitingMoves;
    static constexpr std::size_t kMaxWaitingMoves = 64;
    QElapsedTimer m_sinceApplied;
    QTimer m_paceTimer;
};

}  // namespace zelmo
