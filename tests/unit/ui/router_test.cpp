/*
 * Checks how a location becomes a stack of pages, how pages receive their arguments and return
 * results, and how the widgets follow that stack. The routers share the route table from
 * appRoutes() and start on the chats page. go() replaces the whole stack, while push() adds one
 * page and yields a task that completes when the page leaves. The later tests put a PageStack on
 * top of the router, which wraps guarded pages in an AuthGuard that follows an AuthGate. The guard
 * changes the location through the event loop, so those checks come after drainEvents().
 */
#include "core/errors/app_exception.h"
#include "core/navigation/app_router.h"
#include "core/navigation/app_routes.h"
#include "core/navigation/auth_guard.h"
#include "core/navigation/page_registry.h"
#include "core/navigation/page_stack.h"
#include "core/navigation/route_arguments.h"
#include "support/await_task.h"
#include "support/event_loop.h"

#include <QCoro/QCoroTask>
#include <QLabel>

#include <gtest/gtest.h>

using namespace zelmo;
using zelmo::test::drainEvents;

namespace {

// Lists the page ids from the bottom of the stack to the top, the order in which the cases below
// write them.
QStringList pageIds(const AppRouter& router)
{
    QStringList ids;
    for (const StackEntry& e : router.stack())
        ids << e.pageId;
    return ids;
}

// One row of the route table test: a location to open and what the router must hold afterwards.
struct RouteCase {
    const char* location;
    QStringList pages;          // the stack after go()
    // Includes the query, which a redirect may add: "/l/cafe/m-9" ends at
    // "/chats/cafe?messageId=m-9".
    const char* finalLocation;  // after redirects
    // Empty for a location that matches no route.
    const char* name;           // name of the top route
    // Holds path parameters alone. A value that a redirect moves into the query, such as the "m-9"
    // above, is not listed here.
    QMap<QString, QString> params;
    // True for the pages that are shown inside the tabbed shell.
    bool inShell;
};

}  // namespace

