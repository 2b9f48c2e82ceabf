// Every route of the table has its page: the application's own registry, signed in against the
// stand-in server, builds a real page (not the placeholder of an unregistered one) for each.
#include "core/layout/right_panel_controller.h"
#include "core/navigation/app_router.h"
#include "core/navigation/app_routes.h"
#include "core/navigation/routes.h"
#include "integration/net/api_fixture.h"
#include "presentation/my_app.h"
#include "support/app_options.h"
#include "support/app_services.h"
#include "support/event_loop.h"

#include <gtest/gtest.h>

#include <memory>

using namespace zelmo;
using test::drainEvents;

namespace {

struct PageRoute {
    QString pattern;  // the full path, with its parameters
    QString pageId;
    bool inShell = false;
};

void collect(const std::vector<RouteDef>& table, const QString& parent, bool inShell, std::vector<PageRoute>& out)
{
    for (const RouteDef& route : table) {
        if (route.shell) {
            collect(route.children, parent, true, out);
            continue;
        }
        const QString pattern = route.path.startsWith(u'/') ? route.path : parent + u'/' + route.path;
        if (!route.pageId.isEmpty())
            out.push_back({pattern, route.pageId, inShell});
        collect(route.children, pattern, false, out);
    }
}

// A seeded chat, point and user stand for the route's parameters.
QString locationOf(QString pattern)
{
    return pattern.replace(QLatin1String(":chatId"), QLatin1String("1"))
        .replace(QLatin1String(":pointId"), QLatin1String("1"))
        .replace(QLatin1String(":username"), QLatin1String("bob"));
}

class RoutePagesTest : public test::ApiAgainstDevServer {
protected:
    void SetUp() override
    {
        ApiAgainstDevServer::SetUp();
        test::startAppServices();
        signIn();
        app = std::make_unique<MyApp>(std::nullopt, test::appOptionsOver(router));
    }
    void TearDown() override
    {
        app.reset();
        drainEvents();
        test::stopAppServices();
    }

    AppRouter router{appRoutes(), QStringLiteral("/chats")};
    std::unique_ptr<MyApp> app;
};

TEST_F(RoutePagesTest, TheRegistryBuildsEveryRoutesPage)
{
    std::vector<PageRoute> pages;
    collect(appRoutes(), QString(), false, pages);
    ASSERT_GT(pages.size(), 30u);
    QWidget host;
    for (const PageRoute& route : pages) {
        SCOPED_TRACE(route.pattern.toStdString());
        const Destination at = routes::detail::resolved(locationOf(route.pattern));
        ASSERT_EQ(at.pageId, route.pageId) << "the location leads to the route's own page";
        EXPECT_TRUE(app->pages().contains(route.pageId)) << route.pageId.toStdString() << " is not registered";
        QWidget* page = app->pages().build(route.pageId, at.state, &host);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(qobject_cast<PlaceholderPage*>(page), nullptr) << route.pageId.toStdString();
        if (route.inShell) {
            // The tab pages are shown inside the main layout.
            QWidget* shell = app->pages().wrapInShell(Pages::mainLayout, page, at.state, &host);
            EXPECT_NE(shell, page) << "the main layout is not registered";
            page = shell;
        }
        delete page;
        drainEvents();
    }
}

}  // namespace
