// Sign-in, registration, token refresh and the account operations under /auth.
#include "data/datasources/api_data_source.h"
#include "data/datasources/api_support.h"

#include "core/json/json.h"
#include "core/time/date_time.h"
#include "data/datasources/answer_rules.h"
#include "data/datasources/auth_exceptions.h"
#include "domain/entities/user.h"

namespace zelmo {

namespace {

// The "error" text of a refused sign-in: none for an empty answer, else a text or null.
std::optional<QString> refusalError(const RequestFailure& failure)
{
    const Json& body = failure.response()->data;
    if (body.is_null())
        return std::nullopt;
    const Json error = answer::member(body, "error");
    if (error.is_null())
        return std::nullopt;
    return json::asString(error);
}

quint64 g_signInPeriod = 0;
// Carried by the latest sign-in request.
std::shared_ptr<RequestCancellation> g_signInCancellation;

}  // namespace

quint64 ApiDataSource::signInPeriod() { return g_signInPeriod; }

void ApiDataSource::cancelSignIn()
{
    if (g_signInCancellation)
        g_signInCancellation->cancel();
}

AuthResult authResultFromData(const Json& data)
{
    const Json& object = json::asObject(data);
    QString token = json::asString(answer::member(object, "token"));
    const Json user = answer::member(object, "user");
    return AuthResult{std::move(token), User::fromJson(json::asObject(user))};
}

QCoro::Task<AuthResult> ApiDataSource::storeSignIn(Json body, std::optional<quint64> period)
{
    AuthResult signIn = authResultFromData(answer::data(body));
    if (period && *period != g_signInPeriod)
        throw SignInEndedException();
    if (!period)
        ++g_signInPeriod;
    const quint64 current = g_signInPeriod;
    co_await setToken(signIn.token);
    // A sign-out while the token was written removes it after this write; the user stays out.
    if (current != g_signInPeriod)
        throw SignInEndedException();
    setCachedUser(signIn.user);
    co_return signIn;
}

Json ApiDataSource::signInBody(std::initializer_list<std::pair<const char*, Json>> fields)
{
    Json body = Json::object();
    for (const auto& [key, value] : fields)
        body[key] = value;
    const Json device = getDeviceInfo();
    for (const auto& [key, value] : device.items())
        body[key] = value;
    return body;
}

QCoro::Task<AuthResult> ApiDataSource::login(QString email, QString password)
{
    HttpRequest request;
    request.method = "POST";
    request.url = apiUrl(QStringLiteral("/auth/login"));
    request.body = signInBody({{"email", json::str(email)}, {"password", json::str(password)}});
    request.cancellation = g_signInCancellation = std::make_shared<RequestCancellation>();
    const std::shared_ptr<HttpClient> client = m_client;
    std::optional<RequestFailure> failure;
    HttpResponse response;
    try {
        response = co_await client->send(std::move(request));
    } catch (const RequestFailure& f) {
        failure = f;
    }
    if (failure) {
        if (failure->statusCode() == 401) {
            if (refusalError(*failure) == QStringLiteral("Invalid credentials"))
                throw InvalidCredentialsException();
        } else if (failure->statusCode() == 429) {
            const Json& answerBody = failure->response()->data;
            const Json until = answerBody.is_null() ? Json() : answer::member(answerBody, "locked_until");
            if (!until.is_null())
                throw AccountLockedException(DateTime::parse(json::asString(until)));
            throw AccountLockedException(DateTime::now().addSeconds(3 * 3600));
        }
        throw *failure;
    }
    co_return co_await storeSignIn(std::move(response.data));
}

QCoro::Task<AuthResult> ApiDataSource::register_(QString email, QString password, QString name,
                                           std::optional<QString> referralToken)
{
    const Json body = signInBody({{"email", json::str(email)},
                                  {"password", json::str(password)},
                                  {"name", json::str(name)},
                                  {"referral_token", json::str(referralToken)}});
    HttpResponse response = co_await post(QStringLiteral("/auth/register"), body);
    co_return co_await storeSignIn(std::move(response.data));
}

QCoro::Task<AuthResult> ApiDataSource::refresh()
{
    const quint64 period = g_signInPeriod;
    std::optional<RequestFailure> failure;
    HttpResponse response;
    try {
        response = co_await post(QStringLiteral("/auth/refresh"));
    } catch (const RequestFailure& f) {
        failure = f;
    }
    if (failure) {
        if (failure->statusCode() == 401 && refusalError(*failure) == QStringLiteral("token_revoked")) {
            // Clear the sign-in only if it is still the one refused; a sign-in completed
            // meanwhile belongs to someone who just signed in.
            const std::optional<QString> current = co_await getToken();
            const QVariant carried = failure->request().extra.value(api::kCarriedTokenKey);
            if (!current || (carried.isValid() && *current == carried.toString())) {
                co_await clearToken();
                clearCachedUser();
            }
            throw TokenRevokedException();
        }
        throw *failure;
    }
    co_return co_await storeSignIn(std::move(response.data), period);
}

QCoro::Task<> ApiDataSource::logout()
{
    ++g_signInPeriod;
    co_await clearToken();
    clearCachedUser();
}

QCoro::Task<> ApiDataSource::requestPasswordReset(QString email)
{
    Json body = Json::object();
    body["email"] = json::str(email);
    co_await post(QStringLiteral("/auth/forgot-password"), body);
}

QCoro::Task<> ApiDataSource::changePassword(QString oldPassword, QString newPassword)
{
    Json body = Json::object();
    body["old_password"] = json::str(oldPassword);
    body["new_password"] = json::str(newPassword);
    co_await post(QStringLiteral("/auth/change-password"), body);
}

QCoro::Task<User> ApiDataSource::changeEmail(QString newEmail, QString currentPassword)
{
    Json body = Json::object();
    body["new_email"] = json::str(newEmail);
    body["current_password"] = json::str(currentPassword);
    const HttpResponse response = co_await put(QStringLiteral("/auth/change-email"), body);
    const Json data = answer::data(response.data);
    const User user = User::fromJson(json::asObject(answer::member(data, "user")));
    setCachedUser(user);
    co_return user;
}

QCoro::Task<> ApiDataSource::resendVerificationEmail()
{
    co_await post(QStringLiteral("/auth/resend-verification"));
}

QCoro::Task<QList<DeviceSession>> ApiDataSource::getSessions()
{
    const HttpResponse response = co_await get(QStringLiteral("/auth/sessions"));
    co_return readEach<DeviceSession>(answer::objects(answer::listOrEmpty(response.data)));
}

QCoro::Task<> ApiDataSource::revokeSession(qint64 sessionId)
{
    co_await del(QStringLiteral("/auth/sessions/") + seg(sessionId));
}

QCoro::Task<> ApiDataSource::revokeAllSessions()
{
    co_await del(QStringLiteral("/auth/sessions/all"));
}

}  // namespace zelmo
