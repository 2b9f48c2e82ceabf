/*
 * Follows deep links from their text to the page they open. classifyDeepLink turns an address into
 * an action with a kind and a location, without touching the router; DeepLinkHandler then carries
 * the action out by refreshing, going, pushing or first asking a resolver who owns a bare name.
 * The handler tests record the router's location and stack depth after each change, since depth is
 * what tells a push from a go. The last case runs links and a search hit through wide and narrow
 * windows and checks that the chat lands in the right place in each.
 */
#include "core/errors/app_exception.h"
#include "core/navigation/app_navigator.h"
#include "core/navigation/app_router.h"
#include "core/navigation/app_routes.h"
#include "data/repositories/routing_repository_impl.h"
#include "presentation/app/deep_link_handler.h"
#include "support/await_task.h"
#include "support/event_loop.h"
#include "support/fake_platform.h"

#include <gtest/gtest.h>

using namespace zelmo;
using Kind = DeepLinkAction::Kind;
using zelmo::test::awaitTask;
using zelmo::test::drainEvents;

namespace {

const QString kUuid = QStringLiteral("1b4e28ba-2fa1-11d2-883f-0016d3cca427");
// The same id in capitals: both spellings are accepted, and the table expects the capitals to
// reach the location unchanged.
const QString kUuidUpper = QStringLiteral("1B4E28BA-2FA1-11D2-883F-0016D3CCA427");

// One row of the table. The location stays empty for the kinds that carry no destination:
// emailVerified, ignore and resolve.
struct LinkCase {
    QString uri;
    Kind kind;
    QString location;
};

}  // namespace

TEST(DeepLinkPatterns, AnchoredAndDotOnlyNamesRefused)
{
    EXPECT_TRUE(isDeepLinkUsername(QStringLiteral("a.b-c_9")));
    // Fifty characters is the longest name accepted, so the next line is one too many.
    EXPECT_TRUE(isDeepLinkUsername(QString(50, QLatin1Char('x'))));
    EXPECT_FALSE(isDeepLinkUsername(QString(51, QLatin1Char('x'))));
    // In many regular expression dialects a dollar sign also matches just before a final newline,
    // so a pattern anchored that way would let this name through. The ids and tokens below are
    // tried with a newline for the same reason.
    EXPECT_FALSE(isDeepLinkUsername(QStringLiteral("alice\n")));
    // Dots are fine inside a name, but a name of dots alone would act as a path step once it is
    // put into a location such as /chats/..
    EXPECT_FALSE(isDeepLinkUsername(QStringLiteral("..")));
    EXPECT_FALSE(isDeepLinkUsername(QStringLiteral(".")));
    EXPECT_FALSE(isDeepLinkUsername(QString()));
    EXPECT_FALSE(isDeepLinkMessageId(kUuid + QStringLiteral("\n")));
    EXPECT_TRUE(isDeepLinkMessageId(kUuidUpper));
    EXPECT_TRUE(isDeepLinkMessageId(QStringLiteral("1154")));
    EXPECT_FALSE(isDeepLinkMessageId(QStringLiteral("1154\n")));
    // A message id is either a UUID or plain digits. Twenty digits are more than a signed 64-bit
    // number can hold, whose largest value has nineteen.
    EXPECT_FALSE(isDeepLinkMessageId(QString(20, QLatin1Char('1'))));
    EXPECT_FALSE(isDeepLinkMessageId(QStringLiteral("-1")));
    // The limit is 128 characters. Unlike a user name, a token may not contain a dot.
    EXPECT_TRUE(isDeepLinkReferralToken(QString(128, QLatin1Char('t'))));
    EXPECT_FALSE(isDeepLinkReferralToken(QString(129, QLatin1Char('t'))));
    EXPECT_FALSE(isDeepLinkReferralToken(QStringLiteral("a.b")));
    EXPECT_FALSE(isDeepLinkReferralToken(QStringLiteral("abc\n")));
}

