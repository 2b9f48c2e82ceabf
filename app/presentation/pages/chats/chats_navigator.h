#pragma once

#include "core/navigation/route_state.h"

#include <QString>

#include <any>
#include <functional>
#include <optional>

class QWidget;

namespace zelmo {

class AppRouter;
class Chat;
class Point;
struct ChatHit;
struct MessageHit;
struct PointHit;
struct UserHit;

// Where the chats page's rows lead. Wide windows open targets in the right pane, narrow ones
// navigate the router; tests record the calls instead.
struct ChatsNavigator {
    std::function<bool()> isWide;
    std::function<void(const QString& location, std::any extra)> go;
    std::function<void(const QString& location, std::any extra)> push;
    // The pane's page replaced, with the selected chat or point.
    std::function<void(const QString& pageId, const RouteState& state, std::optional<QString> chatId,
                       std::optional<QString> pointId)>
        replacePane;
    std::function<void(const QString& pageId, const RouteState& state)> pushPane;

    // The router and the process-wide right pane; "wide" is asked of the context's window.
    static ChatsNavigator standard(AppRouter& router, const QWidget* context);
};

// The route state of a page opened in the pane, as the router would give it.
RouteState chatRouteState(const QString& key, const QString& title);
RouteState pointRouteState(const QString& pointId);
RouteState userRouteState(const QString& username);

// What a tap on each kind of row opens.
void openChatRow(const ChatsNavigator& nav, const Chat& chat);
void openPointRow(const ChatsNavigator& nav, const Point& point);
void openChatHit(const ChatsNavigator& nav, const ChatHit& hit);
void openUserHit(const ChatsNavigator& nav, const UserHit& hit);
void openPointHit(const ChatsNavigator& nav, const PointHit& hit);
void openMessageHit(const ChatsNavigator& nav, const MessageHit& hit);
void openNewDirectChat(const ChatsNavigator& nav);

}  // namespace zelmo
