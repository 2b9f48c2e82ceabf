#pragma once

#include "core/async/completer.h"
#include "core/async/scheduler.h"
#include "core/json/json.h"
#include "core/stream/broadcast.h"
#include "core/stream/deferred_flush.h"
#include "core/stream/subscription.h"
#include "core/time/date_time.h"
#include "data/datasources/socket_events.h"
#include "data/datasources/sync_answer.h"
#include "data/datasources/sync_answer_reader.h"
#include "data/local/chat_store.h"
#include "data/local/store_generation.h"
#include "data/sync/sync_point.h"
#include "data/sync/sync_round.h"
#include "domain/entities/message.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace zelmo {

class ApiDataSource;
class Chat;
class DmRepository;
class Store;
class SocketDataSource;
class SyncAnswer;
struct SocketEvent;

// Keeps the local store in step with the server for the signed-in user: one sync at sign-in
// (three separate calls when that fails), then every realtime event folded into the store,
// with each chat's last-message preview and unread count.
//
// Sign-out is final for the work of that session: `reset` starts a new session generation,
// and a sync or event handler of an earlier one writes nothing more into the store.
class SyncService : public QObject {
public:
    // Whether the session that started a piece of work is still the signed-in one.
    using SessionCheck = std::function<bool()>;
    // The direct-message repository's handling of "new_encrypted_message"; it writes nothing
    // once the check turns false.
    using EncryptedMessageHandler = std::function<QCoro::Task<>(Json data, SessionCheck stillCurrent)>;
    using LogSink = std::function<void(const QString& line)>;

    SyncService(std::shared_ptr<ApiDataSource> api, Store& db, EncryptedMessageHandler dm, SocketDataSource& socket,
                LogSink log = {});
    // Encrypted direct messages go to the repository's handleSocketPayload.
    SyncService(std::shared_ptr<ApiDataSource> api, Store& db, std::shared_ptr<DmRepository> dm,
                SocketDataSource& socket, LogSink log = {});
    ~SyncService() override;

    // The signed-in user's id, process-wide; set by the first initialize, never cleared.
    static std::optional<qint64> sharedUserId();

    // At a first start (a sign-in stored, no sync point yet) asks for the whole chat list at once,
    // while the window is still being built; the first sync takes that answer instead of asking.
    void fetchChatListAhead();
    QCoro::Task<> initialize(qint64 userId);
    QCoro::Task<> forceSync();
    QCoro::Task<> markChatRead(QString chatId);
    void markChatInactive(const QString& chatId);
    QCoro::Task<> reset();

    bool isInitialized() const { return m_initialized; }
    // True when a sync meets a full disk, false when a write went through again: what the chat
    // list says for as long as the disk stays full. Only changes are published.
    Broadcast<bool>& storageFullChanges() { return m_storageFull; }
    bool storageFull() const { return m_diskWasFull; }
    // A chat the user is no longer in went with a draft or messages the server never had: once
    // for each such chat.
    Broadcast<ChatStore::RemovedChat>& ownTextLostNotices() { return m_ownTextLost; }
    // The timers of the retries below and of the sync point's delayed write (Qt timers unless a
    // test sets others).
    void setScheduler(std::shared_ptr<Scheduler> scheduler);

private:
    friend class SyncServiceTestAccess;

    // "📷 Photo", "🎥 Video", system text as is, text cut to 100 UTF-16 units plus "…".
    static QString messagePreview(const Message& message);
    // None stays none; integers as they are; decimals truncated; other values through their text.
    static std::optional<qint64> parseInt(const Json& value);
    // An id "in text form": text as it is, other values as the runtime prints them; none for null.
    static std::optional<QString> idText(const Json& value);

