#include "data/local/local_database.h"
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
struct LocalDatabase::ChatColumns {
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

Chat LocalDatabase::chatFromColumns(const sql::Statement& st, const ChatColumns& c)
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

// The stored text as it was listed, with the listed values (the draft included: the text holds
// none) laid over it, so the data agrees with what the row shows (a later copy is published as a
// chat of its own). A damaged text reads the row's columns; a row gone, or whose text is no longer
// the one listed, gives the listed fields.
Chat::Data LocalDatabase::readListedChat(const std::shared_ptr<sql::Database>& db, const Chat::Row& listed,
                                         TextPrint listedText)
{
    Chat::Data row;
    listed.into(row);
    if (!db)
        return row;
    try {
        auto st = db->prepare(QStringLiteral("SELECT * FROM chats WHERE id = ?"));
        st.bind(1, listed.id);
        if (!st.step())
            return row;
        const ChatColumns c(st);
        if (c.dataJson < 0 || st.isNull(c.dataJson) || TextPrint::of(st.textUtf8(c.dataJson)) != listedText)
            return row;
        try {
            Chat::Data decoded =
                decodeStoredChat(st.textUtf8(c.dataJson), Json(listed.unreadCount), json::str(listed.lastMessage),
                                 Json(listed.updatedAt.millisecondsSinceEpoch()))
                    .data();
            decoded.draftText = listed.draftText;
            decoded.draftUpdatedAt = listed.draftUpdatedAt;
            return decoded;
        } catch (const std::exception&) {
            noteDamagedChatText(listed.id, st.textUtf8(c.dataJson));
            Chat::Data columns = chatFromColumns(st, c).data();
            listed.into(columns);
            return columns;
        }
    } catch (const std::exception&) {
        return row;
    }
}

Chat LocalDatabase::chatFromRow(const sql::Statement& st, const ChatColumns& c, bool defer)
{
    std::optional<Chat> chat;
    if (c.dataJson >= 0 && !st.isNull(c.dataJson)) {
        // The stored JSON wins, except for what the store changes in place.
        const QByteArrayView stored = st.textUtf8(c.dataJson);
        const auto typeOf = [&](int column) { return column < 0 ? sql::ColumnType::null : st.columnType(column); };
        const sql::ColumnType unreadType = typeOf(c.unreadCount);
        const sql::ColumnType lineType = typeOf(c.lastMessage);
        const sql::ColumnType updatedType = typeOf(c.updatedAt);
        // With plain overlay values the decoded chat can be reused while its text is unchanged.
        const bool cacheable = c.id >= 0 && !st.isNull(c.id) &&
                               (unreadType == sql::ColumnType::integer || unreadType == sql::ColumnType::null) &&
                               (lineType == sql::ColumnType::text || lineType == sql::ColumnType::null) &&
                               updatedType == sql::ColumnType::integer;
        const qint64 rowId = cacheable ? st.int64(c.id) : 0;
        const qint64 unread = unreadType == sql::ColumnType::integer ? st.int64(c.unreadCount) : 0;
        const bool hasLine = lineType == sql::ColumnType::text;
        const QByteArrayView lineText = hasLine ? st.textUtf8(c.lastMessage) : QByteArrayView();
        const qint64 updatedMs = cacheable ? st.int64(c.updatedAt) : 0;
        const TextPrint storedPrint = TextPrint::of(stored);
        const TextPrint linePrint = TextPrint::of(lineText);
        auto hit = cacheable ? m_decodedChats.find(rowId) : m_decodedChats.end();
        const bool overlayChanged =
            hit != m_decodedChats.end() &&
            (hit->unread != unread || hit->hasLine != hasLine || hit->line != linePrint || hit->updatedMs != updatedMs);
        // A listed chat not made yet is listed anew from its columns rather than changed: a
        // change would keep the version before it alive until the chat is made.
        if (hit != m_decodedChats.end() && overlayChanged && defer && !hit->chat.isMade())
            hit = m_decodedChats.end();
        if (hit != m_decodedChats.end() && hit->json == storedPrint) {
            if (overlayChanged) {
                hit->unread = unread;
                hit->hasLine = hasLine;
                hit->line = linePrint;
                hit->updatedMs = updatedMs;
                std::optional<QString> line = hasLine ? std::optional(QString::fromUtf8(lineText)) : std::nullopt;
                hit->chat = hit->chat.withChange([unread, line = std::move(line), updatedMs](Chat::Data& d) {
                    d.unreadCount = unread;
                    d.lastMessage = line;
                    d.updatedAt = localFromMs(updatedMs);
                });
            }
            chat = hit->chat;  // shares the decoded data, or what it is made from
        } else if (defer && cacheable) {
            // Made when first read; a damaged text then reads the columns, taken now.
            std::optional<Chat> columns;
            try {
                columns = chatFromColumns(st, c);
            } catch (const std::exception&) {
                // Nothing to fall back on later: the text is decoded now instead (below), and a
                // row whose text and columns are both damaged fails there as it always did.
            }
            if (columns) {
                // A row is painted, ordered and found from its columns: the JSON is not kept, and
                // is read again from the row when the chat is opened or read whole.
                auto listed = std::make_shared<const Chat::Row>(Chat::Row::of(columns->data()));
                chat = Chat::deferred(listed, [db = std::weak_ptr<sql::Database>(m_db), listed, storedPrint] {
                    return readListedChat(db.lock(), *listed, storedPrint);
                });
                m_decodedChats.insert(rowId, DecodedChat{storedPrint, *chat, unread, hasLine, linePrint, updatedMs});
            }
        }
        if (!chat) {
            try {
                chat = storedTextChat(st, c);
                if (cacheable)
                    m_decodedChats.insert(rowId,
                                          DecodedChat{storedPrint, *chat, unread, hasLine, linePrint, updatedMs});
            } catch (const std::exception&) {
                if (cacheable)
                    m_decodedChats.remove(rowId);
                chat.reset();  // damaged: read the columns
                if (c.id >= 0 && st.columnType(c.id) == sql::ColumnType::integer)
                    noteDamagedChatText(st.int64(c.id), stored);
            }
        }
    }
    if (!chat)
        chat = chatFromColumns(st, c);
    return withStoredDraft(st, c.draftText, c.draftUpdatedAt, *std::move(chat));
}

Chat LocalDatabase::storedTextChat(const sql::Statement& st, const ChatColumns& c)
{
    return decodeStoredChat(
        st.textUtf8(c.dataJson), storedValueJson(st, c.unreadCount), optTextJson(st, c.lastMessage),
        c.updatedAt >= 0 && !st.isNull(c.updatedAt) ? std::optional(storedValueJson(st, c.updatedAt)) : std::nullopt);
}

Chat LocalDatabase::decodeChatRow(const sql::Statement& st, const ChatColumns& c)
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

Chat LocalDatabase::listedChat(qint64 id)
{
    if (!m_chatLister)
        m_chatLister = std::make_shared<ChatLister>(ChatLister{m_db, nullptr});
    return Chat::listedLater(id, [lister = m_chatLister, id] { return listChatRow(*lister, id); });
}

// The row as it is now, listed from its columns as chatFromRow lists it; a row gone or
// unreadable lists the id alone (its removal is published as a move).
Chat::Listing LocalDatabase::listChatRow(ChatLister& lister, qint64 id)
{
    const auto whole = [](Chat::Data data) {
        auto row = std::make_shared<const Chat::Row>(Chat::Row::of(data));
        return Chat::Listing{std::move(row), [data = std::move(data)] { return data; }};
    };
    Chat::Data gone;
    gone.id = id;
    const std::shared_ptr<sql::Database> db = lister.db.lock();
    if (!db)
        return whole(gone);
    try {
        auto st = db->prepare(kSelectChatRow);
        st.bind(1, id);
        if (!st.step())
            return whole(gone);
        if (!lister.columns)
            lister.columns = std::make_shared<const ChatColumns>(st);
        const ChatColumns& c = *lister.columns;
        if (c.dataJson < 0 || st.isNull(c.dataJson))
            return whole(decodeChatRow(st, c).data());
        std::optional<Chat> columns;
        try {
            columns = chatFromColumns(st, c);
        } catch (const std::exception&) {
            return whole(decodeChatRow(st, c).data());  // damaged columns: the text is read now
        }
        const Chat shown = withStoredDraft(st, c.draftText, c.draftUpdatedAt, *std::move(columns));
        auto row = std::make_shared<const Chat::Row>(Chat::Row::of(shown.data()));
        return Chat::Listing{
            row, [db = std::weak_ptr<sql::Database>(db), row, text = TextPrint::of(st.textUtf8(c.dataJson))] {
                return readListedChat(db.lock(), *row, text);
            }};
    } catch (const std::exception&) {
        return whole(gone);
    }
}

void LocalDatabase::writeChat(const Chat& chat)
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
    const auto bindText = [&](int index, Span span) {
        if (span.start < 0)
            st.bind(index, nullptr);
        else
            st.bindUtf8(index, QByteArrayView(buffer.constData() + span.start, span.size));
    };
    const qint64 updatedMs = chat.updatedAt().millisecondsSinceEpoch();
    st.bind(1, chat.id());
    bindText(2, name);
    bindText(3, description);
    bindText(4, icon);
    bindText(5, color);
    st.bind(6, chat.level());
    st.bind(7, chat.type());
    st.bind(8, chat.ownerId());
    bindText(9, username);
    bindText(10, address);
    st.bind(11, chat.unreadCount());
    bindText(12, lastMessage);
    st.bind(13, updatedMs);
    st.bind(14, chat.memberCount());
    st.bind(15, chat.createdAt().millisecondsSinceEpoch());
    st.bind(16, updatedMs);
    st.bind(17, chat.allowPoints() ? 1 : 0);
    st.bind(18, chat.allowMessages() ? 1 : 0);
    st.bind(19, chat.pointCreationFee());
    st.bind(20, chat.background());
    st.bind(21, chat.notificationsEnabled() ? 1 : 0);
    // The schema keeps JSON text: bound as text, not as a blob.
    bindText(22, json);
    // The line as the list shows a text message's (a reply without its quote, cut short).
    if (const std::optional<QString>& line = chat.lastMessage())
        st.bind(23, previewText(messageOwnText(*line)));
    else
        st.bind(23, nullptr);
    st.exec();
}

}  // namespace

