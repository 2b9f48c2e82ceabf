#include "data/sync/sync_service.h"

#include "core/async/detached.h"
#include "core/async/guard.h"
#include "core/errors/app_exception.h"
#include "core/time/date_time.h"
#include "core/utils/overloaded.h"
#include "data/datasources/api_data_source.h"
#include "data/datasources/socket_data_source.h"
#include "data/datasources/territory_notices.h"
#include "data/local/store.h"
#include "domain/entities/chat.h"
#include "domain/entities/chat_actions.h"
#include "domain/entities/message.h"

#include <algorithm>
#include <iterator>
#include <utility>

// How live events reach the store: held while a sync runs, dispatched in arrival order, new
// messages folded in batches, and the sync point moved as they are applied.

namespace zelmo {

namespace {

// Messages folded in one transaction at most; the rest wait for the next turn of the event loop.
constexpr size_t kMaxFoldBatch = 500;

}  // namespace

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

}  // namespace zelmo
