#include "data/local/sqlite_store.h"
#include "data/local/local_database_schema.h"

#include "core/utils/text_rules.h"

#include "core/errors/app_exception.h"
#include "core/errors/log_categories.h"
#include "core/json/json.h"
#include "core/json/json_writer.h"
#include "data/local/sqlite/database.h"
#include "data/local/sqlite/transaction.h"
#include "data/local/stored_chat_text.h"

#include <QHash>
#include <QMutex>
#include <QSet>

#include <algorithm>
#include <iterator>
#include <vector>

namespace zelmo {

namespace {

// The id breaks ties so chats with the same activity time keep one order.
const QString kChatRowColumns =
    QStringLiteral("SELECT c.*, d.text AS draft_text, d.updated_at AS draft_updated_at,"
                   " MAX(COALESCE(d.updated_at, 0), COALESCE(c.last_message_at, 0), c.updated_at) AS activity_at");
const QString kJoinDrafts = QStringLiteral(" LEFT JOIN drafts d ON d.chat_id = CAST(c.id AS TEXT)");
const QString kByActivity = QStringLiteral(" ORDER BY activity_at DESC, c.id DESC");
const QString kSelectChatRows = kChatRowColumns + QStringLiteral(" FROM chats c") + kJoinDrafts;
const QString kSelectChats = kSelectChatRows + kByActivity;
const QString kSelectChatRow = kSelectChatRows + QStringLiteral(" WHERE c.id = ?");
// The same order from the chats' activity index and the drafts alone: the chats' rows, with
// their stored texts, are not read. The inner MAX is the index's expression.
const QString kSelectChatOrder =
    QStringLiteral(
        "SELECT c.id, MAX(COALESCE(d.updated_at, 0), MAX(COALESCE(c.last_message_at, 0), c.updated_at)) AS activity_at"
        " FROM chats c") +
    kJoinDrafts + kByActivity;
// The first chats are among the first by their own times and the chats with a draft (a draft
// only makes a chat newer): those few rows are read and ordered, not every chat.
const QString& selectFirstChats()
{
    static const QString query = kChatRowColumns + QStringLiteral(" FROM (SELECT id FROM (") +
                                 LocalDatabaseSchema::chatsByOwnActivityQuery() +
                                 QStringLiteral(") UNION SELECT CAST(chat_id AS INTEGER) FROM drafts) t"
                                                " JOIN chats c ON c.id = t.id") +
                                 kJoinDrafts + kByActivity + QStringLiteral(" LIMIT ?1");
    return query;
}

qint64 nowMs()
{
    return DateTime::now().millisecondsSinceEpoch();
}

// The newest copy of a chat not yet on the server (sending, unconfirmed or failed), as its
// screen lists it: what the row shows while the chat has no line of the server's.
ChatRow withNewestUnsent(sql::Database& db, ChatRow row)
{
    if (row.lastMessage() && !row.lastMessage()->isEmpty())
        return row;
    auto st = db.prepare(QStringLiteral(
        "SELECT content, sent_at FROM messages WHERE chat_id = ? AND id >= 'local-' AND id < 'local.'"
        " AND paired_with IS NULL AND status <> 'sent' ORDER BY sent_at DESC, length(id) DESC, id DESC LIMIT 1"));
    st.bind(1, QString::number(row.id()));
    if (!st.step())
        return row;
    ChatRow::Data data = row.data();
    data.unsentText = st.optText(0).value_or(QString());
    data.unsentAt = DateTime::fromMillisecondsSinceEpoch(st.int64(1));
    return ChatRow(std::move(data));
}

DateTime localFromMs(qint64 ms)
{
    return DateTime::fromMillisecondsSinceEpoch(ms);
}

void bindAndWriteChat(sql::Statement& st, const Chat& chat, QByteArray& buffer);

// The row's draft, when it has one, laid over the chat.
Chat withStoredDraft(const sql::Statement& st, int draftText, int draftUpdatedAt, Chat chat)
{
    if (draftText < 0 || st.columnType(draftText) != sql::ColumnType::text)
        return chat;
    const QString draft = st.text(draftText);
    if (isBlank(draft))
        return chat;
    return chat.copyWith(draft,
                         localFromMs(draftUpdatedAt < 0 || st.isNull(draftUpdatedAt) ? 0 : st.int64(draftUpdatedAt)));
}

}  // namespace

// Column positions of one result, looked up once per query.
struct SqliteStore::ChatColumns {
    int id, name, description, icon, color, level, type, ownerId, username, address, unreadCount, lastMessage,
        memberCount, createdAt, updatedAt, allowPoints, allowMessages, pointCreationFee, background,
        notificationsEnabled, dataJson, draftText, draftUpdatedAt, activityAt;

