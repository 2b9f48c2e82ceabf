#include "data/local/sqlite_store.h"
#include "data/local/local_database_schema.h"

#include "core/json/json.h"
#include "core/json/json_writer.h"
#include "data/local/sqlite/database.h"
#include "data/local/sqlite/transaction.h"

#include <QSet>

#include <algorithm>

namespace zelmo {

namespace {

const QString kMessageColumns =
    QStringLiteral(" INTO messages (id, chat_id, sender_id, content, type, is_pinned, sent_at, expires_at, sender_json,"
                   " reactions_json, metadata, status) VALUES ");
constexpr int kRowColumns = 12;
const QString kRowValues = QStringLiteral("(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
const QString kMessageRow = kMessageColumns + kRowValues;
const QString kUpsertMessage = QStringLiteral("INSERT OR REPLACE") + kMessageRow;
// Changes nothing when the id is stored: the writer then knows the message is not new.
const QString kInsertNewMessage =
    QStringLiteral("INSERT") + kMessageRow + QStringLiteral(" ON CONFLICT (id) DO NOTHING");
const QString kReadStoredText = QStringLiteral("SELECT content, type FROM messages WHERE id = ?");
const QString kIsStored = QStringLiteral("SELECT 1 FROM messages WHERE id = ?");

// Messages new to the store, `rows` of them in one statement.
QString pageInsert(size_t rows)
{
    QString sql = QStringLiteral("INSERT") + kMessageColumns;
    sql.reserve(sql.size() + qsizetype(rows) * (kRowValues.size() + 2));
    for (size_t i = 0; i < rows; ++i) {
        if (i > 0)
            sql += QStringLiteral(", ");
        sql += kRowValues;
    }
    return sql;
}
// One stored row, its columns as in LocalDatabaseSchema::messagePageQuery().
const QString kReadStoredRow = QStringLiteral(
    "SELECT id, chat_id, sender_id, content, type, is_pinned, sent_at, expires_at, sender_json, reactions_json,"
    " metadata, status FROM messages WHERE id = ?");

// Pairing a server copy with the local copy of the user's send it answers: the one home of the
// rule, run inside the writer's transaction for every server copy the store takes (a live frame,
// a sync answer, a page, a send's own answer).
//
// - Every outgoing piece is stored as a local copy ("local-" id, status sending) before its
//   request leaves; a send ended without an answer leaves it "unconfirmed", a refusal "failed".
// - Times are compared on the server's clock: a request's attempt_at is the server's clock when
//   it left, estimated from this run's measured offset and the steady time since (sleep
//   included), so a step of the device's clock moves no window. A request that left before this
//   run measured the offset is stamped on the device's clock (attempt_on_device, as the upgrade
//   to version 10 marks every earlier request) and pairs on either reading: as written, or moved
//   by the offset known when compared (the kept one is only a hint until this run measures its
//   own). Each measurement pairs such a copy with a stored server copy that answers no other send.
//   A copy never attempted is read the same way from its send time.
// - A server copy new to the store pairs with at most one local copy, the oldest that is still
//   sending or unconfirmed, not paired yet, and isServerCopyOf it: same chat, sender and text,
//   stamped from shortly before its latest attempt to a few minutes after. A paired local copy is
//   kept but not shown (paired_with names the server copy); each server copy answers one send.
// - A stored server copy that answers no other send (no row is paired with it) may answer a send
//   whose request ended without an answer, when the newest page is checked for it.
// - A send's own answer is final: its server copy answers that send, and its local copy stays
//   as the record of that (status sent, paired_with the server copy, never shown). A local copy
//   the same server copy was paired with goes back to pending (its own answer or failure settles
//   it), and a server copy the send had been paired with pairs again by this rule.
// - A send ended without an answer while paired was answered: the server has it, unless another
//   send of the same text is still on its way, which then takes the server copy (the failure of
//   one of the two is known, and the texts are the same). A refused one leaves its pairing, and
//   its server copy pairs again by this rule.
// - Copies still sending when the store opens (an earlier run died) end unconfirmed; paired
//   ones are answered.
// - When a piece of a longer text is paired or answered, its later pieces not yet on the server
//   are stamped after its server copy, so the text reads in order (keepPiecesAfter).
//
// Local ids are found through the id index ("local-" up to "local.", the next byte): only the few
// local copies are looked at, not every message of the chat within the time window. The unary
// plus keeps the planner off the chat index. ?1 is the stored server copy, ?2 how far the
// server's clock is ahead of this device's (ms).
//
// Whether the local copy's latest request left within %1 .. %2 on the server's clock. A stamp on
// the server's clock is read as it is. One on the device's clock (made before a run measured the
// offset, or carried over from version 9, whose last builds stamped on the server's clock) pairs
// on either reading, as written or moved by the offset: the offset kept from an earlier run is
// only a hint (the device's clock may have been put right since), and the measured one does not
// tell which clock an old stamp was on. Never attempted: measured from its send time.
QString attemptWithin(const QString& from, const QString& to)
{
    return QStringLiteral("(CASE WHEN l.attempt_at IS NOT NULL AND NOT l.attempt_on_device"
                          " THEN l.attempt_at BETWEEN %1 AND %2"
                          " ELSE COALESCE(l.attempt_at, l.sent_at) + ?2 BETWEEN %1 AND %2"
                          " OR COALESCE(l.attempt_at, l.sent_at) BETWEEN %1 AND %2 END)")
        .arg(from, to);
}
// The window around the server copy s: from shortly before its time back to a few minutes before.
const QString kAttemptAnswersCopy = attemptWithin(QStringLiteral("s.sent_at - %1").arg(kServerCopyLaterMs),
                                                  QStringLiteral("s.sent_at + %1").arg(kServerCopyEarlierMs));
const QString kPairServerCopy =
    QStringLiteral(
        "UPDATE messages SET paired_with = ?1 WHERE id = (SELECT l.id FROM messages s, messages l WHERE s.id = ?1"
        " AND l.id >= 'local-' AND l.id < 'local.' AND +l.chat_id = s.chat_id AND l.status IN ('unconfirmed', 'sending')"
        " AND l.paired_with IS NULL AND l.sender_id = s.sender_id AND l.content = s.content"
        " AND %1 ORDER BY l.sent_at, l.id LIMIT 1)")
        .arg(kAttemptAnswersCopy);

// The stored server copy that answers the local copy ?1 (unpaired, its request ended without an
// answer) by the same window and answers no other send; ?2 as above.
const QString kStoredServerCopyFor =
    QStringLiteral(
        "SELECT s.id FROM messages l, messages s WHERE l.id = ?1 AND l.paired_with IS NULL"
        " AND l.status IN ('unconfirmed', 'sending') AND s.chat_id = l.chat_id"
        " AND NOT (s.id >= 'local-' AND s.id < 'local.') AND s.sender_id = l.sender_id"
        " AND s.content = l.content AND %1"
        " AND NOT EXISTS (SELECT 1 FROM messages o WHERE o.paired_with = s.id) ORDER BY s.sent_at, s.id LIMIT 1")
        .arg(kAttemptAnswersCopy);

// Another send of the server copy ?1's text whose request is on its way and could have made it
// (by the window above), the oldest first; ?3 is the send that ended without an answer.
const QString kOtherSendOfCopy =
    QStringLiteral("SELECT l.id FROM messages s, messages l WHERE s.id = ?1 AND l.id >= 'local-' AND l.id < 'local.'"
                   " AND l.id <> ?3 AND +l.chat_id = s.chat_id AND l.status = 'sending' AND l.attempt_at IS NOT NULL"
                   " AND l.paired_with IS NULL AND l.sender_id = s.sender_id AND l.content = s.content"
                   " AND %1 ORDER BY l.sent_at, l.id LIMIT 1")
        .arg(kAttemptAnswersCopy);

// The later pieces of a local copy's text that are not on the server yet, in order.
QList<QString> laterPieces(sql::Database& db, const QString& localId)
{
    QList<QString> out;
    const auto range = laterPieceIds(localId);
    if (!range)
        return out;
    auto st = db.prepare(QStringLiteral("SELECT id FROM messages WHERE id > ?1 AND id < ?2 AND status <> 'sent'"
                                        " AND paired_with IS NULL ORDER BY id"));
    st.bindAll(range->first, range->second);
    while (st.step())
        out.push_back(st.text(0));
    return out;
}

// The server stamps by its own clock, usually after the local stamps of the later pieces: each
// moves to just after the one before it, so the text reads in order until it is resent.
void keepPiecesAfterIn(sql::Database& db, const QString& serverId, const QList<QString>& following)
{
    if (following.isEmpty())
        return;
    std::optional<qint64> previous;
    {
        auto st = db.prepare(QStringLiteral("SELECT sent_at FROM messages WHERE id = ?"));
        st.bind(1, serverId);
        if (st.step())
            previous = st.int64(0);
    }
    if (!previous)
        return;
    auto read =
        db.prepare(QStringLiteral("SELECT sent_at FROM messages WHERE id = ? AND id >= 'local-' AND id < 'local.'"));
    auto move = db.prepare(QStringLiteral("UPDATE messages SET sent_at = ? WHERE id = ?"));
    for (const QString& id : following) {
        read.bindAll(id);
        if (!read.step()) {
            read.reset();
            continue;
        }
        const qint64 at = std::max(read.int64(0), *previous + 1);
        read.reset();
        move.bindAll(at, id).exec();
        previous = at;
    }
}

constexpr qint64 kTwoDaysMs = 172'800'000;

// The chat's messages below its kept newest ones. Both the bound and the range walk the chat's
// index (chat_id, sent_at first), so a trim costs the kept count plus the rows it drops. Unsent local
// copies stay: the user may still resend them.
const QString kTrimChat = QStringLiteral(
    "DELETE FROM messages WHERE chat_id = ?1 AND sent_at < (SELECT sent_at FROM messages WHERE chat_id = ?1"
    " ORDER BY sent_at DESC LIMIT 1 OFFSET ?2) AND NOT (id >= 'local-' AND id < 'local.' AND status <> 'sent')");

// The sender card as the store keeps it (fixed keys, no biography), written into the buffer.
void writeSenderCard(QByteArray& out, const MessageSender& s)
{
    json::Writer w(out);
    w.beginObject();
    w.key("id").integer(s.id());
    w.key("name").optString(s.name());
    w.key("username").optString(s.username());
    w.key("avatar_url").optString(s.avatarUrl());
    w.key("avatar_emoji").optString(s.avatarEmoji());
    w.key("avatar_color").optString(s.avatarColor());
    w.key("reputation_score").integer(s.reputationScore());
    w.key("trust_level").integer(s.trustLevel());
    w.key("is_verified").boolean(s.isVerified());
    w.key("is_local").boolean(s.isLocal());
    w.endObject();
}

std::optional<QByteArray> reactionsJson(const QList<MessageReaction>& reactions)
{
    if (reactions.isEmpty())
        return std::nullopt;
    Json arr = Json::array();
    for (const MessageReaction& r : reactions)
        arr.push_back(r.toJson());
    return json::dump(arr);
}

}  // namespace

// Writes message rows. The statements are leased once per writer, so a batch steps the same ones
// again for each message; every text of a row goes into one UTF-8 buffer first (the sender card
// written straight into it) and is bound in place, so SQLite converts and copies nothing.
//
// A page (add, then flush) stores its messages new to the store with one INSERT. The search
// index's triggers hand it each row within the statement, and the index writes what it holds as a
// segment of its own when the next writing statement begins: with a statement a row, each message
// was a segment of its own, merged again and again as the index grew.
namespace {

class MessageRowWriter {
public:
    enum class Kind {
        arriving,   // a server message new to the store pairs with the local copy it answers
        replacing,  // as it is: a local copy, or a server copy whose pairing the caller settles
    };

