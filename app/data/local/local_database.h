#pragma once

#include "core/errors/app_exception.h"
#include "core/json/json.h"
#include "core/stream/broadcast.h"
#include "core/stream/deferred_flush.h"
#include "core/time/date_time.h"
#include "data/local/chat_list_update.h"
#include "data/local/store_generation.h"
#include "domain/entities/chat.h"
#include "domain/entities/geo_point.h"
#include "domain/entities/message.h"
#include "domain/entities/point.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace zelmo {

namespace sql {
class Database;
class Statement;
}  // namespace sql

// The store's file is not a database, or fails its integrity check: it can only be moved aside.
class DamagedStoreError : public AppException {
public:
    DamagedStoreError(QString path, QString detail);
    const QString& path() const { return m_path; }

private:
    QString m_path;
};

// One map area's last answer as the store keeps it, and when it was stored (ms since the epoch).
struct MapCacheEntry {
    QList<Chat> chats;
    QList<Point> points;
    qint64 fetchedAt = 0;
};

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

// The application's local store: chats, messages, drafts, points, the balance, the sync
// metadata and the map cache in one SQLite file, with change channels that republish whole
// lists after writes (the chat list also as the moves of the chats that changed). Runs on the UI thread. Publications
// are deferred and merged: a committed write marks its channels, and later on the event loop each marked channel that
// someone listens to is re-read once and published with the state at that moment (at most once per loop turn, and at
// most once per 16 ms while writes keep coming). A write that fails marks nothing.
//
// What the store holds to:
// - What is stored is never skipped: the sync point stands only where everything before it is stored.
// - What the user sends is stored before it leaves (storeOutgoing): a process that dies leaves it
//   failed and resendable at the next start.
// - Each server copy answers at most one send, and each send at most one server copy, by the one
//   pairing rule of local_database_messages.cpp, applied in the write transaction of every server
//   copy the store takes, whether or not its chat is open.
// - What the server deleted stays deleted for the store's life (wasDeleted, wasPointDeleted).
// - Every message that comes in counts toward each chat's bound (kKeptPerChat), whichever way it came.
// - A copy of the server's asked for before a live change does not take that change back
//   (keepLiveChanges).
// - Each write names the session it began in (StoreGeneration): from the first clearing on, a write
//   of an earlier session, or of none, is refused. The writers and where each takes its generation:
//   the sync service (its session's at sign-in; a sync answer's when it was asked for), the chat
//   bloc (when a page, send, deletion or reaction starts), the chat draft (when its chat opens), the
//   direct-message repository (when a message comes or a send starts), the map bloc (when a load or
//   reload starts), the point screen (when a favourite toggle or deletion starts), the chat info
//   screen (when leaving starts). cleanupExpiredMessages and failInterruptedSends only drop or mark
//   what the store holds at their call, and clearAll starts the next session.
class LocalDatabase {
public:
    // The one process-wide store; creating it opens nothing.
    static LocalDatabase& instance();

    // Tests and tools may build their own store over their own file.
    LocalDatabase();
    LocalDatabase(const LocalDatabase&) = delete;
    LocalDatabase& operator=(const LocalDatabase&) = delete;
    ~LocalDatabase();

    // Opens "zelmo_v1.db" in the given databases directory at schema version 9; a file that is no
    // database, or that a page check found damaged, raises DamagedStoreError.
    // A second call while open keeps the open handle.
    QCoro::Task<> init(QString databasesDirectory);
    // Checks every page of the open file (PRAGMA quick_check) on a thread of the lowest priority
    // over a connection of its own, so nobody waits for it however large the store grows. Damage
    // found is noted beside the file at once: from the next start on, init refuses the file.
    // Answers the finding (nothing for a sound file, or when the check could not run).
    QCoro::Task<std::optional<QString>> checkPages();
    // The store's file in a databases directory.
    static QString filePath(const QString& databasesDirectory);
    // Where a damaged file at `path` is kept when it is moved aside: next to it, named with the
    // time, so an earlier damaged copy is never overwritten.
    static QString asidePathFor(const QString& path);
    // Moves the file, its journal files and a damage note to `asidePath` (same folder); raises
    // when it cannot.
    static void moveFileAside(const QString& path, const QString& asidePath);
    bool isOpen() const { return m_db != nullptr; }
    // How many writes have failed so far because the disk was full; unchanged over a piece of
    // work means it found room for everything it wrote.
    unsigned long long diskFullFailures() const;
    // Drops the handle so the next init() opens the file again (tests switch files this way).
    void closeForTesting();