    void subscribeToSocket();
    void onConnected(quint64 handshake);
    void onFrame();
    // One sync; live events that arrive meanwhile are held and applied in arrival order after it.
    QCoro::Task<> initialSync(quint64 session);
    // A sync's rounds (a first sync's window may be asked once more), and what follows them as
    // SyncRound decides it. True when the store is to be compared with a whole list (see
    // compareWithWholeList), which is read after the held live events went out.
    QCoro::Task<bool> syncOnce(quint64 session);
    // One round as it ended, and the live failures counted when it began.
    struct Round {
        SyncRound::End end;
        quint64 failuresAtStart = 0;
        bool over = false;  // the session or the service ended: nothing follows
        static Round ended()
        {
            Round round;
            round.over = true;
            return round;
        }
    };
    // The room check after a full disk, a first sync's chat list, the answer read and stored (the
    // point moved when SyncRound says so), or the fallback when the answer failed.
    QCoro::Task<Round> syncRound(quint64 session, bool windowAsked);
    void releaseHeldEvents();
    // A sync answer being read and stored as it arrives.
    struct SyncFold {
        SyncFold(qint64 maxHeldBytes, quint64 session, std::optional<quint64> askedAt)
            : reader(std::make_shared<SyncAnswerReader>(maxHeldBytes)), session(session), askedAt(askedAt)
        {
        }
        std::shared_ptr<SyncAnswerReader> reader;
        quint64 session;
        std::optional<quint64> askedAt;  // the store's change mark when it was asked for (see upsertChat)
        std::optional<DateTime> firstPieceAt;
        StoreGeneration answered;  // the session and change mark when the answer began to arrive
        int elements = 0;          // taken from the reader so far
        int unreadable = 0;        // of them, those that could not be read as a chat or a message
    };
    // Stores the whole pages of chats and then of messages the reader holds (with `all`, every
    // element it holds). Throws when the session ended, which ends the reading too.
    QCoro::Task<> storeSyncPages(std::shared_ptr<SyncFold> fold, bool all);
    // What an answer read whole came to.
    struct AnswerRead {
        std::optional<DateTime> serverTime;  // its own time, when readable
        int elements = 0;                    // of both lists, read or not
        int unreadable = 0;                  // skipped for their size, refused by the parser, or not a chat or message
    };
    // After the whole answer is read: its last elements, the deletions and the balance. None when
    // the session ended meanwhile.
    QCoro::Task<std::optional<AnswerRead>> finishSyncData(std::shared_ptr<SyncFold> fold);
    // A whole answer's bytes read and stored as the sign-in sync does with what it receives.
    QCoro::Task<bool> applySyncData(QByteArray body, quint64 session);
    // The chat list (unless it was asked for since the last sync that succeeded), the wallet and
    // the favourites when the sync answer failed; the point stays.
    QCoro::Task<> fallbackSync(quint64 session, bool withChatList);
    // The point a millisecond before the server's time of an answer that is wholly stored.
    QCoro::Task<> storeSyncPointBefore(DateTime serverTime);
    // Every chat of the user into the store (the list asked for ahead, when there is one); a
    // failure is logged after the prefix. False on failure.
    QCoro::Task<bool> fetchAllChats(quint64 session, QString failurePrefix);
    // The whole chat list read and stored as it arrives, in bounded memory; an element that cannot
    // be read is skipped and logged. After a whole list (an explicit list read to its end, with no
    // paging fields), the stored chats it leaves out (and not stored since `askedAt`) are read one
    // by one, a bounded number per list, and each goes only when its own read says the user is not
    // in it. False when the answer held no explicit list read whole. Only a list that left out
    // nothing still the user's keeps the server's time it was asked at (`wholeChatListKey`).
    QCoro::Task<bool> storeChatList(quint64 session, quint64 askedAt, QString failurePrefix);
    // The server's word on a chat a whole list left out.
    enum class LeftOutWord { notTheUsers, theUsers, unknown };
    QCoro::Task<LeftOutWord> readLeftOut(qint64 chatId);
    // Reads `toRead` of the `leftOut` chats a whole list left out and removes those the user is not
    // in; how many went.
    QCoro::Task<qsizetype> confirmLeftOut(quint64 session, QList<qint64> toRead, qsizetype leftOut);
    // A chat the user is no longer in leaves the store; its lost text is told.
    QCoro::Task<> removeChatTelling(qint64 chatId, quint64 session);
    // After a catch-up that succeeded: a chat left on another device while this one was away is
    // in no sync answer, so the whole list, a day after the last one, names it by leaving it out.
    // Live events are applied meanwhile: the list's copies do not undo what they store.
    QCoro::Task<> compareWithWholeList(quint64 session);
    QCoro::Task<> noteWholeChatList(qint64 askedAtServerMs);
    static QString wholeChatListKey();
    struct ChatListFold;
    QCoro::Task<> storeChatListPages(std::shared_ptr<ChatListFold> fold, bool all);
    // Whether the list asked for ahead was stored (none: not asked).
    using ChatListAhead = Completer<std::optional<bool>>;
    QCoro::Task<> askChatListAhead(std::shared_ptr<ChatListAhead> answer);
    // After the first page of the chat list is stored: lets the store publish it and the list
    // paint it before the rest of the answer is read.
    QCoro::Task<> letFirstChatsShow();
    // Waits on the service's timers (a delay of 0: a turn of the event loop).
    QCoro::Task<> pause(std::chrono::milliseconds delay);
    // The server's time of the answer: the base of the live sync point's bound and the clock offset.
    // A whole list's time kept before this run first measured the clock moves by what it corrected.
    QCoro::Task<> noteServerTime(DateTime serverTime, DateTime receivedAt);

