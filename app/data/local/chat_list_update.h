#pragma once

#include "domain/entities/chat.h"

#include <QList>

#include <vector>

namespace zelmo {

// One chat's move in the chat list: it left row `from` (-1: it was not listed) and now stands at
// row `to` (-1: it left the list). Rows count in the list as it was after the moves before it.
struct ChatListChange {
    Chat chat;  // as it is now (as it was, when it left)
    qsizetype from = -1;
    qsizetype to = -1;
};

// Moves one chat of a list to another row: the rows between shift as bytes (a chat is one
// relocatable pointer), so a move costs about the same whatever the list's length.
inline void moveChatRow(QList<Chat>& chats, qsizetype from, qsizetype to)
{
    if (from == to)
        return;
    Chat moved = chats.takeAt(from);
    chats.insert(to, std::move(moved));
}

// What changed in the chat list since the last publication: the whole list (after a write that
// may touch any chat), or the moves of the chats that changed, in order.
struct ChatListUpdate {
    bool whole = false;
    QList<Chat> chats;  // the whole list, when `whole`
    std::vector<ChatListChange> changes;
};

}  // namespace zelmo
