/*
 * Reads one page of a chat's messages by passing limit and offset straight to the repository; no
 * position is kept here, so the caller tracks its own offset.
 */
#pragma once

#include "domain/repositories/message_repository.h"

#include <QCoro/QCoroTask>

#include <memory>

namespace zelmo {

class GetChatMessagesUsecase {
public:
    explicit GetChatMessagesUsecase(std::shared_ptr<MessageRepository> repository) : m_repository(std::move(repository))
    {
    }

    QCoro::Task<QList<Message>> execute(QString chatRef, qint64 limit, qint64 offset)
    {
        return m_repository->getMessagesForChat(chatRef, limit, offset);
    }

private:
    std::shared_ptr<MessageRepository> m_repository;
};
}  // namespace zelmo
