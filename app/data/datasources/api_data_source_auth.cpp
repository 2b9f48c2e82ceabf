// Sign-in, registration, token refresh and the account operations under /auth.
#include "data/datasources/api_data_source.h"
#include "data/datasources/api_support.h"

#include "core/async/completer.h"
#include "core/async/detached.h"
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
    // The response is dereferenced without a check, so a caller must first have matched a status
    // code, as login and refresh do with 401.
    const Json& body = failure.response()->data;
    if (body.is_null())
        return std::nullopt;
    const Json error = answer::member(body, "error");
    if (error.is_null())
        return std::nullopt;
    return json::asString(error);
}

// Shared by all instances. logout raises it, and so does storeSignIn when called without a period;
// a refresh compares the value it noted before sending with the value at arrival.
quint64 g_signInPeriod = 0;

// A sign-in request on its way. Giving it up does not stop it: the server may already have
// opened a session, so its answer is still read, and a token in it is signed out there.
struct SignInAttempt {
    // Exactly one of the two members is set by sendSignIn: the response when the send returned,
    // the failure when it threw.
    struct Outcome {
        std::optional<HttpResponse> response;
        std::exception_ptr failure;
    };
    bool cancelled = false;
    // Completed with null by cancelSignIn, which is how login's wait ends before the server has
    // answered.
    Completer<std::shared_ptr<const Outcome>> outcome;
};
// The latest sign-in request.
std::shared_ptr<SignInAttempt> g_signInAttempt;

// Ends the session a token given up on opened: the server's session carrying it, asked for and
// removed with that token alone (never the stored one).
QCoro::Task<> signOutAbandoned(std::shared_ptr<HttpClient> client, QString token)
{
    if (token.isEmpty())
        co_return;
    // The lambda refers to the token by reference; that holds across the awaits because the
    // parameter lives in the coroutine's frame.
    const auto withToken = [&](QByteArray method, QString path) {
        HttpRequest request;
        request.method = std::move(method);
        request.url = ApiDataSource::apiUrl(path);
        request.setHeader("Authorization", "Bearer " + token.toUtf8());
        request.extra.insert(api::kOwnTokenKey, true);
        return request;
    };
    const HttpResponse sessions = co_await client->send(withToken("GET", QStringLiteral("/auth/sessions")));
    for (const Json& session : answer::objects(answer::listOrEmpty(sessions.data))) {
        const Json current = answer::member(session, "is_current");
        // A missing or non-boolean flag counts as not current. Only the first session marked
        // current is deleted, and when none is marked nothing is removed.
        if (current.is_boolean() && current.get<bool>()) {
            const qint64 id = json::asInt(answer::member(session, "id"));
            co_await client->send(withToken("DELETE", QStringLiteral("/auth/sessions/") + api::seg(id)));
            co_return;
        }
    }
}

// The token a sign-in answer carries; empty when it carries none that reads.
QString tokenIn(const HttpResponse& response)
{
    // Any reading error ends here, since the answer is being discarded anyway; the empty result
    // makes signOutAbandoned return before it sends anything.
    try {
        return json::asString(answer::member(json::asObject(answer::data(response.data)), "token"));
    } catch (...) {
        return QString();
    }
}

// Sends the sign-in request and hands its outcome to the attempt, or, when the attempt was
// given up meanwhile, signs out the token its answer carries.
QCoro::Task<> sendSignIn(std::shared_ptr<HttpClient> client, HttpRequest request,
                         std::shared_ptr<SignInAttempt> attempt)
{
    auto outcome = std::make_shared<SignInAttempt::Outcome>();
    try {
        // Every exception is caught and carried in the outcome, because this coroutine runs
        // detached and login is the one that has to report the failure.
        outcome->response = co_await client->send(std::move(request));
    } catch (...) {
        outcome->failure = std::current_exception();
    }
    // The flag is read after the await, as the attempt may have been given up during it. In that
    // case login has already been released with null, and a failed send needs no further work
    // because it brought no token.
    if (!attempt->cancelled) {
        attempt->outcome.complete(std::move(outcome));
        co_return;
    }
    if (outcome->response)
        co_await signOutAbandoned(client, tokenIn(*outcome->response));
}