    explicit ChatColumns(const sql::Statement& st)
        : id(st.columnIndex(u"id")), name(st.columnIndex(u"name")), description(st.columnIndex(u"description")),
          icon(st.columnIndex(u"icon")), color(st.columnIndex(u"color")), level(st.columnIndex(u"level")),
          type(st.columnIndex(u"type")), ownerId(st.columnIndex(u"owner_id")), username(st.columnIndex(u"username")),
          address(st.columnIndex(u"address")), unreadCount(st.columnIndex(u"unread_count")),
          lastMessage(st.columnIndex(u"last_message")), memberCount(st.columnIndex(u"member_count")),
          createdAt(st.columnIndex(u"created_at")), updatedAt(st.columnIndex(u"updated_at")),
          allowPoints(st.columnIndex(u"allow_points")), allowMessages(st.columnIndex(u"allow_messages")),
          pointCreationFee(st.columnIndex(u"point_creation_fee")), background(st.columnIndex(u"background")),
          notificationsEnabled(st.columnIndex(u"notifications_enabled")), dataJson(st.columnIndex(u"data_json")),
          draftText(st.columnIndex(u"draft_text")), draftUpdatedAt(st.columnIndex(u"draft_updated_at")),
          activityAt(st.columnIndex(u"activity_at"))
    {
    }
};

namespace {

qint64 requireInt(const sql::Statement& st, int column, const char* name)
{
    if (column < 0 || st.isNull(column))
        throw AppException(QStringLiteral("Stored chat lacks %1").arg(QLatin1String(name)));
    return st.int64(column);
}

QString requireText(const sql::Statement& st, int column, const char* name)
{
    if (column < 0 || st.isNull(column))
        throw AppException(QStringLiteral("Stored chat lacks %1").arg(QLatin1String(name)));
    return st.text(column);
}

std::optional<QString> optText(const sql::Statement& st, int column)
{
    return column < 0 ? std::nullopt : st.optText(column);
}

qint64 intOr(const sql::Statement& st, int column, qint64 fallback)
{
    return column < 0 || st.isNull(column) ? fallback : st.int64(column);
}

// 1 and null are true, anything else false.
bool flag(const sql::Statement& st, int column)
{
    return column < 0 || st.isNull(column) || st.int64(column) == 1;
}

// Reading from the columns, for rows whose stored JSON is missing or damaged.
}  // namespace

Chat SqliteStore::chatFromColumns(const sql::Statement& st, const ChatColumns& c)
{
    Chat::Data d;
    d.id = requireInt(st, c.id, "id");
    // Bounded as a decoded chat is, so a row read from its columns shows what the chat does.
    d.name = boundedText(requireText(st, c.name, "name"), kMaxNameText);
    d.description = optText(st, c.description);
    d.icon = optText(st, c.icon).value_or(QStringLiteral("chat"));
    d.color = optText(st, c.color).value_or(QStringLiteral("#007AFF"));
    d.level = intOr(st, c.level, 1);
    d.type = intOr(st, c.type, 0);
    d.ownerId = requireInt(st, c.ownerId, "owner_id");
    d.username = optText(st, c.username);
    d.address = optText(st, c.address);
    d.unreadCount = intOr(st, c.unreadCount, 0);
    d.lastMessage = boundedText(optText(st, c.lastMessage), kMaxMessageText);
    d.memberCount = intOr(st, c.memberCount, 0);
    d.createdAt = localFromMs(requireInt(st, c.createdAt, "created_at"));
    d.updatedAt = localFromMs(requireInt(st, c.updatedAt, "updated_at"));
    d.allowPoints = flag(st, c.allowPoints);
    d.allowMessages = flag(st, c.allowMessages);
    d.pointCreationFee = intOr(st, c.pointCreationFee, 0);
    d.background = intOr(st, c.background, 0);
    d.notificationsEnabled = flag(st, c.notificationsEnabled);
    d.messageTtlDays = 1;
    return Chat(std::move(d));
}

namespace {

Json optTextJson(const sql::Statement& st, int column)
{
    if (column < 0 || st.isNull(column))
        return Json(nullptr);
    const QByteArrayView v = st.textUtf8(column);
    return Json(std::string(v.data(), size_t(v.size())));
}

Json storedValueJson(const sql::Statement& st, int column)
{
    const QVariant v = column < 0 ? QVariant() : st.value(column);
    switch (v.typeId()) {
    case QMetaType::LongLong: return Json(v.toLongLong());
    case QMetaType::Double: return Json(v.toDouble());
    case QMetaType::QString: return json::str(v.toString());
    default: return Json(nullptr);  // NULL (a blob is no JSON value either)
    }
}

}  // namespace

namespace {

// One line for each damaged text of a chat, whatever reads it and however often, naming the chat
// and not what the text holds.
void noteDamagedChatText(qint64 chatId, QByteArrayView text)
{
    static QMutex lock;
    static QHash<qint64, size_t> noted;  // each chat's damaged text last told of, by its hash
    const size_t print = qHash(text);
    {
        const QMutexLocker locked(&lock);
        auto at = noted.find(chatId);
        if (at != noted.end() && *at == print)
            return;
        noted.insert(chatId, print);
    }
    qCWarning(lcData).noquote()
        << QStringLiteral("Store: the stored text of chat %1 is damaged; its columns are read").arg(chatId);
}

// A stored chat's JSON with what the store changes in place laid over it: the counter, the
// last-message line and the update time, which follows the last message. Raises when damaged.
Chat decodeStoredChat(QByteArrayView stored, Json unread, Json line, std::optional<Json> updated)
{
    Json obj = json::parse(QByteArray(stored.data(), stored.size()));
    if (!obj.is_object())
        throw AppException(QStringLiteral("Stored chat is not an object"));
    obj["unread_count"] = std::move(unread);
    obj["last_message"] = std::move(line);
    if (updated)
        obj["updated_at"] = std::move(*updated);
    return Chat::fromJson(obj);
}

}  // namespace

Chat SqliteStore::storedTextChat(const sql::Statement& st, const ChatColumns& c)
{
    return decodeStoredChat(
        st.textUtf8(c.dataJson), storedValueJson(st, c.unreadCount), optTextJson(st, c.lastMessage),
        c.updatedAt >= 0 && !st.isNull(c.updatedAt) ? std::optional(storedValueJson(st, c.updatedAt)) : std::nullopt);
}

Chat SqliteStore::decodeChatRow(const sql::Statement& st, const ChatColumns& c)
{
    std::optional<Chat> chat;
    if (c.dataJson >= 0 && !st.isNull(c.dataJson)) {
        try {
            chat = storedTextChat(st, c);
        } catch (const std::exception&) {
            // damaged: read the columns
            if (c.id >= 0 && st.columnType(c.id) == sql::ColumnType::integer)
                noteDamagedChatText(st.int64(c.id), st.textUtf8(c.dataJson));
        }
    }
    if (!chat)
        chat = chatFromColumns(st, c);
    return withStoredDraft(st, c.draftText, c.draftUpdatedAt, *std::move(chat));
}

ChatRow SqliteStore::listRow(const sql::Statement& st, const ChatColumns& c)
{
    try {
        ChatRow::Data row =
            ChatRow::of(withStoredDraft(st, c.draftText, c.draftUpdatedAt, chatFromColumns(st, c))).data();
        // A direct chat's row is named by its peer, whom only the stored text names.
        if (row.type == Chat::kDirectType && c.dataJson >= 0 && !st.isNull(c.dataJson)) {
            try {
                const QByteArrayView stored = st.textUtf8(c.dataJson);
                const Json obj = json::parse(QByteArray(stored.data(), stored.size()));
                if (const Json* peer = obj.is_object() ? json::field(obj, "peer") : nullptr)
                    row.peer = ChatPeer::fromJson(json::asObject(*peer));
            } catch (const std::exception&) {
                // A damaged text names no peer: the row shows the chat's name.
            }
        }
        return ChatRow(std::move(row));
    } catch (const std::exception&) {
        // Damaged columns: the row is what the whole chat shows.
    }
    try {
        return ChatRow::of(decodeChatRow(st, c));
    } catch (const std::exception&) {
        ChatRow::Data id;
        id.id = c.id >= 0 && !st.isNull(c.id) ? st.int64(c.id) : 0;
        return ChatRow(std::move(id));
    }
}

void SqliteStore::writeChat(const Chat& chat)
{
    auto st = db().prepare(LocalDatabaseSchema::chatUpsertStatement());
    QByteArray buffer;
    buffer.reserve(1024);
    bindAndWriteChat(st, chat, buffer);
}

namespace {

// A batch leases the statement and its buffer once and steps them for every chat.
void bindAndWriteChat(sql::Statement& st, const Chat& chat, QByteArray& buffer)
{
    // Every text goes into one UTF-8 buffer (the stored JSON first), then is bound in place:
    // SQLite keeps UTF-8, so nothing is converted or copied again. A text the JSON holds as is
    // is bound from there; only one that was escaped is written again.
    StoredChatTexts texts;
    writeStoredChatText(chat, buffer, &texts);
    using Span = json::Writer::Span;
    const Span json{0, buffer.size()};
    const auto put = [&buffer](QStringView text, Span verbatim) {
        if (verbatim.start >= 0)
            return verbatim;
        const qsizetype start = buffer.size();
        json::appendUtf8(buffer, text);
        return Span{start, buffer.size() - start};
    };
    const auto putOpt = [&](const std::optional<QString>& text, Span verbatim) {
        return text ? put(*text, verbatim) : Span{};
    };
    const Span name = put(chat.name(), texts.name), description = putOpt(chat.description(), texts.description),
               icon = put(chat.icon(), texts.icon), color = put(chat.color(), texts.color),
               username = putOpt(chat.username(), texts.username), address = putOpt(chat.address(), texts.address),
               lastMessage = putOpt(chat.lastMessage(), texts.lastMessage);
    // The buffer no longer grows: views into it stay valid until the statement has run.
    const auto at = [&st](const char* name) { return st.parameter(name); };
    const auto bindText = [&](const char* parameter, Span span) {
        if (span.start < 0)
            st.bind(at(parameter), nullptr);
        else
            st.bindUtf8(at(parameter), QByteArrayView(buffer.constData() + span.start, span.size));
    };
    st.bind(at(":id"), chat.id());
    bindText(":name", name);
    bindText(":description", description);
    bindText(":icon", icon);
    bindText(":color", color);
    st.bind(at(":level"), chat.level());
    st.bind(at(":type"), chat.type());
    st.bind(at(":owner_id"), chat.ownerId());
    bindText(":username", username);
    bindText(":address", address);
    st.bind(at(":unread_count"), chat.unreadCount());
    bindText(":last_message", lastMessage);
    st.bind(at(":updated_at"), chat.updatedAt().millisecondsSinceEpoch());
    st.bind(at(":member_count"), chat.memberCount());
    st.bind(at(":created_at"), chat.createdAt().millisecondsSinceEpoch());
    st.bind(at(":allow_points"), chat.allowPoints() ? 1 : 0);
    st.bind(at(":allow_messages"), chat.allowMessages() ? 1 : 0);
    st.bind(at(":point_creation_fee"), chat.pointCreationFee());
    st.bind(at(":background"), chat.background());
    st.bind(at(":notifications_enabled"), chat.notificationsEnabled() ? 1 : 0);
    // The schema keeps JSON text: bound as text, not as a blob.
    bindText(":data_json", json);
    // The line as the list shows a text message's (a reply without its quote, cut short).
    if (const std::optional<QString>& line = chat.lastMessage())
        st.bind(at(":line_preview"), previewText(messageOwnText(*line)));
    else
        st.bind(at(":line_preview"), nullptr);
    st.exec();
}

}  // namespace

QList<qint64> SqliteStore::readChatOrder(bool published)
{
    auto st = db().prepare(kSelectChatOrder);
    QList<qint64> ids;
    std::vector<ChatOrder> order;
    while (st.step()) {
        const qint64 id = st.int64(0);
        ids.push_back(id);
        order.push_back({st.int64(1), id});
    }
    // Only a published list is the base of the next moves: a listener knows no other.
    if (!published)
        return ids;
    m_listedChats.clear();
    m_listedChats.reserve(qsizetype(order.size()));
    for (const ChatOrder& o : order)
        m_listedChats.insert(o.id, ListedChat{o.activityMs, 0});
    m_chatOrder = std::move(order);
    m_chatListValid = true;
    return ids;
}

QList<Chat> SqliteStore::readChats()
{
    auto st = db().prepare(kSelectChats);
    QList<Chat> chats;
    std::optional<ChatColumns> columns;
    while (st.step()) {
        if (!columns)
            columns.emplace(st);
        chats.push_back(decodeChatRow(st, *columns));
    }
    return chats;
}

namespace {

// Tells a row published again as it was from a changed one, without keeping the row.
size_t rowPrint(const ChatRow& row)
{
    const ChatRow::Data& r = row.data();
    const auto text = [](const std::optional<QString>& t) { return t ? qHash(*t, 1) : 0; };
    const auto time = [](const std::optional<DateTime>& t) { return t ? t->millisecondsSinceEpoch() : -1; };
    const size_t print =
        qHashMulti(0x5a17, r.id, r.name, r.icon, r.color, r.type, text(r.username), text(r.address), r.unreadCount,
                   text(r.lastMessage), r.updatedAt.millisecondsSinceEpoch(), int(r.notificationsEnabled),
                   r.peer ? qHashMulti(1, r.peer->id(), text(r.peer->name()), text(r.peer->username())) : 0,
                   text(r.draftText), time(r.draftUpdatedAt), text(r.unsentText), time(r.unsentAt));
    return print == 0 ? 1 : print;  // 0 stands for none
}

}  // namespace

// Re-reads one chat and moves it to its place in the last list published: a message for one
// chat costs one indexed read, not a sort of every chat.
std::optional<ChatListChange> SqliteStore::refreshChatRow(qint64 chatId)
{
    qsizetype from = -1;  // its row in the list, when listed
    const auto known = m_listedChats.constFind(chatId);
    if (known != m_listedChats.cend()) {
        auto at = std::lower_bound(m_chatOrder.begin(), m_chatOrder.end(), ChatOrder{known->activityMs, chatId});
        if (at == m_chatOrder.end() || at->id != chatId)
            throw AppException(QStringLiteral("The chat list lost its order"));  // the next flush reads it whole
        from = at - m_chatOrder.begin();
    }
    const size_t printBefore = known != m_listedChats.cend() ? known->rowPrint : 0;
    auto st = db().prepare(kSelectChatRow);
    st.bind(1, chatId);
    if (!st.step()) {
        if (from < 0)
            return std::nullopt;
        m_chatOrder.erase(m_chatOrder.begin() + from);
        m_listedChats.remove(chatId);
        ChatRow::Data gone;
        gone.id = chatId;
        return ChatListChange{ChatRow(std::move(gone)), from, -1};
    }
    // The row query's columns are those of the open file: found once, not for every row.
    if (!m_chatRowColumns)
        m_chatRowColumns = std::make_shared<const ChatColumns>(st);
    ChatRow row = withNewestUnsent(db(), listRow(st, *m_chatRowColumns));
    const ChatOrder key{st.int64(m_chatRowColumns->activityAt), chatId};
    // Its new row among the others: the search passes its old entry, which sorts before a later
    // key and not before an equal or earlier one.
    qsizetype to = std::lower_bound(m_chatOrder.begin(), m_chatOrder.end(), key) - m_chatOrder.begin();
    const size_t print = rowPrint(row);
    if (from >= 0) {
        if (to > from)
            --to;
        // One entry moved: only the entries between its old and new row shift, as bytes.
        const auto b = m_chatOrder.begin();
        if (to < from)
            std::move_backward(b + to, b + from, b + from + 1);
        else
            std::move(b + from + 1, b + to + 1, b + from);
        m_chatOrder[size_t(to)] = key;
    } else {
        m_chatOrder.insert(m_chatOrder.begin() + to, key);
    }
    m_listedChats.insert(chatId, ListedChat{key.activityMs, print});
    // A row stored again as it was (a sync's copy of a chat it already has) is no change.
    if (to == from && print == printBefore)
        return std::nullopt;
    return ChatListChange{std::move(row), from, to};
}

// A row no write touched since it was published is as its listener holds it, also after a whole
// list: its print stays, so a sync storing it again as it is moves nothing. The touched rows are
// read for theirs, as a listener reading them now would find them.
void SqliteStore::keepRowPrints(const QHash<qint64, ListedChat>& before, const QSet<qint64>& touched)
{
    QList<qint64> read;
    for (auto listed = m_listedChats.begin(); listed != m_listedChats.end(); ++listed) {
        if (touched.contains(listed.key())) {
            read.push_back(listed.key());
            continue;
        }
        const auto was = before.constFind(listed.key());
        if (was != before.cend())
            listed->rowPrint = was->rowPrint;
    }
    for (const ChatRow& row : readRowsOf(read))
        m_listedChats[row.id()].rowPrint = rowPrint(row);
}

// Many rows at once (a page of a long list): read in a few statements and placed in the order in
// one pass, where moving them one by one shifts the whole order once per row. Published as the
// whole order with the rows that changed; false when none did.
bool SqliteStore::placeChatRows(const QSet<qint64>& ids, ChatListUpdate& update)
{
    std::vector<qint64> activity;
    QList<ChatRow> read;
    {
        sql::Transaction tx(db());
        read = readRowsOf(QList<qint64>(ids.cbegin(), ids.cend()), &activity);
        tx.commit();
    }
    QSet<qint64> moved;
    std::vector<ChatOrder> placed;
    QSet<qint64> found;
    for (qsizetype i = 0; i < read.size(); ++i) {
        const qint64 id = read[i].id();
        found.insert(id);
        const size_t print = rowPrint(read[i]);
        const ChatOrder key{activity[size_t(i)], id};
        const auto known = m_listedChats.find(id);
        if (known != m_listedChats.end()) {
            if (known->activityMs == key.activityMs && known->rowPrint == print)
                continue;  // stored again as it was
            moved.insert(id);
        }
        placed.push_back(key);
        m_listedChats.insert(id, ListedChat{key.activityMs, print});
        update.rows.push_back(read[i]);
    }
    for (const qint64 id : ids) {
        if (!found.contains(id) && m_listedChats.remove(id))
            moved.insert(id);
    }
    if (placed.empty() && moved.isEmpty())
        return false;
    if (!moved.isEmpty())
        std::erase_if(m_chatOrder, [&moved](const ChatOrder& o) { return moved.contains(o.id); });
    std::sort(placed.begin(), placed.end());
    std::vector<ChatOrder> order;
    order.reserve(m_chatOrder.size() + placed.size());
    std::merge(m_chatOrder.begin(), m_chatOrder.end(), placed.begin(), placed.end(), std::back_inserter(order));
    m_chatOrder = std::move(order);
    update.whole = true;
    update.rowsComplete = true;
    update.order.reserve(qsizetype(m_chatOrder.size()));
    for (const ChatOrder& o : m_chatOrder)
        update.order.push_back(o.id);
    return true;
}

void SqliteStore::publishChats()
{
    const QSet<qint64> rows = std::exchange(m_dirtyChatRows, {});
    const bool synced = std::exchange(m_chatListSynced, false);
    // Moving more than half the listed rows costs more than reading the list whole.
    constexpr qsizetype kFewRows = 1000;
    // Past this many, the rows are placed in the order at once rather than moved one by one.
    constexpr qsizetype kFewMoves = 64;
    const bool manyRows = rows.size() > std::max(kFewRows, qsizetype(m_chatOrder.size()) / 2);
    const bool wholeWrite = std::exchange(m_chatsFullRead, false);
    const bool full = wholeWrite || !m_chatListValid || manyRows;
    if (!m_db || !m_chatUpdates.hasListeners()) {
        // Nobody follows the list now: the next publication reads it whole.
        m_chatListValid = false;
        m_chatOrder.clear();
        m_listedChats.clear();
        if (m_db && m_chats.hasListeners())
            m_chats.publishNow(readChats());
        return;
    }
    ChatListUpdate update;
    if (full) {
        update.whole = true;
        // Shared, not copied: the order read next builds the listed chats anew.
        const QHash<qint64, ListedChat> before = m_listedChats;
        const bool printsHold = m_chatListValid;
        update.order = readChatOrder(true);
        try {
            if (printsHold)
                keepRowPrints(before, rows);
        } catch (...) {
            m_chatListValid = false;
            throw;
        }
    } else if (rows.size() > kFewMoves) {
        try {
            if (!placeChatRows(rows, update))
                update = {};
        } catch (...) {
            m_chatListValid = false;
            throw;
        }
    } else {
        try {
            // Several rows are read in one transaction rather than one each.
            std::optional<sql::Transaction> tx;
            if (rows.size() > 1)
                tx.emplace(db());
            for (const qint64 id : rows) {
                if (std::optional<ChatListChange> change = refreshChatRow(id))
                    update.changes.push_back(std::move(*change));
            }
            if (tx)
                tx->commit();
        } catch (...) {
            m_chatListValid = false;
            throw;
        }
    }
    if (m_chats.hasListeners())
        m_chats.publishNow(readChats());
    if (update.whole || !update.changes.empty() || synced)
        m_chatUpdates.publishNow(update);
}

QCoro::Task<QList<Chat>> SqliteStore::getChats()
{
    co_return readChats();
}

QCoro::Task<QList<qint64>> SqliteStore::getChatOrder()
{
    // A reader follows the moves from the order it read, which already holds the rows waiting to
    // be published: their moves would be applied twice, so the next publication is the whole list.
    if (!m_dirtyChatRows.isEmpty())
        m_chatsFullRead = true;
    // While nobody follows the list, what this reader gets becomes the base of the next moves: a
    // reader that subscribes right after it (the chats page at start-up) then gets its first
    // publication as moves, and the order is read once rather than twice.
    const bool base = !m_chatListValid && !m_chatUpdates.hasListeners();
    co_return readChatOrder(base);
}

QCoro::Task<QList<ChatRow>> SqliteStore::getFirstChatRows(qsizetype count)
{
    auto st = db().prepare(selectFirstChats());
    st.bind(1, qint64(count));
    QList<ChatRow> rows;
    rows.reserve(count);
    std::optional<ChatColumns> columns;
    while (st.step()) {
        if (!columns)
            columns.emplace(st);
        rows.push_back(withNewestUnsent(db(), listRow(st, *columns)));
    }
    co_return rows;
}

QList<ChatRow> SqliteStore::readChatRows(const QList<qint64>& chatIds)
{
    QList<ChatRow> rows = readRowsOf(chatIds);
    // A row read between its write and the publication may differ from what is published next
    // even when that equals the last one (two writes that cancel out): its next move is published.
    for (const ChatRow& row : std::as_const(rows)) {
        if (m_dirtyChatRows.contains(row.id()))
            if (const auto listed = m_listedChats.find(row.id()); listed != m_listedChats.end())
                listed->rowPrint = 0;
    }
    return rows;
}

QList<ChatRow> SqliteStore::readRowsOf(const QList<qint64>& chatIds, std::vector<qint64>* activity)
{
    // A few ids a statement, each bound: a list shows a screen of rows at a time.
    constexpr qsizetype kPerRead = 64;
    QList<ChatRow> rows;
    rows.reserve(chatIds.size());
    for (qsizetype start = 0; start < chatIds.size(); start += kPerRead) {
        const qsizetype count = std::min(kPerRead, chatIds.size() - start);
        QString query = kSelectChatRows + QStringLiteral(" WHERE c.id IN (?");
        for (qsizetype i = 1; i < count; ++i)
            query += QStringLiteral(",?");
        query += QLatin1Char(')');
        auto st = db().prepare(query);
        for (qsizetype i = 0; i < count; ++i)
            st.bind(int(i + 1), chatIds[start + i]);
        std::optional<ChatColumns> columns;
        while (st.step()) {
            if (!columns)
                columns.emplace(st);
            rows.push_back(withNewestUnsent(db(), listRow(st, *columns)));
            if (activity)
                activity->push_back(st.int64(columns->activityAt));
        }
    }
    return rows;
}

QCoro::Task<std::optional<Chat>> SqliteStore::getChatById(qint64 chatId)
{
    auto st = db().prepare(QStringLiteral("SELECT * FROM chats WHERE id = ? LIMIT 1"));
    st.bind(1, chatId);
    if (!st.step())
        co_return std::nullopt;
    co_return decodeChatRow(st, ChatColumns(st));
}

QCoro::Task<std::optional<Chat>> SqliteStore::getChatByKey(QString key)
{
    auto st =
        db().prepare(QStringLiteral("SELECT * FROM chats WHERE username = ?1 OR (username IS NULL AND address = ?1) "
                                    "LIMIT 1"));
    st.bind(1, key);
    if (!st.step())
        co_return std::nullopt;
    co_return decodeChatRow(st, ChatColumns(st));
}

QCoro::Task<bool> SqliteStore::hasChat(qint64 chatId)
{
    auto st = db().prepare(QStringLiteral("SELECT 1 FROM chats WHERE id = ? LIMIT 1"));
    st.bind(1, chatId);
    co_return st.step();
}

std::optional<Chat> SqliteStore::chatToStore(const Chat& chat, std::optional<quint64> askedAt)
{
    const qint64 id = chat.id();
    if (askedAt && m_chatRemovedAt.value(id) > *askedAt)
        return std::nullopt;
    m_chatStoredAt.insert(id, {++m_changeMark, chat.updatedAt().microsecondsSinceEpoch()});
    // The copy counts what was unread before the user read the chat.
    if (!askedAt || chat.unreadCount() == 0 || m_chatReadAt.value(id) <= *askedAt)
        return chat;
    Chat::Data d = chat.data();
    d.unreadCount = 0;
    return Chat(std::move(d));
}

bool SqliteStore::newerChatSince(const Chat& copy, quint64 mark) const
{
    const StoredChatCopy stored = m_chatStoredAt.value(copy.id());
    return m_chatRemovedAt.value(copy.id()) > mark ||
           (stored.mark > mark && stored.updatedUs > copy.updatedAt().microsecondsSinceEpoch());
}

QCoro::Task<> SqliteStore::upsertChat(Chat chat, std::optional<quint64> askedAt, StoreGeneration generation)
{
    if (refuses(generation, "upsertChat"))
        co_return;
    const std::optional<Chat> stored = chatToStore(chat, askedAt);
    if (!stored)
        co_return;
    writeChat(*stored);
    // Only this chat's row changed: the list moves that one row.
    emitChatRow(QString::number(stored->id()));
    emitChatInfo(QString::number(stored->id()), *stored);
}

QCoro::Task<> SqliteStore::upsertChats(QList<Chat> chats, std::optional<quint64> askedAt, StoreGeneration generation)
{
    if (refuses(generation, "upsertChats"))
        co_return;
    QList<qint64> written;
    written.reserve(chats.size());
    {
        sql::Transaction tx(db());
        auto st = db().prepare(LocalDatabaseSchema::chatUpsertStatement());
        QByteArray buffer;
        buffer.reserve(1024);
        for (const Chat& chat : std::as_const(chats)) {
            if (const std::optional<Chat> stored = chatToStore(chat, askedAt)) {
                bindAndWriteChat(st, *stored, buffer);
                written.push_back(stored->id());
            }
        }
        tx.commit();
    }
    // A page of the first sync moves its own rows: the list is not read again for each page.
    emitChatRows(written);
    co_return;
}

QCoro::Task<> SqliteStore::deleteChat(qint64 chatId, StoreGeneration generation)
{
    if (refuses(generation, "deleteChat"))
        co_return;
    db().prepare(QStringLiteral("DELETE FROM chats WHERE id = ?")).bindAll(chatId).exec();
    emitChats();
    co_return;
}

QCoro::Task<ChatStore::RemovedChat> SqliteStore::removeChat(qint64 chatId, StoreGeneration generation)
{
    RemovedChat removed;
    if (refuses(generation, "removeChat"))
        co_return removed;
    const QString key = QString::number(chatId);
    {
        sql::Transaction tx(db());
        const QList<ChatRow> rows = readChatRows({chatId});
        if (!rows.isEmpty())
            removed.row = rows.first();
        auto unsent = db().prepare(QStringLiteral("SELECT COUNT(*) FROM messages WHERE chat_id = ? AND id >= 'local-'"
                                                  " AND id < 'local.' AND paired_with IS NULL AND status <> 'sent'"));
        unsent.bind(1, key);
        removed.unsent = unsent.step() ? unsent.int64(0) : 0;
        auto draft = db().prepare(QStringLiteral("SELECT 1 FROM drafts WHERE chat_id = ? AND text <> '' LIMIT 1"));
        draft.bind(1, key);
        removed.draft = draft.step();
        db().prepare(QStringLiteral("DELETE FROM chats WHERE id = ?")).bindAll(chatId).exec();
        db().prepare(QStringLiteral("DELETE FROM messages WHERE chat_id = ?")).bindAll(key).exec();
        db().prepare(QStringLiteral("DELETE FROM drafts WHERE chat_id = ?")).bindAll(key).exec();
        tx.commit();
    }
    m_chatRemovedAt.insert(chatId, ++m_changeMark);
    emitChats();
    emitMessages(key);
    co_return removed;
}

QCoro::Task<QList<qint64>> SqliteStore::chatsNotListed(QSet<qint64> listed, quint64 askedAt)
{
    QList<qint64> left;
    auto st = db().prepare(LocalDatabaseSchema::chatIdsQuery());
    while (st.step()) {
        const qint64 id = st.int64(0);
        if (!listed.contains(id) && m_chatStoredAt.value(id).mark <= askedAt)
            left.push_back(id);
    }
    std::sort(left.begin(), left.end());
    co_return left;
}

QCoro::Task<> SqliteStore::updateChatLastMessage(QString chatId, QString lastMessage, DateTime sentAt,
                                                 qint64 unreadDelta, StoreGeneration generation)
{
    if (refuses(generation, "updateChatLastMessage"))
        co_return;
    writeChatLastMessage(chatId, lastMessage, sentAt.millisecondsSinceEpoch(), unreadDelta);
    // Only this chat's row changed: the list moves that one row.
    emitChatRow(chatId);
    co_return;
}

QCoro::Task<> SqliteStore::restoreChatLastMessage(QString chatId, QString lastMessage, DateTime sentAt,
                                                  StoreGeneration generation)
{
    if (refuses(generation, "restoreChatLastMessage"))
        co_return;
    // SQLite reads every right-hand side from the row as it was before the update.
    db().prepare(QStringLiteral("UPDATE chats SET last_message = ?, last_message_at = ?,"
                                " updated_at = CASE WHEN updated_at <= COALESCE(last_message_at, 0) THEN ?"
                                " ELSE updated_at END WHERE id = ?"))
        .bindAll(lastMessage, sentAt.millisecondsSinceEpoch(), sentAt.millisecondsSinceEpoch(), chatId)
        .exec();
    emitChatRow(chatId);
    co_return;
}

bool SqliteStore::writeChatLastMessage(const QString& chatId, const QString& lastMessage, qint64 sentMs,
                                       qint64 unreadDelta, std::optional<qint64> liftMs)
{
    // The chat's update time follows its last message (never backwards), so the list shows the
    // time of the message that lifted the chat.
    return db().prepare(
                   QStringLiteral("UPDATE chats SET last_message = ?, last_message_at = ?,"
                                  " unread_count = unread_count + ?, updated_at = MAX(updated_at, ?) WHERE id = ?"))
               .bindAll(lastMessage, sentMs, unreadDelta, liftMs.value_or(sentMs), chatId)
               .exec() > 0;
}

bool SqliteStore::liftChat(const QString& chatId, qint64 unreadDelta, qint64 liftMs)
{
    return db().prepare(QStringLiteral("UPDATE chats SET unread_count = unread_count + ?,"
                                       " updated_at = MAX(updated_at, ?) WHERE id = ?"))
               .bindAll(unreadDelta, liftMs, chatId)
               .exec() > 0;
}

QCoro::Task<> SqliteStore::clearUnreadCount(QString chatId, StoreGeneration generation)
{
    if (refuses(generation, "clearUnreadCount"))
        co_return;
    db().prepare(QStringLiteral("UPDATE chats SET unread_count = 0 WHERE id = ?")).bindAll(chatId).exec();
    if (const std::optional<qint64> id = json::parseDecimalInteger(chatId))
        m_chatReadAt.insert(*id, ++m_changeMark);
    emitChatRow(chatId);
    co_return;
}

QCoro::Task<std::optional<QString>> SqliteStore::getDraft(QString chatId)
{
    auto st = db().prepare(QStringLiteral("SELECT text FROM drafts WHERE chat_id = ? LIMIT 1"));
    st.bind(1, chatId);
    if (!st.step())
        co_return std::nullopt;
    co_return st.optText(0);
}

QCoro::Task<> SqliteStore::saveDraft(QString chatId, QString text, StoreGeneration generation)
{
    if (refuses(generation, "saveDraft"))
        co_return;
    db().prepare(QStringLiteral("INSERT OR REPLACE INTO drafts (chat_id, text, updated_at) VALUES (?, ?, ?)"))
        .bindAll(chatId, text, nowMs())
        .exec();
    // Its row moves with its draft's time; the rest of the list stays as it is.
    emitChatRow(chatId);
    co_return;
}

QCoro::Task<> SqliteStore::deleteDraft(QString chatId, StoreGeneration generation)
{
    if (refuses(generation, "deleteDraft"))
        co_return;
    db().prepare(QStringLiteral("DELETE FROM drafts WHERE chat_id = ?")).bindAll(chatId).exec();
    emitChatRow(chatId);
    co_return;
}

}  // namespace zelmo
