#pragma once

#include "data/local/chat_list_update.h"

#include <gtest/gtest.h>

namespace zelmo::test {

// Applies one publication of the chat list to a list, as a listener does: the whole list, or each
// move in order, from exactly the row it names.
inline void followChatList(QList<Chat>& rows, const ChatListUpdate& update)
{
    if (update.whole) {
        rows = update.chats;
        return;
    }
    for (const ChatListChange& change : update.changes) {
        if (change.from >= 0) {
            ASSERT_LT(change.from, rows.size());
            ASSERT_EQ(rows[change.from].id(), change.chat.id()) << "a move names the row it leaves";
            rows.removeAt(change.from);
        }
        if (change.to >= 0) {
            ASSERT_LE(change.to, rows.size());
            rows.insert(change.to, change.chat);
        }
    }
}

}  // namespace zelmo::test