    MessageRowWriter(sql::Database& db, std::chrono::milliseconds serverClockOffset)
        : m_db(db), m_serverClockOffset(serverClockOffset.count())
    {
        m_single.text.reserve(1024);
    }

    // Stores the message at once in place of any stored copy with its id; true when the id was
    // new. With `edited`, tells whether a stored copy had another text or type.
    bool write(const Message& m, Kind kind = Kind::arriving, bool* edited = nullptr)
    {
        flush();
        encode(m_single, m);
        if (bindRow(lease(m_insertNew, kInsertNewMessage), 1, m_single).exec() > 0) {
            if (kind == Kind::arriving && !m.id().startsWith(QLatin1String("local-")))
                pair(m.id());
            return true;
        }
        replace(m_single, edited);
        return false;
    }

    // The same for a message of a page: one new to the store waits for the page's INSERT (flush,
    // run by the caller before it reads messages again, or when kPageRows wait); a stored one is
    // written at once.
    bool add(const Message& m, Kind kind = Kind::arriving, bool* edited = nullptr)
    {
        settle(m.id());
        sql::Statement& stored = lease(m_isStored, kIsStored);
        stored.bind(1, m.id());
        const bool known = stored.step();
        stored.reset();
        if (known) {
            encode(m_single, m);
            replace(m_single, edited);
            return false;
        }
        if (m_waiting == m_page.size())
            m_page.emplace_back();
        Row& row = m_page[m_waiting++];
        encode(row, m);
        row.messageId = m.id();
        row.pairs = kind == Kind::arriving && !m.id().startsWith(QLatin1String("local-"));
        m_waitingIds.insert(row.messageId);
        if (m_waiting == kPageRows)
            flush();
        return true;
    }

