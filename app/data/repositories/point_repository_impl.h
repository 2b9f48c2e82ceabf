#pragma once

#include "data/datasources/api_data_source.h"
#include "domain/repositories/point_repository.h"

#include <memory>

namespace zelmo {

// PointRepository over the shared ApiDataSource; failures pass through unchanged.
class PointRepositoryImpl : public PointRepository {
public:
    explicit PointRepositoryImpl(std::shared_ptr<ApiDataSource> api);

    QCoro::Task<QList<Point>> getPointsByChatId(QString chatId) override;

private:
    std::shared_ptr<ApiDataSource> m_api;
};

}  // namespace zelmo
