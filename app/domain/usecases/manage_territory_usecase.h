#pragma once

#include "domain/repositories/chat_repository.h"

#include <QCoro/QCoroTask>

#include <memory>

namespace zelmo {

// Territory changes for the territory state container, which reloads the territory after a
// change.
class ManageTerritoryUsecase {
public:
    explicit ManageTerritoryUsecase(std::shared_ptr<ChatRepository> repository) : m_repository(std::move(repository)) {}

    QCoro::Task<TerritoryData> getTerritoryData(QString chatRef) { return m_repository->getTerritoryData(chatRef); }
    QCoro::Task<> addSquare(QString chatRef, double latitude, double longitude);
    QCoro::Task<> attackSquare(QString chatRef, QString squareId);
    QCoro::Task<> upgradeSquare(QString chatRef, QString squareId);

private:
    std::shared_ptr<ChatRepository> m_repository;
};
}  // namespace zelmo