    // A message with this id that waits in the page is stored now, so what is read of it is its row.
    void settle(const QString& id)
    {
        if (m_waitingIds.contains(id))
            flush();
    }

    // Stores the messages that wait, in their order, then pairs each as write does.
    void flush()
    {
        if (m_waiting == 0)
            return;
        const size_t count = std::exchange(m_waiting, 0);
        m_waitingIds.clear();
        {
            sql::Statement insert = m_db.prepare(pageInsert(count));
            for (size_t i = 0; i < count; ++i)
                bindRow(insert, int(i) * kRowColumns + 1, m_page[i]);
            insert.exec();
        }
        for (size_t i = 0; i < count; ++i) {
            if (m_page[i].pairs)
                pair(m_page[i].messageId);
        }
    }

    // The stored server copy pairs with the local copy it answers, if any (kPairServerCopy); the
    // later pieces of that copy's text follow it.
    void pair(const QString& serverId)
    {
        if (lease(m_pair, kPairServerCopy).bindAll(serverId, m_serverClockOffset).exec() == 0)
            return;
        auto st = m_db.prepare(QStringLiteral("SELECT id FROM messages WHERE paired_with = ? AND id >= 'local-'"
                                              " AND id < 'local.' AND status <> 'sent'"));
        st.bind(1, serverId);
        if (st.step())
            keepPiecesAfterIn(m_db, serverId, laterPieces(m_db, st.text(0)));
    }

private:
    // Bounds a page's statement: its parameters and the texts held for it.
    static constexpr size_t kPageRows = 100;

    struct Span {
        qsizetype start = -1;
        qsizetype size = 0;
    };
    // A message's columns, its texts end to end in one buffer.
    struct Row {
        QByteArray text;
        Span id, chatId, content, type, status, metadata, sender, reactions;
        qint64 senderId = 0;
        qint64 sentAt = 0;
        std::optional<qint64> expiresAt;
        bool pinned = false;
        // A row waiting in a page: its id, and whether it pairs once stored.
        QString messageId;
        bool pairs = false;
    };

    static void encode(Row& row, const Message& m)
    {
        QByteArray& out = row.text;
        out.resize(0);  // keeps its capacity
        const auto put = [&out](QStringView text) {
            const qsizetype start = out.size();
            json::appendUtf8(out, text);
            return Span{start, out.size() - start};
        };
        row.id = put(m.id());
        row.chatId = put(m.chatId());
        row.content = put(m.content());
        row.type = put(messageTypeName(m.type()));
        row.status = put(messageStatusName(m.status()));
        row.metadata = m.metadata() ? put(*m.metadata()) : Span{};
        row.sender = Span{};
        if (m.sender()) {
            row.sender.start = out.size();
            writeSenderCard(out, *m.sender());
            row.sender.size = out.size() - row.sender.start;
        }
        row.reactions = Span{};
        if (const auto stored = reactionsJson(m.reactions())) {
            row.reactions.start = out.size();
            out.append(*stored);
            row.reactions.size = stored->size();
        }
        row.senderId = m.senderId();
        row.sentAt = m.sentAt().millisecondsSinceEpoch();
        row.expiresAt = m.expiresAt() ? std::optional<qint64>(m.expiresAt()->millisecondsSinceEpoch()) : std::nullopt;
        row.pinned = m.isPinned();
    }

    static QByteArrayView textOf(const Row& row, Span span) { return {row.text.constData() + span.start, span.size}; }

