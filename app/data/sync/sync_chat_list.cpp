#include "data/sync/sync_service.h"

#include "core/async/detached.h"
#include "core/async/guard.h"
#include "core/errors/app_exception.h"
#include "core/errors/log_categories.h"
#include "data/datasources/api_data_source.h"
#include "data/datasources/chat_list_page.h"
#include "data/datasources/request_failure.h"
#include "data/local/store.h"
#include "domain/entities/chat.h"
#include "domain/entities/chat_actions.h"

#include <QDebug>

namespace zelmo {

namespace {
// The first chats of a whole chat list are stored alone (more than a tall window's rows), the
// rest a page at a time.
constexpr qsizetype kFirstChatsPage = 40;
constexpr qsizetype kChatListPage = 200;
constexpr std::chrono::milliseconds kFirstChatsPause{16};

// A list that says it is one page of several names only some of the user's chats.
bool isPaged(const SyncAnswerReader& reader)
{
    return reader.contains("has_more") || reader.contains("next_cursor") || reader.contains("pagination");
}
}  // namespace

// A whole chat list being read and stored as it arrives.
struct SyncService::ChatListFold {
    ChatListFold(qint64 maxHeldBytes, quint64 session, quint64 askedAt)
        : reader(std::make_shared<SyncAnswerReader>(maxHeldBytes, SyncAnswerReader::Shape::chatList,
                                                    SyncAnswerReader::Elements::text)),
          session(session), askedAt(askedAt)
    {
    }
    std::shared_ptr<SyncAnswerReader> reader;
    quint64 session;
    quint64 askedAt;
    int pages = 0;
    // The chats the list names: the stored ones it leaves out are no longer the user's.
    QSet<qint64> listed;
    // An element whose chat is not known: nothing is removed after such a list.
    bool unknownLeftOut = false;
};

QCoro::Task<> SyncService::pause(std::chrono::milliseconds delay)
{
    auto done = std::make_shared<Completer<bool>>();
    std::shared_ptr<Scheduler::Handle> timer = timers().singleShot(delay, [done] { done->complete(true); });
    auto waiting = done->future();
    co_await std::move(waiting);
}

QCoro::Task<> SyncService::askChatListAhead(std::shared_ptr<ChatListAhead> answer)
{
    auto alive = guard(this);
    std::optional<bool> stored;
    try {
        // Only where the first sync would ask for it: signed in, and nothing synced yet.
        auto readToken = m_api->getToken();
        const std::optional<QString> token = co_await std::move(readToken);
        std::optional<QString> syncedUntil;
        if (alive && token) {
            auto readMeta = m_db.getSyncMeta();
            syncedUntil = co_await std::move(readMeta);
        }
        if (alive && token && !syncedUntil) {
            qCDebug(lcStartup) << "chat list asked ahead";
            // Stored as it arrives, as the first sync would store it.
            auto store = storeChatList(m_session, m_chatListAheadAskedAt, QStringLiteral("Chat list fetch failed: "));
            stored = co_await std::move(store);
        }
    } catch (...) {
        qCDebug(lcData).noquote() << "[SyncService] The chat list asked ahead failed:" << currentExceptionText();
    }
    answer->complete(stored);
}

QCoro::Task<> SyncService::letFirstChatsShow()
{
    auto alive = guard(this);
    if (!m_db.chatListUpdates().hasListeners())
        co_return;
    // Bounded: a store that publishes nothing (the write changed no listed row) does not hold the rest up.
    auto published = std::make_shared<Completer<bool>>();
    Subscription once =
        m_db.chatListUpdates().listen([published](const ChatListUpdate&) { published->complete(true); });
    std::unique_ptr<Scheduler::Handle> bound =
        timers().singleShot(kFirstChatsPause, [published] { published->complete(false); });
    auto waiting = published->future();
    co_await std::move(waiting);
    once.cancel();
    bound.reset();
    if (!alive)
        co_return;
    // A frame for the list to take the rows and paint them.
    co_await pause(kFirstChatsPause);
}

QCoro::Task<> SyncService::storeChatListPages(std::shared_ptr<ChatListFold> fold, bool all)
{
    auto alive = guard(this);
    SyncAnswerReader& reader = *fold->reader;
    using List = SyncAnswerReader::List;
    const auto stillCurrent = [&] {
        if (!alive || !isCurrent(fold->session))
            throw AppException(QStringLiteral("The sync ended"));
    };
    for (;;) {
        const qsizetype pageSize = fold->pages == 0 ? kFirstChatsPage : kChatListPage;
        const size_t waiting = reader.waiting(List::chats);
        if (waiting == 0 || (waiting < size_t(pageSize) && !all && reader.reading(List::chats)))
            break;
        if (fold->pages > 1) {
            // Between pages the window takes its input and paints.
            co_await pause(std::chrono::milliseconds(0));
            stillCurrent();
        }
        // Parsed on a worker: a long list's elements do not hold the window up.
        auto reading = readChatListPageAside(reader.takeText(List::chats, size_t(pageSize)));
        ChatListPage page = co_await std::move(reading);
        stillCurrent();
        reader.countRefused(List::chats, page.refused);
        for (const qint64 id : page.listed)
            fold->listed.insert(id);
        fold->unknownLeftOut = fold->unknownLeftOut || page.unknownLeftOut;
        for (const QString& why : std::as_const(page.unreadable))
            logLine(QStringLiteral("Skipped an unreadable element of the chat list: ") + why);
        auto store = m_db.upsertChats(readIfOpen(page.chats), fold->askedAt, m_storeGeneration);
        co_await std::move(store);
        stillCurrent();
        // The newest chats first, shown before the rest is read.
        if (++fold->pages == 1 && (reader.waiting(List::chats) > 0 || reader.reading(List::chats))) {
            co_await letFirstChatsShow();
            stillCurrent();
        }
    }
}

QCoro::Task<bool> SyncService::storeChatList(quint64 session, quint64 askedAt, QString failurePrefix)
{
    auto alive = guard(this);
    const qint64 askedAtServerMs = m_db.serverTimeNow();
    const bool onDeviceClock = !m_clockMeasured;
    std::optional<QString> failure;
    bool wholeForTheDay = false;
    try {
        auto fold = std::make_shared<ChatListFold>(m_api->httpClient()->maxAnswerBytes(), session, askedAt);
        auto reading = m_api->readUserChats(fold->reader, [this, alive = guard(this), fold] {
            if (!alive)
                throw AppException(QStringLiteral("The sync ended"));
            return storeChatListPages(fold, false);
        });
        const bool whole = co_await std::move(reading);
        if (!alive)
            co_return false;
        qCDebug(lcStartup) << "chat list answered";
        co_await storeChatListPages(fold, true);
        if (!alive)
            co_return false;
        // An empty body, an object without a list, an error envelope: not the list, nothing removed.
        if (!whole)
            throw AppException(QStringLiteral("The answer holds no chat list"));
        const SyncAnswerReader& reader = *fold->reader;
        if (const int skipped = reader.skipped(SyncAnswerReader::List::chats); skipped > 0) {
            fold->unknownLeftOut = true;
            logLine(QStringLiteral("Skipped %1 chats of the chat list too large to read").arg(skipped));
        }
        if (const int refused = reader.refused(SyncAnswerReader::List::chats); refused > 0) {
            fold->unknownLeftOut = true;
            logLine(QStringLiteral("Skipped %1 elements of \"chats\" not readable as JSON").arg(refused));
        }
        SyncRound::ListEnd end;
        end.paged = isPaged(reader);
        end.unreadable = fold->unknownLeftOut;
        if (end.paged)
            logLine(QStringLiteral("The chat list is one page of several; it removes nothing"));
        // A stored chat the whole list leaves out may be one the user left (or lost) meanwhile: it
        // goes when its own read says so.
        if (isCurrent(session)) {
            auto candidates = m_db.chatsNotListed(fold->listed, askedAt);
            const QList<qint64> leftOut = co_await std::move(candidates);
            if (!alive)
                co_return false;
            end.leftOut = leftOut.size();
            const qsizetype toRead = SyncRound::afterList(end).toRead;
            if (toRead > 0) {
                auto confirming = confirmLeftOut(session, leftOut.first(toRead), leftOut.size());
                end.gone = co_await std::move(confirming);
                if (!alive)
                    co_return false;
            }
        }
        wholeForTheDay = SyncRound::afterList(end).wholeForTheDay;
        qCDebug(lcStartup) << "chat list stored";
    } catch (...) {
        failure = currentExceptionText();
    }
    if (alive && failure && isCurrent(session))
        logLine(failurePrefix + *failure);
    if (alive && !failure && wholeForTheDay && isCurrent(session)) {
        co_await noteWholeChatList(askedAtServerMs);
        // Its time is mended once this run measures the server's clock.
        if (alive && onDeviceClock)
            m_listStampedOnDeviceClock = true;
    }
    co_return !failure;
}

QCoro::Task<SyncService::LeftOutWord> SyncService::readLeftOut(qint64 chatId)
{
    try {
        auto reading = m_api->getChatById(QString::number(chatId));
        const ChatWithActions answer = co_await std::move(reading);
        co_return answer.actions.role() == ChatRole::guest ? LeftOutWord::notTheUsers : LeftOutWord::theUsers;
    } catch (const RequestFailure& e) {
        // A chat gone, or closed to the user; any other refusal says nothing of membership.
        const int status = e.statusCode();
        co_return status == 403 || status == 404 || status == 410 ? LeftOutWord::notTheUsers : LeftOutWord::unknown;
    } catch (...) {
        co_return LeftOutWord::unknown;
    }
}

QCoro::Task<qsizetype> SyncService::confirmLeftOut(quint64 session, QList<qint64> toRead, qsizetype leftOut)
{
    auto alive = guard(this);
    qsizetype removed = 0;
    qsizetype kept = 0;
    for (const qint64 chatId : std::as_const(toRead)) {
        const LeftOutWord word = co_await readLeftOut(chatId);
        if (!alive || !isCurrent(session))
            co_return removed;
        if (word == LeftOutWord::notTheUsers) {
            co_await removeChatTelling(chatId, session);
            if (!alive || !isCurrent(session))
                co_return removed;
            ++removed;
        } else if (word == LeftOutWord::theUsers) {
            ++kept;
        }
    }
    logLine(QStringLiteral("The chat list left out %1 stored chats: %2 removed on their own read, %3 still the "
                           "user's, %4 unanswered, %5 left for the next list")
                .arg(leftOut)
                .arg(removed)
                .arg(kept)
                .arg(toRead.size() - removed - kept)
                .arg(leftOut - toRead.size()));
    co_return removed;
}

QCoro::Task<> SyncService::removeChatTelling(qint64 chatId, quint64 session)
{
    auto alive = guard(this);
    auto removal = m_db.removeChat(chatId, m_storeGeneration);
    const ChatStore::RemovedChat removed = co_await std::move(removal);
    // What the user wrote and the server never had goes with the chat: they hear of it once.
    if (alive && removed.tookOwnText() && isCurrent(session))
        m_ownTextLost.publish(removed);
}

QString SyncService::wholeChatListKey()
{
    return QStringLiteral("whole_chat_list_at");
}

QCoro::Task<> SyncService::noteWholeChatList(qint64 askedAtServerMs)
{
    auto alive = guard(this);
    try {
        co_await m_db.setSyncMeta(wholeChatListKey(), QString::number(askedAtServerMs), m_storeGeneration);
    } catch (...) {
        if (alive)
            logLine(QStringLiteral("Keeping the time of the whole chat list failed: ") + currentExceptionText());
    }
}

QCoro::Task<> SyncService::compareWithWholeList(quint64 session)
{
    auto alive = guard(this);
    const qint64 now = m_db.serverTimeNow();
    auto reading = m_db.readSyncMeta(wholeChatListKey());
    const std::optional<QString> stored = co_await std::move(reading);
    if (!alive || !isCurrent(session))
        co_return;
    const std::optional<qint64> kept = stored ? json::parseDecimalInteger(*stored) : std::nullopt;
    switch (SyncRound::wholeListDue(now, kept, m_dailyListAskedAt)) {
    case SyncRound::WholeList::stampNow: co_await noteWholeChatList(now); co_return;
    case SyncRound::WholeList::notYet: co_return;
    case SyncRound::WholeList::read: break;
    }
    m_dailyListAskedAt = now;
    logLine(QStringLiteral("A day since the last whole chat list; comparing the store with it"));
    ++m_dailyListsReading;
    std::exception_ptr failure;
    try {
        co_await storeChatList(session, m_db.changeMark(), QStringLiteral("The daily chat list failed: "));
    } catch (...) {
        failure = std::current_exception();
    }
    if (alive)
        --m_dailyListsReading;
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<bool> SyncService::fetchAllChats(quint64 session, QString failurePrefix)
{
    auto alive = guard(this);
    bool stored = false;
    // The list asked for ahead, when there is one (once), else a request now.
    if (std::shared_ptr<ChatListAhead> ahead = std::exchange(m_chatListAhead, nullptr)) {
        auto waiting = ahead->future();
        const std::optional<bool> aheadStored = co_await std::move(waiting);
        if (!alive)
            co_return false;
        stored = aheadStored.value_or(false);
    }
    if (!stored) {
        qCDebug(lcStartup) << "chat list asked";
        stored = co_await storeChatList(session, m_db.changeMark(), std::move(failurePrefix));
        if (!alive)
            co_return false;
    }
    co_return stored;
}

}  // namespace zelmo