QList<Chat> LocalDatabase::readChats(bool published, const std::optional<QSet<qint64>>& changed)
{
    // A valid last list follows every write but those waiting in `changed`: its other chats are
    // the same, and keeping them keeps what was made of them.
    QHash<qint64, Chat> kept;
    if (m_chatListValid && changed) {
        kept.reserve(m_chatList.size());
        for (const Chat& chat : std::as_const(m_chatList))
            if (!changed->contains(chat.id()))
                kept.insert(chat.id(), chat);
    }
    auto st = db().prepare(kSelectChatOrder);
    QList<Chat> chats;
    std::vector<ChatOrder> order;
    while (st.step()) {
        const qint64 id = st.int64(0);
        const auto known = kept.constFind(id);
        chats.push_back(known != kept.cend() ? *known : listedChat(id));
        order.push_back({st.int64(1), id});
    }
    // Forget chats that are gone so the decoded copies do not pile up.
    if (m_decodedChats.size() > chats.size()) {
        QSet<qint64> seen;
        seen.reserve(chats.size());
        for (const ChatOrder& o : order)
            seen.insert(o.id);
        for (auto it = m_decodedChats.begin(); it != m_decodedChats.end();)
            it = seen.contains(it.key()) ? std::next(it) : m_decodedChats.erase(it);
    }
    // Only a published list is the base of the next moves: a listener knows no other.
    if (!published)
        return chats;
    m_chatList = chats;
    m_chatActivity.clear();
    m_chatActivity.reserve(qsizetype(order.size()));
    for (const ChatOrder& o : order)
        m_chatActivity.insert(o.id, o.activityMs);
    m_chatOrder = std::move(order);
    m_chatListValid = true;
    return chats;
}