TEST(DeepLinkClassify, Table)
{
    const QString name51(51, QLatin1Char('n'));
    // A link to a chat is pushed, while one that also names a message replaces the stack and
    // carries the id as messageId. Names are checked after percent-decoding, so %2E%2E is refused
    // like .. and %0A like a newline. A referral link without a token reads as a chat of that
    // name. Segments after the message id are tolerated under /l/ but refused in the short form,
    // as the rows ending in /extra and /more show. A single name straight after the host could
    // belong to anyone, so it has to be resolved.
    const std::vector<LinkCase> cases{
        {QStringLiteral("zelmo://email-verified"), Kind::emailVerified, {}},
        {QStringLiteral("zelmo:chat"), Kind::ignore, {}},
        {QStringLiteral("zelmo://referral/abc_-9"), Kind::go, QStringLiteral("/auth/register?referralToken=abc_-9")},
        {QStringLiteral("zelmo://referral/") + QString(129, QLatin1Char('t')), Kind::ignore, {}},
        {QStringLiteral("zelmo://referral/a.b"), Kind::ignore, {}},
        {QStringLiteral("zelmo://referral"), Kind::push, QStringLiteral("/chats/referral")},
        {QStringLiteral("zelmo://mychat"), Kind::push, QStringLiteral("/chats/mychat")},
        {QStringLiteral("zelmo://my_chat.x/"), Kind::push, QStringLiteral("/chats/my_chat.x")},
        {QStringLiteral("zelmo://mychat/") + kUuidUpper, Kind::go,
         QStringLiteral("/chats/mychat?messageId=") + kUuidUpper},
        {QStringLiteral("zelmo://mychat/not-a-uuid"), Kind::ignore, {}},
        // The reference is read as written, not as an internet host.
        {QStringLiteral("zelmo://42"), Kind::push, QStringLiteral("/chats/42")},
        {QStringLiteral("zelmo://0x10"), Kind::push, QStringLiteral("/chats/0x10")},
        {QStringLiteral("zelmo://-chat"), Kind::push, QStringLiteral("/chats/-chat")},
        {QStringLiteral("zelmo://a..b"), Kind::push, QStringLiteral("/chats/a..b")},
        {QStringLiteral("zelmo://Old_Town"), Kind::push, QStringLiteral("/chats/Old_Town")},
        {QStringLiteral("zelmo://42?from=share#top"), Kind::push, QStringLiteral("/chats/42")},
        {QStringLiteral("zelmo://42/") + kUuid, Kind::go, QStringLiteral("/chats/42?messageId=") + kUuid},
        {QStringLiteral("zelmo://me@chat"), Kind::ignore, {}},
        {QStringLiteral("zelmo://chat:80"), Kind::ignore, {}},
        {QStringLiteral("zelmo://.."), Kind::ignore, {}},
        {QStringLiteral("zelmo://%2E%2E"), Kind::ignore, {}},
        {QStringLiteral("zelmo://") + name51, Kind::ignore, {}},
        {QStringLiteral("https://zelmo.example"), Kind::ignore, {}},
        {QStringLiteral("https://zelmo.example/"), Kind::ignore, {}},
        {QStringLiteral("https://zelmo.example/l"), Kind::ignore, {}},
        {QStringLiteral("https://zelmo.example/l/bob"), Kind::push, QStringLiteral("/users/bob")},
        {QStringLiteral("https://zelmo.example/l/") + name51, Kind::ignore, {}},
        {QStringLiteral("https://zelmo.example/l/.."), Kind::ignore, {}},
        {QStringLiteral("https://zelmo.example/l/%2E%2E"), Kind::ignore, {}},
        {QStringLiteral("https://zelmo.example/l/chat/") + kUuid + QStringLiteral("/extra"), Kind::go,
         QStringLiteral("/chats/chat?messageId=") + kUuid},
        {QStringLiteral("https://zelmo.example/l/chat/12345"), Kind::go, QStringLiteral("/chats/chat?messageId=12345")},
        {QStringLiteral("https://zelmo.example/l/chat/12a45"), Kind::ignore, {}},
        // What "Message Link" copies: the server's address, the chat reference, the message id.
        {QStringLiteral("https://zelmo.example/oldtown/1154"), Kind::go,
         QStringLiteral("/chats/oldtown?messageId=1154")},
        {QStringLiteral("https://zelmo.example/42/") + kUuid, Kind::go, QStringLiteral("/chats/42?messageId=") + kUuid},
        {QStringLiteral("https://zelmo.example/oldtown/local-1"), Kind::ignore, {}},
        {QStringLiteral("https://zelmo.example/../1154"), Kind::ignore, {}},
        {QStringLiteral("https://zelmo.example/oldtown/1154/more"), Kind::ignore, {}},
        {QStringLiteral("zelmo://oldtown/1154"), Kind::go, QStringLiteral("/chats/oldtown?messageId=1154")},
        {QStringLiteral("https://zelmo.example/l/chat%0A/") + kUuid, Kind::ignore, {}},
        {QStringLiteral("https://zelmo.example/cafe"), Kind::resolve, {}},
        {QStringLiteral("https://zelmo.example/cafe%0A"), Kind::ignore, {}},
        {QStringLiteral("https://zelmo.example/") + name51, Kind::ignore, {}},
        {QStringLiteral("https://zelmo.example/a/b"), Kind::ignore, {}},
        {QStringLiteral("https://zelmo.example/referral/tok"), Kind::ignore, {}},
    };
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.uri.toStdString());
        const DeepLinkAction action = classifyDeepLink(c.uri);
        EXPECT_EQ(action.kind, c.kind);
        EXPECT_EQ(action.to.location(), c.location);
        // Only one row resolves, the one for cafe, so its name can be written out here instead of
        // being a field of each row.
        if (c.kind == Kind::resolve) {
            EXPECT_EQ(action.username, QStringLiteral("cafe"));
        }
    }
}

