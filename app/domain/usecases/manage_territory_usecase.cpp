#include "domain/usecases/manage_territory_usecase.h"

namespace zelmo {

namespace {
// Keeps the repository alive in the frame: the use case may go away while a request runs.
QCoro::Task<> keepingRepository(std::shared_ptr<ChatRepository> keepAlive, QCoro::Task<> request)
{
    Q_UNUSED(keepAlive);
    co_await std::move(request);
}
}  // namespace

QCoro::Task<> ManageTerritoryUsecase::addSquare(QString chatRef, double latitude, double longitude)
{
    return keepingRepository(m_repository, m_repository->addSquare(chatRef, latitude, longitude));
}

QCoro::Task<> ManageTerritoryUsecase::attackSquare(QString chatRef, QString squareId)
{
    return keepingRepository(m_repository, m_repository->attackSquare(chatRef, squareId));
}

QCoro::Task<> ManageTerritoryUsecase::upgradeSquare(QString chatRef, QString squareId)
{
    return keepingRepository(m_repository, m_repository->upgradeSquare(chatRef, squareId));
}

}  // namespace zelmo
