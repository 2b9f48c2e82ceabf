#include "presentation/pages/chat_info/page_navigator.h"

#include "core/layout/breakpoints.h"
#include "core/layout/right_panel_controller.h"
#include "core/navigation/app_router.h"
#include "core/navigation/back_navigation.h"

#include <QPointer>
#include <QWidget>

namespace zelmo {

PageNavigator PageNavigator::standard(AppRouter& router, const QWidget* context)
{
    PageNavigator nav;
    QPointer<const QWidget> ctx(context);
    AppRouter* r = &router;
    nav.isWide = [ctx] { return ctx && isWideWindow(ctx); };
    nav.push = [r](QString location, std::any extra) { return r->push(std::move(location), std::move(extra)); };
    nav.go = [r](QString location, std::any extra) { r->go(std::move(location), std::move(extra)); };
    nav.pushPane = [](QString pageId, RouteState state) {
        RightPanelController& panel = RightPanelController::instance();
        return panel.pushOnTop(panel.buildPage(pageId, state));
    };
    nav.clearPanel = [] { RightPanelController::instance().clearPanel(); };
    nav.replacePane = [](QString pageId, RouteState state, QString chatId) {
        RightPanelController& panel = RightPanelController::instance();
        panel.replaceWith(panel.buildPage(pageId, state), std::move(chatId));
    };
    nav.closePage = [r](QWidget* page, std::any result) {
        for (QWidget* w = page; w; w = w->parentWidget()) {
            if (auto* pane = qobject_cast<RightPane*>(w)) {
                pane->pop(std::move(result));
                return;
            }
        }
        r->pop(std::move(result));
    };
    return nav;
}

RouteState chatChildRouteState(const QString& chatId, const QString& child, const QString& routeName, std::any extra)
{
    RouteState s;
    s.location = s.path = QStringLiteral("/chats/") + encodeRouteValue(chatId) + QLatin1Char('/') + child;
    s.name = routeName;
    s.fullPattern = QStringLiteral("/chats/:chatId/") + child;
    s.pathParameters.insert(QStringLiteral("chatId"), chatId);
    s.extra = std::move(extra);
    return s;
}

QCoro::Task<std::any> openOver(PageNavigator nav, QString pageId, RouteState state)
{
    if (nav.isWide())
        return nav.pushPane(std::move(pageId), std::move(state));
    return nav.push(state.location, state.extra);
}

bool resultIsTrue(const std::any& result)
{
    const bool* value = std::any_cast<bool>(&result);
    return value && *value;
}

}  // namespace zelmo
