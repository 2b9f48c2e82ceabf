#pragma once

#include "data/local/chat_list_update.h"
#include "domain/entities/chat.h"

#include <QAbstractListModel>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>

namespace zelmo {

// The chats in the store's order, held as their ids. A row's columns (what it paints) are read
// when the row is first asked for, with the rows after it, and kept in a row cache the model
// owns: a row there is as the store held it when it was last read or moved, and the rows not
// there are not read. The store's moves bring their rows; a whole list reads the kept rows again.
//
// A new list is applied as row removals, moves, inserts and changes, never a reset, so the view
// keeps its place and repaints only what changed. The store's moves (applyUpdate) are applied as
// they are, one row each, without comparing lists. Many moves at once (a page of a long list,
// which the store publishes as its order with the changed rows) are applied as one change of
// layout, not one shift of the whole list per row.
//
// While the order is held (the pointer is over the list) the same chats in a new order keep
// their rows, so a row never moves away under a click; releasing the hold applies the order.
//
// With a pace set, a list that comes within the pace of the last one applied waits, and only the
// newest waiting list is applied when the pace has passed: while messages stream in, the rows
// are reordered and repainted a few times a second rather than once per message. Moves that come
// within the pace wait as moves, and are applied one row each when it has passed. A chat that
// leaves the list does not wait: the store no longer holds its row.
class ChatListModel : public QAbstractListModel {
    Q_OBJECT
public:
    // Reads the rows of these chats as the store holds them now (a chat not stored has none).
    using RowReader = std::function<QList<ChatRow>(const QList<qint64>& chatIds)>;
    explicit ChatListModel(RowReader readRows, QObject* parent = nullptr);

    // A new order of the whole list.
    void setOrder(QList<qint64> ids);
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
    const QList<qint64>& ids() const { return m_ids; }
    // The row's columns: kept, or read now with the rows after it. A chat the store no longer
    // holds (its removal not yet applied) reads as its id alone; so does a row whose read failed,
    // not kept, to be read again when next painted.
    ChatRow rowAt(int row) const;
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
    void applyChats(QList<qint64> ids);
    void applyWaiting();
    void waitForPace();
    void applyList(QList<qint64> list);
    void removeLeftRows(const QList<qint64>& ids, qsizetype lo, qsizetype newEnd, qsizetype tail);
    void placeWindowRows(const QList<qint64>& ids, qsizetype lo, qsizetype newEnd, qsizetype tail);
    void placeWindowAtOnce(const QList<qint64>& ids, qsizetype lo, qsizetype newEnd, qsizetype tail);
    void applyPlaced(const ChatListUpdate& update);
    // False when a change is not a move of a listed chat: nothing is applied then.
    bool holdMoves(const std::vector<ChatListChange>& changes);
    bool dropsShownChat(const QList<qint64>& list) const;
    // The kept rows read again after a whole list: those that changed are repainted.
    void refreshKeptRows();
    // Keeps a row as read or moved; false when it is kept as it was.
    bool keep(ChatRow row) const;

    RowReader m_readRows;
    QList<qint64> m_ids;
    struct KeptRow {
        ChatRow row;
        quint64 used = 0;  // the model's use count when the row was last read
    };
    mutable QHash<qint64, KeptRow> m_rows;
    mutable quint64 m_uses = 0;
    // Rows read at once after a row not kept, and rows kept: a few screens' worth.
    static constexpr qsizetype kReadAhead = 40;
    static constexpr quint64 kKeptRows = 200;
    // The next list applied comes with many moves (placed at once), and its changed rows came
    // with it (the kept ones are not read again).
    bool m_placeWhole = false;
    bool m_rowsHold = false;
    bool m_held = false;
    bool m_synced = true;
    std::optional<QList<qint64>> m_heldOrder;  // the newest list in the store's order, while held
    std::chrono::milliseconds m_pace{0};
    std::optional<QList<qint64>> m_waiting;  // the newest list that came within the pace
    // Moves that came within the pace, after the rows shown (never with a waiting list). Past
    // kMaxWaitingMoves they are folded into a waiting list, whose kept rows are read again.
    std::vector<ChatListChange> m_waitingMoves;
    static constexpr std::size_t kMaxWaitingMoves = 64;
    QElapsedTimer m_sinceApplied;
    QTimer m_paceTimer;
};

}  // namespace zelmo