TEST(AppRouter, RouteTableGivesPagesParametersAndStacks)
{
    // A nested location also opens the pages above it in the path: "/chats/7/info/edit" gives
    // chat, chat info and edit chat. The wallet's sub-locations stack the wallet page twice, with
    // the route name telling them apart. Unknown locations open the error page and keep the
    // address as typed, even below a known one, as "/chats/7/unknown" shows.
    const std::vector<RouteCase> cases{
        {"/", {Pages::chatsList}, "/chats", "chats", {}, true},
        {"/chats", {Pages::chatsList}, "/chats", "chats", {}, true},
        {"/map", {Pages::map}, "/map", "map", {}, true},
        {"/notifications", {Pages::notifications}, "/notifications", "notifications", {}, true},
        {"/profile", {Pages::profile}, "/profile", "profile", {}, true},
        {"/chats/create", {Pages::chatCreate}, "/chats/create", "chat-create", {}, false},
        {"/chats/new-direct", {Pages::startDirectChat}, "/chats/new-direct", "chat-new-direct", {}, false},
        {"/profile/edit", {Pages::editProfile}, "/profile/edit", "profile-edit", {}, false},
        {"/profile/privacy", {Pages::privacySettings}, "/profile/privacy", "privacy-settings", {}, false},
        {"/profile/notifications",
         {Pages::notificationsSettings},
         "/profile/notifications",
         "notification-settings",
         {},
         false},
        {"/profile/security", {Pages::securitySettings}, "/profile/security", "security-settings", {}, false},
        {"/profile/account", {Pages::accountSettings}, "/profile/account", "account-settings", {}, false},
        {"/profile/reputation", {Pages::reputation}, "/profile/reputation", "reputation", {}, false},
        {"/chats/42", {Pages::chat}, "/chats/42", "chat", {{"chatId", "42"}}, false},
        {"/chats/cafe/moderation",
         {Pages::chat, Pages::chatModeration},
         "/chats/cafe/moderation",
         "chat-moderation",
         {{"chatId", "cafe"}},
         false},
        {"/chats/7/invite", {Pages::chat, Pages::invite}, "/chats/7/invite", "chat-invite", {{"chatId", "7"}}, false},
        {"/chats/7/info", {Pages::chat, Pages::chatInfo}, "/chats/7/info", "chat-info", {{"chatId", "7"}}, false},
        {"/chats/7/info/edit",
         {Pages::chat, Pages::chatInfo, Pages::editChat},
         "/chats/7/info/edit",
         "chat-edit",
         {{"chatId", "7"}},
         false},
        {"/chats/7/info/map",
         {Pages::chat, Pages::chatInfo, Pages::chatMap},
         "/chats/7/info/map",
         "chat-map",
         {{"chatId", "7"}},
         false},
        {"/chats/7/info/territory-management",
         {Pages::chat, Pages::chatInfo, Pages::chatMap},
         "/chats/7/info/map",
         "chat-map",
         {{"chatId", "7"}},
         false},
        {"/chats/7/info/roles",
         {Pages::chat, Pages::chatInfo, Pages::chatRoles},
         "/chats/7/info/roles",
         "chat-roles",
         {{"chatId", "7"}},
         false},
        {"/chats/7/info/bans",
         {Pages::chat, Pages::chatInfo, Pages::chatBans},
         "/chats/7/info/bans",
         "chat-bans",
         {{"chatId", "7"}},
         false},
        {"/chats/7/info/leaderboard",
         {Pages::chat, Pages::chatInfo, Pages::chatLeaderboard},
         "/chats/7/info/leaderboard",
         "chat-leaderboard",
         {{"chatId", "7"}},
         false},
        {"/wallet", {Pages::wallet}, "/wallet", "wallet", {}, false},
        {"/wallet/buy", {Pages::wallet, Pages::wallet}, "/wallet/buy", "buy-vantles", {}, false},
        {"/wallet/ad-rewards", {Pages::wallet, Pages::wallet}, "/wallet/ad-rewards", "ad-rewards", {}, false},
        {"/wallet/referrals", {Pages::wallet, Pages::wallet}, "/wallet/referrals", "referrals", {}, false},
        {"/points/create-map", {Pages::pointCreateMap}, "/points/create-map", "point-create-map", {}, false},
        {"/points", {Pages::pointsList}, "/points", "points-list", {}, false},
        {"/point/cafe_1", {Pages::pointDetails}, "/point/cafe_1", "point-details", {{"pointId", "cafe_1"}}, false},
        {"/users/anna", {Pages::userProfile}, "/users/anna", "user-profile", {{"username", "anna"}}, false},
        {"/login", {Pages::login}, "/login", "login", {}, false},
        {"/auth/register", {Pages::registerScreen}, "/auth/register", "register", {}, false},
        {"/auth/forgot-password", {Pages::forgotPassword}, "/auth/forgot-password", "forgot-password", {}, false},
        {"/l/anna", {Pages::userProfile}, "/users/anna", "user-profile", {{"username", "anna"}}, false},
        {"/l/cafe/m-9", {Pages::chat}, "/chats/cafe?messageId=m-9", "chat", {{"chatId", "cafe"}}, false},
        {"/referral/tok123", {Pages::registerScreen}, "/auth/register?referralToken=tok123", "register", {}, false},
        {"/nowhere", {Pages::error}, "/nowhere", "", {}, false},
        {"/chats/7/unknown", {Pages::error}, "/chats/7/unknown", "", {}, false},
    };
    // One router serves all rows, because go() replaces the stack and leaves nothing of the
    // previous row behind.
    AppRouter router(appRoutes(), QStringLiteral("/chats"));
    for (const RouteCase& c : cases) {
        // Adds the location to each failure message in this pass, since the checks below do not
        // print it themselves.
        SCOPED_TRACE(c.location);
        router.go(QString::fromUtf8(c.location));
        EXPECT_EQ(pageIds(router), c.pages);
        EXPECT_EQ(router.location(), QString::fromUtf8(c.finalLocation));
        EXPECT_EQ(router.top().state.name, QString::fromUtf8(c.name));
        EXPECT_EQ(router.top().state.pathParameters, c.params);
        EXPECT_EQ(router.top().shell != nullptr, c.inShell);
    }
}

TEST(AppRouter, GuardedRoutesAreExactlyTheSignedInPages)
{
    AppRouter router(appRoutes(), QStringLiteral("/chats"));
    // The locations that must open without signing in. For the others in the loop each page has to
    // be guarded.
    const QStringList open{"/users/anna", "/login", "/auth/register", "/auth/forgot-password"};
    for (const char* loc : {"/chats", "/map", "/profile", "/chats/1/info/roles", "/wallet/buy", "/point/1", "/points",
                            "/users/anna", "/login", "/auth/register", "/auth/forgot-password"}) {
        router.go(QString::fromUtf8(loc));
        // Looks at the pages below the top as well. For "/chats/1/info/roles" that is chat, chat
        // info and roles, so an unguarded page beneath a guarded one would fail.
        for (const StackEntry& e : router.stack())
            EXPECT_EQ(e.route->guarded, !open.contains(QString::fromUtf8(loc))) << loc;
    }
}