// Re-reads one chat and moves it to its place in the last list read: a message for one chat
// costs one indexed read, not a sort of every chat.
std::optional<ChatListChange> LocalDatabase::refreshChatRow(qint64 chatId)
{
    qsizetype from = -1;  // its row in the list, when listed
    if (const auto known = m_chatActivity.constFind(chatId); known != m_chatActivity.cend()) {
        auto at = std::lower_bound(m_chatOrder.begin(), m_chatOrder.end(), ChatOrder{*known, chatId});
        if (at == m_chatOrder.end() || at->id != chatId)
            throw AppException(QStringLiteral("The chat list lost its order"));  // the next flush reads it whole
        from = at - m_chatOrder.begin();
    }
    auto st = db().prepare(kSelectChatRow);
    st.bind(1, chatId);
    if (!st.step()) {
        if (from < 0)
            return std::nullopt;
        m_chatOrder.erase(m_chatOrder.begin() + from);
        m_chatActivity.remove(chatId);
        ChatListChange gone{m_chatList.takeAt(from), from, -1};
        return gone;
    }
    // The row query's columns are those of the open file: found once, not for every row.
    if (!m_chatRowColumns)
        m_chatRowColumns = std::make_shared<const ChatColumns>(st);
    Chat chat = chatFromRow(st, *m_chatRowColumns, true);
    const ChatOrder key{st.int64(m_chatRowColumns->activityAt), chat.id()};
    // Its new row among the others: the search passes its old entry, which sorts before a later
    // key and not before an equal or earlier one.
    qsizetype row = std::lower_bound(m_chatOrder.begin(), m_chatOrder.end(), key) - m_chatOrder.begin();
    ChatListChange change{chat, from, -1};
    // A row stored again as it was (a sync's copy of a chat it already has) is no change.
    bool unchanged = false;
    if (from >= 0) {
        if (row > from)
            --row;
        unchanged = row == from && m_chatList.at(from).sharesData(chat);
        // One entry moved: only the entries between its old and new row shift, as bytes.
        const auto b = m_chatOrder.begin();
        if (row < from)
            std::move_backward(b + row, b + from, b + from + 1);
        else
            std::move(b + from + 1, b + row + 1, b + from);
        m_chatOrder[size_t(row)] = key;
        m_chatList[from] = chat;
        moveChatRow(m_chatList, from, row);
    } else {
        m_chatOrder.insert(m_chatOrder.begin() + row, key);
        m_chatList.insert(row, std::move(chat));
    }
    m_chatActivity.insert(key.id, key.activityMs);
    if (unchanged)
        return std::nullopt;
    change.to = row;
    return change;
}

