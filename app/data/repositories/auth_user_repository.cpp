/*
 * Serves sign-in and profile calls by handing them to the ApiDataSource, and adds one sequence of
 * its own, the check of a stored sign-in. That check asks for a valid token, fetches the profile,
 * then reads the token again; when the later steps fail it logs out before reporting the failure.
 */
#include "data/repositories/auth_user_repository.h"

#include "core/errors/value_errors.h"
#include "data/datasources/request_failure.h"

namespace zelmo {

AuthUserRepository::AuthUserRepository(std::shared_ptr<ApiDataSource> api) : m_api(std::move(api)) {}

// Each operation hands back the ApiDataSource's task (which never holds the instance), so a
// repository destroyed mid-call leaves nothing dangling.

QCoro::Task<AuthResult> AuthUserRepository::login(QString email, QString password)
{
    return m_api->login(std::move(email), std::move(password));
}

void AuthUserRepository::cancelSignIn()
{
    // Called on the class, not through m_api, so it is not tied to this repository's data source.
    ApiDataSource::cancelSignIn();
}

QCoro::Task<AuthResult> AuthUserRepository::registerUser(QString email, QString password, QString name,
                                                         std::optional<QString> referralToken)
{
    return m_api->register_(std::move(email), std::move(password), std::move(name), std::move(referralToken));
}

QCoro::Task<AuthResult> AuthUserRepository::refresh()
{
    return m_api->refresh();
}

QCoro::Task<> AuthUserRepository::logout()
{
    return m_api->logout();
}

QCoro::Task<> AuthUserRepository::requestPasswordReset(QString email)
{
    return m_api->requestPasswordReset(std::move(email));
}

QCoro::Task<AuthResult> AuthUserRepository::getStoredAuthStatus()
{
    return checkStoredSignIn(m_api);
}

// Static, with the data source taken by value: the coroutine frame owns a share of it, so the
// repository may be destroyed while this waits.
QCoro::Task<AuthResult> AuthUserRepository::checkStoredSignIn(std::shared_ptr<ApiDataSource> api)
{
    if (!co_await api->isAuthenticated())
        throw PlainFailure(QStringLiteral("No valid token found"));

    // Carries the failure out of the handler, because co_await is not allowed inside a catch block
    // and the logout below has to be awaited.
    QString failureText;
    try {
        User user = co_await api->getCurrentUser();
        // A 401 to another request may have deleted the token meanwhile.
        const std::optional<QString> token = co_await api->getToken();
        // Thrown inside the try on purpose of reaching the handler below: a vanished token also
        // ends in logout and a PlainFailure.
        if (!token)
            throw TypeError(QStringLiteral("Null check operator used on a null value"));
        co_return AuthResult{*token, std::move(user)};
    } catch (...) {
        failureText = currentExceptionText();
    }
    co_await api->logout();
    throw PlainFailure(QStringLiteral("Failed to fetch user profile: ") + failureText);
}

QCoro::Task<bool> AuthUserRepository::isAuthenticated()
{
    return m_api->isAuthenticated();
}

QCoro::Task<std::optional<QString>> AuthUserRepository::getToken()
{
    return m_api->getToken();
}

QCoro::Task<std::optional<User>> AuthUserRepository::getCachedUser()
{
    return m_api->getCachedUser();
}

QCoro::Task<User> AuthUserRepository::getCurrentUser()
{
    return m_api->getCurrentUser();
}

QCoro::Task<User> AuthUserRepository::updateUser(User user)
{
    return m_api->updateUser(std::move(user));
}

}  // namespace zelmo