namespace {

// Records every location the router shows and whether the stack grew (push) or was replaced.
struct RouterRecord {
    // The router and the list come before the connection because its initializer uses both. The
    // slot captures this, so a record must stay where it was built.
    AppRouter router{appRoutes(), QStringLiteral("/chats")};
    std::vector<std::pair<QString, size_t>> seen;  // location, stack depth
    QMetaObject::Connection connection = QObject::connect(
        &router, &AppRouter::stackChanged, [this] { seen.emplace_back(router.location(), router.stack().size()); });
    // Disconnecting first matters because the list is destroyed before the router: a signal sent
    // while the router goes down would otherwise write into a dead list.
    ~RouterRecord() { QObject::disconnect(connection); }
};

// The name is taken by value, so the coroutine's frame holds its own copy. An exception thrown in
// here is kept in the task and comes out where the handler awaits it, as a failed network request
// would.
QCoro::Task<UsernameOwner> fakeResolve(QString name)
{
    if (name == QLatin1String("offline"))
        throw AppException(QStringLiteral("no network"));
    if (name == QLatin1String("cafe"))
        co_return UsernameOwner::point;
    if (name == QLatin1String("bob"))
        co_return UsernameOwner::user;
    if (name == QLatin1String("club"))
        co_return UsernameOwner::chat;
    co_return UsernameOwner::unknown;
}

}  // namespace

TEST(DeepLinkHandler, GoesPushesAndIgnoresOnTheRouter)
{
    RouterRecord r;
    int refreshes = 0;
    QStringList asked;
    DeepLinkHandler handler(standardNavigator(r.router, static_cast<const QWidget*>(nullptr)), [&] { ++refreshes; },
                            {.resolve = [&asked](QString username) {
                                // Notes each name before passing it on, so the end of the test can
                                // check which links reached the resolver and in what order.
                                asked << username;
                                return fakeResolve(username);
                            }});

    awaitTask(handler.handleDeepLink(QStringLiteral("zelmo://email-verified")));
    EXPECT_EQ(refreshes, 1);

    awaitTask(handler.handleDeepLink(QStringLiteral("zelmo://club")));
    drainEvents();
    ASSERT_FALSE(r.seen.empty());
    // The router starts with one route, so a depth of two shows that the chat was put on top of
    // it.
    EXPECT_EQ(r.seen.back(), std::make_pair(QStringLiteral("/chats/club"), size_t(2))) << "pushed";

    awaitTask(handler.handleDeepLink(QStringLiteral("zelmo://club/") + kUuid));
    // A go replaces the stack, which brings the depth back to one.
    EXPECT_EQ(r.seen.back(), std::make_pair(QString(QStringLiteral("/chats/club?messageId=") + kUuid), size_t(1)))
        << "went";

    // Each name resolves to a different owner, and so to a different route. Three pushes on a
    // stack of one give depths 2, 3 and 4, which is why the chat at the end is expected at depth
    // 4.
    for (const char* name : {"cafe", "bob", "club"})
        awaitTask(handler.handleDeepLink(QStringLiteral("https://zelmo.example/") + QLatin1String(name)));
    drainEvents();
    ASSERT_GE(r.seen.size(), 5u);
    EXPECT_EQ(r.seen[r.seen.size() - 3].first, QStringLiteral("/point/cafe"));
    EXPECT_EQ(r.seen[r.seen.size() - 2].first, QStringLiteral("/users/bob"));
    EXPECT_EQ(r.seen.back(), std::make_pair(QStringLiteral("/chats/club"), size_t(4)));

    const size_t before = r.seen.size();
    // Three ways to end up nowhere: the resolver throws, it answers unknown, or the link is
    // refused before anything is asked. The last is why the referral link is missing from the
    // names checked below.
    awaitTask(handler.handleDeepLink(QStringLiteral("https://zelmo.example/offline")));
    awaitTask(handler.handleDeepLink(QStringLiteral("https://zelmo.example/odd")));
    awaitTask(handler.handleDeepLink(QStringLiteral("zelmo://referral/a.b")));
    drainEvents();
    EXPECT_EQ(r.seen.size(), before) << "failed resolutions and refused links navigate nowhere";
    EXPECT_EQ(asked, (QStringList{"cafe", "bob", "club", "offline", "odd"}));
}

