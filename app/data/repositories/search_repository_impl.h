#pragma once

#include "data/datasources/api_data_source.h"
#include "data/datasources/http_client.h"
#include "domain/repositories/search_repository.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>

namespace zelmo {

// SearchRepository over a client of its own without the ApiDataSource hooks, so a 401 here never
// deletes the stored token.
class SearchRepositoryImpl : public SearchRepository {
public:
    // `client` must not be the ApiDataSource's client (that one carries the hooks).
    explicit SearchRepositoryImpl(std::shared_ptr<ApiDataSource> api,
                                  std::shared_ptr<HttpClient> client = HttpClient::create());

    QCoro::Task<SearchResultDto> search(QString query) override;

private:
    static QCoro::Task<SearchResultDto> run(std::shared_ptr<HttpClient> client, StoredSignIn signIn, QString query);

    std::shared_ptr<ApiDataSource> m_api;  // only for reading the stored token
    std::shared_ptr<HttpClient> m_client;
};

}  // namespace zelmo
