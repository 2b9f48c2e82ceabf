/*
 * Drives a NotificationBloc through its events and through frames published on a socket broadcast,
 * with a fake repository in place of the server. The fake logs each list, count, read and delete
 * call, and can hold its answers behind a gate or make them fail. Events take effect
 * asynchronously, so the tests drain the event loop before they look at the state. Expectations
 * cover the list, the unread count, the emitted states and the calls that reached the repository.
 */
#include "core/async/completer.h"
#include "core/errors/app_exception.h"
#include "presentation/bloc/notification/notification_bloc.h"
#include "support/event_loop.h"

#include <gtest/gtest.h>

using namespace zelmo;
using zelmo::test::drainEvents;
using zelmo::test::waitUntil;

namespace {

AppNotification note(qint64 id, bool read)
{
    AppNotification::Data d;
    d.id = id;
    d.isRead = read;
    return AppNotification(std::move(d));
}

Json noteJson(qint64 id, bool read = false)
{
    return Json{{"id", id}, {"type", "square_attack"}, {"is_read", read}, {"created_at", "2025-01-01T10:00:00Z"}};
}

// The gated methods share one order: log the call, wait for the gate, then check fail. A waiting
// call is therefore already visible in calls, and fail, list and unread are read when it resumes,
// not when it starts.
class FakeNotifications : public NotificationRepository {
public:
    QList<AppNotification> list;
    qint64 unread = 0;
    bool fail = false;
    QStringList calls;
    // When set, every call waits for it (an answer still on its way).
    std::shared_ptr<Completer<bool>> gate;

    QCoro::Task<QList<AppNotification>> getNotifications() override
    {
        calls << QStringLiteral("list");
        if (gate)
            co_await gate->future();
        failIfAsked();
        QList<AppNotification> copy = list;
        co_return copy;
    }
    QCoro::Task<qint64> getUnreadCount() override
    {
        calls << QStringLiteral("count");
        if (gate)
            co_await gate->future();
        failIfAsked();
        const qint64 copy = unread;
        co_return copy;
    }
    QCoro::Task<> markOneRead(qint64 id) override
    {
        calls << QStringLiteral("read %1").arg(id);
        if (gate)
            co_await gate->future();
        failIfAsked();
        co_return;
    }
    QCoro::Task<> markAllRead() override
    {
        calls << QStringLiteral("readAll");
        if (gate)
            co_await gate->future();
        failIfAsked();
        co_return;
    }
    QCoro::Task<> deleteOne(qint64 id) override
    {
        calls << QStringLiteral("delete %1").arg(id);
        if (gate)
            co_await gate->future();
        failIfAsked();
        co_return;
    }
    QCoro::Task<> deleteAll() override
    {
        calls << QStringLiteral("deleteAll");
        if (gate)
            co_await gate->future();
        failIfAsked();
        co_return;
    }
    // Leaves no trace in calls and ignores both gate and fail.
    QCoro::Task<> approveReport(QString, qint64, bool) override { co_return; }

private:
    void failIfAsked()
    {
        if (fail)
            throw AppException(QStringLiteral("offline"));
    }
};

class NotificationBlocTest : public ::testing::Test {
protected:
    // Declaration order matters: bloc is built from repo and socket, so both must come first, and
    // its pointer is released before they go.
    std::shared_ptr<FakeNotifications> repo = std::make_shared<FakeNotifications>();
    Broadcast<SocketEvent> socket;
    std::shared_ptr<NotificationBloc> bloc =
        std::make_shared<NotificationBloc>(std::make_shared<NotificationUsecase>(repo), socket);

