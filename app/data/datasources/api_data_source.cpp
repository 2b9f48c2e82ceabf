/*
 * Connects the REST client with the stored sign-in. The constructor installs an interceptor on the
 * client, which adds the stored token to outgoing requests and, after a 401, clears it and
 * announces the refusal. The request helpers only put the base address before the path and pass
 * the call on. Whether somebody counts as signed in is decided locally, from the expiry time
 * inside the stored token, without asking the server.
 */
#include "data/datasources/api_data_source.h"
#include "data/datasources/api_support.h"

#include "core/config/app_config.h"
#include "core/platform/device_info.h"
#include "core/platform/package_info.h"
#include "data/datasources/answer_rules.h"
#include "data/datasources/session_refusal.h"
#include "data/datasources/url_encoding.h"
#include "domain/entities/user.h"

#include "core/json/json.h"
#include "core/time/date_time.h"

namespace zelmo {

namespace {

const QString kInterceptorKey = QStringLiteral("zelmo.api.auth");

// An invalid variant means that no token was recorded, which is different from a recorded empty
// text.
std::optional<QString> carriedToken(const HttpRequest& request)
{
    const QVariant v = request.extra.value(api::kCarriedTokenKey);
    if (!v.isValid())
        return std::nullopt;
    return v.toString();
}

}  // namespace

// The bearer header on the way out, and the 401 rule on the way back.
class ApiDataSource::AuthInterceptor : public HttpInterceptor {
public:
    // Keeps its own copy of the sign-in and so never refers back to the data source that installed
    // it.
    explicit AuthInterceptor(StoredSignIn signIn) : m_signIn(std::move(signIn)) {}

    QCoro::Task<HttpRequest> onRequest(HttpRequest request) override
    {
        // Such a request passes unchanged: the stored token is neither added nor recorded as
        // carried.
        if (request.extra.contains(api::kOwnTokenKey))
            co_return request;
        const std::optional<QString> token = co_await m_signIn.token();
        if (token) {
            request.setHeader("Authorization", "Bearer " + token->toUtf8());
            // Recorded beside the header so that onError can tell which token was refused, even if
            // another has been stored by then.
            request.extra.insert(api::kCarriedTokenKey, *token);
        } else {
            // An entry left from an earlier pass would name a token that this pass did not take
            // from the store.
            request.extra.remove(api::kCarriedTokenKey);
        }
        co_return request;
    }

