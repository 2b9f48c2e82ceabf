/*
 * Picks the stack by looking for the widget inside the pane; a null page or an absent pane counts
 * as outside and uses the router.
 */
#include "presentation/pages/points/page_push.h"

#include "core/layout/right_panel_controller.h"

namespace zelmo {

bool isInRightPane(const QWidget* widget)
{
    RightPane* pane = RightPanelController::instance().pane();
    return widget && pane && pane->isAncestorOf(widget);
}

QCoro::Task<std::any> pushOverPage(const QWidget* page, std::shared_ptr<AppNavigator> nav, Destination to)
{
    return isInRightPane(page) ? nav->pushOnPane(std::move(to)) : nav->pushTo(std::move(to));
}

}  // namespace zelmo
