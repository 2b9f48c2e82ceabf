#include "data/local/sqlite_store.h"
#include "data/local/local_database_schema.h"

#include "core/errors/app_exception.h"
#include "core/json/json.h"
#include "core/utils/text_rules.h"
#include "data/local/kept_reader.h"
#include "data/local/sqlite/database.h"

#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QSet>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <atomic>
#include <optional>

namespace zelmo {

namespace {

// A failed send whose outcome is unknown: the server may have stored it. Stored "failed" is a
// known failure (refused, or never sent).
const QByteArrayView kUnconfirmed("unconfirmed");

// Column positions of LocalDatabaseSchema::messagePageQuery().
enum MessageColumn {
    kId,
    kChatId,
    kSenderId,
    kContent,
    kType,
    kIsPinned,
    kSentAt,
    kExpiresAt,
    kSenderJson,
    kReactionsJson,
    kMetadata,
    kStatus
};

constexpr qsizetype kMaxDecodedSenders = 512;
// Twice the largest card its bounded texts can make: a larger one was stored before they were
// bounded, and is not parsed again on every read.
constexpr qsizetype kMaxStoredSenderBytes = qsizetype{256} * 1024;

QString requireMessageText(const sql::Statement& st, int column, const char* name)
{
    // One read of the column: SQLite gives no text for NULL, so no separate type check is needed.
    const QByteArrayView utf8 = st.textUtf8(column);
    if (utf8.isNull())
        throw AppException(QStringLiteral("Stored message lacks %1").arg(QLatin1String(name)));
    return QString::fromUtf8(utf8);
}

// The column is NOT NULL in every schema: its type is asked only when the value reads as 0.
qint64 requireMessageInt(const sql::Statement& st, int column, const char* name)
{
    const qint64 value = st.int64(column);
    if (value == 0 && st.isNull(column))
        throw AppException(QStringLiteral("Stored message lacks %1").arg(QLatin1String(name)));
    return value;
}

// The stored names compared as bytes: no text is built for them.
MessageStatus statusFromUtf8(QByteArrayView name)
{
    if (name == QByteArrayView("sending"))
        return MessageStatus::sending;
    if (name == QByteArrayView("failed") || name == kUnconfirmed)
        return MessageStatus::failed;
    return MessageStatus::sent;
}

MessageType typeFromUtf8(QByteArrayView name)
{
    if (name == QByteArrayView("image"))
        return MessageType::image;
    if (name == QByteArrayView("video"))
        return MessageType::video;
    if (name == QByteArrayView("system"))
        return MessageType::system;
    return MessageType::text;
}

// Every row of a page, and most rows of a batch, carry the same chat id: the text last decoded
// is shared rather than decoded again.
QString storedChatId(const sql::Statement& st)
{
    thread_local QByteArray lastKey;
    thread_local QString lastId;
    const QByteArrayView utf8 = st.textUtf8(kChatId);
    if (!utf8.isNull() && !lastKey.isNull() && utf8 == lastKey)
        return lastId;
    QString id = requireMessageText(st, kChatId, "chat_id");
    lastKey = QByteArray(utf8.data(), utf8.size());
    lastId = id;
    return id;
}

Json parseStored(const sql::Statement& st, int column)
{
    const QByteArrayView v = st.textUtf8(column);
    return json::parse(QByteArray(v.data(), v.size()));
}

// The text as a LIKE pattern that matches only itself (escape character "\").
QString likeEscaped(QString text)
{
    text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    text.replace(QLatin1Char('%'), QStringLiteral("\\%"));
    text.replace(QLatin1Char('_'), QStringLiteral("\\_"));
    return text;
}

// A search's matches, or why it could not run.
struct SearchAnswer {
    QList<StoredMessageMatch> matches;
    std::optional<QString> failure;
};

// How many of the newest messages a search looks through before it asks the index: a text that
// many messages hold fills its page among them, and one that fills no page there has few matches
// in all, which the index finds and sorts cheaply.
constexpr int kSearchWalk = 2000;

QList<StoredMessageMatch> readRows(sql::Statement& st)
{
    const auto text = [&st](int column) { return st.isNull(column) ? std::optional<QString>() : st.text(column); };
    QList<StoredMessageMatch> out;
    while (st.step()) {
        StoredMessageMatch match;
        match.chatId = text(0).value_or(QString());
        match.content = text(1).value_or(QString());
        if (st.columnType(2) == sql::ColumnType::integer)
            match.sentAt = DateTime::fromMillisecondsSinceEpoch(st.int64(2));
        match.chatName = text(3);
        match.chatColor = text(4);
        match.chatIcon = text(5);
        if (st.columnType(6) == sql::ColumnType::integer)
            match.chatType = st.int64(6);
        out.push_back(std::move(match));
    }
    return out;
}

// The first characters of the trigrams that hold the text: each character as typed or in the case
// the index may have folded it to (the index folds every letter, LIKE only ASCII ones).
QList<QByteArray> foldedPrefixes(const QString& text)
{
    QList<QByteArray> prefixes{QByteArray()};
    for (const uint code : text.toUcs4()) {
        const auto c = char32_t(code);
        QList<QByteArray> longer;
        for (const char32_t form : {c, QChar::toLower(c), QChar::toCaseFolded(c)}) {
            const QByteArray utf8 = QString::fromUcs4(&form, 1).toUtf8();
            for (const QByteArray& p : prefixes)
                if (!longer.contains(p + utf8))
                    longer << p + utf8;
        }
        prefixes = std::move(longer);
    }
    return prefixes;
}

// The newest matches, in the order of LocalDatabaseSchema::messageSearchQuery().
QList<StoredMessageMatch> readMatches(sql::Database& db, const QString& query, int limit)
{
    const QString pattern = QStringLiteral("%") + likeEscaped(query) + QStringLiteral("%");
    if (query.isEmpty()) {
        // Every message matches: the walk of the index the ordering takes ends at the limit.
        auto st = db.prepare(LocalDatabaseSchema::messageSearchQuery());
        st.bind(1, pattern);
        st.bind(2, limit);
        return readRows(st);
    }
    if (limit >= 0) {
        // The newest messages first: when they hold the page, nothing older is read.
        auto end = db.prepare(LocalDatabaseSchema::newestWalkEndQuery());
        end.bind(1, kSearchWalk - 1);
        if (end.step() && end.columnType(0) == sql::ColumnType::integer) {
            const qint64 since = end.int64(0);
            end.reset();
            auto st = db.prepare(LocalDatabaseSchema::walkedMessageSearchQuery());
            st.bind(1, pattern);
            st.bind(2, limit);
            st.bind(3, since);
            QList<StoredMessageMatch> walked = readRows(st);
            if (walked.size() >= limit)
                return walked;
        }
    }
    // Fewer matches than a page among them: every match, from the index, sorted.
    if (query.toUcs4().size() >= 3) {
        auto st = db.prepare(LocalDatabaseSchema::indexedMessageSearchQuery());
        st.bind(1, pattern);
        st.bind(2, limit);
        // One phrase: the text in double quotes, a quote in it doubled.
        QString phrase = query;
        phrase.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        st.bind(3, QStringLiteral("\"") + phrase + QStringLiteral("\""));
        return readRows(st);
    }
    // Shorter than a trigram: every character of a text begins one (the index reads two more
    // after each text's end), so the trigrams the text begins lead to every row that holds it.
    const QList<QByteArray> prefixes = foldedPrefixes(query);
    auto st = db.prepare(LocalDatabaseSchema::shortMessageSearchQuery(int(prefixes.size())));
    st.bind(1, pattern);
    st.bind(2, limit);
    // No UTF-8 text has a byte 0xFF: every term beginning with a prefix sorts below it with one.
    QList<QByteArray> bounds;
    for (const QByteArray& prefix : prefixes)
        bounds << prefix << prefix + '\xff';
    for (int i = 0; i < bounds.size(); ++i)
        st.bindUtf8(3 + i, bounds[i]);  // bound in place: the list outlives the reading
    return readRows(st);
}

// The search worker's reader, kept from one keystroke to the next. It belongs to the pool's one
// thread.
KeptReader& keptReader()
{
    thread_local KeptReader kept;
    return kept;
}

// On a worker: the search over a connection of its own, so typing never waits on the store.
SearchAnswer searchFile(const QString& path, const std::weak_ptr<sql::Database>& opening, const QString& query,
                        int limit)
{
    KeptReader& kept = keptReader();
    try {
        return {readMatches(kept.open(path, opening), query, limit), std::nullopt};
    } catch (...) {
        kept = {};
        return {{}, currentExceptionText()};
    }
}

// Closes the kept reader: the file it reads is closed or about to be moved away.
void releaseReader()
{
    keptReader() = {};
}

// Whether the searches' pool is there to ask: a store closed before any search, or after the
// pool went at exit, has no reader to release.
enum class PoolState { none, live, gone };
std::atomic<PoolState> searchPoolState{PoolState::none};

// The searches' one thread: a keystroke's search waits for the one before, never beside it.
struct SearchPool : QThreadPool {
    SearchPool()
    {
        setMaxThreadCount(1);
        searchPoolState = PoolState::live;
    }
    ~SearchPool() override
    {
        searchPoolState = PoolState::gone;
        waitForDone();  // the thread ends, and its reader with it
    }
};

}  // namespace

Message SqliteStore::msgFromRow(const sql::Statement& st)
{
    Message::Data m;
    m.senderId = requireMessageInt(st, kSenderId, "sender_id");
    // Columns are read once each: SQLite gives no text for NULL, and each call costs a lookup.
    if (const QByteArrayView stored = st.textUtf8(kSenderJson);
        !stored.isNull() && stored.size() <= kMaxStoredSenderBytes) {
        if (auto hit = m_decodedSenders.constFind(m.senderId);
            hit != m_decodedSenders.cend() && QByteArrayView(hit->json) == stored) {
            m.sender = hit->sender;
        } else {
            try {
                m.sender = MessageSender::fromJson(json::asObject(parseStored(st, kSenderJson)));
                if (m_decodedSenders.size() >= kMaxDecodedSenders)
                    m_decodedSenders.clear();
                m_decodedSenders.insert(m.senderId, DecodedSender{QByteArray(stored.data(), stored.size()), *m.sender});
            } catch (const std::exception&) {
                m.sender.reset();  // a damaged card leaves the message without one
            }
        }
    }
    m.reactions = storedReactions(st, kReactionsJson);
    m.status = statusFromUtf8(st.textUtf8(kStatus));  // NULL reads as sent
    m.id = requireMessageText(st, kId, "id");
    m.chatId = storedChatId(st);
    // Stores written before texts were bounded on receipt may still hold huge ones.
    m.content = boundedText(requireMessageText(st, kContent, "content"), kMaxMessageText);
    m.type = typeFromUtf8(st.textUtf8(kType));  // NULL reads as text
    m.isPinned = st.int64(kIsPinned) == 1;      // NULL reads as 0
    m.sentAt = DateTime::fromMillisecondsSinceEpoch(requireMessageInt(st, kSentAt, "sent_at"));
    if (!st.isNull(kExpiresAt))
        m.expiresAt = DateTime::fromMillisecondsSinceEpoch(st.int64(kExpiresAt));
    m.metadata = st.optText(kMetadata);
    return Message(std::move(m));
}

QList<MessageReaction> SqliteStore::storedReactions(const sql::Statement& st, int column)
{
    QList<MessageReaction> reactions;
    if (!st.isNull(column)) {
        try {
            const Json arr = parseStored(st, column);
            for (const Json& e : json::asArray(arr))
                reactions.push_back(MessageReaction::fromJson(e));
        } catch (const std::exception&) {
            reactions.clear();
        }
    }
    return reactions;
}

QList<Message> SqliteStore::readMessages(const QString& chatId, int limit, int offset)
{
    auto st = db().prepare(LocalDatabaseSchema::messagePageQuery());
    // Bound as UTF-8, the database's own encoding: SQLite converts nothing.
    const QByteArray chatKey = chatId.toUtf8();
    st.bindUtf8(1, chatKey);
    st.bind(2, limit);
    st.bind(3, offset);
    QList<Message> out;
    out.reserve(std::clamp(limit, 0, 256));
    while (st.step())
        out.push_back(msgFromRow(st));
    return out;
}

QCoro::Task<QList<Message>> SqliteStore::getMessages(QString chatId, int limit, int offset)
{
    co_return readMessages(chatId, limit, offset);
}

QList<Message> SqliteStore::readNewestPage(const QString& chatId, int limit)
{
    // The local copies through the id index: a chat has few of them, however many messages.
    auto st = db().prepare(QStringLiteral(
        "SELECT id, chat_id, sender_id, content, type, is_pinned, sent_at, expires_at, sender_json, reactions_json,"
        " metadata, status FROM messages WHERE id >= 'local-' AND id < 'local.' AND +chat_id = ?"
        " AND paired_with IS NULL AND status <> 'sent' ORDER BY sent_at DESC, length(id) DESC, id DESC"));
    st.bind(1, chatId);
    QList<Message> out;
    QSet<QString> unsent;
    while (st.step()) {
        out.push_back(msgFromRow(st));
        unsent.insert(out.back().id());
    }
    for (Message& m : readMessages(chatId, limit, 0))
        if (!unsent.contains(m.id()))
            out.push_back(std::move(m));
    return out;
}

QCoro::Task<QList<Message>> SqliteStore::getNewestPage(QString chatId, int limit)
{
    co_return readNewestPage(chatId, limit);
}

QCoro::Task<QList<StoredMessageMatch>> SqliteStore::searchMessages(QString query, int limit)
{
    const QString path = db().path();
    std::weak_ptr<sql::Database> opening = m_db;
    QFuture<SearchAnswer> answered =
        QtConcurrent::run(&searchPool(), &searchFile, path, std::move(opening), std::move(query), limit);
    // Nothing of the store is read after the wait: it may have been closed or emptied meanwhile.
    SearchAnswer answer = co_await answered;
    if (answer.failure)
        throw AppException(*answer.failure);
    co_return std::move(answer.matches);
}

QThreadPool& SqliteStore::searchPool()
{
    static SearchPool pool;
    return pool;
}

void SqliteStore::releaseSearchReader()
{
    // After any search already asked for, before any later one: the pool has one thread.
    if (searchPoolState == PoolState::live)
        searchPool().start(&releaseReader);
}

QCoro::Task<bool> SqliteStore::hasMessage(QString messageId)
{
    auto st = db().prepare(QStringLiteral("SELECT 1 FROM messages WHERE id = ? LIMIT 1"));
    st.bind(1, messageId);
    co_return st.step();
}

bool SqliteStore::isNewestStored(const Message& message)
{
    auto st = db().prepare(LocalDatabaseSchema::newestMessageIdQuery());
    st.bind(1, message.chatId());
    return st.step() && st.optText(0) == message.id();
}

QCoro::Task<bool> SqliteStore::isKnownFailedSend(QString localId)
{
    auto st = db().prepare(QStringLiteral("SELECT 1 FROM messages WHERE id = ? AND status = 'failed' LIMIT 1"));
    st.bind(1, localId);
    co_return st.step();
}

QCoro::Task<qint64> SqliteStore::countUnsentMessages()
{
    // Through the id index: only the local copies are looked at.
    auto st = db().prepare(QStringLiteral("SELECT COUNT(*) FROM messages WHERE id >= 'local-' AND id < 'local.'"
                                          " AND paired_with IS NULL AND status <> 'sent'"));
    co_return st.step() ? st.int64(0) : 0;
}

bool SqliteStore::chatRemovedHere(const QString& chatId)
{
    if (m_chatRemovedAt.isEmpty())
        return false;
    const std::optional<qint64> id = json::parseDecimalInteger(chatId);
    if (!id || !m_chatRemovedAt.contains(*id))
        return false;
    auto st = db().prepare(QStringLiteral("SELECT 1 FROM chats WHERE id = ? LIMIT 1"));
    st.bind(1, *id);
    return !st.step();
}

bool SqliteStore::wasCleared(const Message& message) const
{
    const auto at = m_chatClearedAt.constFind(message.chatId());
    return at != m_chatClearedAt.cend() && !message.id().startsWith(QLatin1String("local-")) &&
           message.sentAt().millisecondsSinceEpoch() <= *at;
}

}  // namespace zelmo
