#pragma once

#include "core/navigation/app_navigator.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <any>
#include <memory>

namespace zelmo {

// The route state of "/chats/{chatId}/{child}" as the router gives it to the named route.
RouteState chatChildRouteState(const QString& chatId, const QString& child, const QString& routeName,
                               std::any extra = {});

// Opens a page over the current one: on top of the right pane on a wide window, else pushed on
// the router at the state's location with its extra object.
QCoro::Task<std::any> openOver(std::shared_ptr<AppNavigator> nav, QString pageId, RouteState state);

// A yes/no page result (false when the page went back without one).
bool resultIsTrue(const std::any& result);

}  // namespace zelmo
