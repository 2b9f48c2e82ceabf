#include "about_panel.h"
#include "main_window.h"

#include "core/platform/plugin_registry.h"
#include "core/platform/preferences.h"
#include "presentation/app_host_view.h"
#include "support/event_loop.h"

#include <QLabel>

#include <gtest/gtest.h>

using namespace zelmo;

TEST(MainWindow, HostsRootViewAndRegistersPluginsBeforeTheAppStarts)
{
    PluginRegistry::instance().clear();
    bool pluginsReadyAtStart = false;
    {
        MainWindow window({QStringLiteral("zelmo")});
        EXPECT_EQ(window.windowTitle(), QStringLiteral("Zelmo"));
        EXPECT_EQ(window.centralWidget(), window.hostView());
        EXPECT_FALSE(window.hostView()->isStarted()) << "the app starts later, on the event loop";
        QObject::connect(window.hostView(), &AppHostView::started, [&] {
            pluginsReadyAtStart = PluginRegistry::instance().find<Preferences>() != nullptr;
        });
        window.show();
        ASSERT_TRUE(zelmo::test::waitUntil([&] { return window.hostView()->isStarted(); }));
    }
    EXPECT_TRUE(pluginsReadyAtStart);
    PluginRegistry::instance().clear();
}

TEST(AboutPanel, ShowsNameAndThreeCentredCreditParts)
{
    AboutPanel panel;
    auto* name = panel.findChild<QLabel*>(QStringLiteral("aboutName"));
    auto* credits = panel.findChild<QLabel*>(QStringLiteral("aboutCredits"));
    ASSERT_TRUE(name && credits);
    EXPECT_EQ(name->text(), QStringLiteral("Zelmo"));
    const QString html = AboutPanel::creditsHtml();
    EXPECT_TRUE(html.contains(QStringLiteral("align=\"center\"")));
    EXPECT_TRUE(html.contains(QStringLiteral("font-size:12pt; font-weight:600;")));
    EXPECT_TRUE(html.contains(QStringLiteral("Location-based group chat game.<br>Capture territory, level up, earn Vantles.")));
}