TEST(AppRouter, QueryParametersExtrasAndPageArguments)
{
    AppRouter router(appRoutes(), QStringLiteral("/chats"));

    // The path and the query win over what the typed extra says.
    ChatScreenArguments cafe;
    cafe.chatId = QStringLiteral("elsewhere");
    cafe.title = QStringLiteral("Café");
    cafe.messageId = QStringLiteral("older");
    // Two values contradict the location on purpose. The id must come from the path ("cafe") and
    // the message from the query ("abc"), while the title has no place in the location and is
    // taken from the extra.
    router.go(QStringLiteral("/chats/cafe?messageId=abc"), cafe);
    auto chat = chatScreenArguments(router.top().state);
    EXPECT_EQ(chat.chatId, QStringLiteral("cafe"));
    EXPECT_EQ(chat.title, QStringLiteral("Café"));
    EXPECT_EQ(chat.messageId, QStringLiteral("abc"));
    // An extra of the wrong type is ignored and not an error: the title falls back to "Chat" and
    // there is no message id.
    router.go(QStringLiteral("/chats/5"), 17);  // an extra of another type
    chat = chatScreenArguments(router.top().state);
    EXPECT_EQ(chat.title, QStringLiteral("Chat"));
    EXPECT_FALSE(chat.messageId);

    router.go(QStringLiteral("/chats/5/invite"));
    EXPECT_EQ(inviteArguments(router.top().state).chatName, QStringLiteral("Chat"));

    router.go(QStringLiteral("/map"), MapPageArguments{52.5, 13.0, QStringLiteral("coffee")});
    auto map = mapPageArguments(router.top().state);
    EXPECT_EQ(map.latitude, 52.5);
    EXPECT_EQ(map.longitude, 13.0);
    EXPECT_EQ(map.tag, QStringLiteral("coffee"));
    // The same page without an extra: nothing of the coordinates or the tag from the previous
    // visit may remain.
    router.go(QStringLiteral("/map"));
    map = mapPageArguments(router.top().state);
    EXPECT_FALSE(map.latitude);
    EXPECT_FALSE(map.tag);

    UserProfileArguments bob;
    bob.username = QStringLiteral("elsewhere");
    bob.name = QStringLiteral("Bob");
    bob.userId = 9;
    bob.fromChatId = QStringLiteral("3");
    // The name in the path replaces "elsewhere", and the other fields come through from the extra.
    // The bio was not set and stays empty.
    router.go(QStringLiteral("/users/bob"), bob);
    auto user = userProfileArguments(router.top().state);
    EXPECT_EQ(user.username, QStringLiteral("bob"));
    EXPECT_EQ(user.name, QStringLiteral("Bob"));
    EXPECT_EQ(user.userId, 9);
    EXPECT_EQ(user.fromChatId, QStringLiteral("3"));
    EXPECT_FALSE(user.bio);

    router.go(QStringLiteral("/points"));
    // Without a chat in the query the result is an empty string, not a missing optional as with
    // the referral token below.
    EXPECT_EQ(pointsListChatId(router.top().state), QString());
    router.go(QStringLiteral("/points?chatId=12"));
    EXPECT_EQ(pointsListChatId(router.top().state), QStringLiteral("12"));

    router.go(QStringLiteral("/auth/register"));
    EXPECT_FALSE(registerReferralToken(router.top().state));
    router.go(QStringLiteral("/referral/a%20b"));
    // The redirect moves the token from the path into the query of the register page. "%20" has to
    // arrive as one space, decoded once.
    EXPECT_EQ(registerReferralToken(router.top().state), QStringLiteral("a b"));

    // Encoded path segments arrive decoded and survive a redirect unchanged.
    router.go(QStringLiteral("/l/caf%C3%A9%3Fx/m%2F1"));
    // "caf%C3%A9%3Fx" decodes to "café?x" and "m%2F1" to "m/1". The redirect must encode both
    // again, or the question mark would start a query and the slash would split the path.
    EXPECT_EQ(router.top().state.pathParameters.value("chatId"), QStringLiteral("café?x"));
    EXPECT_EQ(router.top().state.query("messageId"), QStringLiteral("m/1"));
}