TEST(DeepLinkHandler, AReferralLinkOpensRegistrationOnlyWhenSignedOut)
{
    zelmo::test::FakePlatform platform;
    RouterRecord r;
    // The stored sign-in, as the application's sign-in repository reads it.
    auto api = std::make_shared<ApiDataSource>(HttpClient::create(), platform.api());
    DeepLinkHandler handler(standardNavigator(r.router, static_cast<const QWidget*>(nullptr)), {},
                            {.resolve = &fakeResolve, .isSignedIn = [api] { return api->isAuthenticated(); }});
    const QString link = QStringLiteral("zelmo://referral/abc_-9");

    drainEvents();
    // Taken after the queue is drained, so that only changes caused by the links are counted.
    const size_t before = r.seen.size();
    // A stored sign-in: a token of the server's shape that has not run out.
    const QByteArray payload = QByteArray(R"({"user_id":1,"exp":4102444800})").toBase64(QByteArray::Base64UrlEncoding);
    // A token is three parts joined by dots, with the payload in the middle as base64url. This
    // payload is 30 bytes and encodes to 40 characters without padding; a length not divisible by
    // three would make toBase64 append equals signs, which a JWT leaves out.
    platform.secureStorage->values.insert(QStringLiteral("jwt_token"),
                                          QStringLiteral("e30.%1.sig").arg(QString::fromLatin1(payload)));
    awaitTask(handler.handleDeepLink(link));
    drainEvents();
    EXPECT_EQ(r.seen.size(), before) << "a signed-in user stays where they are";
    EXPECT_EQ(r.router.location(), QStringLiteral("/chats"));

    platform.secureStorage->values.clear();
    // The same handler and link as before: the sign-in is asked for again with each link, so
    // clearing the storage is enough to change the outcome.
    awaitTask(handler.handleDeepLink(link));
    drainEvents();
    ASSERT_GT(r.seen.size(), before);
    EXPECT_EQ(r.seen.back().first, QStringLiteral("/auth/register?referralToken=abc_-9"));
}

TEST(DeepLinkHandler, ResolveAnswersReadIntoOwners)
{
    // The type must match exactly, including case. A type with no route here, a value that is not
    // a string, a missing key and an answer that is not an object all read as unknown instead of
    // failing.
    const std::pair<const char*, UsernameOwner> cases[] = {
        {R"({"entity_type": "chat"})", UsernameOwner::chat},
        {R"({"entity_type": "point"})", UsernameOwner::point},
        {R"({"entity_type": "user"})", UsernameOwner::user},
        {R"({"entity_type": "event"})", UsernameOwner::unknown},
        {R"({"entity_type": "Chat"})", UsernameOwner::unknown},
        {R"({"entity_type": 7})", UsernameOwner::unknown},
        {R"({"entity_type": null})", UsernameOwner::unknown},
        {R"({})", UsernameOwner::unknown},
        {R"(["chat"])", UsernameOwner::unknown},
    };
    for (const auto& [answer, owner] : cases)
        EXPECT_EQ(usernameOwnerFromJson(Json::parse(answer)), owner) << answer;
}

