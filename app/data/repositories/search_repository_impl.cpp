#include "data/repositories/search_repository.h"

#include "core/errors/log_categories.h"
#include "domain/usecases/universal_search_usecase.h"

#include <QDebug>

namespace zelmo {

namespace {

template <typename T>
QList<T> firstHits(const Json& answer, const char* key)
{
    QList<T> out;
    const Json* member = json::field(answer, key);
    if (!member)
        return out;
    for (const Json& element : json::asArray(*member)) {
        if (out.size() == SearchResultDto::kMaxHits)
            break;
        out.push_back(T::fromJson(json::asObject(element)));
    }
    return out;
}

}  // namespace

ChatHit ChatHit::fromJson(const Json& json)
{
    ChatHit hit;
    hit.id = json::requireTruncatedInt(json, "id");
    hit.name = json::stringOr(json, "name", QString());
    hit.username = json::stringOr(json, "username", QString());
    hit.type = json::optTruncatedInt(json, "type");
    hit.avatarUrl = json::optString(json, "avatar_url");
    return hit;
}

UserHit UserHit::fromJson(const Json& json)
{
    UserHit hit;
    hit.id = json::requireTruncatedInt(json, "id");
    hit.username = json::stringOr(json, "username", QString());
    hit.avatarUrl = json::optString(json, "avatar_url");
    hit.reputationScore = json::truncatedIntOr(json, "reputation_score", 0);
    return hit;
}

PointHit PointHit::fromJson(const Json& json)
{
    PointHit hit;
    hit.id = json::requireTruncatedInt(json, "id");
    hit.name = json::stringOr(json, "name", QString());
    hit.description = json::stringOr(json, "description", QString());
    hit.username = json::optString(json, "username");
    hit.lat = json::doubleOr(json, "lat", 0.0);
    hit.lon = json::doubleOr(json, "lon", 0.0);
    hit.avatarUrl = json::optString(json, "avatar_url");
    return hit;
}

const SearchResultDto& SearchResultDto::empty()
{
    static const SearchResultDto kEmpty;
    return kEmpty;
}

SearchResultDto SearchResultDto::fromJson(const Json& json)
{
    const Json& answer = json::asObject(json);
    SearchResultDto result;
    result.chats = firstHits<ChatHit>(answer, "chats");
    result.users = firstHits<UserHit>(answer, "users");
    result.points = firstHits<PointHit>(answer, "points");
    return result;
}

SearchRepository::SearchRepository(std::shared_ptr<ApiDataSource> api, std::shared_ptr<HttpClient> client)
    : m_api(std::move(api)), m_client(std::move(client))
{
}

QCoro::Task<SearchResultDto> SearchRepository::search(QString query)
{
    // The repository may go away while the request runs; the task holds only the client.
    return run(m_client, std::move(query));
}

QCoro::Task<SearchResultDto> SearchRepository::run(std::shared_ptr<HttpClient> client, QString query)
{
    if (query.size() < 2)
        co_return SearchResultDto::empty();
    try {
        HttpRequest request;
        request.method = "GET";
        request.url = ApiDataSource::apiUrl(QStringLiteral("/search"));
        request.query = {{QStringLiteral("q"), query}, {QStringLiteral("type"), QStringLiteral("all")}};
        const std::optional<QString> token = co_await ApiDataSource::getToken();
        if (token)
            request.setHeader("Authorization", "Bearer " + token->toUtf8());
        const HttpResponse response = co_await client->send(std::move(request));
        if (response.data.is_null())
            co_return SearchResultDto::empty();
        co_return SearchResultDto::fromJson(response.data);
    } catch (const std::exception& e) {
        qCWarning(lcData) << "search failed:" << e.what();
    } catch (...) {
        qCWarning(lcData) << "search failed";
    }
    co_return SearchResultDto::empty();
}

QCoro::Task<SearchResultDto> UniversalSearchUsecase::operator()(QString query) const
{
    return m_repository->search(std::move(query));
}

}  // namespace zelmo
