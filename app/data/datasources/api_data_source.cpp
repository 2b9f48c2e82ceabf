#include "data/datasources/api_data_source.h"
#include "data/datasources/api_support.h"

#include "core/config/app_config.h"
#include "core/platform/device_info.h"
#include "core/platform/package_info.h"
#include "core/platform/plugin_registry.h"
#include "core/platform/preferences.h"
#include "core/platform/secure_storage.h"
#include "data/datasources/answer_rules.h"
#include "data/datasources/session_refusal.h"
#include "data/datasources/url_encoding.h"
#include "domain/entities/user.h"

#include "core/json/json.h"
#include "core/time/date_time.h"

namespace zelmo {

namespace {

const QString kTokenKey = QStringLiteral("jwt_token");
const QString kCachedUserKey = QStringLiteral("cached_user");
const QString kInterceptorKey = QStringLiteral("zelmo.api.auth");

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
    QCoro::Task<HttpRequest> onRequest(HttpRequest request) override
    {
        if (request.extra.contains(api::kOwnTokenKey))
            co_return request;
        const std::optional<QString> token = co_await ApiDataSource::getToken();
        if (token) {
            request.setHeader("Authorization", "Bearer " + token->toUtf8());
            request.extra.insert(api::kCarriedTokenKey, *token);
        } else {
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
        const std::optional<QString> current = co_await ApiDataSource::getToken();
        if (current && current == carried) {
            co_await ApiDataSource::clearToken();
            sessionRefusals().publish({*carried, QStringLiteral("request")});
        }
    }
};

ApiDataSource::ApiDataSource(std::shared_ptr<HttpClient> client)
    : m_client(std::move(client))
{
    m_client->installInterceptor(kInterceptorKey, std::make_shared<AuthInterceptor>());
}

// ---- paths

QString ApiDataSource::apiUrl(const QString& path) { return AppConfig::apiBaseUrl() + path; }

QString ApiDataSource::seg(const QString& text) { return encodeUrlComponent(text); }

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

QCoro::Task<HttpResponse> ApiDataSource::del(QString path) const { return m_client->del(apiUrl(path)); }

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

QCoro::Task<std::optional<QString>> ApiDataSource::getToken()
{
    auto storage = PluginRegistry::instance().get<SecureStorage>();
    co_return co_await storage->read(kTokenKey);
}

QCoro::Task<> ApiDataSource::setToken(QString token)
{
    auto storage = PluginRegistry::instance().get<SecureStorage>();
    co_await storage->write(kTokenKey, token);
}

QCoro::Task<> ApiDataSource::clearToken()
{
    auto storage = PluginRegistry::instance().get<SecureStorage>();
    co_await storage->remove(kTokenKey);
}

void ApiDataSource::setCachedUser(const User& user)
{
    PluginRegistry::instance().get<Preferences>()->setString(
        kCachedUserKey, QString::fromUtf8(json::dump(user.toJson())));
}

void ApiDataSource::clearCachedUser() { PluginRegistry::instance().get<Preferences>()->remove(kCachedUserKey); }

QCoro::Task<bool> ApiDataSource::isAuthenticated()
{
    const std::optional<QString> token = co_await getToken();
    co_return token && isValidToken(*token);
}

QCoro::Task<std::optional<User>> ApiDataSource::getCachedUser()
{
    const std::optional<QString> text = PluginRegistry::instance().get<Preferences>()->getString(kCachedUserKey);
    if (!text)
        co_return std::nullopt;
    try {
        co_return User::fromJson(json::asObject(json::parse(*text)));
    } catch (const std::exception&) {
        co_return std::nullopt;  // the text stays; a later sign-in rewrites it
    }
}

namespace {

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
    for (qsizetype i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        int pad = 0;
        quint32 bits = 0;
        for (int j = 0; j < 4; ++j) {
            const char c = text[i + j];
            if (c == '=') {
                if (!last || j < 2)
                    return std::nullopt;
                ++pad;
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

bool ApiDataSource::isValidToken(const QString& token)
{
    const QStringList parts = token.split(QLatin1Char('.'));
    if (parts.size() != 3)
        return false;
    QString payload = parts[1];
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
        claims = Json::parse(QString::fromLatin1(*bytes).toStdString());
    } catch (const std::exception&) {
        return false;
    }
    if (!claims.is_object())
        return false;
    const auto exp = claims.find("exp");
    if (exp == claims.end() || exp->is_null())
        return true;  // no expiry time: valid
    if (!json::isInteger(*exp))
        return false;
    // Whole seconds, cut toward zero; no margin.
    return exp->get<qint64>() > DateTime::now().millisecondsSinceEpoch() / 1000;
}

Json ApiDataSource::getDeviceInfo()
{
    auto& registry = PluginRegistry::instance();
    Json info = Json::object();
    info["os"] = json::str(registry.get<DeviceInfo>()->platformName());
    info["app_version"] = json::str(registry.get<PackageInfo>()->version());
    return info;
}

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
