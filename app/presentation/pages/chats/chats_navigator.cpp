#include "presentation/pages/chats/chats_navigator.h"

#include "core/async/detached.h"
#include "core/navigation/app_navigator.h"
#include "core/navigation/app_router.h"
#include "core/navigation/app_routes.h"
#include "presentation/pages/chats/chat_list_rules.h"
#include "presentation/pages/chats/universal_search.h"

#include <QVariantMap>

namespace zelmo {

namespace {

// The state of "prefix/{value}" as the router gives it for the named route.
RouteState oneParameterState(const char* prefix, const char* name, const char* parameter, const QString& value)
{
    RouteState s;
    s.location = s.path = QString::fromLatin1(prefix) + encodeRouteValue(value);
    s.name = QString::fromLatin1(name);
    s.fullPattern = QString::fromLatin1(prefix) + QLatin1Char(':') + QString::fromLatin1(parameter);
    s.pathParameters.insert(QString::fromLatin1(parameter), value);
    return s;
}

}  // namespace

RouteState chatRouteState(const QString& key, const QString& title)
{
    RouteState s = oneParameterState("/chats/", "chat", "chatId", key);
    s.extra = title;
    return s;
}

RouteState pointRouteState(const QString& pointId)
{
    return oneParameterState("/point/", "point-details", "pointId", pointId);
}

RouteState userRouteState(const QString& username)
{
    return oneParameterState("/users/", "user-profile", "username", username);
}

namespace {

void openChat(AppNavigator& nav, const QString& key, const QString& title)
{
    if (nav.isWide())
        nav.replaceWith(Pages::chat, chatRouteState(key, title), key, std::nullopt);
    else
        nav.go(QStringLiteral("/chats/") + encodeRouteValue(key), title);
}

void openPoint(AppNavigator& nav, qint64 id)
{
    const QString pointId = QString::number(id);
    if (nav.isWide())
        nav.replaceWith(Pages::pointDetails, pointRouteState(pointId), std::nullopt, pointId);
    else
        nav.go(QStringLiteral("/point/") + pointId, {});
}

}  // namespace

void openChatRow(AppNavigator& nav, const Chat& chat)
{
    const QString key = chatNavigationKey(chat);
    if (!isOpenableChatKey(key))
        return;
    openChat(nav, key, chatDisplayTitle(chat));
}

void openPointRow(AppNavigator& nav, const Point& point)
{
    openPoint(nav, point.id());
}

void openChatHit(AppNavigator& nav, const ChatHit& hit)
{
    openChat(nav, QString::number(hit.id), hit.name);
}

void openUserHit(AppNavigator& nav, const UserHit& hit)
{
    // The id lets the profile load the person's reputation, chats and points and offer a message.
    QVariantMap extra;
    if (hit.id > 0)
        extra.insert(QStringLiteral("userId"), hit.id);
    if (nav.isWide()) {
        RouteState state = userRouteState(hit.username);
        state.extra = extra;
        detached(nav.pushOnTop(Pages::userProfile, state), QStringLiteral("right pane ") + Pages::userProfile);
    } else {
        const QString location = QStringLiteral("/users/") + encodeRouteValue(hit.username);
        detached(nav.push(location, extra), QStringLiteral("push ") + location);
    }
}

void openPointHit(AppNavigator& nav, const PointHit& hit)
{
    if (nav.isWide()) {
        openPoint(nav, hit.id);
        return;
    }
    // A narrow window shows the point on the map, centred on it.
    QVariantMap position;
    position.insert(QStringLiteral("lat"), hit.lat);
    position.insert(QStringLiteral("lng"), hit.lon);
    nav.go(QStringLiteral("/map"), position);
}

void openMessageHit(AppNavigator& nav, const MessageHit& hit)
{
    if (hit.chatId.isEmpty())
        return;
    nav.go(QStringLiteral("/chats/") + encodeRouteValue(hit.chatId), hit.chatName);
}

void openNewDirectChat(AppNavigator& nav)
{
    const QString location = QStringLiteral("/chats/new-direct");
    if (nav.isWide()) {
        RouteState state;
        state.location = state.path = state.fullPattern = location;
        state.name = QStringLiteral("chat-new-direct");
        nav.replaceWith(Pages::startDirectChat, state, std::nullopt, std::nullopt);
    } else {
        detached(nav.push(location, {}), QStringLiteral("push ") + location);
    }
}

}  // namespace zelmo