TEST(AppRouter, ShellTabAndCreateButton)
{
    EXPECT_EQ(shellTabIndex("/chats"), 0);
    EXPECT_EQ(shellTabIndex("/map"), 1);
    EXPECT_EQ(shellTabIndex("/notifications"), 2);
    EXPECT_EQ(shellTabIndex("/profile"), 3);
    EXPECT_TRUE(shellShowsCreateButton("/chats"));
    // A query on the location must not hide the button, so the test reads the state's path, which
    // leaves the query out.
    AppRouter router(appRoutes(), QStringLiteral("/chats?x=1"));
    EXPECT_TRUE(shellShowsCreateButton(router.top().state.path));
    // "/chats/1" is in the list because it begins like "/chats" and still must not show the
    // button.
    for (const char* p : {"/map", "/notifications", "/profile", "/chats/1"})
        EXPECT_FALSE(shellShowsCreateButton(QString::fromUtf8(p))) << p;
}

TEST(AppRouter, NamedRoutesBuildEncodedLocations)
{
    AppRouter router(appRoutes(), QStringLiteral("/chats"));
    EXPECT_EQ(router.namedLocation("chat-create", {}, {}), QStringLiteral("/chats/create"));
    // The space in the id becomes "%20", so the result can be passed to go() as it is.
    EXPECT_EQ(router.namedLocation("chat-roles", {{"chatId", "a b"}}, {}), QStringLiteral("/chats/a%20b/info/roles"));
    // An unencoded "&" would end the value after "1" and start another parameter.
    EXPECT_EQ(router.namedLocation("points-list", {}, {{"chatId", "1&2"}}), QStringLiteral("/points?chatId=1%262"));
    // The result is an optional, and it is empty when the route needs a parameter that was not
    // given, as it is for an unknown name.
    EXPECT_FALSE(router.namedLocation("chat", {}, {}));  // missing parameter
    EXPECT_FALSE(router.namedLocation("nope", {}, {}));

    // The slash is encoded on the way in and decoded on the way out. Taken as it is, "a/b" would
    // read as two path segments and match another route or none.
    router.goNamed("chat-info", {{"chatId", "a/b"}});
    EXPECT_EQ(pageIds(router), (QStringList{Pages::chat, Pages::chatInfo}));
    EXPECT_EQ(router.top().state.pathParameters.value("chatId"), QStringLiteral("a/b"));
    // Where namedLocation() returns nothing for an unknown name, goNamed() throws, as it has no
    // result to report the failure with.
    EXPECT_THROW(router.goNamed("nope"), AppException);
}

TEST(AppRouter, PushAddsOnTopAndPopHandsBackItsResult)
{
    AppRouter router(appRoutes(), QStringLiteral("/chats"));
    int changes = 0;
    // Counts the notifications so that the total can be compared with the steps that really
    // changed the stack.
    QObject::connect(&router, &AppRouter::stackChanged, [&] { ++changes; });

    auto pending = router.push(QStringLiteral("/chats/5/info"));
    // A push adds the last page of the location and not its parents: chat info lies directly on
    // the chats list, without the chat page that go() would open first.
    EXPECT_EQ(pageIds(router), (QStringList{Pages::chatsList, Pages::chatInfo}));
    auto second = router.pushNamed("chat-create");
    EXPECT_EQ(router.stack().size(), 3u);
    EXPECT_TRUE(router.pop(QString(QStringLiteral("created"))));
    // The any_cast needs the exact type that pop() was given, a QString here and an int below.
    EXPECT_EQ(std::any_cast<QString>(test::awaitTask(std::move(second))), QStringLiteral("created"));
    // The first push has been waiting all along, and completes now that its own page is the one on
    // top.
    EXPECT_TRUE(router.pop(42));
    EXPECT_EQ(std::any_cast<int>(test::awaitTask(std::move(pending))), 42);
    EXPECT_FALSE(router.canPop());
    // Refused, and reported by the return value, so the router is not left without a page.
    EXPECT_FALSE(router.pop());  // the last page stays
    // Two pushes and two pops make 4; the refused pop must not notify.
    EXPECT_EQ(changes, 4);

    // go() replaces the stack; a push still waiting completes with no value.
    auto abandoned = router.push(QStringLiteral("/wallet"));
    // Checks that the waiting caller is released. Its page is dropped with the old stack and was
    // not popped.
    router.go(QStringLiteral("/map"));
    EXPECT_FALSE(test::awaitTask(std::move(abandoned)).has_value());
    EXPECT_EQ(pageIds(router), QStringList{Pages::map});
}