    // Change channels (available before init). Subscribe after reading: there is no replay.
    Broadcast<QList<Chat>>& chatsStream() { return m_chats; }
    // The chat list's changes: the first publication a listener gets after subscribing may be
    // moves, so a listener reads the list (getChats) right before it subscribes, in the same
    // turn of the event loop. A message for one chat publishes that chat's move alone, and a page
    // of chats the moves of its rows: their cost does not grow with the number of chats. A finished
    // sync publishes an update (with no moves when it wrote no chat).
    Broadcast<ChatListUpdate>& chatListUpdates() { return m_chatUpdates; }
    Broadcast<qint64>& balanceStream() { return m_balance; }
    Broadcast<QList<Point>>& favoritesStream() { return m_favorites; }
    // The id of each point deleted from the store (the owner's delete or the server's event).
    Broadcast<qint64>& deletedPointsStream() { return m_deletedPoints; }
    // Each point the server changed, as its live event carries it (the store keeps its own
    // favourite flag and count; the copy published has the event's).
    Broadcast<Point>& changedPointsStream() { return m_changedPoints; }
    // Each deletion and clearing the server made (see MessageRemoval): an open chat drops them from
    // pages the store never held.
    Broadcast<MessageRemoval>& removedMessagesStream() { return m_removedMessages; }

    // The current session of the store, and the change mark now (see StoreGeneration).
    StoreGeneration generation() const { return {m_generation, m_changeMark}; }
    Broadcast<QList<Message>>& messagesStream(const QString& chatId);
    Broadcast<Chat>& chatInfoStream(const QString& chatId);

    // A connection that can only read, to the same file, for other parts' own queries
    // (bound parameters only). Null before init.
    QCoro::Task<std::shared_ptr<sql::Database>> database();

    // Chats. Ordered newest first by the latest of draft, last message and update time; ties by id.
    QCoro::Task<QList<Chat>> getChats();
    // The first `count` chats in the same order, read alone so a long list can show its first
    // screen before the rest is read. It is no base for the list's moves: read getChats for that.
    QCoro::Task<QList<Chat>> getFirstChats(qsizetype count);
    QCoro::Task<std::optional<Chat>> getChatById(qint64 chatId);
    // The chat a route names by its username or, without one, its address.
    QCoro::Task<std::optional<Chat>> getChatByKey(QString key);
    QCoro::Task<bool> hasChat(qint64 chatId);
    // A server copy asked for at `askedAt` (a changeMark taken before the request) does not undo
    // what the store changed after that mark: a chat removed since stays out, and a chat read
    // since takes no unread count from the copy.
    QCoro::Task<> upsertChat(Chat chat, std::optional<quint64> askedAt = std::nullopt, StoreGeneration generation = {});
    QCoro::Task<> upsertChats(QList<Chat> chats, std::optional<quint64> askedAt = std::nullopt,
                              StoreGeneration generation = {});
    quint64 changeMark() const { return m_changeMark; }
    // Whether, after the mark, the chat was removed or a copy of it updated later than `copy` stored.
    bool newerChatSince(const Chat& copy, quint64 mark) const;
    QCoro::Task<> deleteChat(qint64 chatId, StoreGeneration generation = {});
    // A chat the user no longer belongs to: the chat, its messages and its draft, in one step.
    QCoro::Task<> removeChat(qint64 chatId, StoreGeneration generation = {});
    // After a whole chat list asked for at `askedAt`: every stored chat it leaves out is removed as
    // removeChat removes it, unless a copy of it was stored after that mark.
    QCoro::Task<> removeChatsNotListed(QSet<qint64> listed, quint64 askedAt, StoreGeneration generation = {});
    QCoro::Task<> updateChatLastMessage(QString chatId, QString lastMessage, DateTime sentAt, qint64 unreadDelta = 1,
                                        StoreGeneration generation = {});
    // The chat's newest message went: the next newest becomes the preview, and the chat's time
    // goes back to it unless something other than a message moved the chat later.
    QCoro::Task<> restoreChatLastMessage(QString chatId, QString lastMessage, DateTime sentAt,
                                         StoreGeneration generation = {});
    QCoro::Task<> clearUnreadCount(QString chatId, StoreGeneration generation = {});

