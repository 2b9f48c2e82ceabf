// Message history, sending, reactions, moderation and the catch-up request.
#include "data/datasources/api_support.h"

namespace zelmo {

using namespace api;

namespace {
QString messagePath(const QString& messageId, const QString& suffix = {})
{
    // Message ids go through seg here, so callers pass them raw; escaping them beforehand would
    // apply it twice.
    return QStringLiteral("/messages/") + seg(messageId) + suffix;
}
}  // namespace

QCoro::Task<QList<Message>> ApiDataSource::getMessagesForChat(QString chatReference, qint64 limit, qint64 offset)
{
    // The two routes differ in shape, /messages/chat/<id> against /routing/chat/<name>/messages,
    // so a common suffix would not do. The explicit QString gives both branches one type even
    // where Qt's + yields string builder expressions.
    const QString path =
        isChatId(chatReference)
            ? QString(QStringLiteral("/messages/chat/") + chatReference)
            : QString(QStringLiteral("/routing/chat/") + seg(chatReference) + QStringLiteral("/messages"));
    const QueryParams query{{QStringLiteral("limit"), QString::number(limit)},
                            {QStringLiteral("offset"), QString::number(offset)}};
    const HttpResponse r = co_await get(path, query);
    // The body itself is the list unless it is an object with a non-null "data". An object without
    // one reaches json::asArray unchanged, so that call decides what becomes of it.
    Json list = r.data;
    if (r.data.is_object()) {
        const auto it = r.data.find("data");
        if (it != r.data.end() && !it->is_null())
            list = *it;
    }
    co_return answer::readEach<Message>(json::asArray(list), &Message::fromJson);
}

QCoro::Task<qint64> ApiDataSource::getMessageContext(QString messageId, QString chat)
{
    const QueryParams query{{QStringLiteral("chat"), chat}};
    const HttpResponse r = co_await get(messagePath(messageId, QStringLiteral("/context")), query);
    // The position is read from "offset" under "data" and cut to a whole number.
    co_return json::asTruncatedInt(answer::member(answer::data(r.data), "offset"));
}

QCoro::Task<Message> ApiDataSource::sendMessage(Message message)
{
    // A reference is enough: message was taken by value and lives in the coroutine frame, so it
    // outlasts the wait below.
    const QString& chatId = message.chatId();
    const QString path = isChatId(chatId)
                             ? QStringLiteral("/messages")
                             : QStringLiteral("/routing/chat/") + seg(chatId) + QStringLiteral("/messages");
    // For a chat id the path is plain /messages and names no chat, so the message's own JSON is
    // the only place that can.
    const HttpResponse r = co_await post(path, message.toJson());
    co_return Message::fromJson(json::asObject(answer::dataIfObject(r.data)));
}

QCoro::Task<> ApiDataSource::addReaction(QString messageId, QString emoji)
{
    const Json body = object({{"emoji", json::str(emoji)}});
    co_await post(messagePath(messageId, QStringLiteral("/reactions")), body);
}

QCoro::Task<> ApiDataSource::removeReaction(QString messageId, QString emoji)
{
    // Here the emoji is part of the path and needs seg, whereas addReaction carries it in the
    // body.
    co_await del(messagePath(messageId, QStringLiteral("/reactions/") + seg(emoji)));
}

QCoro::Task<> ApiDataSource::deleteMessage(QString messageId)
{
    co_await del(messagePath(messageId));
}

QCoro::Task<> ApiDataSource::pinMessage(QString messageId, bool pinned)
{
    // Pinning and unpinning are the same POST; the flag alone tells them apart.
    const Json body = object({{"is_pinned", pinned}});
    co_await post(messagePath(messageId, QStringLiteral("/pin")), body);
}

QCoro::Task<> ApiDataSource::reportMessage(QString messageId, QString reason)
{
    const Json body = object({{"reason", json::str(reason)}});
    co_await post(messagePath(messageId, QStringLiteral("/report")), body);
}

QCoro::Task<> ApiDataSource::clearChatMessages(QString chatId)
{
    co_await del(QStringLiteral("/messages/chat/") + seg(chatId));
}

QCoro::Task<> ApiDataSource::deleteUserMessages(QString chatId, qint64 userId)
{
    // Written out in full because chatsPath is private to the chats source file.
    co_await del(QStringLiteral("/chats/") + seg(chatId) + QStringLiteral("/members/") + seg(userId) +
                 QStringLiteral("/messages"));
}

QCoro::Task<> ApiDataSource::ackEncryptedEnvelope(qint64 envelopeId)
{
    co_await del(QStringLiteral("/messages/encrypted/envelopes/") + seg(envelopeId));
}

// Hands everything to the reader and returns nothing, so the caller learns the outcome from the
// reader and from exceptions.
QCoro::Task<> ApiDataSource::syncSince(DateTime since, std::shared_ptr<SyncAnswerReader> reader,
                                       std::function<QCoro::Task<>()> afterPiece)
{
    HttpRequest request;
    request.url = apiUrl(QStringLiteral("/sync"));
    // The moment is converted to UTC first, so the text does not depend on the zone the caller's
    // value was in.
    request.query = {{QStringLiteral("since"), since.toUtc().toIso8601String()}};
    // The answer can be far larger than what may be held at once: read as it arrives. Not a
    // coroutine: the reader and the next step live in the capture.
    request.onAnswerPiece = [reader, afterPiece = std::move(afterPiece)](QByteArray piece) {
        // Feeding comes first, so afterPiece can work on what this piece completed before the
        // reader holds more.
        reader->feed(piece);
        return afterPiece();
    };
    HttpResponse r = co_await m_client->send(std::move(request));
    if (!reader->started()) {
        json::asObject(answer::dataOrBody(std::move(r.data)));  // not JSON, or empty: not an object
        co_return;
    }
    // Reached only for a streamed answer, and only after send has returned without throwing; a
    // broken transfer therefore never gets its reader finished.
    reader->finish();
}

}  // namespace zelmo
