#pragma once

#include "domain/repositories/chat_repository.h"

#include <QCoro/QCoroTask>

#include <memory>

namespace zelmo {

// The chats the user is a member of.
class GetChatsUsecase {
public:
    explicit GetChatsUsecase(std::shared_ptr<ChatRepository> repository) : m_repository(std::move(repository)) {}

    QCoro::Task<QList<Chat>> execute() { return m_repository->getUserChats(); }

private:
    std::shared_ptr<ChatRepository> m_repository;
};
}  // namespace zelmo
