#include "presentation/layout/width_carrier.h"

#include "core/async/detached.h"
#include "core/layout/breakpoints.h"
#include "core/layout/right_panel_controller.h"
#include "core/navigation/app_navigator.h"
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

WidthCarrier::WidthCarrier(std::shared_ptr<AppNavigator> navigator, QWidget* window)
    : QObject(window), m_navigator(std::move(navigator)), m_window(window), m_wide(isWideWindow(window))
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

void WidthCarrier::carryPaneToWindow(std::shared_ptr<AppNavigator> navigator, const RightPane* pane, QObject* layout)
{
    if (!pane || !navigator)
        return;
    // The page on top that shows one thing; the pages over it (a chat's information) go. A map
    // under it comes along, so Back from that page leads to the map again.
    std::optional<RightPanelController::PageRoute> open;
    std::optional<RightPanelController::PageRoute> map;
    for (int i = pane->count() - 1; i >= 0 && !map; --i) {
        std::optional<RightPanelController::PageRoute> route = navigator->rightPanel()->routeOf(pane->widget(i));
        if (!route)
            continue;
        if (route->pageId == Pages::map)
            map = std::move(route);
        else if (!open && isCarriedToPane(route->pageId))
            open = std::move(route);
    }
    if (!open && !map)
        return;
    QTimer::singleShot(0, layout, [navigator = std::move(navigator), open, map] {
        // The map is a tab of the narrow layout; the others open over the page the user was on.
        if (map) {
            Destination tab = routes::map();
            tab.state.extra = map->state.extra;
            navigator->goTo(tab);
        }
        if (open)
            detached(navigator->pushTo(Destination{open->pageId, open->state}), QStringLiteral("carried page"));
    });
}

void WidthCarrier::carryWindowToPane()
{
    if (!m_window || !isWideWindow(m_window))
        return;
    const std::optional<Destination> top = m_navigator->topPage();
    if (!top)
        return;
    RightPanelController& panel = *m_navigator->rightPanel();
    if (top->pageId == Pages::map) {
        // The wide layout has no map tab: the map moves into the pane beside the chat list.
        const RouteState state = top->state;
        m_navigator->goTo(routes::chats());
        panel.replaceWith(panel.buildPage(Pages::map, state));
        return;
    }
    if (!isCarriedToPane(top->pageId))
        return;
    const QString pageId = top->pageId;
    const RouteState state = top->state;
    // Back to the list under it, where the pane stands beside the list.
    m_navigator->leaveTopPage();
    if (const std::optional<Destination> under = m_navigator->topPage(); under && under->pageId == Pages::map) {
        // Opened over the map: both go into the pane, the page over the map, so Back leads there.
        m_navigator->goTo(routes::chats());
        panel.replaceWith(panel.buildPage(Pages::map, under->state));
        detached(panel.pushOnTop(panel.buildPage(pageId, state)), QStringLiteral("carried page"));
        return;
    }
    std::optional<QString> chatId;
    std::optional<QString> pointId;
    if (pageId == Pages::chat)
        chatId = state.param(QStringLiteral("chatId"));
    else
        pointId = state.param(QStringLiteral("pointId"));
    panel.replaceWith(panel.buildPage(pageId, state), std::move(chatId), std::move(pointId));
}

}  // namespace zelmo
