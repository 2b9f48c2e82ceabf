/*
 * Builds the destinations that pages navigate to. Each builder passes a route name and its
 * parameters to namedDestination, which has the table turn them into a location and then resolves
 * that location back to a route state and page id. Data that doesn't belong in the location
 * travels as the typed extra. The names are plain strings matched at run time, so renaming a route
 * in the table without changing it here makes its builder throw.
 */
#include "core/navigation/routes.h"

#include "core/navigation/app_router.h"
#include "core/navigation/app_routes.h"
#include "core/errors/app_exception.h"

namespace zelmo::routes {

namespace {

using RouteParams = QMap<QString, QString>;

const std::vector<RouteDef>& routeTable()
{
    // Built on the first call and then shared, so the lookup by name and the resolving of the
    // location work on the same table.
    static const std::vector<RouteDef> routes = appRoutes();
    return routes;
}

// The destination of a named route of the table with its parameters filled in.
Destination namedDestination(const char* name, RouteParams path = {}, RouteParams query = {}, std::any extra = {})
{
    const std::optional<QString> location = namedLocationIn(routeTable(), QLatin1String(name), path, query);
    // A missing location is treated as a programming error and thrown, not sent to the error page.
    if (!location)
        throw AppException(QStringLiteral("No route named ") + QLatin1String(name));
    return detail::resolved(*location, std::move(extra));
}

// Fills in chatId as the sole path parameter, so it suits only routes that need no other.
Destination chatChild(const char* name, const QString& chatId, std::any extra = {})
{
    return namedDestination(name, {{QStringLiteral("chatId"), chatId}}, {}, std::move(extra));
}

}  // namespace

namespace detail {

Destination resolved(QString location, std::any extra)
{
    const Resolution r = resolveLocation(routeTable(), location, std::move(extra));
    Destination d;
    d.state = r.state;
    // The last route in the chain is the innermost match and names the page. A location that
    // matches nothing, or gives an empty chain, gets the error page id instead of an exception.
    d.pageId = r.matched && !r.chain.empty() ? r.chain.back()->pageId : Pages::error;
    return d;
}

}  // namespace detail

Destination chats()
{
    return namedDestination("chats");
}

Destination map(MapPageArguments at)
{
    // The extra is attached only for a latitude or a tag; otherwise it stays empty and
    // mapPageArguments falls back to its defaults. The test runs before the move, so it still sees
    // the original values.
    return namedDestination("map", {}, {}, at.latitude || at.tag ? std::any(std::move(at)) : std::any());
}

Destination notifications()
{
    return namedDestination("notifications");
}

Destination profile()
{
    return namedDestination("profile");
}

Destination chatCreate()
{
    return namedDestination("chat-create");
}

Destination startDirectChat()
{
    return namedDestination("chat-new-direct");
}

Destination chat(ChatScreenArguments arguments)
{
    RouteParams query;
    // The message id goes into the query because chatScreenArguments reads it from there and
    // ignores the one in the extra.
    if (arguments.messageId)
        query.insert(QStringLiteral("messageId"), *arguments.messageId);
    // Copied first: the order in which call arguments are evaluated is not fixed, so the move
    // below could empty chatId before the path parameter is made.
    const QString chatId = arguments.chatId;
    return namedDestination("chat", {{QStringLiteral("chatId"), chatId}}, query, std::move(arguments));
}

Destination chat(const QString& chatId, const QString& title)
{
    ChatScreenArguments arguments;
    arguments.chatId = chatId;
    arguments.title = title;
    return chat(std::move(arguments));
}

ChatModerationRoute chatModeration(const QString& chatId)
{
    // typed changes only the static type, marking which result the page closes with; the
    // destination itself stays the same.
    return detail::typed<bool>(chatChild("chat-moderation", chatId));
}

Destination invite(const QString& chatId, const QString& chatName)
{
    // The name has no place in the location, so it reaches the page only through the extra;
    // inviteArguments takes the id from the path.
    return chatChild("chat-invite", chatId, InviteArguments{chatId, chatName});
}

Destination chatInfo(const QString& chatId)
{
    return chatChild("chat-info", chatId);
}

ChatEditRoute chatEdit(const QString& chatId)
{
    return detail::typed<bool>(chatChild("chat-edit", chatId));
}

Destination chatMap(const QString& chatId)
{
    return chatChild("chat-map", chatId);
}

Destination chatRoles(const QString& chatId)
{
    return chatChild("chat-roles", chatId);
}

Destination chatBans(const QString& chatId)
{
    return chatChild("chat-bans", chatId);
}

Destination chatLeaderboard(const QString& chatId)
{
    return chatChild("chat-leaderboard", chatId);
}

ChatTtlRoute chatTtl(const QString& chatId, qint64 days)
{
    // The present lifetime travels as decimal text in the query, so 7 becomes days=7.
    return detail::typed<qint64>(namedDestination("chat-ttl", {{QStringLiteral("chatId"), chatId}},
                                                  {{QStringLiteral("days"), QString::number(days)}}));
}

Destination profileEdit()
{
    return namedDestination("profile-edit");
}

Destination privacySettings()
{
    return namedDestination("privacy-settings");
}

Destination notificationSettings()
{
    return namedDestination("notification-settings");
}

Destination securitySettings()
{
    return namedDestination("security-settings");
}

Destination accountSettings()
{
    return namedDestination("account-settings");
}

Destination reputation()
{
    return namedDestination("reputation");
}

Destination blockedContacts()
{
    return namedDestination("blocked-contacts");
}

Destination userProfile(UserProfileArguments arguments)
{
    const QString username = arguments.username;
    // A user without a username is addressed by id: userId 42 gives the path parameter "42". When
    // both are set, the username wins and the id stays in the extra.
    if (username.isEmpty() && arguments.userId) {
        const QString id = QString::number(*arguments.userId);
        return namedDestination("user-profile-by-id", {{QStringLiteral("userId"), id}}, {}, std::move(arguments));
    }
    return namedDestination("user-profile", {{QStringLiteral("username"), username}}, {}, std::move(arguments));
}

Destination userProfile(const QString& username)
{
    // Carries no extra, so the page starts with the username alone and the other profile fields
    // unset.
    return namedDestination("user-profile", {{QStringLiteral("username"), username}});
}

Destination wallet()
{
    return namedDestination("wallet");
}

Destination walletBuy()
{
    return namedDestination("buy-vantles");
}

Destination walletAdRewards()
{
    return namedDestination("ad-rewards");
}

Destination walletReferrals()
{
    return namedDestination("referrals");
}

Destination pointCreateMap()
{
    return namedDestination("point-create-map");
}

Destination points(const QString& chatId)
{
    // An empty id leaves the query out altogether, which pointsListChatId reads back as empty.
    if (chatId.isEmpty())
        return namedDestination("points-list");
    return namedDestination("points-list", {}, {{QStringLiteral("chatId"), chatId}});
}

Destination pointDetails(const QString& pointId)
{
    return namedDestination("point-details", {{QStringLiteral("pointId"), pointId}});
}

Destination pointDetails(qint64 pointId)
{
    return pointDetails(QString::number(pointId));
}

PointEditRoute pointEdit(const QString& pointId)
{
    return detail::typed<PointEditResult>(namedDestination("point-edit", {{QStringLiteral("pointId"), pointId}}));
}

EventCreateRoute eventCreate(const QString& pointId)
{
    return detail::typed<Event>(namedDestination("event-create", {{QStringLiteral("pointId"), pointId}}));
}

Destination login()
{
    // PageStack also hands this location to the guard of protected pages.
    return namedDestination("login");
}

Destination registerAccount(std::optional<QString> referralToken)
{
    // Tests whether a token was given, not whether it has text, so an empty token is still passed
    // on as a parameter.
    if (!referralToken)
        return namedDestination("register");
    return namedDestination("register", {}, {{QStringLiteral("referralToken"), *referralToken}});
}

Destination forgotPassword()
{
    return namedDestination("forgot-password");
}

}  // namespace zelmo::routes
