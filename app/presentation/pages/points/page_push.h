#pragma once

#include "core/navigation/app_navigator.h"
#include "core/navigation/destination.h"

#include <QCoro/QCoroTask>

#include <any>
#include <memory>
#include <optional>

class QWidget;

namespace zelmo {

// Whether the widget is shown inside the right pane.
bool isInRightPane(const QWidget* widget);

// A page over the one `page` is in: on the right pane's stack when that page sits in the pane,
// else pushed on the router. Yields what the pushed page closes with.
QCoro::Task<std::any> pushOverPage(const QWidget* page, std::shared_ptr<AppNavigator> nav, Destination to);
template <typename R>
QCoro::Task<std::optional<R>> pushOverPage(const QWidget* page, std::shared_ptr<AppNavigator> nav, Routed<R> to)
{
    return isInRightPane(page) ? nav->pushOnPane(std::move(to)) : nav->pushTo(std::move(to));
}

}  // namespace zelmo
