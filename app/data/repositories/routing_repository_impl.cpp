#include "data/repositories/routing_repository_impl.h"

namespace zelmo {

RoutingRepositoryImpl::RoutingRepositoryImpl(std::shared_ptr<ApiDataSource> api) : m_api(std::move(api)) {}

QCoro::Task<UsernameOwner> RoutingRepositoryImpl::resolveUsername(QString username)
{
    // The data source's task holds the client, not the repository, which may go first.
    return m_api->resolveUsername(std::move(username));
}

}  // namespace zelmo
