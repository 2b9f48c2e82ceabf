#pragma once

#include "core/stream/broadcast.h"
#include "core/time/date_time.h"
#include "data/local/store_generation.h"
#include "domain/entities/message.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <chrono>
#include <optional>

namespace zelmo {

// Messages the server removed, published whether or not the store held them: a deleted message
// (`messageId`), or a cleared chat's messages up to a time (`clearedUpTo`, ms since the epoch,
// server stamps at or before it).
struct MessageRemoval {
    QString chatId;  // empty for a deletion of a message the store did not hold
    QString messageId;
    std::optional<qint64> clearedUpTo;
};

// One stored message whose content matches a search, with what the store holds of its chat
// (nothing where the store has no such chat or value).
struct StoredMessageMatch {
    QString chatId;
    QString content;
    std::optional<QString> chatName;
    std::optional<QString> chatColor;
    std::optional<QString> chatIcon;
    std::optional<qint64> chatType;
    std::optional<DateTime> sentAt;  // local; nothing when the stored value is no integer
};

// The store's messages and the outbox of what the user sends (LocalDatabase keeps them; see
// local_database.h for what the whole store holds to). Chat ids as text; newest first.
class MessageStore : public virtual StorePart {
public:
    // Change channels (available before init). Subscribe after reading: there is no replay.
    virtual Broadcast<QList<Message>>& messagesStream(const QString& chatId) = 0;
    // Each deletion and clearing the server made (see MessageRemoval): an open chat drops them from
    // pages the store never held.
    virtual Broadcast<MessageRemoval>& removedMessagesStream() = 0;

    // Live messages, all in one transaction: each one stored, then its chat's last message and
    // time moved on as ChatStore::updateChatLastMessage does, with the entry's unread delta when
    // the store did not hold the message yet (one it holds was counted when it came first). A chat
    // the store does not hold is left alone, its messages not stored unless the entry says the chat
    // is open, and named in the answer (in order of first appearance).
    // One publication per touched channel.
    struct IncomingMessage {
        Message message;
        QString preview;  // read only for the last entry of each chat
        qint64 unreadDelta = 0;
        bool chatOpen = false;  // shown on screen: stored even while the store lacks its chat
    };
    virtual QCoro::Task<QList<QString>> foldIncomingMessages(QList<IncomingMessage> entries,
                                                             StoreGeneration generation = {}) = 0;

    // Each chat keeps about its kKeptPerChat newest messages: a chat is trimmed back to them each
    // time kTrimEvery new ones have come in, so a flood cannot fill the disk; older messages page
    // from the server.
    static constexpr int kKeptPerChat = 1000;
    static constexpr int kTrimEvery = 100;
    virtual QCoro::Task<QList<Message>> getMessages(QString chatId, int limit = 50, int offset = 0) = 0;
    // The chat's newest page as its list shows it (and as messagesStream publishes it): every
    // copy of the user's not yet on the server (sending, unconfirmed, failed) at the newest end,
    // newest first, however old, then the `limit` newest others. Older pages come from the server,
    // which does not have those copies.
    virtual QCoro::Task<QList<Message>> getNewestPage(QString chatId, int limit = 50) = 0;
    virtual QCoro::Task<bool> hasMessage(QString messageId) = 0;
    // The `limit` newest messages whose content contains `query` as typed: ASCII letters without
    // regard to case, every other character (also "%", "_" and "\") only itself. Answered by a
    // worker over a connection of its own (the newest messages first, then the search index), so
    // the caller's thread never waits on the store's size.
    virtual QCoro::Task<QList<StoredMessageMatch>> searchMessages(QString query, int limit = 50) = 0;
    // A server message stored for the first time pairs with the local copy of the user's send it
    // answers, if any (the pairing rule in local_database_messages.cpp): that copy is no longer shown.
    virtual QCoro::Task<> insertMessage(Message message, StoreGeneration generation = {}) = 0;
    // A page of the server's messages. One the server deleted since the page was asked for is
    // left out: see wasDeleted.
    virtual QCoro::Task<> insertMessages(QList<Message> messages, StoreGeneration generation = {}) = 0;
    // Messages of a sync answer, in one transaction: each chat's last-message time also moves up to
    // its newest message among them (never down), so the list orders the chat by that message.
    virtual QCoro::Task<> insertSyncedMessages(QList<Message> messages, StoreGeneration generation = {}) = 0;
    // The server's copy in place of the local one (only that one).
    virtual QCoro::Task<> replaceMessage(QString oldId, Message message, StoreGeneration generation = {}) = 0;

