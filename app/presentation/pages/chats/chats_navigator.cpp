#include "presentation/pages/chats/chats_navigator.h"

#include "core/async/detached.h"
#include "core/layout/breakpoints.h"
#include "core/layout/right_panel_controller.h"
#include "core/navigation/app_router.h"
#include "core/navigation/app_routes.h"
#include "presentation/pages/chats/chat_list_rules.h"
#include "presentation/pages/chats/universal_search.h"

#include <QPointer>
#include <QVariantMap>
#include <QWidget>

namespace zelmo {

ChatsNavigator ChatsNavigator::standard(AppRouter& router, const QWidget* context)
{
    ChatsNavigator nav;
    QPointer<const QWidget> ctx(context);
    nav.isWide = [ctx] { return ctx && isWideWindow(ctx); };
    nav.go = [&router](const QString& location, std::any extra) { router.go(location, std::move(extra)); };
    nav.push = [&router](const QString& location, std::any extra) {
        detached(router.push(location, std::move(extra)), QStringLiteral("push ") + location);
    };
    nav.replacePane = [](const QString& pageId, const RouteState& state, std::optional<QString> chatId,
                         std::optional<QString> pointId) {
        RightPanelController& panel = RightPanelController::instance();
        panel.replaceWith(panel.buildPage(pageId, state), std::move(chatId), std::move(pointId));
    };
    nav.pushPane = [](const QString& pageId, const RouteState& state) {
        RightPanelController& panel = RightPanelController::instance();
        detached(panel.pushOnTop(panel.buildPage(pageId, state)), QStringLiteral("right pane ") + pageId);
    };
    return nav;
}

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

void openChat(const ChatsNavigator& nav, const QString& key, const QString& title)
{
    if (nav.isWide())
        nav.replacePane(Pages::chat, chatRouteState(key, title), key, std::nullopt);
    else
        nav.go(QStringLiteral("/chats/") + encodeRouteValue(key), title);
}

void openPoint(const ChatsNavigator& nav, qint64 id)
{
    const QString pointId = QString::number(id);
    if (nav.isWide())
        nav.replacePane(Pages::pointDetails, pointRouteState(pointId), std::nullopt, pointId);
    else
        nav.go(QStringLiteral("/point/") + pointId, {});
}

}  // namespace

void openChatRow(const ChatsNavigator& nav, const Chat& chat)
{
    const QString key = chatNavigationKey(chat);
    if (!isOpenableChatKey(key))
        return;
    openChat(nav, key, chatDisplayTitle(chat));
}

void openPointRow(const ChatsNavigator& nav, const Point& point)
{
    openPoint(nav, point.id());
}

void openChatHit(const ChatsNavigator& nav, const ChatHit& hit)
{
    openChat(nav, QString::number(hit.id), hit.name);
}

void openUserHit(const ChatsNavigator& nav, const UserHit& hit)
{
    // The id lets the profile load the person's reputation, chats and points and offer a message.
    QVariantMap extra;
    if (hit.id > 0)
        extra.insert(QStringLiteral("userId"), hit.id);
    if (nav.isWide()) {
        RouteState state = userRouteState(hit.username);
        state.extra = extra;
        nav.pushPane(Pages::userProfile, state);
    } else {
        nav.push(QStringLiteral("/users/") + encodeRouteValue(hit.username), extra);
    }
}

void openPointHit(const ChatsNavigator& nav, const PointHit& hit)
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

void openMessageHit(const ChatsNavigator& nav, const MessageHit& hit)
{
    if (hit.chatId.isEmpty())
        return;
    nav.go(QStringLiteral("/chats/") + encodeRouteValue(hit.chatId), hit.chatName);
}

void openNewDirectChat(const ChatsNavigator& nav)
{
    const QString location = QStringLiteral("/chats/new-direct");
    if (nav.isWide()) {
        RouteState state;
        state.location = state.path = state.fullPattern = location;
        state.name = QStringLiteral("chat-new-direct");
        nav.replacePane(Pages::startDirectChat, state, std::nullopt, std::nullopt);
    } else {
        nav.push(location, {});
    }
}

}  // namespace zelmo
