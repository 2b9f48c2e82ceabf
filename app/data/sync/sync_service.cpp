#include "data/sync/sync_service.h"

#include "core/errors/log_categories.h"

#include "core/async/detached.h"
#include "core/async/guard.h"
#include "core/errors/app_exception.h"
#include "core/time/clock.h"
#include "core/time/date_time.h"
#include "core/utils/overloaded.h"
#include "data/datasources/answer_rules.h"
#include "data/datasources/api_data_source.h"
#include "data/datasources/socket_data_source.h"
#include "data/datasources/territory_notices.h"
#include "data/local/store.h"
#include "data/repositories/dm_repository.h"
#include "domain/entities/chat.h"
#include "domain/entities/chat_actions.h"
#include "domain/entities/message.h"
#include "domain/entities/point.h"
#include "domain/entities/wallet.h"

#include <QDebug>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <limits>
#include <utility>

namespace zelmo {

namespace {

std::optional<qint64> s_sharedUserId;

// Messages folded in one transaction at most; the rest wait for the next turn of the event loop.
constexpr size_t kMaxFoldBatch = 500;
// Chats or messages of the sync answer parsed and stored together.
constexpr int kSyncPage = 200;

// A large sync answer leaves freed heap behind that the allocator would otherwise keep.
void returnFreedMemory()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

// The answer's own time ("sync_at") when it is readable text.
std::optional<DateTime> serverTimeOf(const SyncAnswerReader& answer)
{
    const Json at = answer.member("sync_at");
    return at.is_string() ? DateTime::tryParse(json::asString(at)) : std::nullopt;
}

// A whole answer handed to the reader as the network hands it over.
constexpr qsizetype kAnswerPiece = qsizetype{64} * 1024;

}  // namespace

SyncService::SyncService(std::shared_ptr<ApiDataSource> api, Store& db, EncryptedMessageHandler dm,
                         SocketDataSource& socket, LogSink log)
    : m_api(std::move(api)), m_db(db), m_dm(std::move(dm)), m_socket(socket), m_logSink(std::move(log)),
      m_storeGeneration(db.generation())
{
}

SyncService::SyncService(std::shared_ptr<ApiDataSource> api, Store& db, std::shared_ptr<DmRepository> dm,
                         SocketDataSource& socket, LogSink log)
    : SyncService(
          std::move(api), db,
          // Not a coroutine: returns the repository's own task; the repository lives in the capture.
          [dm = std::move(dm)](Json data, SessionCheck stillCurrent) {
              return dm->handleSocketPayload(std::move(data), std::move(stillCurrent));
          },
          socket, std::move(log))
{
}

SyncService::~SyncService() = default;

std::optional<qint64> SyncService::sharedUserId()
{
    return s_sharedUserId;
}

void SyncService::logLine(const QString& message) const
{
    const QString line = QStringLiteral("[SyncService] ") + message;
    if (m_logSink)
        m_logSink(line);
    else
        qCDebug(lcData).noquote() << line;
}

void SyncService::fetchChatListAhead()
{
    if (m_chatListAhead || m_initialized)
        return;
    m_chatListAhead = std::make_shared<ChatListAhead>();
    m_chatListAheadAskedAt = m_db.changeMark();
    detached(askChatListAhead(m_chatListAhead), QStringLiteral("SyncService.chatListAhead"));
}

QCoro::Task<> SyncService::initialize(qint64 userId)
{
    if (m_initialized)
        co_return;
    m_initialized = true;
    m_storeGeneration = m_db.generation();
    m_currentUserId = userId;
    s_sharedUserId = userId;
    m_socket.connect();
    m_socket.registerUser(userId);
    subscribeToSocket();
    detached(initialSync(m_session), QStringLiteral("SyncService.initialSync"));
}

void SyncService::subscribeToSocket()
{
    m_subscription.cancel();
    // The subscription dies with this object, so the listener never outlives it.
    m_subscription = m_socket.stream().listen([this](const SocketEvent& event) { handleEvent(event); });
    m_connectionSubscription = m_socket.connections().listen([this](quint64 handshake) { onConnected(handshake); });
}

void SyncService::onConnected(quint64 handshake)
{
    // The server does not replay what it sent while the channel was down or not yet registered:
    // a handshake completed after the last sync began (the first one included) leaves a gap
    // between that sync's server time and the registration, caught up from the sync point.
    if (!m_initialized || !m_point.onHandshake(handshake))
        return;
    // A failed sync's retry begins after this handshake and covers the gap: the back-off holds.
    if (m_syncRetryTimer) {
        logLine(QStringLiteral("Connected after the last sync began, catching up at the sync's retry"));
        return;
    }
    logLine(QStringLiteral("Connected after the last sync began, catching up since the last sync"));
    detached(initialSync(m_session), QStringLiteral("SyncService.catchUp"));
}

QCoro::Task<> SyncService::forceSync()
{
    co_await initialSync(m_session);
}

QCoro::Task<> SyncService::initialSync(quint64 session)
{
    // A live message that arrives while the answer is on its way may be in that answer too, and
    // the answer's unread counts are the server's: holding it until the answer is stored lets
    // it count exactly once.
    auto alive = guard(this);
    m_point.syncStarted(m_socket.handshakes());
    std::exception_ptr failure;
    try {
        co_await syncOnce(session);
    } catch (...) {
        failure = std::current_exception();
    }
    if (alive) {
        if (const SyncPoint::SyncEnd end = m_point.syncEnded(); end.last) {
            releaseHeldEvents();
            if (end.catchUp && isCurrent(session) && !m_syncRetryTimer) {
                logLine(QStringLiteral("Connected after the last sync began, catching up since the last sync"));
                detached(initialSync(m_session), QStringLiteral("SyncService.catchUp"));
            }
        }
    }
    if (failure)
        std::rethrow_exception(failure);
}

void SyncService::releaseHeldEvents()
{
    // In arrival order: a deletion, edit or clearing held after a message is applied after it.
    for (HeldEvent& held : std::exchange(m_heldEvents, {}))
        dispatchEvent(std::move(held));
}

void SyncService::queueNewMessage(Message message, quint64 session, quint64 event)
{
    m_waitingMessages.push_back({message, session, event});
    scheduleFold();
}

void SyncService::scheduleFold()
{
    m_foldFlush.request();
}

void SyncService::foldOnFrame()
{
    foldWaitingMessages(kMaxFoldBatch);
    // The next batch after whatever else waits on the event loop, input among it.
    if (!m_waitingMessages.empty())
        scheduleFold();
}

void SyncService::foldWaitingMessages(size_t limit)
{
    if (m_waitingMessages.empty())
        return;
    const size_t n = std::min(limit, m_waitingMessages.size());
    std::vector<HeldMessage> batch(std::make_move_iterator(m_waitingMessages.begin()),
                                   std::make_move_iterator(m_waitingMessages.begin() + qsizetype(n)));
    m_waitingMessages.erase(m_waitingMessages.begin(), m_waitingMessages.begin() + qsizetype(n));
    detached(onNewMessages(std::move(batch)), QStringLiteral("SyncService.new_message"));
}

QCoro::Task<> SyncService::syncOnce(quint64 session, bool windowAsked)
{
    auto alive = guard(this);
    const quint64 failuresAtStart = m_point.failures();
    const std::optional<QString> stored = co_await m_db.getSyncMeta();
    if (!alive || !isCurrent(session))
        co_return;
    const std::optional<DateTime> since = SyncPoint::fromStored(stored);
    // The last try met a full disk: nothing is downloaded again until a small write goes through.
    if (m_diskWasFull) {
        bool room = true;
        try {
            co_await m_db.setSyncMeta(QStringLiteral("room_checked_at"), DateTime::now().toIso8601String(),
                                      m_storeGeneration);
        } catch (...) {
            room = false;
        }
        if (!alive || !isCurrent(session))
            co_return;
        if (!room) {
            logLine(QStringLiteral("The disk is still full; syncing again later"));
            holdSyncPoint();
            scheduleSyncRetry(session);
            co_return;
        }
        noteDiskFull(false);
    }
    const unsigned long long fullBefore = m_db.diskFullFailures();
    // Without a sync point the store holds no chats, and an answer of what changed in the last
    // two days would leave older chats out: the whole chat list comes first, and until it is
    // stored no sync point is, so the next sync asks for it again.
    // A first sync tried again after its answer failed has the list already.
    bool listStored = true;
    const bool listNow = !since && !m_chatListStored;
    if (listNow) {
        m_chatListAskedSinceSync = true;
        listStored = co_await fetchAllChats(session, QStringLiteral("Chat list fetch failed: "));
        if (!alive || !isCurrent(session))
            co_return;
        m_chatListStored = listStored;
    }

    // A first sync's two days are the server's: as this run measured its clock, or as an earlier
    // run did; the answer's own time tells whether they were.
    const DateTime start =
        SyncPoint::syncStart(since, DateTime::fromMillisecondsSinceEpoch(m_db.serverTimeNow(), true));
    std::optional<QString> failure;
    bool complete = false;
    bool askWindowAgain = false;
    try {
        auto fold =
            std::make_shared<SyncFold>(m_api->httpClient()->maxAnswerBytes(), session, listStored, m_db.changeMark());
        // Stored as it arrives: a page of chats or messages at a time, whatever the answer's length.
        auto reading = m_api->syncSince(start, fold->reader, [this, alive = guard(this), fold] {
            if (!alive)
                throw AppException(QStringLiteral("The sync ended"));
            return storeSyncPages(fold, false);
        });
        co_await std::move(reading);
        if (!alive)
            co_return;
        // The server stamped the answer before sending it: its first piece is the nearest moment.
        const DateTime receivedAt = fold->firstPieceAt.value_or(DateTime::now());
        if (const std::optional<DateTime> serverTime = serverTimeOf(*fold->reader); serverTime && isCurrent(session)) {
            noteServerTime(*serverTime, receivedAt);
            // A device clock ahead of the server's, with no offset known, began the window too late:
            // what this answer holds is stored, but the point waits for the whole window.
            askWindowAgain = !since && !windowAsked && SyncPoint::firstWindowShort(start, *serverTime);
            fold->mayMovePoint = fold->mayMovePoint && !askWindowAgain;
        }
        complete = co_await finishSyncData(std::move(fold));
    } catch (...) {
        failure = currentExceptionText();
    }
    if (!alive || !isCurrent(session))
        co_return;
    if (askWindowAgain && complete && !failure && listStored) {
        logLine(QStringLiteral("The first sync began after the server's two days; asking again from its time"));
        co_await syncOnce(session, true);
        co_return;
    }
    if (failure) {
        logLine(QStringLiteral("Sync endpoint failed (") + *failure +
                QStringLiteral("), falling back to individual calls"));
        co_await fallbackSync(session, !m_chatListAskedSinceSync);
        if (!alive || !isCurrent(session))
            co_return;
    }
    noteDiskFull(m_db.diskFullFailures() != fullBefore);
    // What this sync did not apply lies after the kept point: live events must not move it past.
    if (failure || !complete || !listStored)
        holdSyncPoint();
    if (failure || !listStored)
        scheduleSyncRetry(session);
    else
        syncSucceeded();
    co_await noteSyncPoint(failuresAtStart);
    // Not on a full disk: the list would be downloaded for nothing.
    if (alive && since && !failure && !m_diskWasFull && isCurrent(session))
        co_await compareWithWholeList(session);
}

void SyncService::noteDiskFull(bool full)
{
    if (full == m_diskWasFull)
        return;
    m_diskWasFull = full;
    m_storageFull.publish(full);
}

void SyncService::noteServerTime(const DateTime& serverTime, const DateTime& receivedAt)
{
    m_point.noteServerTime(serverTime, receivedAt);
    const qint64 aheadMs = (serverTime.microsecondsSinceEpoch() - receivedAt.microsecondsSinceEpoch()) / 1000;
    m_db.setServerClockOffset(std::chrono::milliseconds(aheadMs));
}

Chat SyncService::readIfOpen(const Chat& chat) const
{
    if (chat.unreadCount() == 0 || !m_activeChats.contains(QString::number(chat.id())))
        return chat;
    Chat::Data d = chat.data();
    d.unreadCount = 0;
    return Chat(std::move(d));
}

QList<Chat> SyncService::readIfOpen(const QList<Chat>& chats) const
{
    QList<Chat> out;
    out.reserve(chats.size());
    for (const Chat& c : chats)
        out.push_back(readIfOpen(c));
    return out;
}

QCoro::Task<bool> SyncService::applySyncData(QByteArray body, quint64 session)
{
    auto alive = guard(this);
    auto fold = std::make_shared<SyncFold>(m_api->httpClient()->maxAnswerBytes(), session, true, std::nullopt);
    for (qsizetype at = 0; at < body.size(); at += kAnswerPiece) {
        fold->reader->feed(QByteArrayView(body).sliced(at, std::min(kAnswerPiece, body.size() - at)));
        co_await storeSyncPages(fold, false);
        if (!alive)
            co_return false;
    }
    fold->reader->finish();
    co_return co_await finishSyncData(std::move(fold));
}

QCoro::Task<> SyncService::storeSyncPages(std::shared_ptr<SyncFold> fold, bool all)
{
    auto alive = guard(this);
    if (!fold->firstPieceAt) {
        fold->firstPieceAt = DateTime::now();
        // Live messages that came before the answer and still wait for their batch go in first:
        // the answer may hold a later version of them (an edit), which must not be written over.
        foldWaitingMessages(m_waitingMessages.size());
        // The answer's messages replace rows as of now: a live change while they are stored is kept.
        fold->answered = StoreGeneration{m_storeGeneration.value, m_db.changeMark()};
    }
    // An element that cannot be read is skipped and logged (what failed, not what it held); the
    // rest is applied and the point moves on: asking again would bring the same element.
    const auto skip = [&](const char* list) {
        logLine(QStringLiteral("Skipped an unreadable element of \"") + QLatin1String(list) + QStringLiteral("\""));
    };
    const auto stillCurrent = [&] {
        if (!alive || !isCurrent(fold->session))
            throw AppException(QStringLiteral("The sync ended"));
    };
    using List = SyncAnswerReader::List;
    SyncAnswerReader& reader = *fold->reader;
    // A full page, or what a list that has ended left: no more than a page of parsed elements
    // and their entities is held at once, next to the piece being read.
    const auto pageReady = [&](List list) {
        const size_t n = reader.waiting(list);
        return n >= size_t(kSyncPage) || (n > 0 && (all || !reader.reading(list)));
    };
    while (pageReady(List::chats)) {
        QList<Chat> page;
        page.reserve(qsizetype(kSyncPage));
        for (const Json& e : reader.take(List::chats, size_t(kSyncPage))) {
            try {
                page.push_back(Chat::fromJson(json::asObject(e)));
            } catch (...) {
                skip("chats");
            }
        }
        stillCurrent();
        auto store = m_db.upsertChats(readIfOpen(page), fold->askedAt, m_storeGeneration);
        co_await std::move(store);
        stillCurrent();
    }
    while (reader.waiting(List::chats) == 0 && pageReady(List::messages)) {
        QList<Message> page;
        page.reserve(qsizetype(kSyncPage));
        for (const Json& e : reader.take(List::messages, size_t(kSyncPage))) {
            try {
                page.push_back(answer::serverMessage(e));
            } catch (...) {
                skip("messages");
            }
        }
        stillCurrent();
        co_await m_db.insertSyncedMessages(page, fold->answered);
        stillCurrent();
    }
}

QCoro::Task<bool> SyncService::finishSyncData(std::shared_ptr<SyncFold> fold)
{
    auto alive = guard(this);
    const quint64 session = fold->session;
    try {
        co_await storeSyncPages(fold, true);
    } catch (...) {
        if (!alive || !isCurrent(session))
            co_return false;
        throw;
    }
    if (!alive)
        co_return false;
    const SyncAnswerReader& answer = *fold->reader;
    if (const Json deleted = answer.member("deleted_message_ids"); deleted.is_array()) {
        for (const Json& e : deleted) {
            const std::optional<QString> id = idText(e);
            if (!id || id->isEmpty())
                continue;
            if (!isCurrent(session))
                co_return false;
            co_await m_db.deleteMessage(*id, m_storeGeneration);
            if (!alive)
                co_return false;
        }
    }
    if (const Json balance = answer.member("balance"); json::isInteger(balance)) {
        const qint64 value = json::asInt(balance);
        if (!isCurrent(session))
            co_return false;
        co_await m_db.updateBalance(value, m_storeGeneration);
        if (!alive)
            co_return false;
    }
    // The next start is the server's own time of this answer; without one the point stays: the
    // device's clock is not the server's.
    const std::optional<DateTime> serverTime = serverTimeOf(answer);
    const bool stamped = serverTime.has_value();
    if (!stamped)
        logLine(QStringLiteral("The sync answer carries no readable server time; the sync point stays"));
    for (const auto& [list, name] :
         {std::pair(SyncAnswerReader::List::chats, "chats"), std::pair(SyncAnswerReader::List::messages, "messages")}) {
        if (const int skipped = answer.skipped(list); skipped > 0)
            logLine(QStringLiteral("Skipped %1 elements of \"%2\" too large to read")
                        .arg(skipped)
                        .arg(QLatin1String(name)));
        if (const int refused = answer.refused(list); refused > 0)
            logLine(QStringLiteral("Skipped %1 elements of \"%2\" not readable as JSON")
                        .arg(refused)
                        .arg(QLatin1String(name)));
    }
    const bool complete = fold->complete;
    const bool mayMovePoint = fold->mayMovePoint;
    fold.reset();
    returnFreedMemory();
    if (!isCurrent(session))
        co_return false;
    if (complete && stamped && mayMovePoint)
        co_await storeSyncPointBefore(*serverTime);
    co_return complete&& stamped;
}

QCoro::Task<> SyncService::storeSyncPointBefore(DateTime serverTime)
{
    co_await m_db.setSyncMeta(SyncMetaStore::syncPointKey(), SyncPoint::toStored(SyncPoint::afterSync(serverTime)),
                              m_storeGeneration);
}

QCoro::Task<> SyncService::fallbackSync(quint64 session, bool withChatList)
{
    auto alive = guard(this);
    // No messages are read here: the point stays where it was, and the retried sync brings every
    // message, edit and deletion since it. Reading a chat's newest page would also mark it read on
    // the server.
    if (withChatList) {
        m_chatListAskedSinceSync = true;
        co_await fetchAllChats(session, QStringLiteral("Fallback chats sync failed: "));
        if (!alive || !isCurrent(session))
            co_return;
    }
    std::optional<QString> failure;

    try {
        const Wallet wallet = co_await m_api->getUserWallet();
        if (!alive)
            co_return;
        const qint64 balance = wallet.balance();
        if (isCurrent(session))
            co_await m_db.updateBalance(balance, m_storeGeneration);
    } catch (...) {
        failure = currentExceptionText();
    }
    if (!alive || !isCurrent(session))
        co_return;
    if (failure)
        logLine(QStringLiteral("Fallback wallet sync failed: ") + *std::exchange(failure, std::nullopt));

    try {
        const QList<Point> points = co_await m_api->getFavoritePoints();
        if (!alive)
            co_return;
        if (isCurrent(session))
            co_await m_db.upsertPoints(points, m_storeGeneration);
    } catch (...) {
        failure = currentExceptionText();
    }
    if (!alive || !isCurrent(session))
        co_return;
    if (failure)
        logLine(QStringLiteral("Fallback favorites sync failed: ") + *failure);
}

void SyncService::onFrame()
{
    // A catch-up that began before the server took the registration may have been answered
    // before it: one more follows, and live events wait for it as for any sync.
    if (!m_initialized || !m_point.onFrame() || m_syncRetryTimer)
        return;
    logLine(QStringLiteral("The server took the registration, catching up once more"));
    detached(initialSync(m_session), QStringLiteral("SyncService.catchUp"));
}

void SyncService::handleEvent(const SocketEvent& frame)
{
    onFrame();
    // Areas cached before squares changed hands would first paint the old owners on the next
    // map opened, whether or not a map is open now.
    if (const std::optional<TerritoryChange> change = territoryChangeIn(frame))
        m_db.dropMapCacheTouching(change->chatIds, change->square());
    const quint64 session = m_session;
    std::optional<quint64> order;
    std::visit(
        Overloaded{
            [&](const live::NewMessage& e) {
                if (!e.message.value) {
                    logLine(QStringLiteral("Error handling event \"new_message\": ") + e.message.failure);
                    finishLiveEvent(beginLiveEvent(std::nullopt), false, session);
                    return;
                }
                // The server's own time of the message; without one the event still
                // counts in the order.
                order = beginLiveEvent(e.timed ? std::optional<DateTime>(e.message.value->sentAt()) : std::nullopt);
            },
            [&](const live::Unreadable& e) {
                if (!e.absent)
                    logLine(QStringLiteral("Error handling event \"") + e.type + QStringLiteral("\": ") + e.failure);
            },
            // Nothing to store.
            [](const OneOf<live::Membership, live::QrActivated, live::NotificationPushed, live::ForceLogout,
                           live::Unknown> auto&) {},
            [&](const OneOf<live::EncryptedMessage, live::MessageDeleted, live::MessageChanged, live::Reaction,
                            live::ChatCreated, live::ChatChanged, live::ChatDeleted, live::ChatCleared,
                            live::BalanceChanged, live::PointUpserted, live::PointDeleted,
                            live::PointFavoriteChanged> auto&) { order = beginLiveEvent(std::nullopt); },
        },
        frame.event);
    if (!order)
        return;
    HeldEvent held{frame.event, session, *order};
    // A sync's answer may already hold what an event changes: every event waits for the
    // answer, so it lands after it, in the order the events came.
    if (m_point.holdsEvents())
        m_heldEvents.push_back(std::move(held));
    else
        dispatchEvent(std::move(held));
}

void SyncService::dispatchEvent(HeldEvent held)
{
    const quint64 session = held.session;
    const quint64 order = held.order;
    if (auto* arrived = std::get_if<live::NewMessage>(&held.event)) {
        queueNewMessage(*arrived->message.value, session, order);
        return;
    }
    // Messages still waiting for their batch go first: events reach the store in arrival order.
    foldWaitingMessages(m_waitingMessages.size());
    const auto start = [&](QCoro::Task<> task, const char* name) {
        detached(trackLive(std::move(task), order, session), QStringLiteral("SyncService.") + QLatin1String(name));
    };
    std::visit(Overloaded{
                   [&](live::EncryptedMessage& e) {
                       if (!m_dm) {
                           finishLiveEvent(order, true, session);
                           return;
                       }
                       SessionCheck stillCurrent = [alive = guard(this), this, session] {
                           return alive && isCurrent(session);
                       };
                       start(m_dm(std::move(e.data), std::move(stillCurrent)), "new_encrypted_message");
                   },
                   [&](live::MessageDeleted& e) { start(onDeleteMessage(std::move(e), session), "delete_message"); },
                   [&](live::MessageChanged& e) { start(onUpdateMessage(std::move(e), session), "update_message"); },
                   [&](live::Reaction& e) { start(onMessageReaction(std::move(e), session), "message_reaction"); },
                   [&](live::ChatCreated& e) { start(onChatCreated(std::move(e), session), "chat_created"); },
                   [&](live::ChatChanged& e) {
                       start(onChatRefresh(e.chatId, session,
                                           e.infoOnly ? QStringLiteral("Failed to refresh chat info for ")
                                                      : QStringLiteral("Failed to refresh chat ")),
                             "chat_updated");
                   },
                   [&](live::ChatDeleted& e) { start(onChatDeleted(std::move(e), session), "chat_deleted"); },
                   [&](live::ChatCleared& e) { start(onChatCleared(std::move(e), session), "chat_cleared"); },
                   [&](live::BalanceChanged& e) { start(onBalanceUpdate(e, session), "balance_update"); },
                   [&](live::PointUpserted& e) { start(onPointUpserted(std::move(e), session), "point_updated"); },
                   [&](live::PointDeleted& e) { start(onPointDeleted(e, session), "point_deleted"); },
                   [&](live::PointFavoriteChanged& e) { start(onPointFavoriteChanged(e, session), "point_favorite"); },
                   // New messages went to their batch above; the rest are never held (see handleEvent).
                   [&](const OneOf<live::NewMessage, live::Membership, live::QrActivated, live::NotificationPushed,
                                   live::ForceLogout, live::Unreadable, live::Unknown> auto&) {
                       finishLiveEvent(order, true, session);
                   },
               },
               held.event);
}

QCoro::Task<> SyncService::onNewMessages(std::vector<HeldMessage> batch)
{
    auto alive = guard(this);
    std::vector<std::pair<quint64, quint64>> events;  // each message's live event and session
    events.reserve(batch.size());
    for (const HeldMessage& held : batch)
        events.emplace_back(held.event, held.session);
    FoldOutcome outcome;
    std::exception_ptr failure;
    try {
        outcome = co_await foldNewMessages(std::move(batch), m_session);
    } catch (...) {
        failure = std::current_exception();
    }
    if (alive) {
        for (const auto& [event, session] : events)
            finishLiveEvent(event, !failure && outcome.complete && !outcome.failed.contains(event), session);
        noteLiveStoreFailure(failure);
    }
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<SyncService::FoldOutcome> SyncService::foldNewMessages(std::vector<HeldMessage> batch, quint64 session)
{
    auto alive = guard(this);
    FoldOutcome outcome;
    QList<Message> messages;
    for (const HeldMessage& held : batch) {
        if (held.session == session)
            messages.push_back(held.message);
    }
    if (messages.isEmpty()) {
        outcome.complete = true;
        co_return outcome;
    }
    // The store counts a message only when it is new to it (one it holds was counted when it came
    // first, live or in a sync), and reads the preview of each chat's last entry only. It names the
    // chats it lacks and leaves their messages out: a chat the user is in is fetched, then its
    // messages go in without a count, since the server's copy already counts them.
    QSet<QString> unseenChats;
    for (const Message& message : std::as_const(messages))
        unseenChats.insert(message.chatId());
    QList<MessageStore::IncomingMessage> entries(messages.size());
    for (qsizetype i = messages.size() - 1; i >= 0; --i) {
        const Message& message = messages[i];
        const QString& chatId = message.chatId();
        const bool own = m_currentUserId && *m_currentUserId == message.senderId();
        const bool last = unseenChats.remove(chatId);  // met first from the end
        // A chat the store lacks takes no count: its row is not there to take it.
        const qint64 unreadDelta = (own || m_activeChats.contains(chatId)) ? 0 : 1;
        // An open chat shows its messages from the store, whether or not the list holds the chat.
        entries[i] = {message, last ? messagePreview(message) : QString(), unreadDelta, m_activeChats.contains(chatId)};
    }
    auto fold = m_db.foldIncomingMessages(entries, m_storeGeneration);
    const QList<QString> absent = co_await std::move(fold);
    if (!alive || !isCurrent(session))
        co_return outcome;
    // Only a chat named by a number can be asked for.
    QList<QString> missingChats;
    for (const QString& chatId : absent) {
        if (json::parseDecimalInteger(chatId))
            missingChats.push_back(chatId);
    }

    for (const QString& chatId : std::as_const(missingChats)) {
        std::optional<QString> failure;
        try {
            const quint64 askedAt = m_db.changeMark();
            const ChatWithActions fetched = co_await m_api->getChatById(chatId);
            if (!alive)
                co_return outcome;
            // A chat the user only watches (its room joined, no membership) stays out of the list.
            if (isCurrent(session) && fetched.actions.role() != ChatRole::guest) {
                auto store = m_db.upsertChat(readIfOpen(fetched.chat), askedAt, m_storeGeneration);
                co_await std::move(store);
                // The user is in it: its messages go in now, counted already in the server's copy.
                QList<MessageStore::IncomingMessage> chatEntries;
                for (const MessageStore::IncomingMessage& e : std::as_const(entries)) {
                    if (e.message.chatId() == chatId)
                        chatEntries.push_back({e.message, e.preview, 0, e.chatOpen});
                }
                if (alive && isCurrent(session))
                    co_await m_db.foldIncomingMessages(chatEntries, m_storeGeneration);
            }
        } catch (...) {
            failure = currentExceptionText();
        }
        if (!alive || !isCurrent(session))
            co_return outcome;
        if (failure) {
            logLine(QStringLiteral("Failed to fetch chat ") + chatId + QStringLiteral(" for new_message: ") + *failure);
            // Neither the chat nor its messages are stored: the sync point waits for a sync.
            for (const HeldMessage& held : batch) {
                if (held.session == session && held.message.chatId() == chatId)
                    outcome.failed.insert(held.event);
            }
            ChatRetry& retry = m_chatRetries[chatId];
            for (const MessageStore::IncomingMessage& e : std::as_const(entries)) {
                if (e.message.chatId() == chatId)
                    retry.messages.push_back(e.message);
            }
            if (!retry.timer)
                retryChatFetchLater(chatId, session);
        }
    }
    outcome.complete = true;
    co_return outcome;
}

QCoro::Task<> SyncService::trackLive(QCoro::Task<> work, quint64 event, quint64 session)
{
    auto alive = guard(this);
    std::exception_ptr failure;
    try {
        co_await std::move(work);
    } catch (...) {
        failure = std::current_exception();
    }
    if (alive)
        finishLiveEvent(event, !failure, session);
    if (failure)
        std::rethrow_exception(failure);
}

quint64 SyncService::beginLiveEvent(std::optional<DateTime> sentAt)
{
    return m_point.beginLive(sentAt);
}

void SyncService::finishLiveEvent(quint64 event, bool applied, quint64 session)
{
    if (!isCurrent(session) || !m_point.finishLive(event, applied, DateTime::now()))
        return;
    if (m_syncPointWrite)
        return;
    m_syncPointWrite = timers().singleShot(SyncPoint::kWriteInterval, [this, session] {
        const quint64 writtenFor = session;
        m_syncPointWrite.reset();
        if (const std::optional<DateTime> point = m_point.point(); point && isCurrent(writtenFor))
            detached(m_db.moveSyncPoint(SyncPoint::toStored(*point), m_storeGeneration),
                     QStringLiteral("SyncService.syncPoint"));
    });
}

QCoro::Task<> SyncService::noteSyncPoint(quint64 failuresAtStart)
{
    auto alive = guard(this);
    const std::optional<QString> stored = co_await m_db.getSyncMeta();
    if (!alive)
        co_return;
    m_point.pointStored(SyncPoint::fromStored(stored), failuresAtStart);
}

QCoro::Task<> SyncService::markChatRead(QString chatId)
{
    m_activeChats.insert(chatId);
    co_await m_db.clearUnreadCount(chatId, m_storeGeneration);
}

void SyncService::markChatInactive(const QString& chatId)
{
    m_activeChats.remove(chatId);
    // What the chat showed while open was read: a copy of it asked for meanwhile and answered
    // after this counts none of it.
    detached(m_db.clearUnreadCount(chatId, m_storeGeneration), QStringLiteral("SyncService.chatClosed"));
}

QCoro::Task<> SyncService::reset()
{
    m_initialized = false;
    m_chatListAhead.reset();  // asked with the sign-in that ends here
    ++m_session;              // whatever the previous session still has running writes nothing from here on
    m_subscription.cancel();
    m_connectionSubscription.cancel();
    m_heldEvents.clear();
    m_point.reset();
    m_waitingMessages.clear();
    m_chatRetries.clear();
    m_catchUpTimer.reset();
    m_catchUpAttempt = 0;
    m_syncRetryTimer.reset();
    m_syncRetryAttempt = 0;
    m_chatListStored = false;
    m_chatListAskedSinceSync = false;
    m_dailyListAskedAt.reset();
    noteDiskFull(false);
    m_socket.disconnect();
    co_await m_db.clearAll();
    m_storeGeneration = m_db.generation();
}

}  // namespace zelmo
