#pragma once

#include "data/local/chat_list_update.h"
#include "data/local/chat_store.h"

#include <QHash>

#include <gtest/gtest.h>

namespace zelmo::test {

// The rows of the chats of `order`, in that order, as the store holds them now.
inline QList<ChatRow> rowsInOrder(ChatStore& store, const QList<qint64>& order)
{
    QHash<qint64, ChatRow> byId;
    for (const ChatRow& row : store.readChatRows(order))
        byId.insert(row.id(), row);
    QList<ChatRow> rows;
    for (const qint64 id : order)
        rows << byId.value(id);  // a chat without a row reads as an empty row, with id 0
    return rows;
}

// The rows the list shows of whole chats.
inline QList<ChatRow> rowsOf(const QList<Chat>& chats)
{
    QList<ChatRow> rows;
    for (const Chat& chat : chats)
        rows << ChatRow::of(chat);
    return rows;
}

// Applies one publication of the chat list to a list of rows, as a listener does: the whole list
// (its rows read when the update holds none), or each move in order, from exactly the row it names.
inline void followChatList(QList<ChatRow>& rows, const ChatListUpdate& update, ChatStore& store)
{
    if (update.whole && update.rowsComplete) {
        // The rows that changed come with the order: every other row is as it was.
        QHash<qint64, ChatRow> byId;
        for (const ChatRow& row : std::as_const(rows))
            byId.insert(row.id(), row);
        for (const ChatRow& row : update.rows)
            byId.insert(row.id(), row);
        rows.clear();
        for (const qint64 id : update.order)
            rows << byId.value(id);  // a chat neither held nor sent reads as an empty row, with id 0
        return;
    }
    if (update.whole) {
        rows = update.rows.size() == update.order.size() ? update.rows : rowsInOrder(store, update.order);
        return;
    }
    for (const ChatListChange& change : update.changes) {
        if (change.from >= 0) {
            ASSERT_LT(change.from, rows.size());
            ASSERT_EQ(rows[change.from].id(), change.row.id()) << "a move names the row it leaves";
            rows.removeAt(change.from);
        }
        if (change.to >= 0) {
            ASSERT_LE(change.to, rows.size());
            rows.insert(change.to, change.row);
        }
    }
}

}  // namespace zelmo::test
