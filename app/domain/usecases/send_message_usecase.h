/*
 * Passes a message to the shared repository and returns its task unchanged, so whatever a failed
 * send throws reaches the caller that awaits it.
 */
#pragma once

#include "domain/repositories/message_repository.h"

#include <QCoro/QCoroTask>

#include <memory>

namespace zelmo {

class SendMessageUsecase {
public:
    explicit SendMessageUsecase(std::shared_ptr<MessageRepository> repository) : m_repository(std::move(repository)) {}

    // Completes with the server's copy.
    QCoro::Task<Message> execute(Message message) { return m_repository->sendMessage(message); }

private:
    std::shared_ptr<MessageRepository> m_repository;
};
}  // namespace zelmo
