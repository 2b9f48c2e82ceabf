/*
 * Hands a request for a chat's points straight to the shared repository and returns its task
 * unchanged, adding no check, cache or error handling.
 */
#pragma once

#include "domain/repositories/point_repository.h"

#include <QCoro/QCoroTask>

#include <memory>

namespace zelmo {

class PointsUsecase {
public:
    explicit PointsUsecase(std::shared_ptr<PointRepository> repository) : m_repository(std::move(repository)) {}

    QCoro::Task<QList<Point>> getPointsByChatId(QString chatId) { return m_repository->getPointsByChatId(chatId); }

private:
    std::shared_ptr<PointRepository> m_repository;
};
}  // namespace zelmo
