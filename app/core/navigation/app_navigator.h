#pragma once

#include "core/navigation/route_state.h"

#include <QCoro/QCoroTask>
#include <QMap>
#include <QString>

#include <any>
#include <memory>
#include <optional>

class QWidget;

namespace zelmo {

class AppRouter;

// Where pages lead: the router's stack, the right pane's stack, and whether the window is wide
// enough for the pane. Pages hold one; tests give them a recording one.
class AppNavigator {
public:
    using Params = QMap<QString, QString>;
    virtual ~AppNavigator() = default;

    // The window is at least 800 logical pixels wide right now.
    virtual bool isWide() const = 0;

    // The router. A push yields what the pushed page is popped with.
    virtual void go(QString location, std::any extra = {}) = 0;
    virtual QCoro::Task<std::any> push(QString location, std::any extra = {}) = 0;
    virtual void goNamed(QString name, Params path = {}, Params query = {}) = 0;
    virtual QCoro::Task<std::any> pushNamed(QString name, Params path = {}, Params query = {}) = 0;
    virtual bool canPop() const = 0;
    virtual void pop(std::any result = {}) = 0;

    // The right pane: its page replaced (with the chat or point selected in the list), a page on
    // top of it (yields what that page is popped with), its top page popped, or emptied.
    virtual void replaceWith(QString pageId, RouteState state, std::optional<QString> chatId = std::nullopt,
                             std::optional<QString> pointId = std::nullopt) = 0;
    virtual QCoro::Task<std::any> pushOnTop(QString pageId, RouteState state) = 0;
    // The page of a named route on top of the pane (nothing when the route does not resolve).
    virtual QCoro::Task<std::any> pushOnTopNamed(QString name, Params path = {}, Params query = {}) = 0;
    // False when the pane had no page to pop.
    virtual bool popPane(std::any result = {}) = 0;
    virtual void clear() = 0;
    // No chat or point selected in the list; the pane keeps its page.
    virtual void clearSelection() = 0;

    // Closes `page` with a result through the stack that holds it: the right pane's own stack
    // when the page sits there, else the router's.
    virtual void close(QWidget* page, std::any result = {}) = 0;
};

// The router and the process-wide right pane; "wide" is asked of the context's own window at the
// moment of each call (never wide once the context is gone).
std::shared_ptr<AppNavigator> standardNavigator(AppRouter& router, const QWidget* context);

}  // namespace zelmo
