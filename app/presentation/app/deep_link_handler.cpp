#include "presentation/app/deep_link_handler.h"

#include "core/async/detached.h"
#include "core/async/guard.h"
#include "core/errors/app_exception.h"
#include "core/errors/log_categories.h"
#include "core/navigation/app_navigator.h"
#include "core/navigation/app_routes.h"
#include "core/navigation/routes.h"
#include "core/platform/app_links.h"

#include <QRegularExpression>

namespace zelmo {

namespace {

// Where a link's chat opens, at one of its messages or at the newest.
Destination linkedChatAt(const QString& chat, const QString& messageId)
{
    ChatScreenArguments at;
    at.chatId = chat;
    at.messageId = messageId;
    return routes::chat(std::move(at));
}

Destination linkedChat(const QString& chat)
{
    ChatScreenArguments at;
    at.chatId = chat;
    return routes::chat(std::move(at));
}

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
        return {Kind::go, routes::registerAccount(token), {}, true};
    }
    if (!isDeepLinkUsername(host))
        return {};
    if (!segments.isEmpty()) {
        const QString& messageId = segments.first();
        if (!isDeepLinkMessageId(messageId))
            return {};
        return {Kind::go, linkedChatAt(host, messageId), {}};
    }
    return {Kind::push, linkedChat(host), {}};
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
            return {Kind::go, linkedChatAt(username, messageId), {}};
        }
        if (segments.size() == 2) {
            if (!isDeepLinkUsername(segments.at(1)))
                return {};
            return {Kind::push, routes::userProfile(segments.at(1)), {}};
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
        return {Kind::go, linkedChatAt(segments.at(0), segments.at(1)), {}};
    return {};
}

namespace {

// Where a username's owner opens; nothing for an unknown one.
std::optional<Destination> ownerDestination(UsernameOwner owner, const QString& username)
{
    switch (owner) {
    case UsernameOwner::chat:
        return linkedChat(username);
    case UsernameOwner::point:
        return routes::pointDetails(username);
    case UsernameOwner::user:
        return routes::userProfile(username);
    case UsernameOwner::unknown:
        break;
    }
    return std::nullopt;
}

}  // namespace

DeepLinkHandler::DeepLinkHandler(std::shared_ptr<AppNavigator> navigator, std::function<void()> onEmailVerified,
                                 Lookups lookups, QObject* parent)
    : QObject(parent), m_navigator(std::move(navigator)), m_onEmailVerified(std::move(onEmailVerified)), m_lookups(std::move(lookups))
{
}

QCoro::Task<> DeepLinkHandler::handleDeepLink(QString link)
{
    const DeepLinkAction action = classifyDeepLink(link);
    if (action.onlyWhenSignedOut) {
        if (!m_lookups.isSignedIn)
            co_return;
        auto alive = guard(this);
        QCoro::Task<bool> check = m_lookups.isSignedIn();
        const bool signedIn = co_await std::move(check);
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
        if (!opensBesideList(action.to))
            m_navigator->goTo(action.to);
        co_return;
    case DeepLinkAction::Kind::push:
        if (!opensBesideList(action.to))
            detached(m_navigator->pushTo(action.to), QStringLiteral("deep link"));
        co_return;
    case DeepLinkAction::Kind::resolve:
        if (!m_lookups.resolve)
            co_return;
        break;
    }
    auto alive = guard(this);
    const QString username = action.username;
    UsernameOwner owner = UsernameOwner::unknown;
    try {
        QCoro::Task<UsernameOwner> lookup = m_lookups.resolve(username);
        owner = co_await std::move(lookup);
    } catch (...) {
        qCWarning(lcShell).noquote() << "Resolving a shared link failed:" << currentExceptionText();
        co_return;
    }
    const std::optional<Destination> to = ownerDestination(owner, username);
    if (!alive || !to || opensBesideList(*to))
        co_return;
    detached(m_navigator->pushTo(*to), QStringLiteral("deep link"));
}

bool DeepLinkHandler::opensBesideList(const Destination& to)
{
    return to.pageId == Pages::chat && openChatBesideList(*m_navigator, to);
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
