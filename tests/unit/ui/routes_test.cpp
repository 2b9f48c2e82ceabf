// The typed destinations: each builder against the route table, the extras they carry and the
// results typed pushes yield.
#include "core/navigation/app_router.h"
#include "core/navigation/app_routes.h"
#include "core/navigation/routes.h"
#include "presentation/pages/chat_moderation/chat_moderation_page.h"
#include "support/await_task.h"
#include "support/recording_navigator.h"

#include <QWidget>

#include <gtest/gtest.h>

using namespace zelmo;

namespace {

// Wraps a value in a task that needs nothing from outside to finish. The value is a parameter, so
// the coroutine keeps its own copy and does not depend on the caller's variable.
QCoro::Task<std::any> answerWith(std::any result)
{
    co_return result;
}

// Whether a closer takes the value: a page or an overlay closes only with the type its caller
// awaits, without conversions.
template <typename Closer, typename Value>
concept PageClosesWith = requires(const Closer& closer, Value value)
{
    closer.close(std::move(value));
};

static_assert(PageClosesWith<PageCloser<routes::ChatTtlRoute>, qint64>);
// A number of the wrong width must not compile. The result travels in a std::any, where an int
// would not be found when the caller asks for a qint64.
static_assert(!PageClosesWith<PageCloser<routes::ChatTtlRoute>, int>);
static_assert(!PageClosesWith<PageCloser<routes::ChatTtlRoute>, bool>);
static_assert(!PageClosesWith<PageCloser<routes::ChatEditRoute>, QString>);
// The result type belongs to the route: this one takes a bool, while the one above takes a qint64
// and refuses a bool.
static_assert(PageClosesWith<PageCloser<routes::ChatEditRoute>, bool>);

// Pairs a destination with the location and the page it must lead to, both written out by hand so
// that the builder is not checked against itself.
struct BuilderCase {
    Destination built;
    const char* location;
    QString pageId;
};

}  // namespace