RequestFailure cancelledSignIn(const HttpRequest& request)
{
    return RequestFailure(RequestFailure::Kind::cancelled, request, std::nullopt,
                          QStringLiteral("The request was cancelled"));
}

}  // namespace

quint64 ApiDataSource::signInPeriod()
{
    return g_signInPeriod;
}

void ApiDataSource::cancelSignIn()
{
    if (!g_signInAttempt || g_signInAttempt->cancelled)
        return;
    // The flag is set before the outcome is completed, so login finds it set whenever completion
    // resumes it.
    g_signInAttempt->cancelled = true;
    g_signInAttempt->outcome.complete(nullptr);
}

AuthResult authResultFromData(const Json& data)
{
    const Json& object = json::asObject(data);
    QString token = json::asString(answer::member(object, "token"));
    const Json user = answer::member(object, "user");
    return AuthResult{std::move(token), User::fromJson(json::asObject(user))};
}

QCoro::Task<AuthResult> ApiDataSource::storeSignIn(StoredSignIn kept, Json body, std::optional<quint64> period)
{
    // The answer is read in full before any state changes: a malformed one throws and leaves the
    // period, the token and the cached user as they were.
    AuthResult signIn = authResultFromData(answer::data(body));
    // Example: a refresh sent in period 4 is answered after a logout made it 5. 4 differs from 5,
    // so nothing is stored and the signed-out state stays.
    if (period && *period != g_signInPeriod)
        throw SignInEndedException();
    // Raising the period here also turns away the answer of any refresh still under way for the
    // previous sign-in.
    if (!period)
        ++g_signInPeriod;
    // Noted again because writing the token suspends, and the period may move on before the cached
    // user is written.
    const quint64 current = g_signInPeriod;
    co_await kept.setToken(signIn.token);
    // A sign-out while the token was written removes it after this write; the user stays out.
    if (current != g_signInPeriod)
        throw SignInEndedException();
    kept.setCachedUser(signIn.user);
    co_return signIn;
}

Json ApiDataSource::signInBody(std::initializer_list<std::pair<const char*, Json>> fields) const
{
    Json body = Json::object();
    for (const auto& [key, value] : fields)
        body[key] = value;
    // Device fields are written last, so one with the same key as a given field replaces it.
    const Json device = getDeviceInfo();
    for (const auto& [key, value] : device.items())
        body[key] = value;
    return body;
}

// The request runs detached and login waits only for the attempt's outcome, so cancelSignIn can
// end the wait while the request goes on to its answer.
QCoro::Task<AuthResult> ApiDataSource::login(QString email, QString password)
{
    HttpRequest request;
    request.method = "POST";
    request.url = apiUrl(QStringLiteral("/auth/login"));
    request.body = signInBody({{"email", json::str(email)}, {"password", json::str(password)}});
    // The storage and the client are copied before the first await; after it the instance may be
    // gone.
    const StoredSignIn kept = m_signIn;
    const auto client = m_client;
    // A second login replaces the shared attempt without cancelling the first, so cancelSignIn
    // reaches only the latest one.
    const auto attempt = g_signInAttempt = std::make_shared<SignInAttempt>();
    detached(sendSignIn(client, request, attempt), QStringLiteral("sign-in request"));
    const std::shared_ptr<const SignInAttempt::Outcome> outcome = co_await attempt->outcome.future();
    if (attempt->cancelled || !outcome) {
        // Given up after the answer arrived: what it opened is ended all the same.
        if (outcome && outcome->response)
            detached(signOutAbandoned(client, tokenIn(*outcome->response)),
                     QStringLiteral("sign-out of a cancelled sign-in"));
        throw cancelledSignIn(request);
    }
    std::optional<RequestFailure> failure;
    HttpResponse response;
    if (outcome->failure) {
        try {
            // Only a RequestFailure is held back for translation below; any other exception leaves
            // login unchanged from here.
            std::rethrow_exception(outcome->failure);
        } catch (const RequestFailure& f) {
            failure = f;
        }
    } else {
        response = *outcome->response;
    }
    if (failure) {
        // A 401 with any other error text is not taken for a wrong password and falls through to
        // the unchanged rethrow.
        if (failure->statusCode() == 401) {
            if (refusalError(*failure) == QStringLiteral("Invalid credentials"))
                throw InvalidCredentialsException();
        } else if (failure->statusCode() == 429) {
            const Json& answerBody = failure->response()->data;
            const Json until = answerBody.is_null() ? Json() : answer::member(answerBody, "locked_until");
            if (!until.is_null())
                throw AccountLockedException(DateTime::parse(json::asString(until)));
            // Without a "locked_until" the lock is assumed to last 3 * 3600 = 10800 seconds, three
            // hours from now.
            throw AccountLockedException(DateTime::now().addSeconds(3LL * 3600));
        }
        throw *failure;
    }
    co_return co_await storeSignIn(kept, std::move(response.data));
}

