/*
 * Checks how a bloc queues events, runs its handlers and ends its life, using a small counter
 * whose state is an int. An added event is handled on a later turn of the event loop, so the cases
 * drain or wait before reading the state. Slow handlers suspend on a timer, which lets a case
 * overlap them, close the bloc or drop its last reference while one is still running.
 */
#include "core/bloc/bloc.h"
#include "support/event_loop.h"

#include <QCoro/QCoroTimer>
#include <QTimer>

#include <gtest/gtest.h>

using namespace zelmo;
using zelmo::test::drainEvents;
using zelmo::test::waitUntil;
using namespace std::chrono_literals;

namespace {

struct CounterEvent {
    virtual ~CounterEvent() = default;
};
struct Increment : CounterEvent {
    explicit Increment(int b = 1) : by(b) {}
    int by;
};
// Sets the state to value after delayMs milliseconds, keeping its handler suspended in between.
struct SlowSet : CounterEvent {
    SlowSet(int v, int d) : value(v), delayMs(d) {}
    int value;
    int delayMs;
};
// Makes the handler emit the state unchanged, to show that equal states are not filtered out.
struct Same : CounterEvent {};

class CounterBloc : public Bloc<CounterEvent, int> {
public:
    CounterBloc() : Bloc(0)
    {
        on<Increment>(&CounterBloc::_onIncrement);
        on<SlowSet>(&CounterBloc::_onSlowSet);
        on<Same>(&CounterBloc::_onSame);
    }
    // Counts slow handlers that got past their wait. It rises even when the emit after it is
    // ignored, which is how the close case sees that the handler finished.
    int sideEffects = 0;
    std::vector<int> finishedOrder;

private:
    QCoro::Task<> _onIncrement(Increment e)
    {
        // Reads the state when the handler runs, not when the event was added, so queued
        // increments build on each other.
        emit(state() + e.by);
        co_return;
    }
    QCoro::Task<> _onSlowSet(SlowSet e)
    {
        // Lives in the coroutine's frame, so it survives the suspension until it fires.
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(e.delayMs);
        co_await timer;
        ++sideEffects;
        finishedOrder.push_back(e.value);
        emit(e.value);
    }
    QCoro::Task<> _onSame(Same)
    {
        emit(state());
        co_return;
    }
};

}  // namespace

// Starting at 0, the three events give 0 + 1 = 1, then 1 again, then 1 + 2 = 3.
TEST(Bloc, AddIsQueuedAndEveryEmitReachesListeners)
{
    auto bloc = std::make_shared<CounterBloc>();
    std::vector<int> states;
    auto sub = bloc->listen([&](const int& s) { states.push_back(s); });
    bloc->add(Increment{});
    EXPECT_EQ(bloc->state(), 0) << "add must not run the handler inline";
    bloc->add(Same{});
    bloc->add(Increment{2});
    drainEvents();
    EXPECT_EQ(bloc->state(), 3);
    EXPECT_EQ(states, (std::vector<int>{1, 1, 3})) << "equal states are delivered too";
}

// The second event waits 10 ms against 80 ms, so it finishes first and the older event sets the
// final state, 1. Handled one after another, they would end as 1, 2.
TEST(Bloc, HandlersRunConcurrently)
{
    auto bloc = std::make_shared<CounterBloc>();
    bloc->add(SlowSet{1, 80});
    bloc->add(SlowSet{2, 10});
    ASSERT_TRUE(waitUntil([&] { return bloc->finishedOrder.size() == 2; }));
    EXPECT_EQ(bloc->finishedOrder, (std::vector<int>{2, 1}));
    EXPECT_EQ(bloc->state(), 1);
}

// Closing does not cancel the waiting handler: it runs on and counts its side effect, but its emit
// of 5 changes no state and reaches no listener.
TEST(Bloc, CloseIgnoresLaterEventsAndEmitsButRunningHandlersFinish)
{
    auto bloc = std::make_shared<CounterBloc>();
    std::vector<int> states;
    auto sub = bloc->listen([&](const int& s) { states.push_back(s); });
    bloc->add(SlowSet{5, 30});
    drainEvents();  // handler started and is waiting
    bloc->close();
    bloc->add(Increment{});
    ASSERT_TRUE(waitUntil([&] { return bloc->sideEffects == 1; }));
    drainEvents();
    EXPECT_EQ(bloc->state(), 0);
    EXPECT_TRUE(states.empty());
}

TEST(Bloc, RunningHandlerKeepsDroppedBlocAlive)
{
    std::weak_ptr<CounterBloc> weak;
    {
        auto bloc = std::make_shared<CounterBloc>();
        weak = bloc;
        bloc->add(SlowSet{1, 20});
        // Starts the handler before the last outside reference goes. From then on the running
        // handler keeps the bloc alive, until its 20 ms wait is over.
        drainEvents();
    }
    EXPECT_FALSE(weak.expired());
    ASSERT_TRUE(waitUntil([&] { return weak.expired(); }));
}

// Unlike a running handler, a queued event does not keep the bloc alive. There is no drain inside
// the block, so the increment is still waiting when the bloc is destroyed.
TEST(Bloc, EventQueuedBeforeDestructionIsDropped)
{
    std::weak_ptr<CounterBloc> weak;
    {
        auto bloc = std::make_shared<CounterBloc>();
        weak = bloc;
        bloc->add(Increment{});
    }
    drainEvents();  // must not touch the destroyed bloc
    EXPECT_TRUE(weak.expired());
}
