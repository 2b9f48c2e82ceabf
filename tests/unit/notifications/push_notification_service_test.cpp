/*
 * Drives the push service with a fake messaging source and a fake local notification sink, and
 * reads the outcome from the list of sent tokens and a real router's stack. Foreground messages go
 * through the service into the sink, whose recorded payload can be published again as a tap and
 * ends as a page on the stack. Opened and launch messages reach the router without the sink. The
 * service starts listening in init(), so tests finish that before they publish, then drain the
 * event loop before they check. The payload and location functions are tested on their own.
 */
#include "core/async/completer.h"
#include "core/errors/app_exception.h"
#include "core/navigation/app_router.h"
#include "core/navigation/app_routes.h"
#include "core/platform/local_notifications.h"
#include "services/push/push_notification_service.h"
#include "support/await_task.h"
#include "support/event_loop.h"

#include <gtest/gtest.h>

using namespace zelmo;
using zelmo::test::awaitTask;
using zelmo::test::drainEvents;

namespace {

using Data = QMap<QString, QString>;

class FakeMessaging : public PushMessaging {
public:
    bool permission = true;
    std::optional<QString> currentToken = QStringLiteral("tok-1");
    std::optional<PushMessage> launchMessage;
    std::shared_ptr<Completer<bool>> permissionGate;  // holds permission answers back
    int permissionAsks = 0;

    QCoro::Task<bool> requestPermission() override
    {
        // Counted before the gate, so a test can see how many calls are waiting while no answer
        // has been given. Without a gate the answer comes at once.
        ++permissionAsks;
        if (permissionGate)
            co_await permissionGate->future();
        co_return permission;
    }
    // Copies: co_return of a member would move it out.
    QCoro::Task<std::optional<QString>> token() override
    {
        std::optional<QString> copy = currentToken;
        co_return copy;
    }
    QCoro::Task<std::optional<PushMessage>> initialMessage() override
    {
        std::optional<PushMessage> copy = launchMessage;
        co_return copy;
    }
    Broadcast<QString>& tokenRefreshed() override { return tokens; }
    Broadcast<PushMessage>& foregroundMessages() override { return foreground; }
    Broadcast<PushMessage>& openedMessages() override { return opened; }

    Broadcast<QString> tokens;
    Broadcast<PushMessage> foreground;
    Broadcast<PushMessage> opened;
};

class FakeLocalNotifications : public LocalNotifications {
public:
    // What show() received except the numeric id, which is dropped. The payload is kept so that a
    // test can send it back as a tap.
    struct Shown {
        QString title, body, payload, channel;
    };
    int initialized = 0;
    std::vector<Shown> shown;

    QCoro::Task<bool> initialize() override
    {
        ++initialized;
        co_return true;
    }
    QCoro::Task<> show(int, QString title, QString body, QString payload, QString channel) override
    {
        shown.push_back({title, body, payload, channel});
        co_return;
    }
    Broadcast<QString>& taps() override { return tapped; }
    Broadcast<QString> tapped;
};

// The service is declared after the fakes and the router it is built from, so it is destroyed
// before them. The router starts at /chats, which therefore stays at the bottom of each expected
// stack.
struct PushFixture : ::testing::Test {
    std::shared_ptr<FakeMessaging> messaging = std::make_shared<FakeMessaging>();
    std::shared_ptr<FakeLocalNotifications> notifications = std::make_shared<FakeLocalNotifications>();
    AppRouter router{appRoutes(), QStringLiteral("/chats")};
    PushNotificationService service{messaging, notifications, router};
    QStringList sent;

    PushNotificationService::TokenSender sender()
    {
        // An ordinary function that returns the task of done(), not a coroutine itself, so the
        // token is recorded during the call and no suspended frame depends on the lambda's
        // captures.
        return [this](QString token) -> QCoro::Task<> {
            sent << token;
            return done();
        };
    }
    static QCoro::Task<> done() { co_return; }
    QStringList stackLocations() const
    {
        QStringList out;
        for (const StackEntry& e : router.stack())
            out << e.state.location;
        return out;
    }
};

}  // namespace

TEST(PushPayload, SpecialCharactersSurviveARoundTrip)
{
    const Data data{{"type", "reply_in_chat"}, {"chat_id", "5"}, {"text", "a&b=c+d%e f"}, {"k&=", "v"}};
    const QString payload = encodePushPayload(data);
    // Four pairs need three separators, so a fourth "&" would mean that one inside a key or value
    // was left unescaped.
    EXPECT_EQ(payload.count(QLatin1Char('&')), 3);
    EXPECT_EQ(decodePushPayload(payload), data);
    // Decoding also takes form-style input: "+" becomes a space, "x%3Dy" becomes "x=y", and a key
    // without "=" gets an empty value.
    EXPECT_EQ(decodePushPayload(QStringLiteral("a=1+2&b=x%3Dy&c")), (Data{{"a", "1 2"}, {"b", "x=y"}, {"c", ""}}));
}

