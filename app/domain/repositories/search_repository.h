#pragma once

#include "domain/entities/search_result.h"

#include <QString>

#include <QCoro/QCoroTask>

namespace zelmo {

// The universal search over chats, users and points. It never fails: a failed search has no hits.
class SearchRepository {
public:
    virtual ~SearchRepository() = default;

    virtual QCoro::Task<SearchResultDto> search(QString query) = 0;
};

}  // namespace zelmo
