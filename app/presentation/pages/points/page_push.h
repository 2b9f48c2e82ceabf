#pragma once

#include "core/navigation/route_state.h"

#include <QCoro/QCoroTask>

#include <any>

class QWidget;

namespace zelmo {

class AppRouter;

// Pushes a page over the one `context` is in: in the right pane when that page is in the pane,
// else in the window through the router (the state's location and extra). Yields what the
// pushed page pops with.
QCoro::Task<std::any> pushPageOver(const QWidget* context, AppRouter* router, QString pageId, RouteState state);
// Whether the widget is shown inside the right pane.
bool isInRightPane(const QWidget* widget);

}  // namespace zelmo