    // The outbox: what the user sends is kept until the server has it.
    // Every piece of a text, stored as sending before the first request leaves (one transaction).
    // Stored again as sending, a failed copy is resent. Nothing is stored for a chat removed in this
    // session that the store no longer holds.
    virtual QCoro::Task<> storeOutgoing(QList<Message> pieces, StoreGeneration generation = {}) = 0;
    // The stored copy's request leaves now: a server copy answers it from shortly before this on
    // (until then, from its send time). The time kept is the server's clock (serverTimeNow) once
    // this run has measured it, the device's until then (read with the offset when compared).
    virtual QCoro::Task<> markSendAttempt(QString localId, StoreGeneration generation = {}) = 0;
    // A send's own answer: its server copy answers that local copy, whatever it was paired with.
    // `following` are the later pieces of the same text, still local: they keep their place after
    // it. Nothing is stored for a chat removed in this session that the store no longer holds.
    // The chat's line moves to the copy when it is the chat's newest. Answers the local copies
    // whose request had ended and that this server copy no longer answers: their outcome is
    // unknown again.
    virtual QCoro::Task<QList<QString>> confirmSend(QString localId, Message server, QList<QString> following = {},
                                                    StoreGeneration generation = {}) = 0;
    // The newest page of the server's messages, stored (each copy new to the store pairs by the
    // rule), and the server copy that now answers the local copy, if any: one the store held
    // already answers it when it answers no other send.
    virtual QCoro::Task<std::optional<QString>> checkSendAgainst(QString localId, QList<Message> newestPage,
                                                                 StoreGeneration generation = {}) = 0;
    // A send that failed: refused (the server does not have it) or without an answer (it may).
    // `unsent` are the later pieces of the same text, never sent: they become failed too, and
    // keep their place after the server copy that answered this one.
    enum class SendSettled {
        failed,    // shown failed, to be sent again
        answered,  // a server copy arrived for it meanwhile: the server has it
        absent,    // the store does not hold the copy (deleted meanwhile, or never stored)
    };
    virtual QCoro::Task<SendSettled> settleFailedSend(QString localId, bool refused, QList<QString> unsent = {},
                                                      StoreGeneration generation = {}) = 0;
    // Copies stored as sending by an earlier run (their send can no longer finish) become failed
    // unconfirmed ones, and paired ones go (answered); done once per chat for this store, before
    // a send of this run can start.
    virtual QCoro::Task<> failInterruptedSends(QString chatId) = 0;
    // Whether the local copy is stored as a known failure (refused by the server, or never sent):
    // the server does not have it.
    virtual QCoro::Task<bool> isKnownFailedSend(QString localId) = 0;
    // How many of the user's copies the server may not have (sending, unconfirmed or failed, none
    // paired with a server copy): what clearing the store would lose.
    virtual QCoro::Task<qint64> countUnsentMessages() = 0;

    // One user's reaction added or removed on a stored message (the rule of reactionsAfter);
    // false when the store does not hold the message.
    virtual QCoro::Task<bool> updateMessageReaction(QString messageId, QString userId, QString emoji, bool remove,
                                                    StoreGeneration generation = {}) = 0;
    // Deletions by the server (an event, a sync answer, the user's own delete) and clearings. A
    // clearing also takes the chat's line, and remembers the chat's clear time for the session:
    // the server's clock when it is heard of (or the newest stored message, when later).
    virtual QCoro::Task<> deleteMessage(QString messageId, StoreGeneration generation = {}) = 0;
    virtual QCoro::Task<> deleteMessagesByChatId(QString chatId, StoreGeneration generation = {}) = 0;
    // Whether the server deleted the message while this store was open: a page answered before
    // the deletion still holds it, and must not bring it back.
    virtual bool wasDeleted(const QString& messageId) const = 0;
    // Whether the message is the server's and its chat was cleared at or after its time in this
    // session: a page or answer worked out before the clearing still holds it. Live messages come
    // after the clearing in the channel's order and are not asked about.
    virtual bool wasCleared(const Message& message) const = 0;
    // Drops expired messages, unpinned ones older than two days and empty ones; a local copy the
    // server does not have yet stays, however old (the user may resend it). Each kind is found
    // through an index of its own: the cost follows what goes, not what the store holds.
    virtual QCoro::Task<> cleanupExpiredMessages() = 0;

    // How far the server's clock is ahead of this device's, as the last sync found it; kept in the
    // store for the next run, which reads with it until it measures its own (0 before any). This
    // run's first measurement also moves the requests stamped before it to the server's clock.
    virtual void setServerClockOffset(std::chrono::milliseconds offset) = 0;
    virtual std::chrono::milliseconds serverClockOffset() const = 0;
    // The server's clock now (ms), the one estimate of it: as this run measured it plus the steady
    // time since (which counts the machine's sleep), so a step of the device's clock changes
    // nothing; before this run's measurement, the device's clock moved by the kept offset. A
    // request's time, a first sync's window, a whole list's time and a clear's time all read it.
    virtual qint64 serverTimeNow() const = 0;

protected:
    ~MessageStore() = default;
};

}  // namespace zelmo