TEST(Routes, EveryBuilderLeadsWhereTheRouteTableShowsItsPage)
{
    // Has a space in the id and a message, so its location must become
    // "/chats/old%20town?messageId=42": the id encoded in the path, the message in the query.
    ChatScreenArguments atMessage;
    atMessage.chatId = QStringLiteral("old town");
    atMessage.messageId = QStringLiteral("42");
    // Arguments with special characters show the encoding: "bob/x" gives "/users/bob%2Fx" and
    // "a&b" gives "referralToken=a%26b". The title "Old Town" leaves no trace in "/chats/5",
    // because it travels with the state instead.
    const std::vector<BuilderCase> cases{
        {routes::chats(), "/chats", Pages::chatsList},
        {routes::map(), "/map", Pages::map},
        {routes::notifications(), "/notifications", Pages::notifications},
        {routes::profile(), "/profile", Pages::profile},
        {routes::chatCreate(), "/chats/create", Pages::chatCreate},
        {routes::startDirectChat(), "/chats/new-direct", Pages::startDirectChat},
        {routes::chat(QStringLiteral("5"), QStringLiteral("Old Town")), "/chats/5", Pages::chat},
        {routes::chat(atMessage), "/chats/old%20town?messageId=42", Pages::chat},
        {routes::chatModeration(QStringLiteral("5")), "/chats/5/moderation", Pages::chatModeration},
        {routes::invite(QStringLiteral("5"), QStringLiteral("Old Town")), "/chats/5/invite", Pages::invite},
        {routes::chatInfo(QStringLiteral("5")), "/chats/5/info", Pages::chatInfo},
        {routes::chatEdit(QStringLiteral("5")), "/chats/5/info/edit", Pages::editChat},
        {routes::chatMap(QStringLiteral("5")), "/chats/5/info/map", Pages::chatMap},
        {routes::chatRoles(QStringLiteral("5")), "/chats/5/info/roles", Pages::chatRoles},
        {routes::chatBans(QStringLiteral("5")), "/chats/5/info/bans", Pages::chatBans},
        {routes::chatLeaderboard(QStringLiteral("5")), "/chats/5/info/leaderboard", Pages::chatLeaderboard},
        {routes::chatTtl(QStringLiteral("5"), 7), "/chats/5/info/ttl?days=7", QStringLiteral("ChatTtlSettingsPage")},
        {routes::profileEdit(), "/profile/edit", Pages::editProfile},
        {routes::privacySettings(), "/profile/privacy", Pages::privacySettings},
        {routes::notificationSettings(), "/profile/notifications", Pages::notificationsSettings},
        {routes::securitySettings(), "/profile/security", Pages::securitySettings},
        {routes::accountSettings(), "/profile/account", Pages::accountSettings},
        {routes::reputation(), "/profile/reputation", Pages::reputation},
        {routes::blockedContacts(), "/profile/blocked", Pages::blockedContacts},
        {routes::userProfile(QStringLiteral("bob/x")), "/users/bob%2Fx", Pages::userProfile},
        {routes::wallet(), "/wallet", Pages::wallet},
        {routes::walletBuy(), "/wallet/buy", Pages::wallet},
        {routes::walletAdRewards(), "/wallet/ad-rewards", Pages::wallet},
        {routes::walletReferrals(), "/wallet/referrals", Pages::wallet},
        {routes::pointCreateMap(), "/points/create-map", Pages::pointCreateMap},
        {routes::points(), "/points", Pages::pointsList},
        {routes::points(QStringLiteral("5")), "/points?chatId=5", Pages::pointsList},
        {routes::pointDetails(9), "/point/9", Pages::pointDetails},
        {routes::pointEdit(QStringLiteral("9")), "/point/9/edit", Pages::pointEdit},
        {routes::eventCreate(QStringLiteral("9")), "/point/9/events/create", Pages::eventCreate},
        {routes::login(), "/login", Pages::login},
        {routes::registerAccount(), "/auth/register", Pages::registerScreen},
        {routes::registerAccount(QStringLiteral("a&b")), "/auth/register?referralToken=a%26b", Pages::registerScreen},
        {routes::forgotPassword(), "/auth/forgot-password", Pages::forgotPassword},
    };
    // Used for resolving alone, which the loop does without opening any page.
    AppRouter router{appRoutes(), QStringLiteral("/chats")};
    for (const BuilderCase& c : cases) {
        EXPECT_EQ(c.built.location(), QLatin1String(c.location));
        EXPECT_EQ(c.built.pageId, c.pageId) << c.location;
        // The router resolves the location to the same page and state the pane is handed.
        const Resolution r = router.resolve(c.built.location());
        // Stops before the chain is read, as the last element of an empty chain must not be
        // accessed.
        ASSERT_TRUE(r.matched) << c.location;
        // The chain runs from the parents to the page itself, so its last entry is the page on
        // top.
        EXPECT_EQ(r.chain.back()->pageId, c.pageId) << c.location;
        // The builder fills in the state without asking the router. These three checks keep the
        // two from drifting apart, so that a page sees the same parameters and name whichever way
        // it is opened.
        EXPECT_EQ(r.state.pathParameters, c.built.state.pathParameters) << c.location;
        EXPECT_EQ(r.state.queryParameters, c.built.state.queryParameters) << c.location;
        EXPECT_EQ(r.state.name, c.built.state.name) << c.location;
    }
}

TEST(Routes, ArgumentsTravelAsTypedExtrasAndReadBackWhole)
{
    // Sets each field that is read back below. The title is not part of the location, so it has to
    // come through the extra.
    ChatScreenArguments chat;
    chat.chatId = QStringLiteral("dm-7");
    chat.title = QStringLiteral("Bob");
    chat.messageId = QStringLiteral("3");
    chat.direct = true;
    chat.peerUserId = 7;
    // Reads the arguments with the same function a page's state is read with in the router, so
    // both ends of the journey are covered.
    const ChatScreenArguments readChat = chatScreenArguments(routes::chat(chat).state);
    EXPECT_EQ(readChat.chatId, QStringLiteral("dm-7"));
    EXPECT_EQ(readChat.title, QStringLiteral("Bob"));
    EXPECT_EQ(readChat.messageId, QStringLiteral("3"));
    EXPECT_TRUE(readChat.direct);
    EXPECT_EQ(readChat.peerUserId, 7);

    UserProfileArguments user;
    user.username = QStringLiteral("bob");
    user.userId = 7;
    user.fromChatId = QStringLiteral("5");
    // The user id and the chat the profile was opened from must survive beside the name, which is
    // also in the path.
    const UserProfileArguments readUser = userProfileArguments(routes::userProfile(user).state);
    EXPECT_EQ(readUser.username, QStringLiteral("bob"));
    EXPECT_EQ(readUser.userId, 7);
    EXPECT_EQ(readUser.fromChatId, QStringLiteral("5"));

    MapPageArguments at;
    at.latitude = 52.5;
    at.longitude = 13.4;
    // The coordinates must come back unrounded: the comparison with 52.5 and 13.4 is exact.
    const MapPageArguments readAt = mapPageArguments(routes::map(at).state);
    EXPECT_EQ(readAt.latitude, 52.5);
    EXPECT_EQ(readAt.longitude, 13.4);

    EXPECT_EQ(inviteArguments(routes::invite(QStringLiteral("5"), QStringLiteral("Old Town")).state).chatName,
              QStringLiteral("Old Town"));

    ChatModerationArguments moderation;
    moderation.targetUsername = QStringLiteral("bob");
    EXPECT_EQ(chatModerationArguments(routes::chatModeration(QStringLiteral("5"), moderation).state).targetUsername,
              QStringLiteral("bob"));
    // Opened by address alone, the member comes from the query.
    EXPECT_EQ(chatModerationArguments(routes::chatModeration(QStringLiteral("5")).state).targetUsername, std::nullopt);
}

