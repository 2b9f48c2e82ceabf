#pragma once

#include "domain/entities/chat.h"

#include <QList>

#include <vector>

namespace zelmo {

// One chat's move in the chat list: it left row `from` (-1: it was not listed) and now stands at
// row `to` (-1: it left the list). Rows count in the list as it was after the moves before it.
struct ChatListChange {
    ChatRow row;  // as it is now (only its id, when it left)
    qsizetype from = -1;
    qsizetype to = -1;
};

// What changed in the chat list since the last publication: the whole list (after a write that
// may touch any chat) as its order of ids, or the moves of the chats that changed, in order, each
// with its row as it is now. A whole list says nothing of its rows: a listener reads the rows it
// shows (ChatStore::readChatRows), and reads again those it keeps.
//
// Many moves at once (a page of a long list) come as the whole order with `rowsComplete`: `rows`
// then holds every row that changed, and every other row is as it was published.
struct ChatListUpdate {
    bool whole = false;
    QList<qint64> order;  // the whole list, when `whole`
    QList<ChatRow> rows;  // rows of the whole list read with it (the first screen), if any
    std::vector<ChatListChange> changes;
    bool rowsComplete = false;
};

}  // namespace zelmo
