/*
 * Builds the table that ties locations to page ids or to other locations, and answers two
 * questions about the shell from a path alone. Redirects compute their target from the path
 * parameters of the matched state. Child paths are written relative to their parent. The four tab
 * pages sit inside the shell route, while the other entries stand beside it at the top level.
 */
#include "core/navigation/app_routes.h"

#include "core/navigation/app_router.h"

namespace zelmo {

namespace {

using R = RouteDef;

// The key must be spelled like the name after the colon in the pattern, such as "chatId" for
// ":chatId".
QString param(const RouteState& s, const char* key)
{
    return s.pathParameters.value(QString::fromLatin1(key));
}

}  // namespace

std::vector<RouteDef> appRoutes()
{
    std::vector<RouteDef> routes;
    routes.push_back(R::redirectTo(QStringLiteral("/"), [](const RouteState&) { return QStringLiteral("/chats"); }));
    // Link-style locations; values go on as they came (re-encoded so they survive the next parse).
    routes.push_back(R::redirectTo(QStringLiteral("/l/:chatUsername/:messageId"), [](const RouteState& s) -> QString {
        // For "/l/alice/42" this gives "/chats/alice?messageId=42": the message moves from the
        // path to the query, so the chat's own route fits.
        return QStringLiteral("/chats/") + encodeRouteValue(param(s, "chatUsername")) + QStringLiteral("?messageId=") +
               encodeRouteValue(param(s, "messageId"));
    }));
    // With one value after "/l" the name is taken as a user's, so "/l/alice" goes to
    // "/users/alice", while the longer form above leads to a chat.
    routes.push_back(R::redirectTo(QStringLiteral("/l/:username"), [](const RouteState& s) -> QString {
        return QStringLiteral("/users/") + encodeRouteValue(param(s, "username"));
    }));
    // The order matches the numbers shellTabIndex returns: chats 0, map 1, notifications 2,
    // profile 3. Moving a tab means changing both.
    routes.push_back(R::shellRoute(
        Pages::mainLayout,
        {
            R::page(QStringLiteral("/chats"), QStringLiteral("chats"), Pages::chatsList, true),
            R::page(QStringLiteral("/map"), QStringLiteral("map"), Pages::map, true),
            R::page(QStringLiteral("/notifications"), QStringLiteral("notifications"), Pages::notifications, true),
            R::page(QStringLiteral("/profile"), QStringLiteral("profile"), Pages::profile, true),
        }));
    // The fixed "/chats/..." paths stand ahead of "/chats/:chatId", whose pattern would also fit
    // "/chats/create" with "create" as the chat id. Keep new fixed paths above it too.
    routes.push_back(R::page(QStringLiteral("/chats/create"), QStringLiteral("chat-create"), Pages::chatCreate, true));
    routes.push_back(
        R::page(QStringLiteral("/chats/new-direct"), QStringLiteral("chat-new-direct"), Pages::startDirectChat, true));
    // The "/profile/..." pages are top-level entries, not children of the shell route, although
    // shellTabIndex still answers 3 for their paths.
    routes.push_back(
        R::page(QStringLiteral("/profile/edit"), QStringLiteral("profile-edit"), Pages::editProfile, true));
    routes.push_back(
        R::page(QStringLiteral("/profile/privacy"), QStringLiteral("privacy-settings"), Pages::privacySettings, true));
    routes.push_back(R::page(QStringLiteral("/profile/notifications"), QStringLiteral("notification-settings"),
                             Pages::notificationsSettings, true));
    routes.push_back(R::page(QStringLiteral("/profile/security"), QStringLiteral("security-settings"),
                             Pages::securitySettings, true));
    routes.push_back(
        R::page(QStringLiteral("/profile/account"), QStringLiteral("account-settings"), Pages::accountSettings, true));
    routes.push_back(
        R::page(QStringLiteral("/profile/reputation"), QStringLiteral("reputation"), Pages::reputation, true));
    // The blocked-users list is a plain page pushed from the profile; the router needs a location for it.
    routes.push_back(
        R::page(QStringLiteral("/profile/blocked"), QStringLiteral("blocked-contacts"), Pages::blockedContacts, true));

    // These paths hang under "info" below, so "roles" stands for "/chats/:chatId/info/roles". The
    // vector is moved from further down and must not be read after that.
    std::vector<RouteDef> infoChildren{
        R::page(QStringLiteral("edit"), QStringLiteral("chat-edit"), Pages::editChat, true),
        R::page(QStringLiteral("map"), QStringLiteral("chat-map"), Pages::chatMap, true),
        R::redirectTo(QStringLiteral("territory-management"),
                      [](const RouteState& s) -> QString {
                          // chatId comes from the "/chats/:chatId" ancestor, which keeps the
                          // redirect in the same chat: "/chats/7/info/territory-management"
                          // becomes "/chats/7/info/map".
                          return QStringLiteral("/chats/") + encodeRouteValue(param(s, "chatId")) +
                                 QStringLiteral("/info/map");
                      }),
        R::page(QStringLiteral("roles"), QStringLiteral("chat-roles"), Pages::chatRoles, true),
        R::page(QStringLiteral("bans"), QStringLiteral("chat-bans"), Pages::chatBans, true),
        R::page(QStringLiteral("leaderboard"), QStringLiteral("chat-leaderboard"), Pages::chatLeaderboard, true),
        // The message-lifetime page, pushed over the window's pages (query "days": the present lifetime).
        R::page(QStringLiteral("ttl"), QStringLiteral("chat-ttl"), Pages::chatTtl, true),
    };
    routes.push_back(R::page(
        QStringLiteral("/chats/:chatId"), QStringLiteral("chat"), Pages::chat, true,
        {
            R::page(QStringLiteral("moderation"), QStringLiteral("chat-moderation"), Pages::chatModeration, true),
            R::page(QStringLiteral("invite"), QStringLiteral("chat-invite"), Pages::invite, true),
            R::page(QStringLiteral("info"), QStringLiteral("chat-info"), Pages::chatInfo, true,
                    std::move(infoChildren)),
        }));
    // The wallet and its three children share one page id, so the id alone does not tell which of
    // them was asked for.
    routes.push_back(
        R::page(QStringLiteral("/wallet"), QStringLiteral("wallet"), Pages::wallet, true,
                {
                    R::page(QStringLiteral("buy"), QStringLiteral("buy-vantles"), Pages::wallet, true),
                    R::page(QStringLiteral("ad-rewards"), QStringLiteral("ad-rewards"), Pages::wallet, true),
                    R::page(QStringLiteral("referrals"), QStringLiteral("referrals"), Pages::wallet, true),
                }));
    routes.push_back(
        R::page(QStringLiteral("/points/create-map"), QStringLiteral("point-create-map"), Pages::pointCreateMap, true));
    routes.push_back(R::page(QStringLiteral("/points"), QStringLiteral("points-list"), Pages::pointsList, true));
    routes.push_back(
        R::page(QStringLiteral("/point/:pointId"), QStringLiteral("point-details"), Pages::pointDetails, true,
                {R::page(QStringLiteral("edit"), QStringLiteral("point-edit"), Pages::pointEdit, true),
                 R::page(QStringLiteral("events/create"), QStringLiteral("event-create"), Pages::eventCreate, true)}));
    // This route and the next name the same page but fill different parameters, username here and
    // userId there, so the page has to cope with either.
    routes.push_back(
        R::page(QStringLiteral("/users/:username"), QStringLiteral("user-profile"), Pages::userProfile, false));
    // A user without a username is found by id.
    routes.push_back(
        R::page(QStringLiteral("/people/:userId"), QStringLiteral("user-profile-by-id"), Pages::userProfile, false));
    routes.push_back(R::page(QStringLiteral("/login"), QStringLiteral("login"), Pages::login, false));
    routes.push_back(
        R::page(QStringLiteral("/auth/register"), QStringLiteral("register"), Pages::registerScreen, false));
    routes.push_back(R::redirectTo(QStringLiteral("/referral/:token"), [](const RouteState& s) -> QString {
        return QStringLiteral("/auth/register?referralToken=") + encodeRouteValue(param(s, "token"));
    }));
    routes.push_back(R::page(QStringLiteral("/auth/forgot-password"), QStringLiteral("forgot-password"),
                             Pages::forgotPassword, false));
    return routes;
}

int shellTabIndex(const QString& path)
{
    // Prefixes are compared, so "/profile/edit" gives 3, while "/chats/7/info/map" gives 0 because
    // "/map" is not at its start. A new top-level path beginning with one of these prefixes would
    // select that tab as well.
    if (path.startsWith(QLatin1String("/map")))
        return 1;
    if (path.startsWith(QLatin1String("/notifications")))
        return 2;
    if (path.startsWith(QLatin1String("/profile")))
        return 3;
    return 0;
}

bool shellShowsCreateButton(const QString& path)
{
    // Equality instead of a prefix keeps the button off "/chats/create" and "/chats/7". The path
    // must come without its query, or the comparison fails.
    return path == QLatin1String("/chats");
}

}  // namespace zelmo
