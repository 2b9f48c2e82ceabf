#include "data/repositories/routing_repository_impl.h"

namespace zelmo {

UsernameOwner usernameOwnerFromJson(const Json& answer)
{
    if (!answer.is_object())
        return UsernameOwner::unknown;
    const auto it = answer.find("entity_type");
    if (it == answer.end() || !it->is_string())
        return UsernameOwner::unknown;
    const std::string& type = it->get_ref<const std::string&>();
    if (type == "chat")
        return UsernameOwner::chat;
    if (type == "point")
        return UsernameOwner::point;
    if (type == "user")
        return UsernameOwner::user;
    return UsernameOwner::unknown;
}

RoutingRepositoryImpl::RoutingRepositoryImpl(std::shared_ptr<ApiDataSource> api) : m_api(std::move(api)) {}

QCoro::Task<UsernameOwner> RoutingRepositoryImpl::resolveUsername(QString username)
{
    // The task holds the data source, not the repository, which may go first.
    return resolveOver(m_api, std::move(username));
}

QCoro::Task<UsernameOwner> RoutingRepositoryImpl::resolveOver(std::shared_ptr<ApiDataSource> api, QString username)
{
    QCoro::Task<Json> request = api->resolveUsername(std::move(username));
    const Json answer = co_await std::move(request);
    co_return usernameOwnerFromJson(answer);
}

}  // namespace zelmo
