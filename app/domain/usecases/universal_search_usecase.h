#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>

namespace zelmo {

// The search has no contract: the use case holds the data layer's repository, known here only
// by name so the domain layer includes nothing from the data layer. Callers include
// "data/repositories/search_repository.h", where the call is defined.
class SearchRepository;
struct SearchResultDto;

class UniversalSearchUsecase {
public:
    explicit UniversalSearchUsecase(std::shared_ptr<SearchRepository> repository)
        : m_repository(std::move(repository))
    {
    }

    // Never fails; a failed search has no hits.
    QCoro::Task<SearchResultDto> operator()(QString query) const;

private:
    std::shared_ptr<SearchRepository> m_repository;
};

}  // namespace zelmo
