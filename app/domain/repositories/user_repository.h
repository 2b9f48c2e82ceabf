#pragma once

#include "domain/entities/user.h"

#include <QCoro/QCoroTask>

#include <optional>

namespace zelmo {

// The signed-in user's profile on the server.
class UserRepository {
public:
    virtual ~UserRepository() = default;

    virtual QCoro::Task<User> getCurrentUser() = 0;
    // Completes with the server's copy.
    virtual QCoro::Task<User> updateUser(User user) = 0;
    // The profile kept from the last time it was fetched; nothing when none is kept.
    virtual QCoro::Task<std::optional<User>> getCachedUser() { co_return std::nullopt; }
};
}  // namespace zelmo