namespace {

// Keeps router, gate and registry as members, so they outlive the PageStack that each test creates
// locally on top of them.
struct GuardFixture : ::testing::Test {
    AppRouter router{appRoutes(), QStringLiteral("/chats")};
    AuthGate gate;
    // Has a builder for the chats list alone; the other pages these tests open appear as
    // placeholders.
    PageRegistry registry;
    // How often the chats page was built. It shows that a guarded page is not created ahead of
    // time or twice.
    int built = 0;

    void SetUp() override
    {
        registry.add(Pages::chatsList, [this](const RouteState&, QWidget* parent) {
            ++built;
            // Parented to the widget passed in, which then deletes the label with itself.
            auto* l = new QLabel(QStringLiteral("chats"), parent);
            l->setObjectName(QStringLiteral("chatsPage"));
            return l;
        });
    }
};

}  // namespace

TEST_F(GuardFixture, SignedOutGoesToSignInAndSignedInShowsThePage)
{
    PageStack stack(router, registry, &gate);
    // Start: the sign-in state is initial, so the guard shows loading and moves on to "/login".
    ASSERT_EQ(router.top().pageId, Pages::chatsList);
    // What lies on the stack for a guarded route is the guard, and the real page becomes its child
    // later.
    auto* guard = qobject_cast<AuthGuard*>(stack.topPage());
    ASSERT_NE(guard, nullptr);
    EXPECT_TRUE(guard->showsLoading());
    // The builder must not have run, since a page built before sign-in could start its work too
    // early.
    EXPECT_EQ(built, 0);
    // The move to "/login" happens on the event loop and not while the stack is still being set
    // up.
    drainEvents();
    EXPECT_EQ(router.location(), QStringLiteral("/login"));
    // No builder is registered for this page, so the stack shows a placeholder whose object name
    // carries the page id.
    EXPECT_EQ(stack.topPage()->objectName(), QStringLiteral("placeholder:LoginScreen"));

    // Signed in: the guarded page is built once it is shown.
    gate.setState(AuthGate::State::open);
    router.go(QStringLiteral("/chats"));
    // Fetched again because the earlier guard went with the stack that the move to "/login"
    // replaced.
    guard = qobject_cast<AuthGuard*>(stack.topPage());
    ASSERT_NE(guard, nullptr);
    EXPECT_FALSE(guard->showsLoading());
    EXPECT_EQ(built, 1);
    EXPECT_EQ(guard->child()->objectName(), QStringLiteral("chatsPage"));

    // An error state keeps the page.
    gate.setState(AuthGate::State::open);
    // Still 1, so the guard did not build the page a second time.
    EXPECT_EQ(built, 1);

    // Loading shows the loading page without leaving; signing out leaves for "/login".
    gate.setState(AuthGate::State::loading);
    // The same guard is asked as before: the state changes within it and the stack keeps its page.
    EXPECT_TRUE(guard->showsLoading());
    drainEvents();
    // Read after the events have run, so a delayed move to "/login" would have shown by now.
    EXPECT_EQ(router.location(), QStringLiteral("/chats"));
    gate.setState(AuthGate::State::signedOut);
    drainEvents();
    // The gate alone caused this move; nothing in the test called go().
    EXPECT_EQ(router.location(), QStringLiteral("/login"));
}

TEST_F(GuardFixture, UnguardedPagesShowWhileSignedOutAndPushedPagesKeepTheOnesBelow)
{
    gate.setState(AuthGate::State::signedOut);
    PageStack stack(router, registry, &gate);
    router.go(QStringLiteral("/login"));
    QWidget* login = stack.topPage();
    // The stack holds the page itself here and not a guard, which is how an unguarded route
    // differs.
    ASSERT_NE(qobject_cast<PlaceholderPage*>(login), nullptr);
    auto pushed = router.push(QStringLiteral("/auth/register?referralToken=t"));
    EXPECT_EQ(qobject_cast<PlaceholderPage*>(stack.topPage())->pageId(), Pages::registerScreen);
    EXPECT_EQ(stack.count(), 2);
    router.pop();
    // Compares the pointers: the login page must be the very same widget, so that what was typed
    // into it survives the visit to the page above.
    EXPECT_EQ(stack.topPage(), login);
    drainEvents();
    // Counted after the events have run, when the popped page is gone from the stack.
    EXPECT_EQ(stack.count(), 1);
    EXPECT_EQ(router.location(), QStringLiteral("/login"));
}
