#pragma once

#include "core/stream/broadcast.h"
#include "core/stream/deferred_flush.h"
#include "data/local/local_database.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>

#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QThreadPool;
class QTimer;

namespace zelmo {

namespace sql {
class Statement;
}  // namespace sql

// The application's local store: chats, messages, drafts, points, the balance, the sync
// metadata and the map cache in one SQLite file, with change channels that republish whole
// lists after writes (the chat list also as the moves of the chats that changed). Runs on the UI
// thread. Its users see it through the part they use (ChatStore, MessageStore, PointStore,
// SyncMetaStore, or Store for all of them, each in its own header) and those that build and open
// it through LocalDatabase; this header, with the private state, is for the store's own sources.
// Publications are deferred and merged: a committed write marks its channels, and later on the
// event loop each marked channel that someone listens to is re-read once and published with the
// state at that moment (at most once per loop turn, and at most once per 16 ms while writes keep
// coming). A write that fails marks nothing.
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
// The parts' operations are declared again below as overrides, without default arguments (those
// are the parts' own); their comments are in the parts' headers.
class SqliteStore final : public LocalDatabase {
public:
    SqliteStore();
    ~SqliteStore() override;

    QCoro::Task<> init(QString databasesDirectory) override;
    QCoro::Task<std::optional<QString>> checkPages() override;
    void closeForTesting() override;
    bool pageCheckDue() const override;
    QCoro::Task<std::shared_ptr<sql::Database>> database() override;

    // StorePart and Store.
    StoreGeneration generation() const override { return {m_generation, m_changeMark}; }
    quint64 changeMark() const override { return m_changeMark; }
    bool isOpen() const override { return m_db != nullptr; }
    unsigned long long diskFullFailures() const override;
    QCoro::Task<> clearAll() override;

    // ChatStore (chat_store.h).
    Broadcast<QList<Chat>>& chatsStream() override { return m_chats; }
    Broadcast<ChatListUpdate>& chatListUpdates() override { return m_chatUpdates; }
    Broadcast<Chat>& chatInfoStream(const QString& chatId) override;
    QCoro::Task<QList<Chat>> getChats() override;
    QCoro::Task<QList<qint64>> getChatOrder() override;
    QCoro::Task<QList<ChatRow>> getFirstChatRows(qsizetype count) override;
    QList<ChatRow> readChatRows(const QList<qint64>& chatIds) override;
    QCoro::Task<std::optional<Chat>> getChatById(qint64 chatId) override;
    QCoro::Task<std::optional<Chat>> getChatByKey(QString key) override;
    QCoro::Task<bool> hasChat(qint64 chatId) override;
    QCoro::Task<> upsertChat(Chat chat, std::optional<quint64> askedAt, StoreGeneration generation) override;
    QCoro::Task<> upsertChats(QList<Chat> chats, std::optional<quint64> askedAt, StoreGeneration generation) override;
    bool newerChatSince(const Chat& copy, quint64 mark) const override;
    QCoro::Task<> deleteChat(qint64 chatId, StoreGeneration generation) override;
    QCoro::Task<RemovedChat> removeChat(qint64 chatId, StoreGeneration generation) override;
    QCoro::Task<QList<qint64>> chatsNotListed(QSet<qint64> listed, quint64 askedAt) override;
    QCoro::Task<> updateChatLastMessage(QString chatId, QString lastMessage, DateTime sentAt, qint64 unreadDelta,
                                        StoreGeneration generation) override;
    QCoro::Task<> restoreChatLastMessage(QString chatId, QString lastMessage, DateTime sentAt,
                                         StoreGeneration generation) override;
    QCoro::Task<> clearUnreadCount(QString chatId, StoreGeneration generation) override;
    QCoro::Task<std::optional<QString>> getDraft(QString chatId) override;
    QCoro::Task<> saveDraft(QString chatId, QString text, StoreGeneration generation) override;
    QCoro::Task<> deleteDraft(QString chatId, StoreGeneration generation) override;