    // Live messages, all in one transaction: each one stored, then its chat's last message and
    // time moved on as updateChatLastMessage does, with the entry's unread delta when the store
    // did not hold the message yet (one it holds was counted when it came first). A chat the
    // store does not hold is left alone, its messages not stored unless the entry says the chat
    // is open, and named in the answer (in order of first appearance).
    // One publication per touched channel.
    struct IncomingMessage {
        Message message;
        QString preview;  // read only for the last entry of each chat
        qint64 unreadDelta = 0;
        bool chatOpen = false;  // shown on screen: stored even while the store lacks its chat
    };
    QCoro::Task<QList<QString>> foldIncomingMessages(QList<IncomingMessage> entries, StoreGeneration generation = {});

    // Drafts (chat ids as text).
    QCoro::Task<std::optional<QString>> getDraft(QString chatId);
    QCoro::Task<> saveDraft(QString chatId, QString text, StoreGeneration generation = {});
    QCoro::Task<> deleteDraft(QString chatId, StoreGeneration generation = {});

    // Messages (chat ids as text). Newest first. Each chat keeps about its kKeptPerChat newest
    // messages: a chat is trimmed back to them each time kTrimEvery new ones have come in, so
    // a flood cannot fill the disk; older messages page from the server.
    static constexpr int kKeptPerChat = 1000;
    static constexpr int kTrimEvery = 100;
    QCoro::Task<QList<Message>> getMessages(QString chatId, int limit = 50, int offset = 0);
    // The chat's newest page as its list shows it (and as messagesStream publishes it): every
    // copy of the user's not yet on the server (sending, unconfirmed, failed) at the newest end,
    // newest first, however old, then the `limit` newest others. Older pages come from the server,
    // which does not have those copies.
    QCoro::Task<QList<Message>> getNewestPage(QString chatId, int limit = 50);
    QCoro::Task<bool> hasMessage(QString messageId);
    // The `limit` newest messages whose content contains `query` as typed: ASCII letters without
    // regard to case, every other character (also "%", "_" and "\") only itself.
    QCoro::Task<QList<StoredMessageMatch>> searchMessages(QString query, int limit = 50);
    // A server message stored for the first time pairs with the local copy of the user's send it
    // answers, if any (the pairing rule in local_database_messages.cpp): that copy is no longer shown.
    QCoro::Task<> insertMessage(Message message, StoreGeneration generation = {});
    // A page of the server's messages. One the server deleted since the page was asked for is
    // left out: see wasDeleted.
    QCoro::Task<> insertMessages(QList<Message> messages, StoreGeneration generation = {});
    // Messages of a sync answer, in one transaction: each chat's last-message time also moves up to
    // its newest message among them (never down), so the list orders the chat by that message.
    QCoro::Task<> insertSyncedMessages(QList<Message> messages, StoreGeneration generation = {});
    // The server's copy in place of the local one (only that one).
    QCoro::Task<> replaceMessage(QString oldId, Message message, StoreGeneration generation = {});

