// The fake timers many tests drive: moving fake time fires what falls due, in due-time order.
#include "support/fake_scheduler.h"

#include <gtest/gtest.h>

#include <string>

using namespace zelmo;
using namespace std::chrono_literals;

TEST(FakeScheduler, AdvanceFiresWhatFallsDueInDueTimeOrderEachAtItsOwnTime)
{
    test::FakeScheduler timers;
    std::string log;
    const auto note = [&](const char* what) {
        return [&, what] { log += std::string(what) + "@" + std::to_string(timers.now().count()) + " "; };
    };
    auto late = timers.singleShot(300ms, note("late"));
    auto early = timers.singleShot(100ms, note("early"));
    auto tieFirst = timers.singleShot(200ms, note("tie1"));
    auto tieSecond = timers.singleShot(200ms, note("tie2"));
    auto dropped = timers.singleShot(150ms, note("dropped"));
    // Letting go of the handle cancels the timer, which is why the others stay in locals until the
    // end.
    dropped.reset();
    // A callback's own timer fires within the same window when it falls due there.
    std::unique_ptr<Scheduler::Handle> chained;
    // Armed at 120 for 50 more, the chained timer is due at 170, ahead of the ties at 200 that
    // were made before it.
    auto arming = timers.singleShot(120ms, [&] { chained = timers.singleShot(50ms, note("chained")); });

    EXPECT_EQ(timers.advance(99ms), 0);
    // 99 + 201 is exactly 300, and a timer due at the window's end still fires. The arming timer
    // counts among the six but logs nothing, so the log has five entries.
    EXPECT_EQ(timers.advance(201ms), 6);
    EXPECT_EQ(log, "early@100 chained@170 tie1@200 tie2@200 late@300 ");
    EXPECT_EQ(timers.now(), 300ms);
    EXPECT_EQ(timers.pendingCount(), 0);
}

TEST(FakeScheduler, AdvanceDrivesRepeatingTimersAndStopsAtTheWindowsEnd)
{
    test::FakeScheduler timers;
    int ticks = 0;
    auto every = timers.every(100ms, [&] { ++ticks; });
    EXPECT_EQ(timers.advance(350ms), 3);
    EXPECT_EQ(ticks, 3);
    EXPECT_EQ(timers.now(), 350ms);
    // Ticks keep to the period: counted from where the last advance stopped, the next would wait
    // until 450.
    EXPECT_EQ(timers.advance(50ms), 1) << "the next tick was due at 400";
    every.reset();
    EXPECT_EQ(timers.advance(1000ms), 0);
    EXPECT_EQ(ticks, 4);
}
