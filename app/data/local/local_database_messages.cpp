#include "data/local/local_database.h"

#include "core/errors/app_exception.h"
#include "core/utils/text_rules.h"
#include "data/local/sqlite/database.h"
#include "data/local/sqlite/transaction.h"

#include <QSet>

#include <algorithm>

namespace zelmo {

namespace {

const QString kUpsertMessage = QStringLiteral(
    "INSERT OR REPLACE INTO messages (id, chat_id, sender_id, content, type, is_pinned, sent_at, expires_at,"
    " sender_json, reactions_json, metadata, status) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");

const QString kSelectMessages = QStringLiteral(
    "SELECT id, chat_id, sender_id, content, type, is_pinned, sent_at, expires_at, sender_json, reactions_json,"
    " metadata, status FROM messages WHERE chat_id = ? ORDER BY sent_at DESC, length(id) DESC, id DESC LIMIT ? OFFSET ?");

const QString kDropLocalCopy = QStringLiteral(
    "DELETE FROM messages WHERE id = (SELECT id FROM messages WHERE chat_id = ?1 AND substr(id, 1, 6) = 'local-'"
    " AND status IN ('failed', 'sending') AND sender_id = ?2 AND content = ?3 AND sent_at BETWEEN ?4 AND ?5"
    " AND NOT EXISTS (SELECT 1 FROM messages WHERE id = ?6) ORDER BY sent_at, id LIMIT 1)");

enum MessageColumn { kId, kChatId, kSenderId, kContent, kType, kIsPinned, kSentAt, kExpiresAt, kSenderJson,
                     kReactionsJson, kMetadata, kStatus };

constexpr qint64 kTwoDaysMs = 172'800'000;
constexpr qsizetype kMaxDecodedSenders = 512;

// The sender card as the store keeps it: fixed keys, no biography.
std::optional<QByteArray> senderJson(const Message& m)
{
    if (!m.sender())
        return std::nullopt;
    const MessageSender& s = *m.sender();
    Json j = Json::object();
    j["id"] = s.id();
    j["name"] = json::str(s.name());
    j["username"] = json::str(s.username());
    j["avatar_url"] = json::str(s.avatarUrl());
    j["avatar_emoji"] = json::str(s.avatarEmoji());
    j["avatar_color"] = json::str(s.avatarColor());
    j["reputation_score"] = s.reputationScore();
    j["trust_level"] = s.trustLevel();
    j["is_verified"] = s.isVerified();
    j["is_local"] = s.isLocal();
    return json::dump(j);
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

QString requireMessageText(const sql::Statement& st, int column, const char* name)
{
    // One read of the column: SQLite gives no text for NULL, so no separate type check is needed.
    const QByteArrayView utf8 = st.textUtf8(column);
    if (utf8.isNull())
        throw AppException(QStringLiteral("Stored message lacks %1").arg(QLatin1String(name)));
    return QString::fromUtf8(utf8);
}

qint64 requireMessageInt(const sql::Statement& st, int column, const char* name)
{
    if (st.isNull(column))
        throw AppException(QStringLiteral("Stored message lacks %1").arg(QLatin1String(name)));
    return st.int64(column);
}

// The stored names compared as bytes: no text is built for them.
MessageStatus statusFromUtf8(QByteArrayView name)
{
    if (name == QByteArrayView("sending"))
        return MessageStatus::sending;
    if (name == QByteArrayView("failed"))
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

Json parseStored(const sql::Statement& st, int column)
{
    const QByteArrayView v = st.textUtf8(column);
    return json::parse(QByteArray(v.data(), v.size()));
}

}  // namespace

Message LocalDatabase::_msgFromRow(const sql::Statement& st)
{
    Message::Data m;
    // Columns are read once each: SQLite gives no text for NULL, and each call takes its lock.
    if (const QByteArrayView stored = st.textUtf8(kSenderJson); !stored.isNull()) {
        if (auto hit = m_decodedSenders.constFind(QByteArray::fromRawData(stored.data(), stored.size()));
            hit != m_decodedSenders.cend()) {
            m.sender = *hit;
        } else {
            try {
                m.sender = MessageSender::fromJson(json::asObject(parseStored(st, kSenderJson)));
                if (m_decodedSenders.size() >= kMaxDecodedSenders)
                    m_decodedSenders.clear();
                m_decodedSenders.insert(QByteArray(stored.data(), stored.size()), *m.sender);
            } catch (const std::exception&) {
                m.sender.reset();  // a damaged card leaves the message without one
            }
        }
    }
    if (!st.isNull(kReactionsJson)) {
        try {
            const Json arr = parseStored(st, kReactionsJson);
            for (const Json& e : json::asArray(arr))
                m.reactions.push_back(MessageReaction::fromJson(e));
        } catch (const std::exception&) {
            m.reactions.clear();
        }
    }
    m.status = statusFromUtf8(st.textUtf8(kStatus));  // NULL reads as sent
    m.id = requireMessageText(st, kId, "id");
    m.chatId = requireMessageText(st, kChatId, "chat_id");
    // Stores written before texts were bounded on receipt may still hold huge ones.
    m.content = boundedText(requireMessageText(st, kContent, "content"), kMaxMessageText);
    m.senderId = requireMessageInt(st, kSenderId, "sender_id");
    m.type = typeFromUtf8(st.textUtf8(kType));  // NULL reads as text
    m.isPinned = st.int64(kIsPinned) == 1;      // NULL reads as 0
    m.sentAt = DateTime::fromMillisecondsSinceEpoch(requireMessageInt(st, kSentAt, "sent_at"));
    if (!st.isNull(kExpiresAt))
        m.expiresAt = DateTime::fromMillisecondsSinceEpoch(st.int64(kExpiresAt));
    m.metadata = st.optText(kMetadata);
    return Message(std::move(m));
}

void LocalDatabase::writeMessage(const Message& m)
{
    // A server message seen for the first time takes the place of its failed or unanswered local
    // copy (a send that timed out after the server stored it), as isServerCopyOf says.
    if (!m.id().startsWith(QLatin1String("local-"))) {
        const qint64 sentAt = m.sentAt().millisecondsSinceEpoch();
        db().prepare(kDropLocalCopy)
            .bindAll(m.chatId(), m.senderId(), m.content(), sentAt - kServerCopyLaterMs, sentAt + kServerCopyEarlierMs,
                     m.id())
            .exec();
    }
    auto st = db().prepare(kUpsertMessage);
    st.bindAll(m.id(), m.chatId(), m.senderId(), m.content(), messageTypeName(m.type()), m.isPinned() ? 1 : 0,
               m.sentAt().millisecondsSinceEpoch(),
               m.expiresAt() ? std::optional<qint64>(m.expiresAt()->millisecondsSinceEpoch()) : std::nullopt);
    // JSON texts bind as UTF-8 text, not as blobs.
    const auto sender = senderJson(m);
    const auto reactions = reactionsJson(m.reactions());
    if (sender)
        st.bindUtf8(9, *sender);
    else
        st.bind(9, nullptr);
    if (reactions)
        st.bindUtf8(10, *reactions);
    else
        st.bind(10, nullptr);
    st.bind(11, m.metadata());
    st.bind(12, messageStatusName(m.status()));
    st.exec();
}

QList<Message> LocalDatabase::readMessages(const QString& chatId, int limit, int offset)
{
    auto st = db().prepare(kSelectMessages);
    // Bound as UTF-8, the database's own encoding: SQLite converts nothing.
    const QByteArray chatKey = chatId.toUtf8();
    st.bindUtf8(1, chatKey);
    st.bind(2, limit);
    st.bind(3, offset);
    QList<Message> out;
    out.reserve(std::clamp(limit, 0, 256));
    while (st.step())
        out.push_back(_msgFromRow(st));
    return out;
}

QCoro::Task<QList<Message>> LocalDatabase::getMessages(QString chatId, int limit, int offset)
{
    co_return readMessages(chatId, limit, offset);
}

QCoro::Task<bool> LocalDatabase::hasMessage(QString messageId)
{
    auto st = db().prepare(QStringLiteral("SELECT 1 FROM messages WHERE id = ? LIMIT 1"));
    st.bind(1, messageId);
    co_return st.step();
}

QCoro::Task<QSet<QString>> LocalDatabase::storedMessageIds(QList<QString> messageIds)
{
    QSet<QString> stored;
    auto st = db().prepare(QStringLiteral("SELECT 1 FROM messages WHERE id = ? LIMIT 1"));
    for (const QString& id : std::as_const(messageIds)) {
        st.reset();
        st.bind(1, id);
        if (st.step())
            stored.insert(id);
    }
    co_return stored;
}

QCoro::Task<> LocalDatabase::foldIncomingMessages(QList<IncomingMessage> entries)
{
    if (entries.isEmpty())
        co_return;
    QList<QString> chats;
    QSet<QString> seen;
    {
        sql::Transaction tx(db());
        for (const IncomingMessage& e : std::as_const(entries)) {
            writeMessage(e.message);
            writeChatLastMessage(e.message.chatId(), e.preview, e.message.sentAt().millisecondsSinceEpoch(),
                                 e.unreadDelta);
            if (!seen.contains(e.message.chatId())) {
                seen.insert(e.message.chatId());
                chats.push_back(e.message.chatId());
            }
        }
        tx.commit();
    }
    // Only the rows of the chats the batch touched changed: the list moves just those.
    for (const QString& chatId : std::as_const(chats)) {
        _emitMessages(chatId);
        _emitChatRow(chatId);
    }
}

QCoro::Task<> LocalDatabase::insertMessage(Message message)
{
    writeMessage(message);
    _emitMessages(message.chatId());
    co_return;
}

QCoro::Task<> LocalDatabase::insertMessages(QList<Message> messages)
{
    if (messages.isEmpty())
        co_return;
    QList<QString> chats;
    QSet<QString> seen;
    {
        sql::Transaction tx(db());
        for (const Message& m : std::as_const(messages)) {
            writeMessage(m);
            if (!seen.contains(m.chatId())) {
                seen.insert(m.chatId());
                chats.push_back(m.chatId());
            }
        }
        tx.commit();
    }
    for (const QString& chatId : std::as_const(chats))
        _emitMessages(chatId);
    co_return;
}

QCoro::Task<> LocalDatabase::replaceMessage(QString oldId, Message message)
{
    {
        // The local copy goes and the server's copy comes in one step: no reader sees both or neither.
        sql::Transaction tx(db());
        if (oldId != message.id())
            db().prepare(QStringLiteral("DELETE FROM messages WHERE id = ?")).bindAll(oldId).exec();
        writeMessage(message);
        tx.commit();
    }
    _emitMessages(message.chatId());
    co_return;
}

QCoro::Task<bool> LocalDatabase::updateMessageReaction(QString messageId, QString userId, QString emoji, bool remove)
{
    QString chatId;
    QList<MessageReaction> before;
    {
        auto st = db().prepare(QStringLiteral("SELECT chat_id, reactions_json FROM messages WHERE id = ? LIMIT 1"));
        st.bind(1, messageId);
        if (!st.step())
            co_return false;
        chatId = st.optText(0).value_or(QString());
        if (!st.isNull(1)) {
            try {
                const Json arr = parseStored(st, 1);
                for (const Json& e : json::asArray(arr))
                    before.push_back(MessageReaction::fromJson(e));
            } catch (const std::exception&) {
                before.clear();
            }
        }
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
    _emitMessages(chatId);
    co_return true;
}

QCoro::Task<> LocalDatabase::deleteMessage(QString messageId)
{
    std::optional<QString> chatId;
    {
        auto st = db().prepare(QStringLiteral("SELECT chat_id FROM messages WHERE id = ? LIMIT 1"));
        st.bind(1, messageId);
        if (st.step())
            chatId = st.optText(0);
    }
    db().prepare(QStringLiteral("DELETE FROM messages WHERE id = ?")).bindAll(messageId).exec();
    if (chatId)
        _emitMessages(*chatId);
    co_return;
}

QCoro::Task<> LocalDatabase::deleteMessagesByChatId(QString chatId)
{
    db().prepare(QStringLiteral("DELETE FROM messages WHERE chat_id = ?")).bindAll(chatId).exec();
    _emitMessages(chatId);
    co_return;
}

QCoro::Task<> LocalDatabase::cleanupExpiredMessages()
{
    const qint64 now = DateTime::now().millisecondsSinceEpoch();
    db().prepare(QStringLiteral("DELETE FROM messages"
                                " WHERE (expires_at IS NOT NULL AND expires_at < ?)"
                                " OR (expires_at IS NULL AND is_pinned = 0 AND sent_at < ?)"
                                " OR (content IS NULL OR content = '')"))
        .bindAll(now, now - kTwoDaysMs)
        .exec();
    co_return;
}

}  // namespace zelmo
