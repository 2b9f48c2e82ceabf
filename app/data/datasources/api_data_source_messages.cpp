// Message history, sending, reactions, moderation and the catch-up request.
#include "data/datasources/api_support.h"

namespace zelmo {

using namespace api;

namespace {
QString messagePath(const QString& messageId, const QString& suffix = {})
{
    return QStringLiteral("/messages/") + seg(messageId) + suffix;
}
}  // namespace

QCoro::Task<QList<Message>> ApiDataSource::getMessagesForChat(QString chatReference, qint64 limit, qint64 offset)
{
    auto client = m_client;
    const QString path = isChatId(chatReference)
                             ? QStringLiteral("/messages/chat/") + chatReference
                             : QStringLiteral("/routing/chat/") + seg(chatReference) + QStringLiteral("/messages");
    const QueryParams query{{QStringLiteral("limit"), QString::number(limit)},
                            {QStringLiteral("offset"), QString::number(offset)}};
    const HttpResponse r = co_await client->get(url(path), query);
    Json list = r.data;
    if (r.data.is_object()) {
        const auto it = r.data.find("data");
        if (it != r.data.end() && !it->is_null())
            list = *it;
    }
    co_return answer::readEach<Message>(answer::requireList(list), &Message::fromJson);
}

QCoro::Task<qint64> ApiDataSource::getMessageContext(QString messageId, QString chat)
{
    auto client = m_client;
    const QueryParams query{{QStringLiteral("chat"), chat}};
    const HttpResponse r = co_await client->get(url(messagePath(messageId, QStringLiteral("/context"))), query);
    co_return answer::truncatedNumber(answer::member(answer::data(r.data), "offset"));
}

QCoro::Task<Message> ApiDataSource::sendMessage(Message message)
{
    auto client = m_client;
    const QString chatId = message.chatId();
    const QString path = isChatId(chatId) ? QStringLiteral("/messages")
                                          : QStringLiteral("/routing/chat/") + seg(chatId) + QStringLiteral("/messages");
    const HttpResponse r = co_await client->post(url(path), message.toJson());
    co_return Message::fromJson(answer::requireObject(answer::dataIfObject(r.data)));
}

QCoro::Task<> ApiDataSource::addReaction(QString messageId, QString emoji)
{
    auto client = m_client;
    const Json body = object({{"emoji", json::str(emoji)}});
    co_await client->post(url(messagePath(messageId, QStringLiteral("/reactions"))), body);
}

QCoro::Task<> ApiDataSource::removeReaction(QString messageId, QString emoji)
{
    auto client = m_client;
    co_await client->del(url(messagePath(messageId, QStringLiteral("/reactions/") + seg(emoji))));
}

QCoro::Task<> ApiDataSource::deleteMessage(QString messageId)
{
    auto client = m_client;
    co_await client->del(url(messagePath(messageId)));
}

QCoro::Task<> ApiDataSource::pinMessage(QString messageId, bool pinned)
{
    auto client = m_client;
    const Json body = object({{"is_pinned", pinned}});
    co_await client->post(url(messagePath(messageId, QStringLiteral("/pin"))), body);
}

QCoro::Task<> ApiDataSource::reportMessage(QString messageId, QString reason)
{
    auto client = m_client;
    const Json body = object({{"reason", json::str(reason)}});
    co_await client->post(url(messagePath(messageId, QStringLiteral("/report"))), body);
}

QCoro::Task<> ApiDataSource::clearChatMessages(QString chatId)
{
    auto client = m_client;
    co_await client->del(url(QStringLiteral("/messages/chat/") + seg(chatId)));
}

QCoro::Task<> ApiDataSource::deleteUserMessages(QString chatId, qint64 userId)
{
    auto client = m_client;
    co_await client->del(url(QStringLiteral("/chats/") + seg(chatId) + QStringLiteral("/members/") + seg(userId) +
                             QStringLiteral("/messages")));
}

QCoro::Task<> ApiDataSource::ackEncryptedEnvelope(qint64 envelopeId)
{
    auto client = m_client;
    co_await client->del(url(QStringLiteral("/messages/encrypted/envelopes/") + seg(envelopeId)));
}

QCoro::Task<Json> ApiDataSource::syncSince(DateTime since)
{
    auto client = m_client;
    const QueryParams query{{QStringLiteral("since"), since.toUtc().toIso8601String()}};
    const HttpResponse r = co_await client->get(url(QStringLiteral("/sync")), query);
    co_return answer::requireObject(answer::dataOrBody(r.data));
}

}  // namespace zelmo