    // A wrong state records a failure but does not stop the test. The fallback is static because
    // the function returns a reference.
    const NotificationLoaded& loaded() const
    {
        const auto* l = std::get_if<NotificationLoaded>(&bloc->state());
        EXPECT_NE(l, nullptr);
        static const NotificationLoaded empty;
        return l ? *l : empty;
    }
    QList<qint64> ids() const
    {
        QList<qint64> out;
        for (const auto& n : loaded().notifications)
            out << n.id();
        return out;
    }
    void load(QList<AppNotification> list)
    {
        repo->list = std::move(list);
        bloc->add(LoadNotificationsEvent{});
        drainEvents();
    }
    // Publishes through the same broadcast the bloc was given, so data passes SocketEvent::decode
    // before the bloc sees it.
    void frame(std::optional<QString> type, Json data)
    {
        socket.publish(SocketEvent::decode(std::move(type), std::move(data)));
        drainEvents();
    }
};

}  // namespace

TEST_F(NotificationBlocTest, LoadCountsUnreadAndFailureKeepsShownList)
{
    // Holds the variant index of each emitted state; 2 is NotificationLoaded.
    std::vector<int> kinds;
    auto sub = bloc->listen([&](const NotificationState& s) { kinds.push_back(int(s.index())); });
    load({note(1, false), note(2, true), note(3, false)});
    EXPECT_EQ(kinds, (std::vector<int>{1, 2}));
    EXPECT_EQ(ids(), (QList<qint64>{1, 2, 3}));
    // Notes 1 and 3 are unread. The fake's own unread is still 0, so the 2 comes from the list and
    // not from a count call.
    EXPECT_EQ(loaded().unreadCount, 2);

    // From here the repository throws, yet the list loaded before must stay on show and no further
    // state may be emitted.
    repo->fail = true;
    bloc->add(LoadNotificationsEvent{});
    drainEvents();
    EXPECT_EQ(kinds, (std::vector<int>{1, 2})) << "a reload neither shows loading nor an error";
    EXPECT_EQ(ids(), (QList<qint64>{1, 2, 3}));
}

// Unlike a failed reload, there is no list to keep, so the failure becomes the state and its
// message carries the exception's text.
TEST_F(NotificationBlocTest, FirstLoadFailureShowsError)
{
    repo->fail = true;
    bloc->add(LoadNotificationsEvent{});
    drainEvents();
    const auto* error = std::get_if<NotificationError>(&bloc->state());
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(error->message.contains(QStringLiteral("offline")));
}

// With nothing loaded, the four actions must neither reach the repository nor leave the initial
// state.
TEST_F(NotificationBlocTest, ActionsBeforeLoadCallNothing)
{
    bloc->add(MarkAllReadEvent{});
    bloc->add(MarkOneReadEvent(1));
    bloc->add(DeleteOneNotificationEvent(1));
    bloc->add(DeleteAllNotificationsEvent{});
    drainEvents();
    EXPECT_TRUE(repo->calls.isEmpty());
    EXPECT_TRUE(std::holds_alternative<NotificationInitial>(bloc->state()));
}

TEST_F(NotificationBlocTest, ReadAndDeleteRewriteTheListAndRecount)
{
    // Starts with two unread: reading 2 leaves one, and deleting the unread 1 leaves none.
    load({note(1, false), note(2, false), note(3, true)});
    bloc->add(MarkOneReadEvent(2));
    drainEvents();
    EXPECT_EQ(loaded().unreadCount, 1);
    EXPECT_TRUE(loaded().notifications[1].isRead());

    bloc->add(DeleteOneNotificationEvent(1));
    drainEvents();
    EXPECT_EQ(ids(), (QList<qint64>{2, 3}));
    EXPECT_EQ(loaded().unreadCount, 0);

    // No item has id 42, so the call is made but the list stays the same.
    bloc->add(DeleteOneNotificationEvent(42));
    drainEvents();
    EXPECT_TRUE(repo->calls.contains(QStringLiteral("delete 42"))) << "an unknown id still reaches the server";
    EXPECT_EQ(ids(), (QList<qint64>{2, 3}));

    bloc->add(MarkAllReadEvent{});
    drainEvents();
    EXPECT_EQ(loaded().unreadCount, 0);
    bloc->add(DeleteAllNotificationsEvent{});
    drainEvents();
    EXPECT_TRUE(loaded().notifications.isEmpty());
}