QCoro::Task<AuthResult> ApiDataSource::register_(QString email, QString password, QString name,
                                                 std::optional<QString> referralToken)
{
    const Json body = signInBody({{"email", json::str(email)},
                                  {"password", json::str(password)},
                                  {"name", json::str(name)},
                                  {"referral_token", json::str(referralToken)}});
    const StoredSignIn kept = m_signIn;
    // Sent through post and not as a sign-in attempt, so cancelSignIn has no effect on a
    // registration.
    HttpResponse response = co_await post(QStringLiteral("/auth/register"), body);
    co_return co_await storeSignIn(kept, std::move(response.data));
}

QCoro::Task<AuthResult> ApiDataSource::refresh()
{
    // Must be noted before the request is sent; read afterwards, it would match the current period
    // even after a sign-out.
    const quint64 period = g_signInPeriod;
    const StoredSignIn kept = m_signIn;
    // The failure is carried out of the handler because co_await is not allowed inside a catch
    // block, and the branch below awaits the stored token.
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
            const std::optional<QString> current = co_await kept.token();
            const QVariant carried = failure->request().extra.value(api::kCarriedTokenKey);
            // Example: the refused request carried token A and a login has stored B meanwhile, so
            // B stays. If the request recorded no token, a stored one is kept too. The caller gets
            // TokenRevokedException in either case.
            if (!current || (carried.isValid() && *current == carried.toString())) {
                co_await kept.clearToken();
                kept.clearCachedUser();
            }
            throw TokenRevokedException();
        }
        throw *failure;
    }
    co_return co_await storeSignIn(kept, std::move(response.data), period);
}

QCoro::Task<> ApiDataSource::logout()
{
    // Raised before the first await, so a refresh answered while the token is still being cleared
    // is already refused. No request goes to the server: its session is left open.
    ++g_signInPeriod;
    const StoredSignIn kept = m_signIn;
    co_await kept.clearToken();
    kept.clearCachedUser();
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
    const StoredSignIn kept = m_signIn;
    const HttpResponse response = co_await put(QStringLiteral("/auth/change-email"), body);
    const Json data = answer::data(response.data);
    // An answer without a readable user throws here, before the cached user is replaced. The
    // stored token is not touched.
    const User user = User::fromJson(json::asObject(answer::member(data, "user")));
    kept.setCachedUser(user);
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

// Works on the server's sessions only. The stored token, the cached user and the period stay as
// they are, even when the session removed is this device's own.
QCoro::Task<> ApiDataSource::revokeSession(qint64 sessionId)
{
    co_await del(QStringLiteral("/auth/sessions/") + seg(sessionId));
}

QCoro::Task<> ApiDataSource::revokeAllSessions()
{
    co_await del(QStringLiteral("/auth/sessions/all"));
}

}  // namespace zelmo