    // MessageStore (message_store.h).
    Broadcast<QList<Message>>& messagesStream(const QString& chatId) override;
    Broadcast<MessageRemoval>& removedMessagesStream() override { return m_removedMessages; }
    QCoro::Task<QList<QString>> foldIncomingMessages(QList<IncomingMessage> entries,
                                                     StoreGeneration generation) override;
    QCoro::Task<QList<Message>> getMessages(QString chatId, int limit, int offset) override;
    QCoro::Task<QList<Message>> getNewestPage(QString chatId, int limit) override;
    QCoro::Task<bool> hasMessage(QString messageId) override;
    QCoro::Task<QList<StoredMessageMatch>> searchMessages(QString query, int limit) override;
    QCoro::Task<> insertMessage(Message message, StoreGeneration generation) override;
    QCoro::Task<> insertMessages(QList<Message> messages, StoreGeneration generation) override;
    QCoro::Task<> insertSyncedMessages(QList<Message> messages, StoreGeneration generation) override;
    QCoro::Task<> replaceMessage(QString oldId, Message message, StoreGeneration generation) override;
    QCoro::Task<> storeOutgoing(QList<Message> pieces, StoreGeneration generation) override;
    QCoro::Task<> markSendAttempt(QString localId, StoreGeneration generation) override;
    QCoro::Task<QList<QString>> confirmSend(QString localId, Message server, QList<QString> following,
                                            StoreGeneration generation) override;
    QCoro::Task<std::optional<QString>> checkSendAgainst(QString localId, QList<Message> newestPage,
                                                         StoreGeneration generation) override;
    QCoro::Task<SendSettled> settleFailedSend(QString localId, bool refused, QList<QString> unsent,
                                              StoreGeneration generation) override;
    QCoro::Task<> failInterruptedSends(QString chatId) override;
    QCoro::Task<bool> isKnownFailedSend(QString localId) override;
    QCoro::Task<qint64> countUnsentMessages() override;
    QCoro::Task<bool> updateMessageReaction(QString messageId, QString userId, QString emoji, bool remove,
                                            StoreGeneration generation) override;
    QCoro::Task<> deleteMessage(QString messageId, StoreGeneration generation) override;
    QCoro::Task<> deleteMessagesByChatId(QString chatId, StoreGeneration generation) override;
    bool wasDeleted(const QString& messageId) const override { return m_deletedIds.contains(messageId); }
    bool wasCleared(const Message& message) const override;
    QCoro::Task<> cleanupExpiredMessages() override;
    void setServerClockOffset(std::chrono::milliseconds offset) override;
    std::chrono::milliseconds serverClockOffset() const override { return m_serverClockOffset; }
    qint64 serverTimeNow() const override;

    // PointStore (point_store.h).
    Broadcast<QList<Point>>& favoritesStream() override { return m_favorites; }
    Broadcast<qint64>& deletedPointsStream() override { return m_deletedPoints; }
    Broadcast<Point>& changedPointsStream() override { return m_changedPoints; }
    QCoro::Task<QList<Point>> getFavoritePoints() override;
    QCoro::Task<> upsertPoint(Point point, StoreGeneration generation) override;
    QCoro::Task<> upsertPointKeepingFavorite(Point point, StoreGeneration generation) override;
    QCoro::Task<> upsertPoints(QList<Point> points, StoreGeneration generation) override;
    QCoro::Task<> storeFavoriteToggle(Point point, StoreGeneration generation) override;
    QCoro::Task<> deletePointById(qint64 pointId, StoreGeneration generation) override;
    bool wasPointDeleted(qint64 pointId) const override { return m_deletedPointIds.contains(pointId); }
    QCoro::Task<> updatePointFavorite(qint64 pointId, bool isFavorited, qint64 favoritesCount,
                                      StoreGeneration generation) override;
    QCoro::Task<> setMapCache(QString key, QList<Chat> chats, QList<Point> points, StoreGeneration generation) override;
    QCoro::Task<std::optional<MapCacheEntry>> getMapCache(QString key) override;
    void dropMapCacheTouching(const QList<qint64>& chatIds, std::optional<GeoPoint> square) override;

    // SyncMetaStore (sync_meta_store.h).
    Broadcast<qint64>& balanceStream() override { return m_balance; }
    QCoro::Task<qint64> getBalance() override;
    QCoro::Task<> updateBalance(qint64 balance, StoreGeneration generation) override;
    QCoro::Task<std::optional<QString>> getSyncMeta() override;
    QCoro::Task<std::optional<QString>> readSyncMeta(QString key) override;
    bool hasSyncPoint() override;
    QCoro::Task<> setSyncMeta(QString key, QString value, StoreGeneration generation) override;
    QCoro::Task<> moveSyncPoint(QString value, StoreGeneration generation) override;

private:
    sql::Database& db();
    // The store's connection to its file, which asks for the search index's merging after each
    // commit.
    std::shared_ptr<sql::Database> openFile(const QString& path);
    // The search index merges its segments a step a loop turn after a commit, never inside a
    // write, while a step finds something to merge: a turn that stores a few messages writes
    // only them, and nothing is left waiting once the index is merged.
    void askForIndexMerge();
    void mergeIndexStep();
    // Marks the file open (noting whether the last run left it so) and, at closing, not.
    void markOpen();
    void closeFile();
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