    // Binds the row's columns, in kMessageRow's order, to the parameters from `first` on. The row's
    // buffer must not change until the statement has run.
    static sql::Statement& bindRow(sql::Statement& st, int first, const Row& row)
    {
        const auto bindText = [&](int index, Span span) {
            if (span.start < 0)
                st.bind(first + index, nullptr);
            else
                st.bindUtf8(first + index, textOf(row, span));
        };
        bindText(0, row.id);
        bindText(1, row.chatId);
        st.bind(first + 2, row.senderId);
        bindText(3, row.content);
        bindText(4, row.type);
        st.bind(first + 5, row.pinned ? 1 : 0);
        st.bind(first + 6, row.sentAt);
        st.bind(first + 7, row.expiresAt);
        bindText(8, row.sender);
        bindText(9, row.reactions);
        bindText(10, row.metadata);
        bindText(11, row.status);
        return st;
    }

    // The stored copy of the row's id goes for the row.
    void replace(const Row& row, bool* edited)
    {
        if (edited) {
            sql::Statement& old = lease(m_readStored, kReadStoredText);
            old.bindUtf8(1, textOf(row, row.id));
            *edited =
                old.step() && (old.textUtf8(0) != textOf(row, row.content) || old.textUtf8(1) != textOf(row, row.type));
            old.reset();
        }
        bindRow(lease(m_replace, kUpsertMessage), 1, row).exec();
    }

    sql::Statement& lease(std::optional<sql::Statement>& slot, const QString& sql)
    {
        if (!slot)
            slot.emplace(m_db.prepare(sql));
        return *slot;
    }