    // The outbox: what the user sends is kept until the server has it.
    // Every piece of a text, stored as sending before the first request leaves (one transaction).
    // Stored again as sending, a failed copy is resent. Nothing is stored for a chat removed in this
    // session that the store no longer holds.
    QCoro::Task<> storeOutgoing(QList<Message> pieces, StoreGeneration generation = {});
    // The stored copy's request leaves now: a server copy answers it from shortly before this on
    // (until then, from its send time). The time kept is the server's clock (serverTimeNow).
    QCoro::Task<> markSendAttempt(QString localId, StoreGeneration generation = {});
    // A send's own answer: its server copy answers that local copy, whatever it was paired with.
    // `following` are the later pieces of the same text, still local: they keep their place after
    // it. Nothing is stored for a chat removed in this session that the store no longer holds.
    // The chat's line moves to the copy when it is the chat's newest. Answers the local copies
    // whose request had ended and that this server copy no longer answers: their outcome is
    // unknown again.
    QCoro::Task<QList<QString>> confirmSend(QString localId, Message server, QList<QString> following = {},
                                            StoreGeneration generation = {});
    // The newest page of the server's messages, stored (each copy new to the store pairs by the
    // rule), and the server copy that now answers the local copy, if any: one the store held
    // already answers it when it answers no other send.
    QCoro::Task<std::optional<QString>> checkSendAgainst(QString localId, QList<Message> newestPage,
                                                         StoreGeneration generation = {});
    // A send that failed: refused (the server does not have it) or without an answer (it may).
    // `unsent` are the later pieces of the same text, never sent: they become failed too, and
    // keep their place after the server copy that answered this one.
    enum class SendSettled {
        failed,    // shown failed, to be sent again
        answered,  // a server copy arrived for it meanwhile: the server has it
        absent,    // the store does not hold the copy (deleted meanwhile, or never stored)
    };
    QCoro::Task<SendSettled> settleFailedSend(QString localId, bool refused, QList<QString> unsent = {},
                                              StoreGeneration generation = {});
    // Copies stored as sending by an earlier run (their send can no longer finish) become failed
    // unconfirmed ones, and paired ones go (answered); done once per chat for this store, before
    // a send of this run can start.
    QCoro::Task<> failInterruptedSends(QString chatId);
    // Whether the local copy is stored as a known failure (refused by the server, or never sent):
    // the server does not have it.
    QCoro::Task<bool> isKnownFailedSend(QString localId);

    // One user's reaction added or removed on a stored message (the rule of reactionsAfter);
    // false when the store does not hold the message.
    QCoro::Task<bool> updateMessageReaction(QString messageId, QString userId, QString emoji, bool remove,
                                            StoreGeneration generation = {});
    // Deletions by the server (an event, a sync answer, the user's own delete) and clearings. A
    // clearing also takes the chat's line, and remembers the chat's clear time for the session:
    // the server's clock when it is heard of (or the newest stored message, when later).
    QCoro::Task<> deleteMessage(QString messageId, StoreGeneration generation = {});
    QCoro::Task<> deleteMessagesByChatId(QString chatId, StoreGeneration generation = {});
    // Whether the server deleted the message while this store was open: a page answered before
    // the deletion still holds it, and must not bring it back.
    bool wasDeleted(const QString& messageId) const { return m_deletedIds.contains(messageId); }
    // Whether the message is the server's and its chat was cleared at or after its time in this
    // session: a page or answer worked out before the clearing still holds it. Live messages come
    // after the clearing in the channel's order and are not asked about.
    bool wasCleared(const Message& message) const;
    // Drops expired messages, unpinned ones older than two days and empty ones; a local copy the
    // server does not have yet stays, however old (the user may resend it).
    QCoro::Task<> cleanupExpiredMessages();