void LocalDatabase::publishChats()
{
    const QSet<qint64> rows = std::exchange(m_dirtyChatRows, {});
    const bool synced = std::exchange(m_chatListSynced, false);
    // Moving more than half the listed rows costs more than reading the list whole.
    constexpr qsizetype kFewRows = 1000;
    const bool manyRows = rows.size() > std::max(kFewRows, qsizetype(m_chatOrder.size()) / 2);
    const bool wholeWrite = std::exchange(m_chatsFullRead, false);
    const bool full = wholeWrite || !m_chatListValid || manyRows;
    if (!m_db || (!m_chats.hasListeners() && !m_chatUpdates.hasListeners())) {
        // Nobody reads the list now: the next publication reads it whole.
        m_chatListValid = false;
        m_chatList.clear();
        m_chatOrder.clear();
        m_chatActivity.clear();
        return;
    }
    ChatListUpdate update;
    if (full) {
        update.whole = true;
        update.chats = readChats(true, wholeWrite ? std::nullopt : std::optional(rows));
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
    // A list is handed out only to those who asked for lists: the store's own copy stays
    // unshared otherwise, and moving a chat in it costs no copy of the list.
    if (m_chats.hasListeners())
        m_chats.publishNow(update.whole ? update.chats : m_chatList);
    if (update.whole || !update.changes.empty() || synced)
        m_chatUpdates.publishNow(update);
}

QCoro::Task<QList<Chat>> LocalDatabase::getChats()
{
    // A reader follows the moves from the list it read, which already holds the rows waiting to
    // be published: their moves would be applied twice, so the next publication is the whole list.
    // A write waiting to be published that may touch any chat leaves no chat of the last list to keep.
    const std::optional<QSet<qint64>> changed = m_chatsFullRead ? std::nullopt : std::optional(m_dirtyChatRows);
    if (!m_dirtyChatRows.isEmpty())
        m_chatsFullRead = true;
    // While nobody follows the list, what this reader gets becomes the base of the next moves: a
    // reader that subscribes right after it (the chats page at start-up) then gets its first
    // publication as moves, and the list is read and decoded once rather than twice.
    const bool base = !m_chatListValid && !m_chats.hasListeners() && !m_chatUpdates.hasListeners();
    co_return readChats(base, changed);
}

QCoro::Task<QList<Chat>> LocalDatabase::getFirstChats(qsizetype count)
{
    auto st = db().prepare(selectFirstChats());
    st.bind(1, qint64(count));
    QList<Chat> chats;
    chats.reserve(count);
    std::optional<ChatColumns> columns;
    while (st.step()) {
        if (!columns)
            columns.emplace(st);
        chats.push_back(chatFromRow(st, *columns, true));
    }
    co_return chats;
}

QCoro::Task<std::optional<Chat>> LocalDatabase::getChatById(qint64 chatId)
{
    auto st = db().prepare(QStringLiteral("SELECT * FROM chats WHERE id = ? LIMIT 1"));
    st.bind(1, chatId);
    if (!st.step())
        co_return std::nullopt;
    co_return chatFromRow(st, ChatColumns(st));
}

QCoro::Task<std::optional<Chat>> LocalDatabase::getChatByKey(QString key)
{
    auto st =
        db().prepare(QStringLiteral("SELECT * FROM chats WHERE username = ?1 OR (username IS NULL AND address = ?1) "
                                    "LIMIT 1"));
    st.bind(1, key);
    if (!st.step())
        co_return std::nullopt;
    co_return chatFromRow(st, ChatColumns(st));
}

QCoro::Task<bool> LocalDatabase::hasChat(qint64 chatId)
{
    auto st = db().prepare(QStringLiteral("SELECT 1 FROM chats WHERE id = ? LIMIT 1"));
    st.bind(1, chatId);
    co_return st.step();
}

std::optional<Chat> LocalDatabase::chatToStore(const Chat& chat, std::optional<quint64> askedAt)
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

bool LocalDatabase::newerChatSince(const Chat& copy, quint64 mark) const
{
    const StoredChatCopy stored = m_chatStoredAt.value(copy.id());
    return m_chatRemovedAt.value(copy.id()) > mark ||
           (stored.mark > mark && stored.updatedUs > copy.updatedAt().microsecondsSinceEpoch());
}

QCoro::Task<> LocalDatabase::upsertChat(Chat chat, std::optional<quint64> askedAt, StoreGeneration generation)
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

QCoro::Task<> LocalDatabase::upsertChats(QList<Chat> chats, std::optional<quint64> askedAt, StoreGeneration generation)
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

QCoro::Task<> LocalDatabase::deleteChat(qint64 chatId, StoreGeneration generation)
{
    if (refuses(generation, "deleteChat"))
        co_return;
    db().prepare(QStringLiteral("DELETE FROM chats WHERE id = ?")).bindAll(chatId).exec();
    emitChats();
    co_return;
}

QCoro::Task<> LocalDatabase::removeChat(qint64 chatId, StoreGeneration generation)
{
    if (refuses(generation, "removeChat"))
        co_return;
    const QString key = QString::number(chatId);
    {
        sql::Transaction tx(db());
        db().prepare(QStringLiteral("DELETE FROM chats WHERE id = ?")).bindAll(chatId).exec();
        db().prepare(QStringLiteral("DELETE FROM messages WHERE chat_id = ?")).bindAll(key).exec();
        db().prepare(QStringLiteral("DELETE FROM drafts WHERE chat_id = ?")).bindAll(key).exec();
        tx.commit();
    }
    m_decodedChats.remove(chatId);
    m_chatRemovedAt.insert(chatId, ++m_changeMark);
    emitChats();
    emitMessages(key);
    co_return;
}

QCoro::Task<bool> LocalDatabase::removeChatsNotListed(QSet<qint64> listed, quint64 askedAt, bool evenEvery,
                                                      StoreGeneration generation)
{
    if (refuses(generation, "removeChatsNotListed"))
        co_return true;
    QList<qint64> gone;
    qsizetype stored = 0;
    {
        auto st = db().prepare(QStringLiteral("SELECT id FROM chats"));
        while (st.step()) {
            const qint64 id = st.int64(0);
            ++stored;
            // A chat stored since the list was asked for (created, joined) is not the list's to drop.
            if (!listed.contains(id) && m_chatStoredAt.value(id).mark <= askedAt)
                gone.push_back(id);
        }
    }
    if (gone.isEmpty())
        co_return true;
    if (gone.size() == stored && !evenEvery)
        co_return false;
    {
        sql::Transaction tx(db());
        auto chats = db().prepare(QStringLiteral("DELETE FROM chats WHERE id = ?"));
        auto messages = db().prepare(QStringLiteral("DELETE FROM messages WHERE chat_id = ?"));
        auto drafts = db().prepare(QStringLiteral("DELETE FROM drafts WHERE chat_id = ?"));
        for (const qint64 id : std::as_const(gone)) {
            const QString key = QString::number(id);
            chats.bindAll(id).exec();
            messages.bindAll(key).exec();
            drafts.bindAll(key).exec();
        }
        tx.commit();
    }
    for (const qint64 id : std::as_const(gone)) {
        m_decodedChats.remove(id);
        m_chatRemovedAt.insert(id, ++m_changeMark);
        emitMessages(QString::number(id));
    }
    emitChats();
    co_return true;
}

QCoro::Task<> LocalDatabase::updateChatLastMessage(QString chatId, QString lastMessage, DateTime sentAt,
                                                   qint64 unreadDelta, StoreGeneration generation)
{
    if (refuses(generation, "updateChatLastMessage"))
        co_return;
    writeChatLastMessage(chatId, lastMessage, sentAt.millisecondsSinceEpoch(), unreadDelta);
    // Only this chat's row changed: the list moves that one row.
    emitChatRow(chatId);
    co_return;
}

QCoro::Task<> LocalDatabase::restoreChatLastMessage(QString chatId, QString lastMessage, DateTime sentAt,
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

bool LocalDatabase::writeChatLastMessage(const QString& chatId, const QString& lastMessage, qint64 sentMs,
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

bool LocalDatabase::liftChat(const QString& chatId, qint64 unreadDelta, qint64 liftMs)
{
    return db().prepare(QStringLiteral("UPDATE chats SET unread_count = unread_count + ?,"
                                       " updated_at = MAX(updated_at, ?) WHERE id = ?"))
               .bindAll(unreadDelta, liftMs, chatId)
               .exec() > 0;
}

QCoro::Task<> LocalDatabase::clearUnreadCount(QString chatId, StoreGeneration generation)
{
    if (refuses(generation, "clearUnreadCount"))
        co_return;
    db().prepare(QStringLiteral("UPDATE chats SET unread_count = 0 WHERE id = ?")).bindAll(chatId).exec();
    if (const std::optional<qint64> id = json::parseDecimalInteger(chatId))
        m_chatReadAt.insert(*id, ++m_changeMark);
    emitChatRow(chatId);
    co_return;
}

QCoro::Task<std::optional<QString>> LocalDatabase::getDraft(QString chatId)
{
    auto st = db().prepare(QStringLiteral("SELECT text FROM drafts WHERE chat_id = ? LIMIT 1"));
    st.bind(1, chatId);
    if (!st.step())
        co_return std::nullopt;
    co_return st.optText(0);
}

QCoro::Task<> LocalDatabase::saveDraft(QString chatId, QString text, StoreGeneration generation)
{
    if (refuses(generation, "saveDraft"))
        co_return;
    db().prepare(QStringLiteral("INSERT OR REPLACE INTO drafts (chat_id, text, updated_at) VALUES (?, ?, ?)"))
        .bindAll(chatId, text, nowMs())
        .exec();
    emitChats();
    co_return;
}

QCoro::Task<> LocalDatabase::deleteDraft(QString chatId, StoreGeneration generation)
{
    if (refuses(generation, "deleteDraft"))
        co_return;
    db().prepare(QStringLiteral("DELETE FROM drafts WHERE chat_id = ?")).bindAll(chatId).exec();
    emitChats();
    co_return;
}

}  // namespace zelmo