TEST(PushNavigation, Table)
{
    // An empty location means no navigation, as when the type or the id it needs is missing. The
    // message id is optional, the wallet needs no id, and an unknown type leads to the
    // notification list. A chat id fills exactly one path segment, so its slash turns into %2F.
    const std::vector<std::pair<Data, QString>> cases{
        {{{"type", "reply_in_chat"}, {"chat_id", "5"}, {"message_id", "m1"}}, "/chats/5?messageId=m1"},
        {{{"type", "reply_in_chat"}, {"chat_id", "5"}}, "/chats/5"},
        {{{"type", "reply_in_chat"}}, ""},
        {{{"type", "square_attack"}, {"chat_id", "7"}}, "/chats/7"},
        {{{"type", "message_reported"}, {"chat_id", "7"}}, "/chats/7"},
        {{{"type", "square_lost"}}, ""},
        {{{"type", "point_expiring_day"}, {"point_id", "3"}}, "/point/3"},
        {{{"type", "point_expiring_day"}}, ""},
        {{{"type", "commission_earned"}}, "/wallet"},
        {{{"type", "vantle_invite_reward"}, {"chat_id", "1"}}, "/wallet"},
        {{{"type", "something_new"}}, "/notifications"},
        {{{"chat_id", "5"}}, ""},
        {{{"type", "square_attack"}, {"chat_id", "../profile"}}, "/chats/..%2Fprofile"},
    };
    for (const auto& [data, location] : cases) {
        SCOPED_TRACE(data.value("type").toStdString());
        EXPECT_EQ(pushNavigationLocation(data), location);
    }
}

TEST_F(PushFixture, OverlappingInitsSetUpOnceAndRegisterTheTokenEachTime)
{
    // Holds both init() calls at the permission question, so the second starts before the first
    // has set anything up. That is the case in which listeners could be added twice.
    messaging->permissionGate = std::make_shared<Completer<bool>>();
    auto first = service.init(sender());
    auto second = service.init(sender());
    drainEvents();
    EXPECT_EQ(messaging->permissionAsks, 2);
    messaging->permissionGate->complete(true);
    awaitTask(std::move(first));
    awaitTask(std::move(second));
    EXPECT_EQ(notifications->initialized, 1);
    EXPECT_TRUE(service.listenersSetUp());
    // Setup happens once, but each call registers the token with the sender it was given.
    EXPECT_EQ(sent, (QStringList{"tok-1", "tok-1"}));
    EXPECT_EQ(messaging->foreground.listenerCount(), 1);
    EXPECT_EQ(messaging->tokens.listenerCount(), 1);

    messaging->tokens.publish(QStringLiteral("tok-2"));
    drainEvents();
    EXPECT_EQ(sent.last(), QStringLiteral("tok-2"));
}

TEST_F(PushFixture, RefusedPermissionDoesNothingAndALaterCallAsksAgain)
{
    messaging->permission = false;
    awaitTask(service.init(sender()));
    EXPECT_EQ(notifications->initialized, 0);
    EXPECT_TRUE(sent.isEmpty());
    // The refused call left no mark of a finished setup, so this one runs it in full. With the
    // token gone as well, it shows that setup doesn't depend on having a token.
    messaging->permission = true;
    messaging->currentToken.reset();
    awaitTask(service.init(sender()));
    EXPECT_EQ(notifications->initialized, 1);
    EXPECT_TRUE(sent.isEmpty()) << "no token on this platform: nothing registered";
}

TEST_F(PushFixture, ForegroundMessagesBecomeLocalNotificationsAndTapsNavigate)
{
    awaitTask(service.init(sender()));
    messaging->foreground.publish(PushMessage{{}, {}, {{"type", "square_attack"}, {"chat_id", "9"}}});
    // The characters "&" and "=" in the chat id would split the payload if they weren't escaped.
    // They pass through the payload and then the location, which gives "/chats/a%26b%3Dc".
    messaging->foreground.publish(
        PushMessage{QStringLiteral("Reply"), QStringLiteral("Hi"), {{"type", "reply_in_chat"}, {"chat_id", "a&b=c"}}});
    drainEvents();
    ASSERT_EQ(notifications->shown.size(), 1u) << "a message without a notification part is not shown";
    EXPECT_EQ(notifications->shown[0].channel, QStringLiteral("zelmo_high"));

    notifications->tapped.publish(notifications->shown[0].payload);
    // A tap without a payload opens nothing, so the stack below has one page above /chats and not
    // two.
    notifications->tapped.publish(QString());
    drainEvents();
    EXPECT_EQ(stackLocations(), (QStringList{"/chats", "/chats/a%26b%3Dc"}));

    messaging->opened.publish(PushMessage{{}, {}, {{"type", "unknown_kind"}}});
    drainEvents();
    EXPECT_EQ(stackLocations().last(), QStringLiteral("/notifications"));
}

TEST_F(PushFixture, LaunchMessageOpensItsPage)
{
    // Must be set before init(), which is where the service asks for the message that launched the
    // app.
    messaging->launchMessage = PushMessage{{}, {}, {{"type", "checkin_at_point"}, {"point_id", "4"}}};
    awaitTask(service.init(sender()));
    drainEvents();
    EXPECT_EQ(stackLocations(), (QStringList{"/chats", "/point/4"}));
}