    // Points and favourites.
    QCoro::Task<QList<Point>> getFavoritePoints();
    QCoro::Task<> upsertPoint(Point point, StoreGeneration generation = {});
    // As upsertPoint, but a point already stored keeps its favourite flag and count: those are
    // the signed-in user's own, and a copy broadcast to every member does not carry them.
    QCoro::Task<> upsertPointKeepingFavorite(Point point, StoreGeneration generation = {});
    QCoro::Task<> upsertPoints(QList<Point> points, StoreGeneration generation = {});
    // The answer to the user's own favourite toggle: a stored point takes only the favourite flag
    // and count (the rest may have changed live since the copy was read); a point not stored is
    // stored whole, unless the server deleted it meanwhile.
    QCoro::Task<> storeFavoriteToggle(Point point, StoreGeneration generation = {});
    QCoro::Task<> deletePointById(qint64 pointId, StoreGeneration generation = {});
    // Whether the server deleted the point while this store was open: an answer asked for before
    // the deletion still holds it, and must not bring it back.
    bool wasPointDeleted(qint64 pointId) const { return m_deletedPointIds.contains(pointId); }
    QCoro::Task<> updatePointFavorite(qint64 pointId, bool isFavorited, qint64 favoritesCount,
                                      StoreGeneration generation = {});

    // Wallet balance.
    QCoro::Task<qint64> getBalance();
    QCoro::Task<> updateBalance(qint64 balance, StoreGeneration generation = {});

    // Sync metadata: getSyncMeta reads the sync point's key; writing it tells the chat list's
    // listeners (an update without moves), who show whether a sync has finished.
    static QString syncPointKey();
    QCoro::Task<std::optional<QString>> getSyncMeta();
    // Whether the sync point is stored (a sync has finished), read at once.
    bool hasSyncPoint();
    QCoro::Task<> setSyncMeta(QString key, QString value, StoreGeneration generation = {});
    // The sync point moved on by live events: written without a chat-list publication, since it
    // moves while messages stream in and changes nothing the list shows.
    QCoro::Task<> moveSyncPoint(QString value, StoreGeneration generation = {});

    // How far the server's clock is ahead of this device's, as the last sync found it; in memory, 0
    // until then. A clear time estimated from it never runs ahead of the server's clock as measured
    // then plus the steady time since, so a device clock stepped meanwhile does not move it.
    void setServerClockOffset(std::chrono::milliseconds offset);
    std::chrono::milliseconds serverClockOffset() const { return m_serverClockOffset; }
    // The server's clock now (ms): as measured with the offset plus the steady time since, so a
    // step of the device's clock changes nothing; before any measurement, the device's clock.
    qint64 serverTimeNow() const;

    // Map cache. The key rounds each corner value to hundredths (halves away from zero).
    static QString mapBoundsKey(double swLat, double swLng, double neLat, double neLng);
    // Points the server deleted in this session are left out (see wasPointDeleted).
    QCoro::Task<> setMapCache(QString key, QList<Chat> chats, QList<Point> points, StoreGeneration generation = {});
    // The area's stored answer, or nothing. A row that cannot be read raises.
    QCoro::Task<std::optional<MapCacheEntry>> getMapCache(QString key);
    // Squares changed hands: drops the areas whose answer holds one of the chats or whose
    // rectangle reaches the square centred at `square`. Rows that cannot be read go too.
    void dropMapCacheTouching(const QList<qint64>& chatIds, std::optional<GeoPoint> square);

    // Starts the next generation (writes begun before are refused from here), empties every table in
    // one transaction, then publishes the empty chat list, 0 and no favourites.
    QCoro::Task<> clearAll();

private:
    sql::Database& db();
    // Whether a write begun under `writer` must be refused (logged as `what`).
    bool refuses(const StoreGeneration& writer, const char* what) const;
    // A live change (a reaction, a live copy) of a stored message, for keepLiveChanges.
    void noteLiveChange(const QString& messageId);
    // The server's copy as it may replace the stored row: a copy asked for before a live change of
    // the message keeps what that change brought (reactions, pin, text). Reads the stored row only
    // when such a change was noted.
    Message keepLiveChanges(const Message& copy, const StoreGeneration& asked);
    // Messages of a page or answer the server removed meanwhile are left out.
    bool removedMeanwhile(const Message& message) const { return wasDeleted(message.id()) || wasCleared(message); }
    // The chat was removed here (left or deleted) this session and the store has not taken it back.
    bool chatRemovedHere(const QString& chatId);
    // A stored message's text or type changed: the chat's line follows when it is the chat's newest.
    void followEdits(const QList<Message>& edited);

