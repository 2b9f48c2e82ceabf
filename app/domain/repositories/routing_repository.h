#pragma once

#include "domain/entities/username_history.h"

#include <QString>

#include <QCoro/QCoroTask>

namespace zelmo {

// Looks up what a bare username names, for links that carry only a name. Failures pass through
// unchanged.
class RoutingRepository {
public:
    virtual ~RoutingRepository() = default;

    virtual QCoro::Task<UsernameOwner> resolveUsername(QString username) = 0;
};

}  // namespace zelmo
