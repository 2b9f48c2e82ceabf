#include "presentation/app/deep_link_handler.h"

#include "core/async/detached.h"
#include "core/async/guard.h"
#include "core/errors/app_exception.h"
#include "core/errors/log_categories.h"
#include "core/navigation/app_router.h"
#include "core/platform/app_links.h"
#include "data/datasources/api_data_source.h"
#include "data/datasources/http_client.h"

#include <QRegularExpression>

namespace zelmo {

namespace {

bool fullMatch(const QString& text, const char* pattern)
{
    // anchoredPattern puts \A and \z around the pattern: "$" would also accept a final "\n".
    const QRegularExpression re(QRegularExpression::anchoredPattern(QLatin1String(pattern)));
    return re.match(text).hasMatch();
}

}  // namespace

bool isDeepLinkUsername(const QString& text)
{
    if (!fullMatch(text, "[a-zA-Z0-9_.-]{1,50}"))
        return false;
    for (const QChar c : text) {
        if (c != QLatin1Char('.'))
            return true;
    }
    return false;
}

bool isDeepLinkMessageId(const QString& text)
{
    // The server numbers its messages; links of other servers carry UUIDs.
    return fullMatch(text, "[0-9]{1,19}") ||
           fullMatch(text, "[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}");
}

bool isDeepLinkReferralToken(const QString& text)
{
    return fullMatch(text, "[a-zA-Z0-9_-]{1,128}");
}

namespace {

QStringList decodedSegments(const QString& rawPath)
{
    QString path = rawPath;
    if (path.startsWith(QLatin1Char('/')))
        path.remove(0, 1);
    if (path.isEmpty())
        return {};
    QStringList segments;
    for (const QString& raw : path.split(QLatin1Char('/')))
        segments << QUrl::fromPercentEncoding(raw.toUtf8());
    return segments;
}

}  // namespace

QStringList deepLinkPathSegments(const QUrl& uri)
{
    return decodedSegments(uri.path(QUrl::FullyEncoded));
}

namespace {

DeepLinkAction classifyAppLink(const QString& link)
{
    using Kind = DeepLinkAction::Kind;
    // "zelmo://<reference>[/<segments>][?query][#fragment]", read as written.
    const QString afterScheme = link.mid(int(qstrlen("zelmo:")));
    if (!afterScheme.startsWith(QLatin1String("//")))
        return {};
    const QString rest = afterScheme.mid(2);
    const qsizetype queryAt = rest.indexOf(QRegularExpression(QStringLiteral("[?#]")));
    const QString hierarchy = queryAt < 0 ? rest : rest.left(queryAt);
    const qsizetype slash = hierarchy.indexOf(QLatin1Char('/'));
    const QString host = slash < 0 ? hierarchy : hierarchy.left(slash);
    const QStringList segments = slash < 0 ? QStringList() : decodedSegments(hierarchy.mid(slash));
    if (host.isEmpty())
        return {};
    if (host == QLatin1String("email-verified"))
        return {Kind::emailVerified, {}, {}};
    if (host == QLatin1String("referral") && !segments.isEmpty()) {
        const QString& token = segments.first();
        if (!isDeepLinkReferralToken(token))
            return {};
        return {Kind::go, QStringLiteral("/auth/register?referralToken=") + encodeRouteValue(token), {}, true};
    }
    if (!isDeepLinkUsername(host))
        return {};
    if (!segments.isEmpty()) {
        const QString& messageId = segments.first();
        if (!isDeepLinkMessageId(messageId))
            return {};
        return {Kind::go, QStringLiteral("/chats/") + host + QStringLiteral("?messageId=") + messageId, {}};
    }
    return {Kind::push, QStringLiteral("/chats/") + host, {}};
}

}  // namespace

DeepLinkAction classifyDeepLink(const QString& link)
{
    using Kind = DeepLinkAction::Kind;
    if (link.startsWith(QLatin1String("zelmo:"), Qt::CaseInsensitive))
        return classifyAppLink(link);
    const QUrl uri(link, QUrl::StrictMode);
    if (!uri.isValid() || uri.scheme().isEmpty())
        return {};
    const QStringList segments = deepLinkPathSegments(uri);
    if (segments.isEmpty())
        return {};
    if (segments.first() == QLatin1String("l")) {
        if (segments.size() >= 3) {
            const QString& username = segments.at(1);
            const QString& messageId = segments.at(2);
            if (!isDeepLinkUsername(username) || !isDeepLinkMessageId(messageId))
                return {};
            return {Kind::go, QStringLiteral("/chats/") + username + QStringLiteral("?messageId=") + messageId, {}};
        }
        if (segments.size() == 2) {
            if (!isDeepLinkUsername(segments.at(1)))
                return {};
            return {Kind::push, QStringLiteral("/users/") + segments.at(1), {}};
        }
        return {};
    }
    if (segments.size() == 1) {
        if (!isDeepLinkUsername(segments.first()))
            return {};
        return {Kind::resolve, {}, segments.first()};
    }
    // "<chat>/<message>": the form the chat's "Message Link" copies.
    if (segments.size() == 2 && isDeepLinkUsername(segments.at(0)) && isDeepLinkMessageId(segments.at(1)))
        return {Kind::go, QStringLiteral("/chats/") + segments.at(0) + QStringLiteral("?messageId=") + segments.at(1), {}};
    return {};
}

DeepLinkHandler::DeepLinkHandler(AppRouter& router, std::function<void()> onEmailVerified, Resolver resolver,
                                 QObject* parent)
    : QObject(parent), m_router(router), m_onEmailVerified(std::move(onEmailVerified)), m_resolver(std::move(resolver))
{
    if (!m_resolver)
        m_resolver = &DeepLinkHandler::resolveWithOwnClient;
}

QCoro::Task<Json> DeepLinkHandler::resolveWithOwnClient(QString username)
{
    // A short-lived client of its own; it still signs the request with the stored token.
    ApiDataSource api(HttpClient::create());
    Json answer = co_await api.resolveUsername(username);
    co_return answer;
}

QCoro::Task<> DeepLinkHandler::handleDeepLink(QString link)
{
    const DeepLinkAction action = classifyDeepLink(link);
    if (action.onlyWhenSignedOut) {
        // The stored sign-in, not the screen's state: at launch the check may not have settled.
        auto alive = guard(this);
        const bool signedIn = co_await ApiDataSource::isAuthenticated();
        if (!alive || signedIn)
            co_return;
    }
    switch (action.kind) {
    case DeepLinkAction::Kind::ignore:
        co_return;
    case DeepLinkAction::Kind::emailVerified:
        if (m_onEmailVerified)
            m_onEmailVerified();
        co_return;
    case DeepLinkAction::Kind::go:
        m_router.go(action.location);
        co_return;
    case DeepLinkAction::Kind::push:
        detached(m_router.push(action.location), QStringLiteral("deep link"));
        co_return;
    case DeepLinkAction::Kind::resolve:
        break;
    }
    auto alive = guard(this);
    const QString username = action.username;
    Json answer;
    try {
        Resolver resolver = m_resolver;
        answer = co_await resolver(username);
    } catch (...) {
        qCWarning(lcShell).noquote() << "Resolving a shared link failed:" << currentExceptionText();
        co_return;
    }
    if (!alive || !answer.is_object())
        co_return;
    const auto it = answer.find("entity_type");
    if (it == answer.end() || !it->is_string())
        co_return;
    const std::string type = it->get<std::string>();
    QString location;
    if (type == "chat")
        location = QStringLiteral("/chats/") + username;
    else if (type == "point")
        location = QStringLiteral("/point/") + username;
    else if (type == "user")
        location = QStringLiteral("/users/") + username;
    else
        co_return;
    detached(m_router.push(location), QStringLiteral("deep link"));
}

void DeepLinkHandler::followLaunchLink(AppLinks& links)
{
    if (const std::optional<QString> initial = links.initialLink())
        detached(handleDeepLink(*initial), QStringLiteral("launch link"));
}

void DeepLinkHandler::listen(AppLinks& links)
{
    m_subscription = links.links().listen(
        [this](const QString& link) { detached(handleDeepLink(link), QStringLiteral("deep link")); });
}

}  // namespace zelmo