    // Synchronous bodies shared by the operations and the publications.
    // `published`: the list read is the one published, which later moves start from.
    QList<Chat> readChats(bool published);
    QList<Message> readMessages(const QString& chatId, int limit, int offset);
    QList<Message> readNewestPage(const QString& chatId, int limit);
    QList<Point> readFavoritePoints();

    // Mark channels for the next deferred publication. emitChats re-reads the whole list;
    // emitChatRow re-reads one chat and moves it within the last list read.
    void emitChats();
    void emitChatRow(const QString& chatId);
    // Several rows, as one page of chats writes them.
    void emitChatRows(const QList<qint64>& chatIds);
    // The list's listeners hear of a finished sync in an update without moves: the list is not
    // read again for it.
    void emitChatListSynced();
    void emitMessages(const QString& chatId);
    void emitChatInfo(const QString& chatId, const Chat& chat);
    void emitFavorites();
    void emitBalance(qint64 balance);

    enum class Channel { chats, messages, chatInfo, balance, favorites };
    void markDirty(Channel channel, const QString& chatId = {});
    void flushPublications();
    void publishChats();
    // Returns the chat's move (none when it was and stays unlisted, or is listed as it was).
    std::optional<ChatListChange> refreshChatRow(qint64 chatId);

    void writeChat(const Chat& chat);
    // The chat's update time is lifted to liftMs (never lowered); sentMs by default.
    // False when the store holds no such chat.
    bool writeChatLastMessage(const QString& chatId, const QString& lastMessage, qint64 sentMs, qint64 unreadDelta,
                              std::optional<qint64> liftMs = std::nullopt);
    // The same without touching the line; false when the store holds no such chat.
    bool liftChat(const QString& chatId, qint64 unreadDelta, qint64 liftMs);
    // Whether the message is the newest its chat holds, in the order pages are read.
    bool isNewestStored(const Message& message);
    // The later pieces of a text, still local, stamped to follow its stored server copy; without
    // `following`, those of the local copy's text that are not on the server yet.
    void keepPiecesAfter(const QString& serverId, const QList<QString>& following);
    void keepPiecesAfter(const QString& serverId, const QString& localId);
    void writePoint(const Point& point, bool keepFavorite = false);
    // A message new to the store was written; the chats that grew by kTrimEvery since their last
    // trim are trimmed by trimGrownChats (inside the writer's transaction).
    void noteAdded(const QString& chatId);
    void trimGrownChats();

    struct ChatColumns;
    // A stored text's length and hash: tells an unchanged text without keeping it.
    struct TextPrint {
        qsizetype size = 0;
        size_t hash = 0;
        static TextPrint of(QByteArrayView text) { return {text.size(), qHash(text, 0x5a17)}; }
        bool operator==(const TextPrint&) const = default;
    };
    // `defer`: a listed chat, whose JSON is decoded only when more than its row's columns is read.
    Chat chatFromRow(const sql::Statement& row, const ChatColumns& columns, bool defer = false);
    static Chat chatFromColumns(const sql::Statement& row, const ChatColumns& columns);
    // A listed chat's data, read from its row when first asked for (see chatFromRow).
    static Chat::Data readListedChat(const std::shared_ptr<sql::Database>& db, const Chat::Row& listed,
                                     TextPrint listedText);
    Message msgFromRow(const sql::Statement& row);
    // The reactions a row keeps in that column: none when it holds none, or a damaged list.
    static QList<MessageReaction> storedReactions(const sql::Statement& row, int column);
    static Point pointFromRow(const sql::Statement& row);

    std::shared_ptr<sql::Database> m_db;
    std::shared_ptr<sql::Database> m_reader;
    Broadcast<QList<Chat>> m_chats;
    Broadcast<ChatListUpdate> m_chatUpdates;
    Broadcast<qint64> m_balance;
    std::map<QString, std::unique_ptr<Broadcast<QList<Message>>>> m_messageChannels;
    Broadcast<QList<Point>> m_favorites;
    Broadcast<qint64> m_deletedPoints;
    Broadcast<Point> m_changedPoints;
    Broadcast<MessageRemoval> m_removedMessages;
    quint64 m_generation = 0;
    // Each chat's clear time in this session (ms, server stamps), by chat id as text.
    QHash<QString, qint64> m_chatClearedAt;
    std::map<QString, std::unique_ptr<Broadcast<Chat>>> m_chatInfoChannels;