TEST_F(NotificationBlocTest, FailedActionsChangeNothing)
{
    load({note(1, false)});
    repo->fail = true;
    int emitted = 0;
    // Subscribed after the load, so only states caused by the failing actions are counted.
    auto sub = bloc->listen([&](const NotificationState&) { ++emitted; });
    bloc->add(MarkOneReadEvent(1));
    bloc->add(DeleteAllNotificationsEvent{});
    bloc->add(RefreshUnreadCountEvent{});
    drainEvents();
    EXPECT_EQ(emitted, 0);
    // The fake's unread is 0, so a refresh that got through would have changed this 1.
    EXPECT_EQ(loaded().unreadCount, 1);
}

TEST_F(NotificationBlocTest, RealtimeFrames)
{
    // Differs from what the list would give, which shows when the count was fetched from the
    // repository.
    repo->unread = 7;
    frame(QStringLiteral("new_notification"), Json("not an object"));
    EXPECT_TRUE(loaded().notifications.isEmpty()) << "a count refresh before any load";
    EXPECT_EQ(loaded().unreadCount, 7);

    // The data is a well-formed notification, so only the frame type can make the bloc skip it.
    frame(QStringLiteral("new_message"), noteJson(9));
    EXPECT_EQ(loaded().unreadCount, 7) << "other frames are ignored";

    // Already read, yet the count goes from 7 to 8. The repeat of id 5 below is unread and still
    // adds nothing.
    frame(QStringLiteral("new_notification"), noteJson(5, true));
    EXPECT_EQ(ids(), (QList<qint64>{5}));
    EXPECT_EQ(loaded().unreadCount, 8) << "a pushed notification raises the count even when read";

    frame(QStringLiteral("new_notification"), noteJson(5));
    EXPECT_EQ(loaded().unreadCount, 8) << "the same id is listed once";

    repo->unread = 3;
    // Without an id the data cannot become an item, so the list stays and the count is fetched
    // again, going from 8 to 3.
    frame(QStringLiteral("new_notification"), Json{{"type", "square_attack"}});
    EXPECT_EQ(ids(), (QList<qint64>{5}));
    EXPECT_EQ(loaded().unreadCount, 3) << "unreadable data refreshes the count";
}

// A readable push is enough to reach the loaded state: the item and its count of 1 come from the
// frame alone, without a repository call.
TEST_F(NotificationBlocTest, PushBeforeLoadGivesOneItem)
{
    frame(QStringLiteral("new_notification"), noteJson(4));
    EXPECT_EQ(ids(), (QList<qint64>{4}));
    EXPECT_EQ(loaded().unreadCount, 1);
    EXPECT_TRUE(repo->calls.isEmpty());
}

TEST_F(NotificationBlocTest, ResetDropsAnswersOfEarlierCalls)
{
    load({note(1, false)});
    // A different list from the one loaded, so a late answer that slipped through would leave a
    // loaded state behind.
    repo->list = {note(2, false)};
    repo->gate = std::make_shared<Completer<bool>>();
    bloc->add(LoadNotificationsEvent{});
    bloc->add(RefreshUnreadCountEvent{});
    bloc->add(MarkAllReadEvent{});
    drainEvents();
    // One list call from the first load plus the list, count and read-all calls now waiting at the
    // gate. They must be under way before reset(), or the test would prove nothing about late
    // answers.
    ASSERT_EQ(repo->calls.size(), 4);
    bloc->reset();
    // Lets the three waiting calls finish only after the reset; dropping the gate then keeps later
    // calls from waiting.
    repo->gate->complete(true);
    repo->gate.reset();
    drainEvents();
    EXPECT_TRUE(std::holds_alternative<NotificationInitial>(bloc->state()));

    frame(QStringLiteral("new_notification"), noteJson(3));
    EXPECT_EQ(ids(), (QList<qint64>{3})) << "the realtime listener survives a reset";
}

// The bloc is the one subscriber the fixture attaches to socket, so no listeners left means that
// close() ended its subscription.
TEST_F(NotificationBlocTest, CloseStopsTheRealtimeListener)
{
    bloc->close();
    EXPECT_FALSE(socket.hasListeners());
}
