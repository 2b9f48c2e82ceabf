/*
 * Passes a new chat's name, look and position to the shared chat repository and returns its task
 * directly; the values go through unaltered, latitude before longitude.
 */
#pragma once

#include "domain/repositories/chat_repository.h"

#include <QCoro/QCoroTask>

#include <memory>

namespace zelmo {

class CreateChatUsecase {
public:
    explicit CreateChatUsecase(std::shared_ptr<ChatRepository> repository) : m_repository(std::move(repository)) {}

    QCoro::Task<Chat> execute(QString name, QString color, QString icon, double latitude, double longitude)
    {
        return m_repository->createChat(name, color, icon, latitude, longitude);
    }

private:
    std::shared_ptr<ChatRepository> m_repository;
};
}  // namespace zelmo
