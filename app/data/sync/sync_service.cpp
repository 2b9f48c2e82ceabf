#include "data/sync/sync_service.h"

#include "core/errors/log_categories.h"

#include "core/async/completer.h"
#include "core/async/detached.h"
#include "core/async/guard.h"
#include "core/errors/app_exception.h"
#include "core/time/clock.h"
#include "core/time/date_time.h"
#include "data/datasources/answer_rules.h"
#include "data/datasources/api_data_source.h"
#include "data/datasources/socket_data_source.h"
#include "data/local/store.h"
#include "data/repositories/dm_repository.h"
#include "domain/entities/chat.h"
#include "domain/entities/message.h"
#include "domain/entities/point.h"
#include "domain/entities/wallet.h"

#include <QDebug>
#include <QTimer>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <limits>
#include <utility>

namespace zelmo {

namespace {

std::optional<qint64> s_sharedUserId;

// Chats or messages of the sync answer parsed and stored together, in one turn of the window:
// a page of messages costs about 20 ms to store (each row kept in the search index too).
constexpr int kSyncPage = 50;

// Resumes in a later turn of the event loop, after what waits there (input, paints). No time
// passes, so it is no pause of the service's scheduler, which tests step by hand.
QCoro::Task<> nextTurn()
{
    auto done = std::make_shared<Completer<bool>>();
    QTimer::singleShot(0, [done] { done->complete(true); });
    auto waiting = done->future();
    co_await std::move(waiting);
}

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
    bool compare = false;
    try {
        compare = co_await syncOnce(session);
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
    // Not held up by a long list: live events go out while it is read.
    if (alive && compare && isCurrent(session))
        co_await compareWithWholeList(session);
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<bool> SyncService::syncOnce(quint64 session)
{
    auto alive = guard(this);
    Round round = co_await syncRound(session, false);
    if (!alive || round.over)
        co_return false;
    // A device clock ahead of the server's, with no offset known, began the window too late:
    // what the answer held is stored, and the window is asked once more from the server's time.
    if (SyncRound::after(round.end).askWindowAgain) {
        logLine(QStringLiteral("The first sync began after the server's two days; asking again from its time"));
        round = co_await syncRound(session, true);
        if (!alive || round.over)
            co_return false;
    }
    SyncRound::End& end = round.end;
    const SyncRound::Next next = SyncRound::after(end);
    noteDiskFull(next.diskFull);
    if (next.unreadableInARow > end.unreadableBefore)
        logLine(QStringLiteral("%1 of the answer's %2 elements could not be read; the sync point stays")
                    .arg(end.unreadable)
                    .arg(end.elements));
    m_unreadableAnswers = next.unreadableInARow;
    if (next.holdPoint)
        holdSyncPoint();
    if (next.retry)
        scheduleSyncRetry(session);
    else
        syncSucceeded();
    co_await noteSyncPoint(round.failuresAtStart);
    const bool compare = alive && next.compareWithWholeList && isCurrent(session);
    co_return compare;
}

QCoro::Task<SyncService::Round> SyncService::syncRound(quint64 session, bool windowAsked)
{
    auto alive = guard(this);
    Round round;
    SyncRound::End& end = round.end;
    end.windowAsked = windowAsked;
    end.unreadableBefore = m_unreadableAnswers;
    round.failuresAtStart = m_point.failures();
    const std::optional<QString> stored = co_await m_db.getSyncMeta();
    if (!alive || !isCurrent(session))
        co_return Round::ended();
    const std::optional<DateTime> since = SyncPoint::fromStored(stored);
    end.firstSync = !since;
    // The last try met a full disk: nothing is downloaded again until a small write goes through.
    if (m_diskWasFull) {
        try {
            co_await m_db.setSyncMeta(QStringLiteral("room_checked_at"), DateTime::now().toIso8601String(),
                                      m_storeGeneration);
        } catch (...) {
            end.noRoom = true;
        }
        if (!alive || !isCurrent(session))
            co_return Round::ended();
        if (end.noRoom) {
            logLine(QStringLiteral("The disk is still full; syncing again later"));
            co_return round;
        }
        noteDiskFull(false);
    }
    const unsigned long long fullBefore = m_db.diskFullFailures();
    // Without a sync point the store holds no chats, and an answer of what changed in the last
    // two days would leave older chats out: the whole chat list comes first, and until it is
    // stored no sync point is, so the next sync asks for it again.
    // A first sync tried again after its answer failed has the list already.
    if (!since && !m_chatListStored) {
        m_chatListAskedSinceSync = true;
        end.listStored = co_await fetchAllChats(session, QStringLiteral("Chat list fetch failed: "));
        if (!alive || !isCurrent(session))
            co_return Round::ended();
        m_chatListStored = end.listStored;
    }

    // A first sync's two days are the server's: as this run measured its clock, or as an earlier
    // run did; the answer's own time tells whether they were.
    const DateTime start =
        SyncPoint::syncStart(since, DateTime::fromMillisecondsSinceEpoch(m_db.serverTimeNow(), true));
    std::optional<QString> failure;
    try {
        auto fold = std::make_shared<SyncFold>(m_api->httpClient()->maxAnswerBytes(), session, m_db.changeMark());
        // Stored as it arrives: a page of chats or messages at a time, whatever the answer's length.
        auto reading = m_api->syncSince(start, fold->reader, [this, alive = guard(this), fold] {
            if (!alive)
                throw AppException(QStringLiteral("The sync ended"));
            return storeSyncPages(fold, false);
        });
        co_await std::move(reading);
        if (!alive)
            co_return Round::ended();
        // The server stamped the answer before sending it: its first piece is the nearest moment.
        const DateTime receivedAt = fold->firstPieceAt.value_or(DateTime::now());
        if (const std::optional<DateTime> serverTime = serverTimeOf(*fold->reader); serverTime && isCurrent(session)) {
            co_await noteServerTime(*serverTime, receivedAt);
            if (!alive)
                co_return Round::ended();
            end.windowShort = !since && SyncPoint::firstWindowShort(start, *serverTime);
        }
        const std::optional<AnswerRead> read = co_await finishSyncData(std::move(fold));
        if (!alive || !read)
            co_return Round::ended();
        end.stamped = read->serverTime.has_value();
        end.elements = read->elements;
        end.unreadable = read->unreadable;
        if (SyncRound::after(end).movePoint)
            co_await storeSyncPointBefore(*read->serverTime);
    } catch (...) {
        failure = currentExceptionText();
    }
    if (!alive || !isCurrent(session))
        co_return Round::ended();
    end.failed = failure.has_value();
    if (failure) {
        logLine(QStringLiteral("Sync endpoint failed (") + *failure +
                QStringLiteral("), falling back to individual calls"));
        co_await fallbackSync(session, !m_chatListAskedSinceSync);
        if (!alive || !isCurrent(session))
            co_return Round::ended();
    }
    end.metFullDisk = m_db.diskFullFailures() != fullBefore;
    co_return round;
}

void SyncService::noteDiskFull(bool full)
{
    if (full == m_diskWasFull)
        return;
    m_diskWasFull = full;
    m_storageFull.publish(full);
}

QCoro::Task<> SyncService::noteServerTime(DateTime serverTime, DateTime receivedAt)
{
    auto alive = guard(this);
    m_point.noteServerTime(serverTime, receivedAt);
    const qint64 aheadMs = (serverTime.microsecondsSinceEpoch() - receivedAt.microsecondsSinceEpoch()) / 1000;
    const qint64 estimated = m_db.serverTimeNow();
    m_db.setServerClockOffset(std::chrono::milliseconds(aheadMs));
    m_clockMeasured = true;
    // A whole list asked for before the clock was known (a first sync's) was stamped on the
    // device's: its time moves by what the measurement corrected, or on a device days ahead the
    // first catch-up would take a day to have passed and read the whole list again.
    if (!std::exchange(m_listStampedOnDeviceClock, false))
        co_return;
    const qint64 correction = m_db.serverTimeNow() - estimated;
    std::optional<QString> kept;
    try {
        auto reading = m_db.readSyncMeta(wholeChatListKey());
        kept = co_await std::move(reading);
    } catch (...) {
        if (alive)
            logLine(QStringLiteral("Reading the time of the whole chat list failed: ") + currentExceptionText());
    }
    if (!alive)
        co_return;
    if (const std::optional<qint64> at = kept ? json::parseDecimalInteger(*kept) : std::nullopt)
        co_await noteWholeChatList(*at + correction);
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
    auto fold = std::make_shared<SyncFold>(m_api->httpClient()->maxAnswerBytes(), session, std::nullopt);
    for (qsizetype at = 0; at < body.size(); at += kAnswerPiece) {
        fold->reader->feed(QByteArrayView(body).sliced(at, std::min(kAnswerPiece, body.size() - at)));
        co_await storeSyncPages(fold, false);
        if (!alive)
            co_return false;
    }
    fold->reader->finish();
    const std::optional<AnswerRead> read = co_await finishSyncData(std::move(fold));
    if (!alive || !read || !read->serverTime)
        co_return false;
    SyncRound::End end;
    end.stamped = true;
    end.elements = read->elements;
    end.unreadable = read->unreadable;
    end.unreadableBefore = m_unreadableAnswers;
    if (SyncRound::after(end).movePoint)
        co_await storeSyncPointBefore(*read->serverTime);
    co_return true;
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
    // An element that cannot be read is skipped, counted and logged (what failed, not what it
    // held); the rest is applied and the point moves on, unless most of the answer could not be
    // read (SyncRound): asking again would bring the same element.
    const auto skip = [&](const char* list) {
        ++fold->unreadable;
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
    // A burst (a link that holds the answer back, then hands over megabytes) is stored a page a
    // turn: between pages the window takes its input and paints.
    while (pageReady(List::chats)) {
        if (fold->elements > 0) {
            co_await nextTurn();
            stillCurrent();
        }
        QList<Chat> page;
        page.reserve(qsizetype(kSyncPage));
        for (const Json& e : reader.take(List::chats, size_t(kSyncPage))) {
            ++fold->elements;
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
        if (fold->elements > 0) {
            co_await nextTurn();
            stillCurrent();
        }
        QList<Message> page;
        page.reserve(qsizetype(kSyncPage));
        for (const Json& e : reader.take(List::messages, size_t(kSyncPage))) {
            ++fold->elements;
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

QCoro::Task<std::optional<SyncService::AnswerRead>> SyncService::finishSyncData(std::shared_ptr<SyncFold> fold)
{
    auto alive = guard(this);
    const quint64 session = fold->session;
    try {
        co_await storeSyncPages(fold, true);
    } catch (...) {
        if (!alive || !isCurrent(session))
            co_return std::nullopt;
        throw;
    }
    if (!alive)
        co_return std::nullopt;
    const SyncAnswerReader& answer = *fold->reader;
    if (const Json deleted = answer.member("deleted_message_ids"); deleted.is_array()) {
        for (const Json& e : deleted) {
            const std::optional<QString> id = idText(e);
            if (!id || id->isEmpty())
                continue;
            if (!isCurrent(session))
                co_return std::nullopt;
            co_await m_db.deleteMessage(*id, m_storeGeneration);
            if (!alive)
                co_return std::nullopt;
        }
    }
    if (const Json balance = answer.member("balance"); json::isInteger(balance)) {
        const qint64 value = json::asInt(balance);
        if (!isCurrent(session))
            co_return std::nullopt;
        co_await m_db.updateBalance(value, m_storeGeneration);
        if (!alive)
            co_return std::nullopt;
    }
    // The next start is the server's own time of this answer; without one the point stays: the
    // device's clock is not the server's.
    AnswerRead read{serverTimeOf(answer), fold->elements, fold->unreadable};
    if (!read.serverTime)
        logLine(QStringLiteral("The sync answer carries no readable server time; the sync point stays"));
    for (const auto& [list, name] :
         {std::pair(SyncAnswerReader::List::chats, "chats"), std::pair(SyncAnswerReader::List::messages, "messages")}) {
        const int skipped = answer.skipped(list);
        const int refused = answer.refused(list);
        read.elements += skipped + refused;
        read.unreadable += skipped + refused;
        if (skipped > 0)
            logLine(QStringLiteral("Skipped %1 elements of \"%2\" too large to read")
                        .arg(skipped)
                        .arg(QLatin1String(name)));
        if (refused > 0)
            logLine(QStringLiteral("Skipped %1 elements of \"%2\" not readable as JSON")
                        .arg(refused)
                        .arg(QLatin1String(name)));
    }
    fold.reset();
    returnFreedMemory();
    if (!isCurrent(session))
        co_return std::nullopt;
    co_return read;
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
    auto alive = guard(this);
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
    m_unreadableAnswers = 0;
    m_socket.disconnect();
    co_await m_db.clearAll();
    if (!alive)
        co_return;
    m_storeGeneration = m_db.generation();
}

}  // namespace zelmo
