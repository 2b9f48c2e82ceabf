#pragma once

#include "data/datasources/api_data_source.h"
#include "domain/repositories/routing_repository.h"

#include <memory>

namespace zelmo {

// The owner an answer of "/routing/resolve/<username>" names in "entity_type"; anything else
// (no object, no text, another kind) is unknown.
UsernameOwner usernameOwnerFromJson(const Json& answer);

// RoutingRepository over an ApiDataSource.
class RoutingRepositoryImpl : public RoutingRepository {
public:
    explicit RoutingRepositoryImpl(std::shared_ptr<ApiDataSource> api);

    QCoro::Task<UsernameOwner> resolveUsername(QString username) override;

private:
    static QCoro::Task<UsernameOwner> resolveOver(std::shared_ptr<ApiDataSource> api, QString username);

    std::shared_ptr<ApiDataSource> m_api;
};

}  // namespace zelmo
