#pragma once

#include "core/navigation/route_state.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <any>
#include <functional>

class QWidget;

namespace zelmo {

class AppRouter;

// Where the chat info page and the pages around it lead. Wide windows open pages on top of the
// right pane, narrow ones navigate the router; tests record the calls instead.
struct PageNavigator {
    std::function<bool()> isWide;
    // Router push of a location; yields what the page is popped with.
    std::function<QCoro::Task<std::any>(QString location, std::any extra)> push;
    std::function<void(QString location, std::any extra)> go;
    // A page on top of the right pane; yields what it is popped with.
    std::function<QCoro::Task<std::any>(QString pageId, RouteState state)> pushPane;
    std::function<void()> clearPanel;
    // The right pane shows this page instead, with the chat selected in the list.
    std::function<void(QString pageId, RouteState state, QString chatId)> replacePane;
    // Closes `page` with a result through the stack that holds it: the right pane's own stack
    // when the page sits there, else the router's.
    std::function<void(QWidget* page, std::any result)> closePage;

    // The router and the process-wide right pane; "wide" is asked of the context's window.
    static PageNavigator standard(AppRouter& router, const QWidget* context);
};

// The route state of "/chats/{chatId}/{child}" as the router gives it to the named route.
RouteState chatChildRouteState(const QString& chatId, const QString& child, const QString& routeName,
                               std::any extra = {});

// Opens a page over the current one: on top of the right pane on a wide window, else pushed on
// the router at the state's location with its extra object.
QCoro::Task<std::any> openOver(PageNavigator nav, QString pageId, RouteState state);

// A yes/no page result (false when the page went back without one).
bool resultIsTrue(const std::any& result);

}  // namespace zelmo
