#include "core/navigation/app_navigator.h"
#include "core/navigation/app_router.h"
#include "core/navigation/app_routes.h"
#include "data/repositories/routing_repository_impl.h"
#include "presentation/app/deep_link_handler.h"
#include "support/await_task.h"
#include "support/event_loop.h"
#include "support/stand_in_server.h"

#include <gtest/gtest.h>

using namespace zelmo;
using zelmo::test::awaitTask;
using zelmo::test::drainEvents;

namespace {

class DeepLinkResolveTest : public test::StandInServerTest {
protected:
    AppRouter router{appRoutes(), QStringLiteral("/chats")};

    void SetUp() override { signIn(1); }

    // Follows one link with a fresh handler and returns the router's location afterwards. The
    // router belongs to the fixture, so its stack grows from call to call.
    QString follow(const QString& link)
    {
        // The repository the application registers, over a data source of its own.
        auto routing = std::make_shared<RoutingRepositoryImpl>(
            std::make_shared<ApiDataSource>(HttpClient::create(), platform.api()));
        DeepLinkHandler handler(
            standardNavigator(router, static_cast<const QWidget*>(nullptr)), {},
            {.resolve = [routing](QString name) { return routing->resolveUsername(std::move(name)); }});
        awaitTask(handler.handleDeepLink(link));
        // Lets navigation that was queued on the event loop take place before the location is
        // read.
        drainEvents();
        return router.location();
    }
};

}  // namespace

TEST_F(DeepLinkResolveTest, OneSegmentWebLinksAskTheServerWhatTheNameIs)
{
    EXPECT_EQ(follow(QStringLiteral("https://zelmo.example/oldtown")), QStringLiteral("/chats/oldtown"));
    EXPECT_EQ(follow(QStringLiteral("https://zelmo.example/coffeecorner")), QStringLiteral("/point/coffeecorner"));
    EXPECT_EQ(follow(QStringLiteral("https://zelmo.example/bob")), QStringLiteral("/users/bob"));
    // The starting page /chats plus one entry for each of the three links.
    EXPECT_EQ(router.stack().size(), 4u) << "each one pushed";

    EXPECT_EQ(follow(QStringLiteral("https://zelmo.example/nobody-here")), QStringLiteral("/users/bob"))
        << "an unknown name navigates nowhere";
    // Proves that the unknown name was really looked up, with the bearer token, and that staying
    // on /users/bob follows from the answer.
    const auto& requests = server.requests();
    ASSERT_FALSE(requests.isEmpty());
    EXPECT_EQ(requests.last().path, QStringLiteral("/api/routing/resolve/nobody-here"));
    EXPECT_TRUE(requests.last().header("Authorization").startsWith("Bearer "));
}
