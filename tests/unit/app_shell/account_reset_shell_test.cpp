#include "core/di/service_locator.h"
#include "core/layout/right_panel_controller.h"
#include "presentation/account_state_reset.h"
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
    RightPanelController& panel = RightPanelController::instance();
    QWidget host;
    RightPane* pane = panel.acquirePane(&host);
    panel.replaceWith(new QLabel(QStringLiteral("a chat of the first account")), QStringLiteral("12"));

    resetAccountState();
    EXPECT_EQ(panel.selectedChatId(), std::nullopt);
    EXPECT_NE(qobject_cast<EmptyPanePage*>(pane->topPage()), nullptr);

    panel.discardPane();
    test::drainEvents();
    sl().reset();
}
