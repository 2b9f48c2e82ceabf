/*
 * Tries again what the sync service could not finish: fetching a chat, catching up after a full
 * disk, and running a failed sync. Attempt counters, one per chat and one for each of the two
 * kinds of sync, feed the same doubling delay. Work started by a timer carries the session it was
 * planned in and stops once that session is no longer current. A set m_catchUpTimer also blocks
 * the plain sync retry, so the point at which it is cleared matters.
 */
#include "data/sync/sync_service.h"

#include "core/async/detached.h"
#include "core/async/guard.h"
#include "core/async/scheduler.h"
#include "core/errors/app_exception.h"
#include "data/datasources/api_data_source.h"
#include "data/datasources/request_failure.h"
#include "data/local/store.h"
#include "data/local/sqlite/sql_error.h"
#include "domain/entities/chat.h"
#include "domain/entities/chat_actions.h"

#include <algorithm>

namespace zelmo {

namespace {

constexpr std::chrono::milliseconds kFirstRetry{2000};
constexpr std::chrono::milliseconds kLongestRetry{300'000};

std::chrono::milliseconds retryDelay(int attempt)
{
    // Attempt 0 waits 2 s, attempt 7 waits 256 s, and attempt 8 would give 512 s but is cut to 300
    // s. The counters have no upper limit of their own, so the shift is held at 10 to keep the
    // product from overflowing.
    const std::chrono::milliseconds delay = kFirstRetry * (qint64(1) << std::min(attempt, 10));
    return std::min(delay, kLongestRetry);
}

// A refusal that asking again will not change (the chat is gone or not the user's).
bool isFinalRefusal(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const RequestFailure& e) {
        const int status = e.statusCode();
        // 408 (timeout) and 429 (too many requests) can pass with time, so they are not final, and
        // neither are 5xx answers: 404 ends the tries, 503 does not.
        return status >= 400 && status < 500 && status != 408 && status != 429;
    } catch (...) {
        return false;
    }
}

bool isDiskFullFailure(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const sql::SqlError& e) {
        return e.isDiskFull();
    } catch (...) {
        return false;
    }
}

}  // namespace

void SyncService::setScheduler(std::shared_ptr<Scheduler> scheduler)
{
    m_timers = std::move(scheduler);
}

Scheduler& SyncService::timers()
{
    if (!m_timers)
        m_timers = Scheduler::qtTimers();
    return *m_timers;
}

void SyncService::retryChatFetchLater(QString chatId, quint64 session)
{
    ChatRetry& retry = m_chatRetries[chatId];
    const std::chrono::milliseconds delay = retryDelay(retry.attempt++);
    retry.timer = timers().singleShot(delay, [this, chatId, session] {
        detached(retryChatFetch(chatId, session), QStringLiteral("SyncService.chatRetry"));
    });
}

