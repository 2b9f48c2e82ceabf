/*
 * Signs out while the right pane shows a chat, and checks that the account reset clears both the
 * selection and the page.
 */
#include "core/di/service_locator.h"
#include "core/layout/right_panel_controller.h"
#include "core/navigation/app_navigator.h"
#include "core/navigation/app_router.h"
#include "core/navigation/app_routes.h"
#include "presentation/di/app_services.h"
#include "presentation/di/injection_container.h"
#include "support/event_loop.h"
#include "support/fake_platform.h"

#include <QLabel>

#include <gtest/gtest.h>

using namespace zelmo;

TEST(AccountReset, SignOutEmptiesTheRightPane)
{
    test::FakePlatform platform;
    sl().reset();
    di::registerAll();
    AppRouter router{appRoutes(), QStringLiteral("/chats")};
    const std::shared_ptr<AppNavigator> nav = standardNavigator(router, static_cast<const QWidget*>(nullptr));
    RightPanelController& panel = *nav->rightPanel();
    QWidget host;
    RightPane* pane = panel.acquirePane(&host);
    panel.replaceWith(new QLabel(QStringLiteral("a chat of the first account")), QStringLiteral("12"));

    // Only this step of the sign-out runs, so both checks below rest on it alone.
    di::signOutSteps(nav).resetAccountState();
    EXPECT_EQ(panel.selectedChatId(), std::nullopt);
    EXPECT_NE(qobject_cast<EmptyPanePage*>(pane->topPage()), nullptr);

    // The pane was acquired for a host on the stack, so it is given up while that host still
    // exists.
    panel.discardPane();
    test::drainEvents();
    sl().reset();
}
