#include "presentation/pages/chat_info/page_navigator.h"

#include "core/navigation/app_router.h"
#include "core/navigation/back_navigation.h"

namespace zelmo {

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

QCoro::Task<std::any> openOver(std::shared_ptr<AppNavigator> nav, QString pageId, RouteState state)
{
    if (nav->isWide())
        return nav->pushOnTop(std::move(pageId), std::move(state));
    return nav->push(state.location, state.extra);
}

bool resultIsTrue(const std::any& result)
{
    const bool* value = std::any_cast<bool>(&result);
    return value && *value;
}

}  // namespace zelmo