QCoro::Task<> SyncService::retryChatFetch(QString chatId, quint64 session)
{
    auto alive = guard(this);
    if (!isCurrent(session))
        co_return;
    std::exception_ptr failure;
    try {
        // A later message of the chat may have brought it meanwhile.
        bool stored = false;
        if (const std::optional<qint64> id = json::parseDecimalInteger(chatId)) {
            const qint64 numericId = *id;
            stored = co_await m_db.hasChat(numericId);
        }
        if (!alive || !isCurrent(session))
            co_return;
        if (!stored) {
            // The mark goes to upsertChat with the answer, so it is taken before the request:
            // changes made during the wait then count as newer than it.
            const quint64 askedAt = m_db.changeMark();
            const ChatWithActions fetched = co_await m_api->getChatById(chatId);
            if (!alive || !isCurrent(session))
                co_return;
            // A chat the user only watches stays out of the list, as on the first try.
            if (fetched.actions.role() != ChatRole::guest) {
                auto store = m_db.upsertChat(readIfOpen(fetched.chat), askedAt, m_storeGeneration);
                co_await std::move(store);
                if (!alive || !isCurrent(session))
                    co_return;
                // Its live messages, left out while the store lacked it, go in now; the server's
                // count already holds them. Its newest stored message is its last message.
                QList<MessageStore::IncomingMessage> entries;
                // Looked up afresh, because the entry may have been erased during the waits above.
                if (auto at = m_chatRetries.find(chatId); at != m_chatRetries.end()) {
                    for (const Message& m : std::exchange(at->second.messages, {}))
                        entries.push_back({m, QString(), 0});
                }
                if (!entries.isEmpty()) {
                    entries.last().preview = messagePreview(entries.last().message);
                    co_await m_db.foldIncomingMessages(entries, m_storeGeneration);
                }
                if (!alive || !isCurrent(session))
                    co_return;
                co_await restoreLastMessage(chatId, session);
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive || !isCurrent(session))
        co_return;
    if (!failure) {
        // A chat already in the store, or one the user is only a guest of, ends here too.
        m_chatRetries.erase(chatId);
        co_return;
    }
    logLine(QStringLiteral("Fetching chat ") + chatId + QStringLiteral(" again failed: ") + failureTextOf(failure));
    if (isFinalRefusal(failure))
        m_chatRetries.erase(chatId);
    else
        retryChatFetchLater(chatId, session);
}

// m_catchUpTimer stays set from planning until the catch-up has run, so a burst of refused
// messages leads to one catch-up, not one each.
void SyncService::noteLiveStoreFailure(const std::exception_ptr& failure)
{
    // Live messages the full disk refused are not in the store, and the sync point stays before
    // them: a catch-up brings them once there is room, without waiting for a restart.
    if (!failure || !isDiskFullFailure(failure) || m_catchUpTimer)
        return;
    scheduleFullStoreCatchUp(m_session);
}

void SyncService::scheduleFullStoreCatchUp(quint64 session)
{
    const std::chrono::milliseconds delay = retryDelay(m_catchUpAttempt++);
    m_catchUpTimer = timers().singleShot(delay, [this, session] {
        detached(catchUpAfterFullStore(session), QStringLiteral("SyncService.fullStoreCatchUp"));
    });
}

QCoro::Task<> SyncService::catchUpAfterFullStore(quint64 session)
{
    auto alive = guard(this);
    if (!isCurrent(session)) {
        m_catchUpTimer.reset();
        co_return;
    }
    // initialSync handles a failed round itself and can return normally after a refused write, so
    // the store's counter is compared as well: 3 before and 4 after means the disk was full again.
    const unsigned long long fullBefore = m_db.diskFullFailures();
    std::exception_ptr failure;
    try {
        co_await initialSync(session);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive)
        co_return;
    // Held through the sync because scheduleSyncRetry does nothing while it is set; otherwise the
    // same failure could plan two retries.
    m_catchUpTimer.reset();
    if (!isCurrent(session))
        co_return;
    if (m_db.diskFullFailures() != fullBefore) {
        logLine(QStringLiteral("The disk is still full; catching up again later"));
        scheduleFullStoreCatchUp(session);
        co_return;
    }
    if (failure)
        logLine(QStringLiteral("Catching up after a full disk failed: ") + failureTextOf(failure));
    m_catchUpAttempt = 0;
}

void SyncService::scheduleSyncRetry(quint64 session)
{
    // A catch-up for a full disk has its own back-off.
    if (m_syncRetryTimer || m_catchUpTimer || !isCurrent(session))
        return;
    const std::chrono::milliseconds delay = retryDelay(m_syncRetryAttempt++);
    logLine(QStringLiteral("Syncing again in %1 s").arg(delay.count() / 1000));
    m_syncRetryTimer = timers().singleShot(delay, [this, session] {
        // Cleared before the sync starts: while it is set, scheduleSyncRetry returns early, so a
        // failure of this sync could not plan the next try.
        m_syncRetryTimer.reset();
        if (isCurrent(session))
            detached(initialSync(session), QStringLiteral("SyncService.syncRetry"));
    });
}

void SyncService::syncSucceeded()
{
    // fallbackSync reads the chat list only while this is false. It stays true through failed
    // tries, so they do not download the list each time; a sync that needs no retry allows it once
    // more.
    m_chatListAskedSinceSync = false;
    m_syncRetryAttempt = 0;
    m_syncRetryTimer.reset();
}

QString SyncService::failureTextOf(const std::exception_ptr& failure)
{
    try {
        // currentExceptionText works on the exception being handled, so the stored one is thrown
        // again first; it must not be null.
        std::rethrow_exception(failure);
    } catch (...) {
        return currentExceptionText();
    }
}

}  // namespace zelmo
