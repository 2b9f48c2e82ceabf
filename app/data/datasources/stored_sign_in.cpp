/*
 * Keeps the token in the secure storage through asynchronous tasks, and the user as JSON text in
 * the preferences through direct calls. The two entries are independent: writing or clearing one
 * leaves the other as it was.
 */
#include "data/datasources/stored_sign_in.h"

#include "core/json/json.h"
#include "core/platform/preferences.h"
#include "core/platform/secure_storage.h"

namespace zelmo {

namespace {

const QString kTokenKey = QStringLiteral("jwt_token");
const QString kCachedUserKey = QStringLiteral("cached_user");

// A coroutine copies its by-value parameters into its own frame, which keeps the storage alive
// until the task ends. A member coroutine would hold only the object's address, which dangles once
// that object is gone.
QCoro::Task<std::optional<QString>> readToken(std::shared_ptr<SecureStorage> secrets)
{
    co_return co_await secrets->read(kTokenKey);
}

QCoro::Task<> writeToken(std::shared_ptr<SecureStorage> secrets, QString token)
{
    co_await secrets->write(kTokenKey, token);
}

QCoro::Task<> removeToken(std::shared_ptr<SecureStorage> secrets)
{
    co_await secrets->remove(kTokenKey);
}

}  // namespace

StoredSignIn::StoredSignIn(std::shared_ptr<SecureStorage> secrets, std::shared_ptr<Preferences> preferences)
    : m_secrets(std::move(secrets)), m_preferences(std::move(preferences))
{
}

QCoro::Task<std::optional<QString>> StoredSignIn::token() const
{
    return readToken(m_secrets);
}

QCoro::Task<> StoredSignIn::setToken(QString token) const
{
    return writeToken(m_secrets, std::move(token));
}

QCoro::Task<> StoredSignIn::clearToken() const
{
    return removeToken(m_secrets);
}

std::optional<User> StoredSignIn::cachedUser() const
{
    const std::optional<QString> text = m_preferences->getString(kCachedUserKey);
    if (!text)
        return std::nullopt;
    // Text that is not JSON, not an object or not a user ends the same way, as no cached user.
    try {
        return User::fromJson(json::asObject(json::parse(*text)));
    } catch (const std::exception&) {
        return std::nullopt;  // the text stays; a later sign-in rewrites it
    }
}

void StoredSignIn::setCachedUser(const User& user) const
{
    m_preferences->setString(kCachedUserKey, QString::fromUtf8(json::dump(user.toJson())));
}

void StoredSignIn::clearCachedUser() const
{
    m_preferences->remove(kCachedUserKey);
}

}  // namespace zelmo
