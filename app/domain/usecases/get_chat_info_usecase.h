/*
 * Fetches one chat with its actions through getChatById, which takes either kind of reference, so
 * the caller need not tell them apart.
 */
#pragma once

#include "domain/repositories/chat_repository.h"

#include <QCoro/QCoroTask>

#include <memory>

namespace zelmo {

class GetChatInfoUsecase {
public:
    explicit GetChatInfoUsecase(std::shared_ptr<ChatRepository> repository) : m_repository(std::move(repository)) {}

    // chatRef: the chat id or username.
    QCoro::Task<ChatWithActions> execute(QString chatRef) { return m_repository->getChatById(chatRef); }

private:
    std::shared_ptr<ChatRepository> m_repository;
};
}  // namespace zelmo