    // A chat that a batch of messages wrote to, with the newest message time among them.
    struct ChatWritten {
        QString chatId;
        qint64 newestMs = 0;
    };
    // Writes a page's or an answer's messages inside the caller's transaction, leaving out what was
    // removed meanwhile; answers the chats written to, in the order first met.
    QList<ChatWritten> writeArriving(const QList<Message>& messages, const StoreGeneration& asked);

    // Synchronous bodies shared by the operations and the publications.
    // The list's order from the activity index; `published`: it is the one published, which
    // later moves start from.
    QList<qint64> readChatOrder(bool published);
    // The rows, and with `activity` each one's sort time.
    QList<ChatRow> readRowsOf(const QList<qint64>& chatIds, std::vector<qint64>* activity = nullptr);
    // Every chat, whole, in the list's order.
    QList<Chat> readChats();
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
    static Chat chatFromColumns(const sql::Statement& row, const ChatColumns& columns);
    // A row's chat from its stored text (raises when damaged), with the row's counter, line and
    // time laid over it.
    static Chat storedTextChat(const sql::Statement& row, const ChatColumns& columns);
    // A row's chat from its stored text, or its columns when the text is damaged, with its draft.
    static Chat decodeChatRow(const sql::Statement& row, const ChatColumns& columns);
    // What the list shows of a row, from its columns and draft (and a direct chat's peer from its
    // stored text); from the whole chat when the columns are damaged, else the id alone.
    static ChatRow listRow(const sql::Statement& row, const ChatColumns& columns);
    Message msgFromRow(const sql::Statement& row);
    // The reactions a row keeps in that column: none when it holds none, or a damaged list.
    static QList<MessageReaction> storedReactions(const sql::Statement& row, int column);
    static Point pointFromRow(const sql::Statement& row);
    // The message search's one worker thread, which keeps its reader between searches.
    static QThreadPool& searchPool();
    // Has the search worker close its reader (the store's file is closed or moves away).
    static void releaseSearchReader();

    std::shared_ptr<sql::Database> m_db;
    std::shared_ptr<sql::Database> m_reader;
    // The last run ended without closing the file, and no page check has run since.
    bool m_uncleanStart = false;
    // While clearAll builds the new file: every write is refused.
    bool m_emptying = false;
    // The next merge step's turn, and whether a step is running (its own commit asks for none).
    QPointer<QTimer> m_indexMerge;
    bool m_merging = false;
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

    // Sender cards by the message's sender, reused while the stored text is the same: a page
    // repeats the same few senders, and an id costs less to find than a whole card.
    struct DecodedSender {
        QByteArray json;
        MessageSender sender;
    };
    QHash<qint64, DecodedSender> m_decodedSenders;
    // As last measured, by this run or kept from an earlier one.
    std::chrono::milliseconds m_serverClockOffset{0};
    // The server's clock as this run measured the offset (ms), and the steady clock then (one that
    // counts the machine's sleep): the estimates run from there, whatever the device's clock does
    // meanwhile. None until this run measures.
    std::optional<qint64> m_serverMsAtOffset;
    qint64 m_steadyMsAtOffset = 0;
    void readKeptServerClockOffset();
    // Where the offset is kept (in the sync metadata; no account's: clearing the store keeps it).
    static QString serverClockKey() { return QStringLiteral("server_clock_ahead_ms"); }
    // Requests stamped on the device's clock (before this run measured the offset, or by an
    // earlier version) pair with a stored server copy by the rule, on either reading of the stamp.
    void moveDeviceStampedAttempts();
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

    // The chat list as last published, with each row's sort key (activity time, id; both
    // descending), so a change to one chat re-reads that row only. Valid only while it follows
    // every write.
    struct ChatOrder {
        qint64 activityMs;
        qint64 id;
        bool operator<(const ChatOrder& o) const
        {
            return activityMs != o.activityMs ? activityMs > o.activityMs : id > o.id;
        }
    };
    std::vector<ChatOrder> m_chatOrder;
    // Each listed chat's activity time, to find its row, and the print of the row as its listener
    // holds it (0: not known, as after a list read with nobody following it, or a row read by a
    // listener before its write was published), to tell a row stored as it was.
    struct ListedChat {
        qint64 activityMs = 0;
        size_t rowPrint = 0;
    };
    QHash<qint64, ListedChat> m_listedChats;
    void keepRowPrints(const QHash<qint64, ListedChat>& before, const QSet<qint64>& touched);
    bool placeChatRows(const QSet<qint64>& ids, ChatListUpdate& update);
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
