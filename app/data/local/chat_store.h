#pragma once

#include "core/stream/broadcast.h"
#include "core/time/date_time.h"
#include "data/local/chat_list_update.h"
#include "data/local/store_generation.h"
#include "domain/entities/chat.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace zelmo {

// The store's chats, their list and their drafts (LocalDatabase keeps them; see local_database.h
// for what the whole store holds to). Chats are ordered newest first by the latest of draft, last
// message and update time; ties by id.
class ChatStore : public virtual StorePart {
public:
    // Change channels (available before init). Subscribe after reading: there is no replay.
    // Every chat, read whole (each chat's stored text decoded) at each publication: for tools
    // and tests; the chat list follows chatListUpdates.
    virtual Broadcast<QList<Chat>>& chatsStream() = 0;
    // The chat list's changes: the first publication a listener gets after subscribing may be
    // moves, so a listener reads the list's order (getChatOrder) right before it subscribes, in
    // the same turn of the event loop. A message for one chat publishes that chat's move alone,
    // and a page of chats the moves of its rows: their cost does not grow with the number of
    // chats. A finished sync publishes an update (with no moves when it wrote no chat).
    virtual Broadcast<ChatListUpdate>& chatListUpdates() = 0;
    virtual Broadcast<Chat>& chatInfoStream(const QString& chatId) = 0;

    // Every chat, whole, in the list's order.
    virtual QCoro::Task<QList<Chat>> getChats() = 0;
    // The list's order, read from the activity index alone: the base chatListUpdates moves from.
    virtual QCoro::Task<QList<qint64>> getChatOrder() = 0;
    // The rows of the first `count` chats in the same order, read alone so a long list can show
    // its first screen before the rest is read. No base for the list's moves: read getChatOrder.
    virtual QCoro::Task<QList<ChatRow>> getFirstChatRows(qsizetype count) = 0;
    // The rows of these chats as they are now, from their columns (a chat not stored has none),
    // in no particular order: what a list reads for the rows it shows.
    virtual QList<ChatRow> readChatRows(const QList<qint64>& chatIds) = 0;
    virtual QCoro::Task<std::optional<Chat>> getChatById(qint64 chatId) = 0;
    // The chat a route names by its username or, without one, its address.
    virtual QCoro::Task<std::optional<Chat>> getChatByKey(QString key) = 0;
    virtual QCoro::Task<bool> hasChat(qint64 chatId) = 0;
    // A server copy asked for at `askedAt` (a changeMark taken before the request) does not undo
    // what the store changed after that mark: a chat removed since stays out, and a chat read
    // since takes no unread count from the copy.
    virtual QCoro::Task<> upsertChat(Chat chat, std::optional<quint64> askedAt = std::nullopt,
                                     StoreGeneration generation = {}) = 0;
    virtual QCoro::Task<> upsertChats(QList<Chat> chats, std::optional<quint64> askedAt = std::nullopt,
                                      StoreGeneration generation = {}) = 0;
    // Whether, after the mark, the chat was removed or a copy of it updated later than `copy` stored.
    virtual bool newerChatSince(const Chat& copy, quint64 mark) const = 0;
    virtual QCoro::Task<> deleteChat(qint64 chatId, StoreGeneration generation = {}) = 0;
    // What a removal took of the user's own text: the chat's row as it was, its copies not yet on
    // the server and whether it held a draft.
    struct RemovedChat {
        std::optional<ChatRow> row;
        qint64 unsent = 0;
        bool draft = false;
        bool tookOwnText() const { return row && (unsent > 0 || draft); }
    };
    // A chat the user no longer belongs to: the chat, its messages and its draft, in one step.
    virtual QCoro::Task<RemovedChat> removeChat(qint64 chatId, StoreGeneration generation = {}) = 0;
    // The stored chats a whole chat list asked for at `askedAt` leaves out, stored before that
    // mark (a chat stored since is not the list's to judge), in id order. Only candidates: each
    // goes on its own read's word.
    virtual QCoro::Task<QList<qint64>> chatsNotListed(QSet<qint64> listed, quint64 askedAt) = 0;
    virtual QCoro::Task<> updateChatLastMessage(QString chatId, QString lastMessage, DateTime sentAt,
                                                qint64 unreadDelta = 1, StoreGeneration generation = {}) = 0;
    // The chat's newest message went: the next newest becomes the preview, and the chat's time
    // goes back to it unless something other than a message moved the chat later.
    virtual QCoro::Task<> restoreChatLastMessage(QString chatId, QString lastMessage, DateTime sentAt,
                                                 StoreGeneration generation = {}) = 0;
    virtual QCoro::Task<> clearUnreadCount(QString chatId, StoreGeneration generation = {}) = 0;

    // Drafts (chat ids as text).
    virtual QCoro::Task<std::optional<QString>> getDraft(QString chatId) = 0;
    virtual QCoro::Task<> saveDraft(QString chatId, QString text, StoreGeneration generation = {}) = 0;
    virtual QCoro::Task<> deleteDraft(QString chatId, StoreGeneration generation = {}) = 0;

protected:
    ~ChatStore() = default;
};

}  // namespace zelmo
