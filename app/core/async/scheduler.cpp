/*
 * Implements the timer interface on QTimer, plus a repeating fallback for schedulers that offer
 * only single shots. Each Qt handle owns one parentless timer, and dropping the handle stops it.
 * The fallback keeps its state in a shared block, because its callback may destroy the handle
 * while a shot is still being delivered. A separate process-wide slot holds the scheduler for
 * animations.
 */
#include "core/async/scheduler.h"

#include <QTimer>

namespace zelmo {

namespace {

class QtTimerHandle : public Scheduler::Handle {
public:
    QtTimerHandle(std::chrono::milliseconds delay, std::function<void()> callback) : m_timer(new QTimer)
    {
        m_timer->setSingleShot(true);
        m_timer->setTimerType(Qt::CoarseTimer);
        // The timer is its own context object, so the callback runs in the timer's thread and the
        // connection ends with it.
        QObject::connect(m_timer, &QTimer::timeout, m_timer, std::move(callback));
        m_timer->start(delay);
    }
    ~QtTimerHandle() override
    {
        // The handle may be dropped inside the timer's own timeout: stop now, delete later.
        m_timer->stop();
        m_timer->disconnect();
        m_timer->deleteLater();
    }

private:
    QTimer* m_timer;
};

class QtRepeatingHandle : public Scheduler::Handle {
public:
    QtRepeatingHandle(std::chrono::milliseconds interval, std::function<void()> callback) : m_timer(new QTimer)
    {
        QObject::connect(m_timer, &QTimer::timeout, m_timer, std::move(callback));
        m_timer->start(interval);
    }
    ~QtRepeatingHandle() override
    {
        m_timer->stop();
        m_timer->disconnect();
        m_timer->deleteLater();
    }

private:
    QTimer* m_timer;
};

class QtScheduler : public Scheduler {
public:
    std::unique_ptr<Handle> singleShot(std::chrono::milliseconds delay, std::function<void()> callback) override
    {
        return std::make_unique<QtTimerHandle>(delay, std::move(callback));
    }
    std::unique_ptr<Handle> every(std::chrono::milliseconds interval, std::function<void()> callback) override
    {
        return std::make_unique<QtRepeatingHandle>(interval, std::move(callback));
    }
};

// Repeats by arming the next shot before each call; the shot in flight is dropped with it.
class RearmingHandle : public Scheduler::Handle {
public:
    RearmingHandle(Scheduler& scheduler, std::chrono::milliseconds interval, std::function<void()> callback)
        : m_state(std::make_shared<State>(State{&scheduler, interval, std::move(callback), nullptr}))
    {
        arm(m_state);
    }
    // A running shot may still hold the state, so the pending shot is cancelled here rather than
    // left to the state's destructor.
    ~RearmingHandle() override { m_state->next.reset(); }

private:
    struct State {
        Scheduler* scheduler;
        std::chrono::milliseconds interval;
        std::function<void()> callback;
        std::unique_ptr<Scheduler::Handle> next;
    };

    // The new shot is created before the assignment destroys the previous handle, possibly inside
    // that handle's own callback.
    static void arm(const std::shared_ptr<State>& state)
    {
        // The state owns the shot and the shot holds this lambda, so a strong pointer here would
        // form a cycle.
        state->next = state->scheduler->singleShot(state->interval, [weak = std::weak_ptr<State>(state)] {
            const std::shared_ptr<State> alive = weak.lock();
            if (!alive)
                return;
            // Arming first counts the interval from the shot, not from the callback's end: with
            // 100 ms and a callback taking 30 ms, the next shot is due at 100, not 130. From here
            // on only locals are used, since arming replaces the handle that holds this lambda.
            arm(alive);
            const std::function<void()> callback = alive->callback;  // the call may drop the handle
            callback();
        });
    }

    std::shared_ptr<State> m_state;
};

std::shared_ptr<Scheduler>& animationScheduler()
{
    static std::shared_ptr<Scheduler> scheduler;
    return scheduler;
}

}  // namespace

std::unique_ptr<Scheduler::Handle> Scheduler::every(std::chrono::milliseconds interval, std::function<void()> callback)
{
    return std::make_unique<RearmingHandle>(*this, interval, std::move(callback));
}

// The slot is filled on first use, and again on the first call after setAnimations has emptied it.
std::shared_ptr<Scheduler> Scheduler::animations()
{
    std::shared_ptr<Scheduler>& scheduler = animationScheduler();
    if (!scheduler)
        scheduler = qtTimers();
    return scheduler;
}

void Scheduler::setAnimations(std::shared_ptr<Scheduler> scheduler)
{
    animationScheduler() = std::move(scheduler);
}

std::shared_ptr<Scheduler> Scheduler::qtTimers()
{
    return std::make_shared<QtScheduler>();
}

}  // namespace zelmo
