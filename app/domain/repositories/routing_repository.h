#pragma once

#include <QString>

#include <QCoro/QCoroTask>

namespace zelmo {

// What a username names on the server; `unknown` for a name it does not know or a kind this
// client does not open.
enum class UsernameOwner { unknown, chat, point, user };

// Looks up what a bare username names, for links that carry only a name. Failures pass through
// unchanged.
class RoutingRepository {
public:
    virtual ~RoutingRepository() = default;

    virtual QCoro::Task<UsernameOwner> resolveUsername(QString username) = 0;
};

}  // namespace zelmo