    struct HeldMessage {
        Message message;  // read from the event once, when it arrives
        quint64 session;
        quint64 event;  // its place among live events (the sync point waits for it)
    };
    // A live event held while a sync runs.
    struct HeldEvent {
        live::Event event;
        quint64 session;
        quint64 order;  // its place among live events
    };
    void handleEvent(const SocketEvent& frame);
    void dispatchEvent(HeldEvent event);
    // Live messages are folded in batches, one store transaction each, a batch per turn of the
    // event loop so that a flood of frames leaves the UI answering between batches. Any other
    // event first folds what is waiting, so events still reach the store in arrival order.
    void queueNewMessage(Message message, quint64 session, quint64 event);
    void scheduleFold();
    void foldWaitingMessages(size_t limit);
    void foldOnFrame();
    QCoro::Task<> onNewMessages(std::vector<HeldMessage> batch);
    // Whether the fold ran to its end, and the live events whose message or chat is not stored.
    struct FoldOutcome {
        bool complete = false;
        QSet<quint64> failed;
    };
    QCoro::Task<FoldOutcome> foldNewMessages(std::vector<HeldMessage> batch, quint64 session);
    QCoro::Task<> onDeleteMessage(live::MessageDeleted event, quint64 session);
    QCoro::Task<> onUpdateMessage(live::MessageChanged event, quint64 session);
    // A reaction added or removed: written to the stored message, so the next publication keeps it.
    QCoro::Task<> onMessageReaction(live::Reaction event, quint64 session);
    QCoro::Task<> onChatCreated(live::ChatCreated event, quint64 session);
    QCoro::Task<> onChatRefresh(std::optional<QString> chatId, quint64 session, QString failurePrefix);
    QCoro::Task<> onChatDeleted(live::ChatDeleted event, quint64 session);
    QCoro::Task<> onChatCleared(live::ChatCleared event, quint64 session);
    QCoro::Task<> restoreLastMessage(QString chatId, quint64 session);
    QCoro::Task<> onBalanceUpdate(live::BalanceChanged event, quint64 session);
    QCoro::Task<> onPointUpserted(live::PointUpserted event, quint64 session);
    QCoro::Task<> onPointDeleted(live::PointDeleted event, quint64 session);
    QCoro::Task<> onPointFavoriteChanged(live::PointFavoriteChanged event, quint64 session);

    // The server counts what an open chat shows as unread: the store keeps it read.
    Chat readIfOpen(const Chat& chat) const;
    QList<Chat> readIfOpen(const QList<Chat>& chats) const;
    // The sync point follows live events: once every event received up to a message is applied,
    // it moves up to that message's time, so the next start does not download it again.
    quint64 beginLiveEvent(std::optional<DateTime> sentAt);
    QCoro::Task<> trackLive(QCoro::Task<> work, quint64 event, quint64 session);
    void finishLiveEvent(quint64 event, bool applied, quint64 session);
    // A live event whose effect may be missing: the point stays until a sync has covered it.
    void holdSyncPoint() { m_point.hold(); }
    // After a sync stored its point: live events move it on from there.
    QCoro::Task<> noteSyncPoint(quint64 failuresAtStart);

