#include "presentation/pages/points/page_push.h"

#include "core/layout/right_panel_controller.h"
#include "core/navigation/app_router.h"

namespace zelmo {

bool isInRightPane(const QWidget* widget)
{
    RightPane* pane = RightPanelController::instance().pane();
    return widget && pane && pane->isAncestorOf(widget);
}

QCoro::Task<std::any> pushPageOver(const QWidget* context, AppRouter* router, QString pageId, RouteState state)
{
    if (isInRightPane(context)) {
        RightPanelController& panel = RightPanelController::instance();
        return panel.pushOnTop(panel.buildPage(pageId, state));
    }
    return router->push(state.location, std::move(state.extra));
}

}  // namespace zelmo