    sql::Database& m_db;
    qint64 m_serverClockOffset;
    // Before the statements: their bindings point into the rows until they are released.
    Row m_single;
    std::vector<Row> m_page;
    size_t m_waiting = 0;
    QSet<QString> m_waitingIds;
    std::optional<sql::Statement> m_isStored;
    std::optional<sql::Statement> m_pair;
    std::optional<sql::Statement> m_insertNew;
    std::optional<sql::Statement> m_replace;
    std::optional<sql::Statement> m_readStored;
};

// A local copy's chat and the server copy that answered it, when it is stored.
struct LocalCopyRow {
    std::optional<QString> chatId;
    std::optional<QString> pairedWith;
};

LocalCopyRow localCopyRow(sql::Database& db, const QString& localId)
{
    LocalCopyRow row;
    auto st = db.prepare(QStringLiteral("SELECT chat_id, paired_with FROM messages WHERE id = ?"));
    st.bind(1, localId);
    if (st.step()) {
        row.chatId = st.optText(0);
        row.pairedWith = st.optText(1);
    }
    return row;
}

}  // namespace

QCoro::Task<QList<QString>> SqliteStore::foldIncomingMessages(QList<IncomingMessage> entries,
                                                              StoreGeneration generation)
{
    if (refuses(generation, "foldIncomingMessages"))
        co_return {};
    QList<QString> absent;
    if (entries.isEmpty())
        co_return absent;
    // Each chat's row is updated once per batch, to what one update per message would leave:
    // the last entry's line and time, the deltas of the new messages, the newest time as the lift.
    // A message the store already held (a live copy of what a sync brought first) sets the line
    // only while it is the chat's newest: otherwise it would put an older message back.
    struct ChatMove {
        QString chatId;
        qsizetype last = 0;
        bool lastIsNew = false;
        qint64 unread = 0;
        qint64 newestMs = 0;
    };
    std::vector<ChatMove> moves;
    QHash<QString, size_t> moveOf;
    // Whether the store holds each chat: a message of another one leaves no row that a later join
    // of a chat with that id would show.
    QHash<QString, bool> held;
    const auto holds = [&](const QString& chatId) {
        auto at = held.constFind(chatId);
        if (at == held.cend()) {
            const std::optional<qint64> id = json::parseDecimalInteger(chatId);
            bool found = false;
            if (id && QString::number(*id) == chatId) {
                auto st = db().prepare(QStringLiteral("SELECT 1 FROM chats WHERE id = ? LIMIT 1"));
                st.bind(1, *id);
                found = st.step();
            }
            at = held.insert(chatId, found);
        }
        return *at;
    };
    {
        sql::Transaction tx(db());
        MessageRowWriter writer(db(), m_serverClockOffset);
        for (qsizetype i = 0; i < entries.size(); ++i) {
            const IncomingMessage& e = entries[i];
            // An open chat's messages go in without its row, unless the chat was removed here
            // (left or deleted) since: its screen may still be closing.
            if ((!e.chatOpen || chatRemovedHere(e.message.chatId())) && !holds(e.message.chatId())) {
                if (!absent.contains(e.message.chatId()))
                    absent.push_back(e.message.chatId());
                continue;
            }
            // A message the store already holds was counted when it came first.
            const bool added = writer.add(e.message);
            if (added)
                noteAdded(e.message.chatId());
            else
                noteLiveChange(e.message.id());
            const qint64 sentMs = e.message.sentAt().millisecondsSinceEpoch();
            auto at = moveOf.constFind(e.message.chatId());
            if (at == moveOf.cend()) {
                at = moveOf.insert(e.message.chatId(), moves.size());
                moves.push_back({.chatId = e.message.chatId(), .last = i, .newestMs = sentMs});
            }
            ChatMove& move = moves[*at];
            move.last = i;
            move.lastIsNew = added;
            move.unread += added ? e.unreadDelta : 0;
            move.newestMs = std::max(move.newestMs, sentMs);
        }
        writer.flush();
        for (const ChatMove& move : moves) {
            const IncomingMessage& last = entries[move.last];
            const bool written =
                move.lastIsNew || isNewestStored(last.message)
                    ? writeChatLastMessage(move.chatId, last.preview, last.message.sentAt().millisecondsSinceEpoch(),
                                           move.unread, move.newestMs)
                    : liftChat(move.chatId, move.unread, move.newestMs);
            if (!written && !absent.contains(move.chatId))
                absent.push_back(move.chatId);
        }
        trimGrownChats();
        tx.commit();
    }
    // Only the rows of the chats the batch touched changed: the list moves just those.
    for (const ChatMove& move : moves) {
        emitMessages(move.chatId);
        emitChatRow(move.chatId);
    }
    co_return absent;
}

QCoro::Task<> SqliteStore::insertMessage(Message message, StoreGeneration generation)
{
    if (refuses(generation, "insertMessage"))
        co_return;
    // A server message the server removed meanwhile (an edit of it, a late answer) stays out.
    if (!message.id().startsWith(QLatin1String("local-")) &&
        (removedMeanwhile(message) || chatRemovedHere(message.chatId())))
        co_return;
    bool edited = false;
    {
        sql::Transaction tx(db());
        if (MessageRowWriter(db(), m_serverClockOffset).write(message, MessageRowWriter::Kind::arriving, &edited)) {
            noteAdded(message.chatId());
            trimGrownChats();
        } else {
            noteLiveChange(message.id());
        }
        if (edited)
            followEdits({message});
        tx.commit();
    }
    emitMessages(message.chatId());
    co_return;
}

QCoro::Task<> SqliteStore::storeOutgoing(QList<Message> pieces, StoreGeneration generation)
{
    if (refuses(generation, "storeOutgoing"))
        co_return;
    if (pieces.isEmpty())
        co_return;
    // A chat left or deleted here while its screen was open: no answer could settle the copy.
    if (chatRemovedHere(pieces.first().chatId()))
        co_return;
    {
        sql::Transaction tx(db());
        MessageRowWriter writer(db(), m_serverClockOffset);
        for (const Message& piece : std::as_const(pieces))
            writer.write(piece.copyWith({.status = MessageStatus::sending}), MessageRowWriter::Kind::replacing);
        tx.commit();
    }
    emitMessages(pieces.first().chatId());
    // A chat with no line of the server's shows its newest unsent copy.
    emitChatRow(pieces.first().chatId());
}

QCoro::Task<> SqliteStore::markSendAttempt(QString localId, StoreGeneration generation)
{
    if (refuses(generation, "markSendAttempt"))
        co_return;
    // Not shown: nothing to publish. Before this run measured the server's clock, the device's.
    const bool measured = m_serverMsAtOffset.has_value();
    db().prepare(QStringLiteral("UPDATE messages SET attempt_at = ?, attempt_on_device = ? WHERE id = ?"))
        .bindAll(measured ? serverTimeNow() : DateTime::now().millisecondsSinceEpoch(), measured ? 0 : 1, localId)
        .exec();
}

void SqliteStore::moveDeviceStampedAttempts()
{
    const qint64 offset = m_serverClockOffset.count();
    // Oldest send first: each takes the oldest stored server copy that answers no other. The
    // stamps stay as written: which clock an old one was on is not known, and both readings hold.
    QList<std::pair<QString, QString>> waiting;  // local id, chat id
    {
        auto st = db().prepare(QStringLiteral("SELECT id, chat_id FROM messages WHERE id >= 'local-' AND id < 'local.'"
                                              " AND attempt_on_device = 1 AND paired_with IS NULL"
                                              " AND status IN ('unconfirmed', 'sending') ORDER BY sent_at, id"));
        while (st.step())
            waiting.push_back({st.text(0), st.text(1)});
    }
    if (waiting.isEmpty())
        return;
    QSet<QString> paired;
    {
        sql::Transaction tx(db());
        // The copies that came before this measurement were compared on an older guess.
        auto find = db().prepare(kStoredServerCopyFor);
        auto pair = db().prepare(QStringLiteral("UPDATE messages SET paired_with = ?1 WHERE id = ?2"));
        for (const auto& [localId, chatId] : std::as_const(waiting)) {
            find.bindAll(localId, offset);
            const std::optional<QString> server = find.step() ? std::optional<QString>(find.text(0)) : std::nullopt;
            find.reset();
            if (!server)
                continue;
            pair.bindAll(*server, localId).exec();
            keepPiecesAfter(*server, localId);
            paired.insert(chatId);
        }
        tx.commit();
    }
    for (const QString& chatId : std::as_const(paired))
        emitMessages(chatId);
}

void SqliteStore::keepPiecesAfter(const QString& serverId, const QList<QString>& following)
{
    keepPiecesAfterIn(db(), serverId, following);
}

void SqliteStore::keepPiecesAfter(const QString& serverId, const QString& localId)
{
    keepPiecesAfterIn(db(), serverId, laterPieces(db(), localId));
}

QCoro::Task<QList<QString>> SqliteStore::confirmSend(QString localId, Message server, QList<QString> following,
                                                     StoreGeneration generation)
{
    QList<QString> unknownAgain;
    if (refuses(generation, "confirmSend"))
        co_return unknownAgain;
    bool lineMoved = false;
    {
        sql::Transaction tx(db());
        std::optional<QString> pairedBefore;
        {
            auto st = db().prepare(QStringLiteral("SELECT paired_with FROM messages WHERE id = ?"));
            st.bind(1, localId);
            if (st.step())
                pairedBefore = st.optText(0);
        }
        // The answer is final: another local copy this server copy stood for is pending again.
        // One whose request has ended no longer knows its outcome.
        {
            auto st = db().prepare(QStringLiteral("SELECT id FROM messages WHERE paired_with = ?1 AND id <> ?2"
                                                  " AND status = 'unconfirmed'"));
            st.bindAll(server.id(), localId);
            while (st.step())
                unknownAgain.push_back(st.text(0));
        }
        db().prepare(QStringLiteral("UPDATE messages SET paired_with = NULL WHERE paired_with = ?1 AND id <> ?2"
                                    " AND status <> 'sent'"))
            .bindAll(server.id(), localId)
            .exec();
        MessageRowWriter writer(db(), m_serverClockOffset);
        // Deleted on the server before the send's answer came, or its chat removed meanwhile:
        // the local copy just goes.
        bool chatGone = false;
        if (const std::optional<qint64> chatKey = json::parseDecimalInteger(server.chatId());
            chatKey && m_chatRemovedAt.contains(*chatKey)) {
            auto st = db().prepare(QStringLiteral("SELECT 1 FROM chats WHERE id = ?"));
            st.bind(1, *chatKey);
            chatGone = !st.step();
        }
        const bool kept = !removedMeanwhile(server) && !chatGone;
        if (localId != server.id()) {
            // The local copy stays as the record that this server copy answers a send: a check of
            // another send of the same text does not take it.
            if (kept)
                db().prepare(QStringLiteral("UPDATE messages SET status = 'sent', paired_with = ?1 WHERE id = ?2"))
                    .bindAll(server.id(), localId)
                    .exec();
            else
                db().prepare(QStringLiteral("DELETE FROM messages WHERE id = ?")).bindAll(localId).exec();
        }
        if (kept) {
            writer.write(keepLiveChanges(server, generation), MessageRowWriter::Kind::replacing);
            if (following.isEmpty())
                keepPiecesAfter(server.id(), localId);
            else
                keepPiecesAfter(server.id(), following);
            // Without a live copy nothing else moves the chat's line to this send.
            if (isNewestStored(server))
                lineMoved = writeChatLastMessage(server.chatId(), messagePreview(server),
                                                 server.sentAt().millisecondsSinceEpoch(), 0);
        }
        if (pairedBefore && *pairedBefore != server.id())
            writer.pair(*pairedBefore);
        tx.commit();
    }
    emitMessages(server.chatId());
    if (lineMoved)
        emitChatRow(server.chatId());
    co_return unknownAgain;
}

QCoro::Task<std::optional<QString>> SqliteStore::checkSendAgainst(QString localId, QList<Message> newestPage,
                                                                  StoreGeneration generation)
{
    if (refuses(generation, "checkSendAgainst"))
        co_return std::nullopt;
    co_await insertMessages(std::move(newestPage), generation);
    auto [chatId, answeredBy] = localCopyRow(db(), localId);
    if (answeredBy || !chatId)
        co_return answeredBy;
    // A copy the store held before, the live one among them, answers it when it answers no other.
    {
        auto st = db().prepare(kStoredServerCopyFor);
        st.bindAll(localId, m_serverClockOffset.count());
        if (st.step())
            answeredBy = st.optText(0);
    }
    if (!answeredBy)
        co_return answeredBy;
    {
        sql::Transaction tx(db());
        db().prepare(QStringLiteral("UPDATE messages SET paired_with = ?1 WHERE id = ?2"))
            .bindAll(*answeredBy, localId)
            .exec();
        keepPiecesAfter(*answeredBy, localId);
        tx.commit();
    }
    emitMessages(*chatId);
    co_return answeredBy;
}

QCoro::Task<SqliteStore::SendSettled> SqliteStore::settleFailedSend(QString localId, bool refused,
                                                                    QList<QString> unsent, StoreGeneration generation)
{
    if (refuses(generation, "settleFailedSend"))
        co_return SendSettled::absent;
    SendSettled settled = SendSettled::absent;
    std::optional<QString> chatId;
    {
        sql::Transaction tx(db());
        auto [storedChatId, paired] = localCopyRow(db(), localId);
        chatId = std::move(storedChatId);
        if (chatId && chatRemovedHere(*chatId)) {
            // Its chat went meanwhile: nothing could show or resend the copies.
            auto drop = db().prepare(QStringLiteral("DELETE FROM messages WHERE id = ?"));
            drop.bindAll(localId).exec();
            for (const QString& id : std::as_const(unsent))
                drop.bindAll(id).exec();
            unsent.clear();
        } else if (chatId) {
            if (refused) {
                // The server copy it was paired with is another send's.
                db().prepare(QStringLiteral("UPDATE messages SET status = 'failed', paired_with = NULL WHERE id = ?"))
                    .bindAll(localId)
                    .exec();
                if (paired)
                    MessageRowWriter(db(), m_serverClockOffset).pair(*paired);
                settled = SendSettled::failed;
            } else {
                // Another send of the text still on its way may have made the server copy: it takes
                // it, and this one's failure is told now (one of the two failed, either way).
                std::optional<QString> other;
                if (paired) {
                    auto st = db().prepare(kOtherSendOfCopy);
                    st.bindAll(*paired, m_serverClockOffset.count(), localId);
                    if (st.step())
                        other = st.text(0);
                }
                if (other) {
                    db().prepare(QStringLiteral("UPDATE messages SET paired_with = ?1 WHERE id = ?2"))
                        .bindAll(*paired, *other)
                        .exec();
                    paired.reset();
                }
                db().prepare(
                        QStringLiteral("UPDATE messages SET status = 'unconfirmed', paired_with = ?1 WHERE id = ?2"))
                    .bindAll(paired, localId)
                    .exec();
                settled = paired ? SendSettled::answered : SendSettled::failed;
            }
        }
        // Pieces after a failed one were never sent.
        auto never =
            db().prepare(QStringLiteral("UPDATE messages SET status = 'failed', paired_with = NULL WHERE id = ?"));
        for (const QString& id : std::as_const(unsent))
            never.bindAll(id).exec();
        if (settled == SendSettled::answered)
            keepPiecesAfter(*paired, unsent);
        tx.commit();
    }
    if (chatId)
        emitMessages(*chatId);
    co_return settled;
}

QCoro::Task<> SqliteStore::failInterruptedSends(QString chatId)
{
    if (m_sendsSettled.contains(chatId))
        co_return;
    int changed = 0;
    {
        sql::Transaction tx(db());
        // No answer can come any more: a paired copy was answered by its server copy, and stays as
        // the record of that; the later pieces of its text follow that copy.
        {
            auto st =
                db().prepare(QStringLiteral("SELECT id, paired_with FROM messages WHERE id >= 'local-'"
                                            " AND id < 'local.' AND +chat_id = ?"
                                            " AND status IN ('sending', 'unconfirmed') AND paired_with IS NOT NULL"
                                            " ORDER BY sent_at, id"));
            st.bind(1, chatId);
            QList<std::pair<QString, QString>> answered;
            while (st.step())
                answered.push_back({st.text(0), st.text(1)});
            st.reset();
            auto record = db().prepare(QStringLiteral("UPDATE messages SET status = 'sent' WHERE id = ?"));
            for (const auto& [localId, serverId] : std::as_const(answered)) {
                record.bindAll(localId).exec();
                keepPiecesAfter(serverId, localId);
                ++changed;
            }
        }
        changed += db().prepare(QStringLiteral("UPDATE messages SET status = 'unconfirmed' WHERE id >= 'local-'"
                                               " AND id < 'local.' AND +chat_id = ? AND status = 'sending'"))
                       .bindAll(chatId)
                       .exec();
        tx.commit();
    }
    m_sendsSettled.insert(chatId);
    if (changed > 0)
        emitMessages(chatId);
}

QList<SqliteStore::ChatWritten> SqliteStore::writeArriving(const QList<Message>& messages, const StoreGeneration& asked)
{
    QList<ChatWritten> chats;
    QHash<QString, qsizetype> at;  // each chat's place in `chats`
    MessageRowWriter writer(db(), m_serverClockOffset);
    QList<Message> edited;
    for (const Message& m : messages) {
        // A page or answer asked for before a deletion, a clearing or a leave still holds what went.
        if (removedMeanwhile(m) || chatRemovedHere(m.chatId()))
            continue;
        // A second copy in the same page reads the first as stored.
        writer.settle(m.id());
        bool changed = false;
        if (writer.add(keepLiveChanges(m, asked), MessageRowWriter::Kind::arriving, &changed))
            noteAdded(m.chatId());
        if (changed)
            edited.push_back(m);
        const qint64 sentMs = m.sentAt().millisecondsSinceEpoch();
        const auto found = at.constFind(m.chatId());
        if (found == at.cend()) {
            at.insert(m.chatId(), chats.size());
            chats.push_back({m.chatId(), sentMs});
        } else if (sentMs > chats[*found].newestMs) {
            chats[*found].newestMs = sentMs;
        }
    }
    writer.flush();
    followEdits(edited);
    trimGrownChats();
    return chats;
}

QCoro::Task<> SqliteStore::insertMessages(QList<Message> messages, StoreGeneration generation)
{
    if (refuses(generation, "insertMessages"))
        co_return;
    if (messages.isEmpty())
        co_return;
    QList<ChatWritten> chats;
    {
        sql::Transaction tx(db());
        chats = writeArriving(messages, generation);
        tx.commit();
    }
    for (const ChatWritten& chat : std::as_const(chats))
        emitMessages(chat.chatId);
    co_return;
}

QCoro::Task<> SqliteStore::insertSyncedMessages(QList<Message> messages, StoreGeneration generation)
{
    if (refuses(generation, "insertSyncedMessages"))
        co_return;
    if (messages.isEmpty())
        co_return;
    QList<ChatWritten> chats;
    {
        sql::Transaction tx(db());
        chats = writeArriving(messages, generation);
        // The time the list shows moves with the order (as the live fold moves both).
        auto lift =
            db().prepare(QStringLiteral("UPDATE chats SET last_message_at = MAX(COALESCE(last_message_at, 0), ?1),"
                                        " updated_at = MAX(updated_at, ?1) WHERE id = ?2"));
        for (const ChatWritten& chat : std::as_const(chats))
            lift.bindAll(chat.newestMs, chat.chatId).exec();
        tx.commit();
    }
    for (const ChatWritten& chat : std::as_const(chats)) {
        emitMessages(chat.chatId);
        emitChatRow(chat.chatId);
    }
}

QCoro::Task<> SqliteStore::replaceMessage(QString oldId, Message message, StoreGeneration generation)
{
    if (refuses(generation, "replaceMessage"))
        co_return;
    {
        // The local copy goes and the server's copy comes in one step: no reader sees both or neither.
        sql::Transaction tx(db());
        if (oldId != message.id())
            db().prepare(QStringLiteral("DELETE FROM messages WHERE id = ?")).bindAll(oldId).exec();
        // Deleted on the server before the send's answer came: the local copy just goes.
        if (!removedMeanwhile(message))
            MessageRowWriter(db(), m_serverClockOffset).write(message, MessageRowWriter::Kind::replacing);
        tx.commit();
    }
    emitMessages(message.chatId());
    co_return;
}

QCoro::Task<bool> SqliteStore::updateMessageReaction(QString messageId, QString userId, QString emoji, bool remove,
                                                     StoreGeneration generation)
{
    if (refuses(generation, "updateMessageReaction"))
        co_return false;
    QString chatId;
    QList<MessageReaction> before;
    {
        auto st = db().prepare(QStringLiteral("SELECT chat_id, reactions_json FROM messages WHERE id = ? LIMIT 1"));
        st.bind(1, messageId);
        if (!st.step())
            co_return false;
        chatId = st.optText(0).value_or(QString());
        before = storedReactions(st, 1);
    }
    const QList<MessageReaction> after = reactionsAfter(before, messageId, userId, emoji, remove, DateTime::now());
    if (after == before)
        co_return true;
    auto st = db().prepare(QStringLiteral("UPDATE messages SET reactions_json = ? WHERE id = ?"));
    // Bound without a copy: the text must outlive the statement's run.
    const auto stored = reactionsJson(after);
    if (stored)
        st.bindUtf8(1, *stored);
    else
        st.bind(1, nullptr);
    st.bind(2, messageId);
    st.exec();
    noteLiveChange(messageId);
    emitMessages(chatId);
    co_return true;
}

QCoro::Task<> SqliteStore::deleteMessage(QString messageId, StoreGeneration generation)
{
    if (refuses(generation, "deleteMessage"))
        co_return;
    std::optional<QString> chatId;
    {
        auto st = db().prepare(QStringLiteral("SELECT chat_id FROM messages WHERE id = ? LIMIT 1"));
        st.bind(1, messageId);
        if (st.step())
            chatId = st.optText(0);
    }
    // The local copies it stood for go with it.
    db().prepare(QStringLiteral("DELETE FROM messages WHERE id = ?1 OR paired_with = ?1")).bindAll(messageId).exec();
    noteDeleted(messageId);
    if (chatId)
        emitMessages(*chatId);
    if (chatId && messageId.startsWith(QLatin1String("local-")))
        emitChatRow(*chatId);
    // An open chat may list it from a page the store never held.
    m_removedMessages.publish(MessageRemoval{chatId.value_or(QString()), messageId, std::nullopt});
    co_return;
}

QCoro::Task<> SqliteStore::deleteMessagesByChatId(QString chatId, StoreGeneration generation)
{
    if (refuses(generation, "deleteMessagesByChatId"))
        co_return;
    // Everything the server held of the chat is stamped at or before its clock now; a stored
    // message stamped later (a clock estimate behind) moves the clear time up to it. The event
    // carries no time of its own.
    qint64 clearedAt = serverTimeNow();
    {
        auto st = db().prepare(QStringLiteral("SELECT id, sent_at FROM messages WHERE chat_id = ?"));
        st.bind(1, chatId);
        while (st.step()) {
            const QString id = st.optText(0).value_or(QString());
            noteDeleted(id);
            if (!id.startsWith(QLatin1String("local-")))
                clearedAt = std::max(clearedAt, st.int64(1));
        }
    }
    m_chatClearedAt.insert(chatId, std::max(clearedAt, m_chatClearedAt.value(chatId)));
    {
        sql::Transaction tx(db());
        db().prepare(QStringLiteral("DELETE FROM messages WHERE chat_id = ?")).bindAll(chatId).exec();
        // The line showed one of the messages that went.
        db().prepare(QStringLiteral("UPDATE chats SET last_message = NULL WHERE id = ?")).bindAll(chatId).exec();
        tx.commit();
    }
    emitMessages(chatId);
    emitChatRow(chatId);
    m_removedMessages.publish(MessageRemoval{chatId, QString(), m_chatClearedAt.value(chatId)});
    co_return;
}

void SqliteStore::followEdits(const QList<Message>& edited)
{
    for (const Message& m : edited) {
        if (!isNewestStored(m))
            continue;
        db().prepare(QStringLiteral("UPDATE chats SET last_message = ? WHERE id = ?"))
            .bindAll(messagePreview(m), m.chatId())
            .exec();
        emitChatRow(m.chatId());
    }
}

void SqliteStore::noteDeleted(const QString& messageId)
{
    if (messageId.isEmpty() || m_deletedIds.contains(messageId))
        return;
    m_deletedIds.insert(messageId);
    m_deletedOrder.push_back(messageId);
    if (m_deletedOrder.size() > size_t(kDeletedIdsKept)) {
        m_deletedIds.remove(m_deletedOrder.front());
        m_deletedOrder.pop_front();
    }
}

void SqliteStore::noteLiveChange(const QString& messageId)
{
    // Past the bound the oldest notes go at once: a copy asked for before them may then replace
    // what they brought, as before notes were kept.
    if (m_liveChangedAt.size() >= kDeletedIdsKept)
        m_liveChangedAt.clear();
    m_liveChangedAt.insert(messageId, ++m_changeMark);
}

Message SqliteStore::keepLiveChanges(const Message& copy, const StoreGeneration& asked)
{
    if (!asked.askedAt)
        return copy;
    const auto at = m_liveChangedAt.constFind(copy.id());
    if (at == m_liveChangedAt.cend() || *at <= *asked.askedAt)
        return copy;
    auto st = db().prepare(kReadStoredRow);
    st.bind(1, copy.id());
    if (!st.step())
        return copy;
    const Message stored = msgFromRow(st);
    return copy.copyWith({.content = stored.content(), .isPinned = stored.isPinned(), .reactions = stored.reactions()});
}

void SqliteStore::noteAdded(const QString& chatId)
{
    if (++m_addedSinceTrim[chatId] == kTrimEvery)
        m_chatsToTrim.push_back(chatId);
}

void SqliteStore::trimGrownChats()
{
    // Counted again from here even when the caller's transaction later fails: a trim is only
    // ever late by one round.
    for (const QString& chatId : std::exchange(m_chatsToTrim, {})) {
        m_addedSinceTrim.remove(chatId);
        db().prepare(kTrimChat).bindAll(chatId, kKeptPerChat).exec();
    }
}

QCoro::Task<> SqliteStore::cleanupExpiredMessages()
{
    const qint64 now = DateTime::now().millisecondsSinceEpoch();
    db().prepare(LocalDatabaseSchema::expiredMessagesCleanup()).bindAll(now, now - kTwoDaysMs).exec();
    co_return;
}

}  // namespace zelmo
