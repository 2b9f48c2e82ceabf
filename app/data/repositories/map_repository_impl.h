#pragma once

#include "data/datasources/api_data_source.h"
#include "domain/repositories/map_repository.h"

#include <memory>

namespace zelmo {

// MapRepository over the shared ApiDataSource; failures pass through unchanged.
class MapRepositoryImpl : public MapRepository {
public:
    explicit MapRepositoryImpl(std::shared_ptr<ApiDataSource> api);

    QCoro::Task<QList<Chat>> getChatsInBounds(GeoPoint northEast, GeoPoint southWest) override;
    QCoro::Task<QList<Point>> getPointsInBounds(GeoPoint northEast, GeoPoint southWest) override;

private:
    std::shared_ptr<ApiDataSource> m_api;
};

}  // namespace zelmo
