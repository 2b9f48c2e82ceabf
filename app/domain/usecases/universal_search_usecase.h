/*
 * Forwards a query to the shared repository through a call operator. Nothing is caught here, so
 * the promise that a search never fails rests on the repository.
 */
#pragma once

#include "domain/repositories/search_repository.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>

namespace zelmo {

class UniversalSearchUsecase {
public:
    explicit UniversalSearchUsecase(std::shared_ptr<SearchRepository> repository) : m_repository(std::move(repository))
    {
    }

    // Never fails; a failed search has no hits.
    QCoro::Task<SearchResultDto> operator()(QString query) const { return m_repository->search(std::move(query)); }

private:
    std::shared_ptr<SearchRepository> m_repository;
};

}  // namespace zelmo
