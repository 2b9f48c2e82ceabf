/*
 * Runs a server search and a local message search for one query and publishes both outcomes
 * together. onQuery sets the current query and starts a run; the run compares its own copy of the
 * query with the current one before it stores anything. changed() is emitted when a search starts,
 * when it lands and when a short query clears the results. The functions at the end turn matches
 * from the message store into hits.
 */
#include "presentation/pages/chats/universal_search.h"

#include "core/async/guard.h"
#include "core/async/detached.h"
#include "core/errors/log_categories.h"
#include "core/errors/app_exception.h"

#include <QDebug>

namespace zelmo {

UniversalSearchController::UniversalSearchController(ServerSearch server, LocalSearch local, QObject* parent)
    : QObject(parent), m_server(std::move(server)), m_local(std::move(local))
{
}

bool UniversalSearchController::isEmptyResult() const
{
    // Also true while a first search is still running, so it means "nothing found" only once
    // searching() is false.
    return (!m_result || m_result->isEmpty()) && m_messageHits.isEmpty();
}

void UniversalSearchController::onQuery(QString query)
{
    // Set before showsResults(), which reads m_query.
    m_query = std::move(query);
    if (!showsResults()) {
        m_result.reset();
        m_searching = false;
        m_messageHits.clear();
        Q_EMIT changed();
        return;
    }
    // The hits of the query before stay in place until the new ones land.
    m_searching = true;
    Q_EMIT changed();
    detached(runUniversalSearch(m_query), QStringLiteral("universal search"));
}

QCoro::Task<> UniversalSearchController::runUniversalSearch(QString query)
{
    auto alive = guard(this);
    // Both start before either is awaited; each half failing leaves the other standing.
    QCoro::Task<SearchResultDto> server = m_server(query);
    QCoro::Task<QList<MessageHit>> local = m_local(query);
    SearchResultDto result;
    QList<MessageHit> hits;
    try {
        result = co_await std::move(server);
    } catch (...) {
        qCWarning(lcChats) << "Server search failed:" << currentExceptionText();
    }
    try {
        hits = co_await std::move(local);
    } catch (...) {
        qCWarning(lcChats) << "Local message search failed:" << currentExceptionText();
    }
    // If "abc" is typed while "ab" runs, the run for "ab" ends here and leaves m_searching to the
    // newer one.
    if (!alive || m_query != query)
        co_return;
    // After a failed server search this stores a default-made result, so m_result is set even
    // then.
    m_result = std::move(result);
    m_messageHits = std::move(hits);
    m_searching = false;
    Q_EMIT changed();
}

}  // namespace zelmo

#include "data/local/message_store.h"

namespace zelmo {

MessageHit messageHitOf(const StoredMessageMatch& match)
{
    MessageHit hit;
    hit.chatId = match.chatId;
    hit.content = match.content;
    // The fallback is the field's own default, so a match without a chat name stays "Chat".
    hit.chatName = match.chatName.value_or(hit.chatName);
    hit.chatColor = match.chatColor.value_or(hit.chatColor);
    hit.chatIcon = match.chatIcon.value_or(hit.chatIcon);
    hit.chatType = match.chatType.value_or(hit.chatType);
    hit.sentAt = match.sentAt;
    return hit;
}

QCoro::Task<QList<MessageHit>> searchStoredMessages(MessageStore* store, QString query)
{
    QList<MessageHit> hits;
    try {
        if (!store->isOpen())
            co_return hits;
        for (const StoredMessageMatch& match : co_await store->searchMessages(std::move(query)))
            hits.push_back(messageHitOf(match));
    } catch (...) {
        qCWarning(lcChats) << "Local message search failed:" << currentExceptionText();
        // Drops hits gathered before the failure, so the answer is the full list or none.
        hits.clear();
    }
    co_return hits;
}

}  // namespace zelmo
