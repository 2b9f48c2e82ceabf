#include "presentation/pages/chats/universal_search.h"

#include "core/async/guard.h"
#include "core/async/detached.h"
#include "core/errors/log_categories.h"
#include "data/local/sqlite/database.h"
#include "data/local/sqlite/statement.h"

#include "core/errors/app_exception.h"

#include <QDebug>

namespace zelmo {

namespace {

// A local copy paired with its server copy is not shown: the message is found once.
const QString kMessageSearchSql = QStringLiteral(
    "SELECT m.id, m.chat_id, m.content, m.sent_at, c.name AS chat_name, c.color AS chat_color, "
    "c.icon AS chat_icon, c.type AS chat_type FROM messages m "
    "LEFT JOIN chats c ON CAST(c.id AS TEXT) = m.chat_id "
    "WHERE m.content LIKE ? COLLATE NOCASE AND m.paired_with IS NULL ORDER BY m.sent_at DESC, length(m.id) DESC, m.id DESC LIMIT 50");

QString textOr(const sql::Statement& row, int column, const QString& fallback)
{
    if (row.isNull(column))
        return fallback;
    return row.text(column);
}

}  // namespace

QList<MessageHit> queryMessageHits(sql::Database& db, const QString& query)
{
    sql::Statement row = db.prepare(kMessageSearchSql);
    row.bind(1, QStringLiteral("%") + query + QStringLiteral("%"));
    QList<MessageHit> hits;
    while (row.step()) {
        MessageHit hit;
        hit.chatId = textOr(row, 1, QString());
        hit.content = textOr(row, 2, QString());
        hit.chatName = textOr(row, 4, hit.chatName);
        hit.chatColor = textOr(row, 5, hit.chatColor);
        hit.chatIcon = textOr(row, 6, hit.chatIcon);
        if (row.columnType(7) == sql::ColumnType::Integer)
            hit.chatType = row.int64(7);
        hit.sentAt = row.columnType(3) == sql::ColumnType::Integer
                         ? DateTime::fromMillisecondsSinceEpoch(row.int64(3))
                         : DateTime::now();
        hits.push_back(std::move(hit));
    }
    return hits;
}

QCoro::Task<QList<MessageHit>> localMessageSearch(std::shared_ptr<sql::Database> db, QString query)
{
    if (!db)
        co_return QList<MessageHit>();
    try {
        co_return queryMessageHits(*db, query);
    } catch (...) {
        qCWarning(lcChats) << "Local message search failed:" << currentExceptionText();
        co_return QList<MessageHit>();
    }
}

UniversalSearchController::UniversalSearchController(ServerSearch server, LocalSearch local, QObject* parent)
    : QObject(parent), m_server(std::move(server)), m_local(std::move(local))
{
}

bool UniversalSearchController::isEmptyResult() const
{
    return (!m_result || m_result->isEmpty()) && m_messageHits.isEmpty();
}

void UniversalSearchController::onQuery(QString query)
{
    m_query = std::move(query);
    if (!showsResults()) {
        m_result.reset();
        m_searching = false;
        m_messageHits.clear();
        Q_EMIT changed();
        return;
    }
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
    if (!alive || m_query != query)
        co_return;
    m_result = std::move(result);
    m_messageHits = std::move(hits);
    m_searching = false;
    Q_EMIT changed();
}

}  // namespace zelmo

#include "data/local/local_database.h"

namespace zelmo {

QCoro::Task<QList<MessageHit>> searchStoredMessages(LocalDatabase* store, QString query)
{
    std::shared_ptr<sql::Database> db;
    try {
        db = co_await store->database();
    } catch (...) {
        qCWarning(lcChats) << "Local message search has no store:" << currentExceptionText();
        co_return QList<MessageHit>();
    }
    co_return co_await localMessageSearch(std::move(db), std::move(query));
}

}  // namespace zelmo
