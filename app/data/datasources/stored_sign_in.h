#pragma once

#include "domain/entities/user.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace zelmo {

class Preferences;
class SecureStorage;

// The sign-in kept between runs: the token ("jwt_token") in secure storage and the signed-in
// user ("cached_user") in the preferences. Copies read and write the same places, and a task
// one gives holds the storage, so the copy may go before the task ends.
class StoredSignIn {
public:
    StoredSignIn(std::shared_ptr<SecureStorage> secrets, std::shared_ptr<Preferences> preferences);

    QCoro::Task<std::optional<QString>> token() const;
    QCoro::Task<> setToken(QString token) const;
    QCoro::Task<> clearToken() const;

    // None when nothing is kept or the kept text does not read as a user (the text stays).
    std::optional<User> cachedUser() const;
    void setCachedUser(const User& user) const;
    void clearCachedUser() const;

private:
    std::shared_ptr<SecureStorage> m_secrets;
    std::shared_ptr<Preferences> m_preferences;
};

}  // namespace zelmo
