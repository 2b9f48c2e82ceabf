#include "core/stream/broadcast.h"
#include "core/stream/deferred_flush.h"
#include "support/event_loop.h"

#include <gtest/gtest.h>

#include <vector>

using namespace zelmo;
using zelmo::test::drainEvents;

TEST(Broadcast, DeliversLaterInPublicationOrderToEveryListener)
{
    Broadcast<int> channel;
    std::vector<int> a, b;
    auto sa = channel.listen([&](const int& v) { a.push_back(v); });
    auto sb = channel.listen([&](const int& v) { b.push_back(v); });
    channel.publish(1);
    channel.publish(2);
    EXPECT_TRUE(a.empty()) << "must not deliver inside publish()";
    drainEvents();
    EXPECT_EQ(a, (std::vector<int>{1, 2}));
    EXPECT_EQ(b, (std::vector<int>{1, 2}));
}

TEST(Broadcast, NoReplayAndOnlyListenersPresentAtPublication)
{
    Broadcast<int> channel;
    channel.publish(0);  // nobody listening: dropped
    std::vector<int> early, late;
    auto se = channel.listen([&](const int& v) { early.push_back(v); });
    channel.publish(1);
    auto sl = channel.listen([&](const int& v) { late.push_back(v); });
    drainEvents();
    EXPECT_EQ(early, (std::vector<int>{1}));
    EXPECT_TRUE(late.empty());
}

TEST(Broadcast, CancelledSubscriptionReceivesNothingEvenIfAlreadyQueued)
{
    Broadcast<int> channel;
    std::vector<int> got;
    auto sub = channel.listen([&](const int& v) { got.push_back(v); });
    channel.publish(1);
    sub.cancel();
    channel.publish(2);
    drainEvents();
    EXPECT_TRUE(got.empty());
    EXPECT_FALSE(channel.hasListeners());
}

TEST(Broadcast, ListenerCancellingAnotherDuringDeliveryStopsIt)
{
    Broadcast<int> channel;
    std::vector<int> second;
    Subscription s2;
    auto s1 = channel.listen([&](const int&) { s2.cancel(); });
    s2 = channel.listen([&](const int& v) { second.push_back(v); });
    channel.publish(1);
    drainEvents();
    EXPECT_TRUE(second.empty());
}

TEST(Broadcast, SubscriptionOutlivingChannelAndThrowingListenerAreSafe)
{
    std::vector<int> got;
    Subscription keep;
    {
        Broadcast<int> channel;
        auto bad = channel.listen([](const int&) { throw std::runtime_error("boom"); });
        keep = channel.listen([&](const int& v) { got.push_back(v); });
        channel.publish(7);
        drainEvents();
    }
    keep.cancel();  // channel gone: must not crash
    EXPECT_EQ(got, (std::vector<int>{7}));
}

TEST(Broadcast, DestroyedSubscriptionUnsubscribes)
{
    Broadcast<int> channel;
    int count = 0;
    {
        auto sub = channel.listen([&](const int&) { ++count; });
        EXPECT_EQ(channel.listenerCount(), 1);
    }
    EXPECT_EQ(channel.listenerCount(), 0);
    channel.publish(1);
    drainEvents();
    EXPECT_EQ(count, 0);
}

// A value delivered at once still follows one published before it and not yet delivered.
TEST(Broadcast, DeliveringNowKeepsPublicationOrder)
{
    Broadcast<int> channel;
    std::vector<int> got;
    auto sub = channel.listen([&](const int& v) { got.push_back(v); });
    channel.publishNow(1);
    EXPECT_EQ(got, (std::vector<int>{1})) << "nothing on its way: delivered at once";
    channel.publish(2);
    channel.publishNow(3);
    EXPECT_EQ(got, (std::vector<int>{1})) << "2 is still on its way";
    drainEvents();
    EXPECT_EQ(got, (std::vector<int>{1, 2, 3}));
    channel.publishNow(4);
    EXPECT_EQ(got, (std::vector<int>{1, 2, 3, 4}));
}

// A flush asked for while another runs (a publication of what a fold wrote) runs as soon as that
// one returns, before anything posted meanwhile; asked for outside a flush it waits a turn, and
// one dropped before its turn never runs.
TEST(DeferredFlush, OneAskedForByAnotherRunsWhenThatOneReturns)
{
    std::vector<std::string> order;
    DeferredFlush publication([&] { order.push_back(std::string("publication")); });
    auto dropped = std::make_unique<DeferredFlush>([&] { order.push_back(std::string("dropped")); });
    DeferredFlush fold([&] {
        order.push_back(std::string("fold"));
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [&] { order.push_back(std::string("posted")); }, Qt::QueuedConnection);
        publication.request();
        dropped->request();
        dropped.reset();
        EXPECT_EQ(order.size(), 1u) << "never inside request()";
    });
    fold.request();
    EXPECT_TRUE(order.empty());
    drainEvents();
    EXPECT_EQ(order,
              (std::vector<std::string>{std::string("fold"), std::string("publication"), std::string("posted")}));
    EXPECT_EQ(DeferredFlush::pendingCount(), 0);
}

// Work run from the loop that asks for flushes (a delivery of frames) runs those due at once as it
// ends, before anything posted meanwhile; one still inside its interval keeps waiting for its time.
TEST(DeferredFlush, OneAskedForInABatchRunsWhenTheBatchEnds)
{
    std::vector<std::string> order;
    DeferredFlush publication([&] { order.push_back(std::string("publication")); });
    DeferredFlush fold([&] {
        order.push_back(std::string("fold"));
        publication.request();
    });
    {
        const DeferredFlush::Batch delivery;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [&] { order.push_back(std::string("posted")); }, Qt::QueuedConnection);
        fold.request();
        {
            const DeferredFlush::Batch inner;
            fold.request();
        }
        EXPECT_TRUE(order.empty()) << "never inside request(), nor before the outermost batch ends";
    }
    EXPECT_EQ(order, (std::vector<std::string>{std::string("fold"), std::string("publication")}));
    {
        const DeferredFlush::Batch next;
        fold.request();  // ran just now: waits for its interval
    }
    EXPECT_EQ(order.size(), 2u);
    EXPECT_TRUE(fold.isPending());
    drainEvents();
    EXPECT_EQ(order, (std::vector<std::string>{std::string("fold"), std::string("publication"), std::string("posted"),
                                               std::string("fold"), std::string("publication")}));
    EXPECT_EQ(DeferredFlush::pendingCount(), 0);
}
