#include "data/sync/sync_service.h"

#include "core/async/detached.h"
#include "core/async/guard.h"
#include "core/errors/app_exception.h"
#include "core/errors/log_categories.h"
#include "data/datasources/api_data_source.h"
#include "data/local/local_database.h"
#include "domain/entities/chat.h"

#include <QCoro/QCoroTimer>
#include <QDebug>
#include <QTimer>

namespace zelmo {

namespace {
// The first chats of a whole chat list are stored alone (more than a tall window's rows), the
// rest a page at a time.
constexpr qsizetype kFirstChatsPage = 40;
constexpr qsizetype kChatListPage = 200;
constexpr std::chrono::milliseconds kFirstChatsPause{16};
}  // namespace

QCoro::Task<> SyncService::askChatListAhead(std::shared_ptr<ChatListAhead> answer)
{
    auto alive = guard(this);
    std::optional<SyncAnswer::Elements> chats;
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
            auto request = m_api->getUserChatElements();
            chats = co_await std::move(request);
        }
    } catch (...) {
        qCDebug(lcData).noquote() << "[SyncService] The chat list asked ahead failed:" << currentExceptionText();
    }
    answer->complete(std::move(chats));
}

// The answer asked for ahead when there is one (once), else a request now.
QCoro::Task<SyncAnswer::Elements> SyncService::userChats()
{
    auto alive = guard(this);
    if (std::shared_ptr<ChatListAhead> ahead = std::exchange(m_chatListAhead, nullptr)) {
        auto waiting = ahead->future();
        std::optional<SyncAnswer::Elements> chats = co_await std::move(waiting);
        if (chats || !alive)
            co_return chats.value_or(SyncAnswer::Elements());
    }
    qCDebug(lcStartup) << "chat list asked";
    auto request = m_api->getUserChatElements();
    co_return co_await std::move(request);
}

QCoro::Task<> SyncService::letFirstChatsShow()
{
    if (!m_db.chatListUpdates().hasListeners())
        co_return;
    // Bounded: a store that publishes nothing (the write changed no listed row) does not hold the rest up.
    auto published = std::make_shared<Completer<bool>>();
    Subscription once =
        m_db.chatListUpdates().listen([published](const ChatListUpdate&) { published->complete(true); });
    QTimer::singleShot(kFirstChatsPause, [published] { published->complete(false); });
    auto waiting = published->future();
    co_await std::move(waiting);
    once.cancel();
    // A frame for the list to take the rows and paint them.
    auto frame = QCoro::sleepFor(kFirstChatsPause);
    co_await std::move(frame);
}

QCoro::Task<bool> SyncService::fetchAllChats(quint64 session, QString failurePrefix)
{
    auto alive = guard(this);
    std::optional<QString> failure;
    try {
        // A list asked for ahead was asked when that was started.
        const quint64 askedAt = m_chatListAhead ? m_chatListAheadAskedAt : m_db.changeMark();
        auto fetch = userChats();
        SyncAnswer::Elements chats = co_await std::move(fetch);
        if (!alive)
            co_return false;
        qCDebug(lcStartup) << "chat list answered";
        // The newest chats first, stored and shown before the rest is read. An element that
        // cannot be read fails the fetch; the pages stored before it stay, the sync point does not move.
        for (qsizetype pageSize = kFirstChatsPage; !chats.atEnd() && isCurrent(session); pageSize = kChatListPage) {
            QList<Chat> page;
            page.reserve(pageSize);
            for (Json e; page.size() < pageSize && chats.next(e);)
                page.push_back(Chat::fromJson(json::asObject(e)));
            const bool first = pageSize == kFirstChatsPage;
            auto store = m_db.upsertChats(readIfOpen(page), askedAt, m_storeGeneration);
            co_await std::move(store);
            if (!alive)
                co_return false;
            if (first && !chats.atEnd()) {
                auto show = letFirstChatsShow();
                co_await std::move(show);
                if (!alive)
                    co_return false;
            }
        }
        qCDebug(lcStartup) << "chat list stored";
    } catch (...) {
        failure = currentExceptionText();
    }
    if (alive && failure && isCurrent(session))
        logLine(failurePrefix + *failure);
    co_return !failure;
}

}  // namespace zelmo
