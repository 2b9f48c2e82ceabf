#include "presentation/layout/width_carrier.h"

#include "core/async/detached.h"
#include "core/layout/breakpoints.h"
#include "core/layout/right_panel_controller.h"
#include "core/navigation/app_router.h"
#include "core/navigation/app_routes.h"
#include "core/navigation/routes.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace zelmo {

namespace {

// Pages that show one thing on their own, full-window or in the pane alike.
bool isCarriedToPane(const QString& pageId)
{
    return pageId == Pages::chat || pageId == Pages::pointDetails;
}

}  // namespace

WidthCarrier::WidthCarrier(AppRouter& router, QWidget* window)
    : QObject(window), m_router(router), m_window(window), m_wide(isWideWindow(window))
{
    window->installEventFilter(this);
}

bool WidthCarrier::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window && event->type() == QEvent::Resize) {
        const bool wide = isWideWindow(m_window);
        // After the resize: the layouts rebuild for the new width first.
        if (wide && !m_wide)
            QTimer::singleShot(0, this, &WidthCarrier::carryWindowToPane);
        m_wide = wide;
    }
    return QObject::eventFilter(watched, event);
}

void WidthCarrier::carryPaneToWindow(AppRouter& router, const RightPane* pane)
{
    if (!pane)
        return;
    // The page on top that shows one thing; the pages over it (a chat's information) go.
    std::optional<RightPanelController::PageRoute> open;
    for (int i = pane->count() - 1; i >= 0 && !open; --i) {
        std::optional<RightPanelController::PageRoute> route = RightPanelController::instance().routeOf(pane->widget(i));
        if (route && (isCarriedToPane(route->pageId) || route->pageId == Pages::map))
            open = std::move(route);
    }
    if (!open)
        return;
    QTimer::singleShot(0, &router, [&router, route = *open] {
        // The map is a tab of the narrow layout; the others open over the page the user was on.
        if (route.pageId == Pages::map)
            router.go(routes::map().location(), route.state.extra);
        else
            detached(router.push(route.state.location, route.state.extra), QStringLiteral("carried page"));
    });
}

void WidthCarrier::carryWindowToPane()
{
    if (!m_window || !isWideWindow(m_window) || m_router.stack().empty())
        return;
    const StackEntry& top = m_router.top();
    if (!top.route || !isCarriedToPane(top.pageId))
        return;
    const QString pageId = top.pageId;
    const RouteState state = top.state;
    // Back to the list under it, where the pane stands beside the list.
    const std::vector<StackEntry>& stack = m_router.stack();
    if (stack.size() >= 2 && stack[stack.size() - 2].shell)
        m_router.pop();
    else
        m_router.go(routes::chats().location());
    RightPanelController& panel = RightPanelController::instance();
    std::optional<QString> chatId;
    std::optional<QString> pointId;
    if (pageId == Pages::chat)
        chatId = state.param(QStringLiteral("chatId"));
    else
        pointId = state.param(QStringLiteral("pointId"));
    panel.replaceWith(panel.buildPage(pageId, state), std::move(chatId), std::move(pointId));
}

}  // namespace zelmo