    // Retries (sync_retries.cpp). A chat whose live messages are stored but whose fetch failed
    // is fetched again after 2 s, 4 s, … up to 5 minutes, until it comes or the server refuses it
    // for good; live messages a full disk refused are fetched by a catch-up, repeated with the
    // same back-off while the disk stays full.
    Scheduler& timers();
    void retryChatFetchLater(QString chatId, quint64 session);
    QCoro::Task<> retryChatFetch(QString chatId, quint64 session);
    void noteLiveStoreFailure(const std::exception_ptr& failure);
    void scheduleFullStoreCatchUp(quint64 session);
    QCoro::Task<> catchUpAfterFullStore(quint64 session);
    // A sync that stored no point (its answer or the first chat list failed) is tried again
    // with the same back-off until one succeeds; a reconnect meanwhile waits for that retry.
    void scheduleSyncRetry(quint64 session);
    void syncSucceeded();
    void noteDiskFull(bool full);
    static QString failureTextOf(const std::exception_ptr& failure);

    // The session is this service's latest, and the store has not been cleared since it began
    // (a sign-out clears it before this service is reset).
    bool isCurrent(quint64 session) const;
    void logLine(const QString& message) const;

    std::shared_ptr<ApiDataSource> m_api;
    Store& m_db;
    EncryptedMessageHandler m_dm;
    SocketDataSource& m_socket;
    LogSink m_logSink;

    Subscription m_subscription;
    Subscription m_connectionSubscription;
    // When the server is read again and where the sync point may stand.
    SyncPoint m_point;
    // The live events that arrived during syncs under way, in order.
    std::vector<HeldEvent> m_heldEvents;
    // "new_message" data waiting for the next batch, in order.
    std::vector<HeldMessage> m_waitingMessages;
    // Folds what waits at most once per display frame, so messages that arrive one by one
    // share a transaction and a publication.
    DeferredFlush m_foldFlush{[this] { foldOnFrame(); }};
    bool m_initialized = false;
    std::shared_ptr<ChatListAhead> m_chatListAhead;  // taken by the first fetch of every chat
    quint64 m_chatListAheadAskedAt = 0;              // the store's change mark when it was asked
    std::optional<qint64> m_currentUserId;
    QSet<QString> m_activeChats;
    quint64 m_session = 0;
    StoreGeneration m_storeGeneration;  // the store's, when the session began

    std::shared_ptr<Scheduler> m_timers;
    // The live point's delayed write, while one is due.
    std::unique_ptr<Scheduler::Handle> m_syncPointWrite;
    struct ChatRetry {
        int attempt = 0;
        std::unique_ptr<Scheduler::Handle> timer;
        // Its live messages, left out of the store until the chat is in it.
        QList<Message> messages;
    };
    std::map<QString, ChatRetry> m_chatRetries;
    std::unique_ptr<Scheduler::Handle> m_catchUpTimer;
    int m_catchUpAttempt = 0;
    std::unique_ptr<Scheduler::Handle> m_syncRetryTimer;
    int m_syncRetryAttempt = 0;
    // The whole chat list was stored in this session (the first sync asks for it only once).
    bool m_chatListStored = false;
    // The whole chat list was asked for since the last sync that succeeded: a failing sync's
    // fallback asks for it once, not at every retry or reconnect.
    bool m_chatListAskedSinceSync = false;
    // When this run last asked for the daily list (the server's ms): a list that fails is not
    // asked for again at every catch-up of the day.
    std::optional<qint64> m_dailyListAskedAt;
    // Daily lists being read now (no sync waits for them; the tests do).
    int m_dailyListsReading = 0;
    // This run measured the server's clock; before that a whole list asked for is stamped on the
    // device's clock moved by the kept offset, and its time is mended at the first measurement.
    bool m_clockMeasured = false;
    bool m_listStampedOnDeviceClock = false;
    // The last sync met a full disk: the next one first checks that there is room again.
    bool m_diskWasFull = false;
    // Mostly unreadable answers just before, in a row (SyncRound).
    int m_unreadableAnswers = 0;
    Broadcast<bool> m_storageFull;
    Broadcast<ChatStore::RemovedChat> m_ownTextLost;
};

}  // namespace zelmo