TEST(Routes, ATypedPushYieldsItsRouteResultAndNothingForAnyOther)
{
    auto nav = std::make_shared<test::RecordingNavigator>();
    std::any answer;
    // The lambda holds the variable by reference, so each assignment to it below sets what the
    // next push will return.
    nav->answer = [&answer](const test::RecordingNavigator::Call&) { return answerWith(answer); };
    // Runs the same three pushes in both layouts. Typed results must not depend on whether the
    // page is pushed by location or by page id.
    for (const bool wide : {false, true}) {
        nav->wide = wide;
        answer = true;
        EXPECT_EQ(test::awaitTask(nav->openOver(routes::chatModeration(QStringLiteral("5")))),
                  std::optional<bool>(true));
        // The text "true" is not a bool. The caller gets nothing instead of a converted value or
        // an exception.
        answer = QStringLiteral("true");
        EXPECT_EQ(test::awaitTask(nav->openOver(routes::chatModeration(QStringLiteral("5")))), std::nullopt);
        answer = qint64(14);
        EXPECT_EQ(test::awaitTask(nav->openOver(routes::chatTtl(QStringLiteral("5"), 7))), std::optional<qint64>(14));
    }
    // Two layouts with three pushes each give six lines, the narrow ones first. The narrow layout
    // records the location alone, and the wide one the page id as well.
    EXPECT_EQ(nav->lines(),
              (QStringList{QStringLiteral("push /chats/5/moderation"), QStringLiteral("push /chats/5/moderation"),
                           QStringLiteral("push /chats/5/info/ttl?days=7"),
                           QStringLiteral("pushOnTop ChatModerationPage /chats/5/moderation"),
                           QStringLiteral("pushOnTop ChatModerationPage /chats/5/moderation"),
                           QStringLiteral("pushOnTop ChatTtlSettingsPage /chats/5/info/ttl?days=7")}));
}

TEST(Routes, APageClosesThroughItsStackWithItsRouteResultOrWithout)
{
    auto nav = std::make_shared<test::RecordingNavigator>();
    QWidget page;
    // Needs the page as well as the navigator, because closing is asked for by page and not by
    // location.
    const PageCloser<routes::ChatTtlRoute> closer(nav, &page);
    closer.close(qint64(30));
    closer.close();
    nav->close(&page);
    // Asserted first because the lines below index into the recorded calls, which must be three.
    ASSERT_EQ(nav->lines(), (QStringList{QStringLiteral("close"), QStringLiteral("close"), QStringLiteral("close")}));
    // The pointer form of any_cast gives null when the type differs, so a value stored as an int
    // would fail the next check without throwing.
    const qint64* days = std::any_cast<qint64>(&nav->calls[0].extra);
    ASSERT_TRUE(days);
    EXPECT_EQ(*days, 30);
    // Closing without a value leaves the std::any empty, the same as closing through the navigator
    // directly. The caller sees no result, which differs from a result of 0 days.
    EXPECT_FALSE(nav->calls[1].extra.has_value());
    EXPECT_FALSE(nav->calls[2].extra.has_value());
}
