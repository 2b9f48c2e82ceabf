/*
 * Searches with a GET request that carries the stored token when there is one and goes without it
 * otherwise. The public method gathers the client and the sign-in, then hands them to a static
 * coroutine that owns all it needs. Too short a query, a null body and an exception give the same
 * empty result, so callers cannot tell a failure from no matches.
 */
#include "data/repositories/search_repository_impl.h"

#include "core/errors/log_categories.h"

#include <QDebug>

namespace zelmo {

SearchRepositoryImpl::SearchRepositoryImpl(std::shared_ptr<ApiDataSource> api, std::shared_ptr<HttpClient> client)
    : m_api(std::move(api)), m_client(std::move(client))
{
}

QCoro::Task<SearchResultDto> SearchRepositoryImpl::search(QString query)
{
    // The repository may go away while the request runs; the task holds only the client.
    return run(m_client, m_api->storedSignIn(), std::move(query));
}

QCoro::Task<SearchResultDto> SearchRepositoryImpl::run(std::shared_ptr<HttpClient> client, StoredSignIn signIn,
                                                       QString query)
{
    // Counted in UTF-16 units without trimming: "a" sends nothing, while "ab" or two spaces are
    // sent.
    if (query.size() < 2)
        co_return SearchResultDto::empty();
    try {
        HttpRequest request;
        request.method = "GET";
        request.url = ApiDataSource::apiUrl(QStringLiteral("/search"));
        request.query = {{QStringLiteral("q"), query}, {QStringLiteral("type"), QStringLiteral("all")}};
        // Read inside the try, so a failed token read also ends as an empty result.
        const std::optional<QString> token = co_await signIn.token();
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

}  // namespace zelmo