    // Chats decoded from their stored JSON (or to be, when first read), reused while the stored
    // text is unchanged; the values laid over it as they were when the chat was made. Only the
    // texts' fingerprints are kept: a listed chat not yet read whole reads its text again then.
    struct DecodedChat {
        TextPrint json;
        Chat chat;
        qint64 unread = 0;
        bool hasLine = false;
        TextPrint line;
        qint64 updatedMs = 0;
    };
    QHash<qint64, DecodedChat> m_decodedChats;
    // Sender cards by the message's sender, reused while the stored text is the same: a page
    // repeats the same few senders, and an id costs less to find than a whole card.
    struct DecodedSender {
        QByteArray json;
        MessageSender sender;
    };
    QHash<qint64, DecodedSender> m_decodedSenders;
    std::chrono::milliseconds m_serverClockOffset{0};
    // The server's clock as the offset was measured (ms), and a steady clock from then: the clear
    // time's estimate never runs ahead of it, whatever the device's clock does meanwhile.
    std::optional<qint64> m_serverMsAtOffset;
    QElapsedTimer m_sinceOffset;
    qint64 serverNowEstimate() const;
    // The change mark of each message's last live change in this session, the oldest dropped past
    // kDeletedIdsKept.
    QHash<QString, quint64> m_liveChangedAt;
    // Chats whose interrupted sends are already failed by this store.
    QSet<QString> m_sendsSettled;
    // Ids the server deleted, the oldest dropped past kDeletedIdsKept.
    static constexpr qsizetype kDeletedIdsKept = 10000;
    QSet<QString> m_deletedIds;
    QSet<qint64> m_deletedPointIds;
    std::deque<QString> m_deletedOrder;
    // The mark of each chat's last stored server copy (with its update time), removal and read
    // (see upsertChat).
    quint64 m_changeMark = 0;
    struct StoredChatCopy {
        quint64 mark = 0;
        qint64 updatedUs = 0;
    };
    QHash<qint64, StoredChatCopy> m_chatStoredAt;
    QHash<qint64, quint64> m_chatRemovedAt;
    QHash<qint64, quint64> m_chatReadAt;
    std::optional<Chat> chatToStore(const Chat& chat, std::optional<quint64> askedAt);
    void noteDeleted(const QString& messageId);
    // Messages added to each chat since it was last trimmed, and the chats due for a trim.
    QHash<QString, int> m_addedSinceTrim;
    std::vector<QString> m_chatsToTrim;

    // The chat list as last read, with each row's sort key (activity time, id; both descending),
    // so a change to one chat re-reads that row only. Valid only while it follows every write.
    struct ChatOrder {
        qint64 activityMs;
        qint64 id;
        bool operator<(const ChatOrder& o) const
        {
            return activityMs != o.activityMs ? activityMs > o.activityMs : id > o.id;
        }
    };
    QList<Chat> m_chatList;
    std::vector<ChatOrder> m_chatOrder;
    QHash<qint64, qint64> m_chatActivity;  // each listed chat's activity time, to find its row
    bool m_chatListValid = false;
    bool m_chatsFullRead = false;
    bool m_chatListSynced = false;  // a sync ended since the last publication
    QSet<qint64> m_dirtyChatRows;
    std::shared_ptr<const ChatColumns> m_chatRowColumns;  // of the one-row query, found at its first run

    // Channels marked since the last publication, in the order they were first marked.
    struct Dirty {
        Channel channel;
        QString chatId;
    };
    std::vector<Dirty> m_dirty;
    std::optional<qint64> m_pendingBalance;
    QHash<QString, Chat> m_pendingChatInfo;
    DeferredFlush m_flush{[this] { flushPublications(); }};
};

}  // namespace zelmo
