#pragma once

#include "core/stream/broadcast.h"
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

    // The server's copy after each save made through this repository, so every screen showing
    // the profile follows an edit made on another.
    Broadcast<User>& savedProfiles() { return m_savedProfiles; }

private:
    Broadcast<User> m_savedProfiles;
};
}  // namespace zelmo