#include "core/layout/right_panel_controller.h"
#include "core/navigation/page_registry.h"
#include "presentation/pages/chats/chats_navigator.h"
#include "presentation/pages/chats/universal_search.h"

#include <QLabel>

// A chat opened from a link or a search hit opens where a chat picked in the list does: in the
// right pane beside the chat list when the window is wide, as the window's page when narrow.
TEST(DeepLinkHandler, AChatFromALinkOrASearchHitOpensWhereTheListOpensIt)
{
    // One controller serves all eight rounds, so each round has to give its pane back before the
    // next acquires one.
    auto shared = std::make_shared<RightPanelController>();
    RightPanelController& panel = *shared;
    // Replaces the real pages with labels: the text holds the location and the object name the
    // page id, so the checks can read what the pane was asked to show.
    panel.setPageBuilder([](const QString& pageId, const RouteState& state, QWidget* parent) -> QWidget* {
        auto* page = new QLabel(state.location, parent);
        page->setObjectName(pageId);
        return page;
    });
    const QString atMessage = QStringLiteral("/chats/club?messageId=") + kUuid;
    const struct {
        const char* name;
        std::function<void(AppNavigator&, DeepLinkHandler&)> open;
        QString location;
        // The chat the panel should report as selected. It leaves out the message, so a link to a
        // message in club and a link to club itself have the same key.
        QString chatKey;
    } cases[] = {
        {"link at a message",
         [](AppNavigator&, DeepLinkHandler& h) {
             awaitTask(h.handleDeepLink(QStringLiteral("zelmo://club/") + kUuid));
         },
         atMessage, QStringLiteral("club")},
        {"link to a chat",
         [](AppNavigator&, DeepLinkHandler& h) { awaitTask(h.handleDeepLink(QStringLiteral("zelmo://club"))); },
         QStringLiteral("/chats/club"), QStringLiteral("club")},
        {"shared address",
         [](AppNavigator&, DeepLinkHandler& h) {
             awaitTask(h.handleDeepLink(QStringLiteral("https://zelmo.example/club")));
         },
         QStringLiteral("/chats/club"), QStringLiteral("club")},
        {"message search hit",
         [](AppNavigator& nav, DeepLinkHandler&) {
             // Only the chat is filled in, so no messageId is expected, and the chat is addressed
             // by its id rather than its name.
             MessageHit hit;
             hit.chatId = QStringLiteral("7");
             hit.chatName = QStringLiteral("Old Town");
             openMessageHit(nav, hit);
         },
         QStringLiteral("/chats/7"), QStringLiteral("7")},
    };
    for (const bool wide : {true, false}) {
        for (const auto& k : cases) {
            SCOPED_TRACE(std::string(k.name) + (wide ? " wide" : " narrow"));
            RouterRecord r;
            // Starts away from the chats, so a wide window must bring the chat list up itself;
            // starting on /chats would hide a failure to do so.
            r.router.go(QStringLiteral("/map"));
            QWidget window;
            window.resize(wide ? 1280 : 400, 720);
            RightPane* pane = panel.acquirePane(&window);
            const std::shared_ptr<AppNavigator> nav = standardNavigator(r.router, &window, shared);
            DeepLinkHandler handler(nav, {}, {.resolve = fakeResolve});
            k.open(*nav, handler);
            drainEvents();
            if (wide) {
                // In a wide window the router's top page is the list and the chat is found in the
                // pane; in a narrow one the chat is the router's own location.
                EXPECT_EQ(r.router.top().pageId, Pages::chatsList) << r.router.location().toStdString();
                ASSERT_NE(pane->topPage(), nullptr);
                EXPECT_EQ(pane->topPage()->objectName(), Pages::chat);
                EXPECT_EQ(qobject_cast<QLabel*>(pane->topPage())->text(), k.location);
                EXPECT_EQ(panel.selectedChatId(), k.chatKey);
            } else {
                EXPECT_EQ(r.router.location(), k.location);
            }
            // The pane was acquired for this round's window, so it is released, and the events
            // that follow are run, before that window is destroyed.
            panel.discardPane();
            drainEvents();
        }
    }
    panel.setPageBuilder({});
}
