/*
 * Reads and sends chat messages by returning the data source's tasks unawaited; the limit and
 * offset of a read go on unchecked.
 */
#include "data/repositories/message_repository_impl.h"

namespace zelmo {

MessageRepositoryImpl::MessageRepositoryImpl(std::shared_ptr<ApiDataSource> api) : m_api(std::move(api)) {}

QCoro::Task<QList<Message>> MessageRepositoryImpl::getMessagesForChat(QString chatRef, qint64 limit, qint64 offset)
{
    return m_api->getMessagesForChat(std::move(chatRef), limit, offset);
}

QCoro::Task<Message> MessageRepositoryImpl::sendMessage(Message message)
{
    return m_api->sendMessage(message);
}

}  // namespace zelmo