    QCoro::Task<> onError(RequestFailure failure) override
    {
        if (failure.statusCode() != 401)
            co_return;
        // Only the token this request carried is refused: a sign-in that stored a new token
        // while this request was in flight stays signed in.
        const std::optional<QString> carried = carriedToken(failure.request());
        const std::optional<QString> current = co_await m_signIn.token();
        // The first test matters because two empty optionals compare equal: without it, a 401 with
        // no token on either side would get in here and read an empty value. When two requests
        // with the same token fail, the one that reads the store after the clearing finds nothing
        // and does not announce it again.
        if (current && current == carried) {
            // Cleared before publishing, so whoever reacts to the refusal no longer finds the
            // refused token in the store.
            co_await m_signIn.clearToken();
            sessionRefusals().publish({*carried, QStringLiteral("request")});
        }
    }

private:
    const StoredSignIn m_signIn;
};

ApiDataSource::ApiDataSource(std::shared_ptr<HttpClient> client, ApiPlatform platform)
    : m_client(std::move(client)), m_signIn(std::move(platform.secrets), std::move(platform.preferences)),
      m_device(std::move(platform.device)), m_package(std::move(platform.package))
{
    m_client->installInterceptor(kInterceptorKey, std::make_shared<AuthInterceptor>(m_signIn));
}

// ---- paths

QString ApiDataSource::apiUrl(const QString& path)
{
    return AppConfig::apiBaseUrl() + path;
}

QString ApiDataSource::seg(const QString& text)
{
    return encodeUrlComponent(text);
}

QCoro::Task<HttpResponse> ApiDataSource::get(QString path, QueryParams query) const
{
    return m_client->get(apiUrl(path), std::move(query));
}

QCoro::Task<HttpResponse> ApiDataSource::post(QString path, std::optional<Json> body) const
{
    return m_client->post(apiUrl(path), std::move(body));
}

QCoro::Task<HttpResponse> ApiDataSource::put(QString path, std::optional<Json> body) const
{
    return m_client->put(apiUrl(path), std::move(body));
}

QCoro::Task<HttpResponse> ApiDataSource::patch(QString path, std::optional<Json> body) const
{
    return m_client->patch(apiUrl(path), std::move(body));
}

QCoro::Task<HttpResponse> ApiDataSource::del(QString path) const
{
    return m_client->del(apiUrl(path));
}

// "12" is an id; "", "-12" and "@name" are not. Length is not limited, so true does not promise
// that the number fits 64 bits.
bool ApiDataSource::isChatId(const QString& reference)
{
    if (reference.isEmpty())
        return false;
    for (const QChar c : reference) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

// Throws the server's own "error" text as a PlainFailure. It returns normally when there is no
// object body or no such member, so the caller must still deal with the failure after the call. An
// "error" that is not text fails in asString instead.
void translateErrorText(const RequestFailure& failure)
{
    const auto& response = failure.response();
    if (!response || !response->data.is_object())
        return;
    const auto it = response->data.find("error");
    if (it == response->data.end() || it->is_null())
        return;
    throw PlainFailure(json::asString(*it));
}

// ---- stored sign-in

QCoro::Task<std::optional<QString>> ApiDataSource::getToken() const
{
    return m_signIn.token();
}

QCoro::Task<bool> ApiDataSource::isAuthenticated() const
{
    return holdsValidToken(m_signIn);
}

// The sign-in is passed by value: the coroutine owns its copy while it waits for the token.
QCoro::Task<bool> ApiDataSource::holdsValidToken(StoredSignIn signIn)
{
    const std::optional<QString> token = co_await signIn.token();
    co_return token&& isValidToken(*token);
}

namespace {

// Wraps a value that is already known in a task. The cached user is therefore read when
// getCachedUser is called, not when its result is awaited.
QCoro::Task<std::optional<User>> answered(std::optional<User> user)
{
    co_return user;
}

}  // namespace

QCoro::Task<std::optional<User>> ApiDataSource::getCachedUser() const
{
    return answered(m_signIn.cachedUser());
}

namespace {

// The standard and the URL alphabet differ only in the characters for 62 and 63, so both can be
// accepted at once.
int base64Value(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+' || c == '-')
        return 62;
    if (c == '/' || c == '_')
        return 63;
    return -1;
}

// Base64 in either alphabet with padding required; nullopt when malformed.
std::optional<QByteArray> decodeBase64Padded(const QByteArray& text)
{
    if (text.size() % 4 != 0)
        return std::nullopt;
    QByteArray out;
    // Four characters of 6 bits make 24 bits, or three bytes; each "=" takes one byte off the end.
    // "TWE=" has the values 19, 22 and 4 and gives the two bytes of "Ma".
    for (qsizetype i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        int pad = 0;
        quint32 bits = 0;
        for (int j = 0; j < 4; ++j) {
            const char c = text[i + j];
            if (c == '=') {
                // Padding may fill only the last two places of the last group.
                if (!last || j < 2)
                    return std::nullopt;
                ++pad;
                // The empty place still shifts the bits, so the bytes are found at the same
                // positions with or without padding.
                bits <<= 6;
                continue;
            }
            if (pad > 0)
                return std::nullopt;  // data after padding
            const int v = base64Value(c);
            if (v < 0)
                return std::nullopt;
            bits = (bits << 6) | quint32(v);
        }
        out.append(char((bits >> 16) & 0xFF));
        if (pad < 2)
            out.append(char((bits >> 8) & 0xFF));
        if (pad < 1)
            out.append(char(bits & 0xFF));
    }
    return out;
}

}  // namespace

// Reads only the middle one of three parts, the claims, and compares "exp" with the clock. The
// expiry second itself is already too late: at 1700000000999 ms the current second is 1700000000,
// so an "exp" of 1700000000 is refused and 1700000001 passes.
bool ApiDataSource::isValidToken(const QString& token)
{
    const QStringList parts = token.split(QLatin1Char('.'));
    if (parts.size() != 3)
        return false;
    QString payload = parts[1];
    // Tokens of this form leave the padding out, while the decoder insists on it. Ten characters
    // get two "="; five would need three, which the decoder then refuses.
    while (payload.size() % 4 != 0)
        payload += QLatin1Char('=');
    for (const QChar c : payload) {
        if (c.unicode() > 0x7F)
            return false;
    }
    const auto bytes = decodeBase64Padded(payload.toLatin1());
    if (!bytes)
        return false;
    // Every byte is one character, as the token's issuer writes ASCII JSON.
    Json claims;
    try {
        // Going through QString turns bytes above 0x7F into proper UTF-8, so the parser does not
        // stop at them.
        claims = Json::parse(QString::fromLatin1(*bytes).toStdString());
    } catch (const std::exception&) {
        return false;
    }
    if (!claims.is_object())
        return false;
    const auto exp = claims.find("exp");
    if (exp == claims.end() || exp->is_null())
        return true;  // no expiry time: valid
    // An expiry of another kind makes the token invalid, unlike a missing one.
    if (!json::isInteger(*exp))
        return false;
    // Whole seconds, cut toward zero; no margin.
    return exp->get<qint64>() > DateTime::now().millisecondsSinceEpoch() / 1000;
}

Json ApiDataSource::getDeviceInfo() const
{
    // A client built without the device or package plug-in signs in without naming them.
    Json info = Json::object();
    if (m_device)
        info["os"] = json::str(m_device->platformName());
    if (m_package)
        info["app_version"] = json::str(m_package->version());
    return info;
}

// Any failure of getCurrentUser gives nothing, so callers cannot tell a missing sign-in from a
// failed request.
QCoro::Task<std::optional<qint64>> ApiDataSource::getCurrentUserId()
{
    try {
        const User user = co_await getCurrentUser();
        co_return user.id();
    } catch (...) {
        co_return std::nullopt;
    }
}

}  // namespace zelmo
