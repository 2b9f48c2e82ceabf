/*
 * Looks up a chat by its username through the shared chat repository; the task returned is the
 * repository's own, with no coroutine added here.
 */
#pragma once

#include "domain/repositories/chat_repository.h"

#include <QCoro/QCoroTask>

#include <memory>

namespace zelmo {

class GetChatByUsernameUsecase {
public:
    explicit GetChatByUsernameUsecase(std::shared_ptr<ChatRepository> repository) : m_repository(std::move(repository))
    {
    }

    QCoro::Task<ChatWithActions> execute(QString username) { return m_repository->getChatByUsername(username); }

private:
    std::shared_ptr<ChatRepository> m_repository;
};
}  // namespace zelmo
