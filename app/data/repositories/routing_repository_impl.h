/*
 * Declares the username lookup over a data source that the repository shares with its other
 * holders and keeps alive while it exists.
 */
#pragma once

#include "data/datasources/api_data_source.h"
#include "domain/repositories/routing_repository.h"

#include <memory>

namespace zelmo {

// RoutingRepository over an ApiDataSource.
class RoutingRepositoryImpl : public RoutingRepository {
public:
    explicit RoutingRepositoryImpl(std::shared_ptr<ApiDataSource> api);

    QCoro::Task<UsernameOwner> resolveUsername(QString username) override;

private:
    std::shared_ptr<ApiDataSource> m_api;
};

}  // namespace zelmo
