#pragma once

#include "core/stream/deferred_flush.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QMetaObject>
#include <QObject>

#include <coroutine>
#include <functional>

namespace zelmo::test {

namespace detail {
// Counts every event the application delivers while it is installed.
class EventCounter : public QObject {
public:
    int seen = 0;
    bool eventFilter(QObject*, QEvent*) override
    {
        ++seen;
        return false;
    }
};
}  // namespace detail

// Runs the event loop until a marker posted behind everything queued comes back with nothing
// else delivered on the way and no deferred store publication pending: deliveries that queue
// more work get passes of their own. Bounded by the timeout; deferred deletes run too when asked.
inline void runUntilQuiet(int timeoutMs, bool deferredDeletes = false)
{
    detail::EventCounter counter;
    QCoreApplication::instance()->installEventFilter(&counter);
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        bool reached = false;
        counter.seen = 0;
        QMetaObject::invokeMethod(
            &counter, [&reached] { reached = true; }, Qt::QueuedConnection);
        while (!reached && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (deferredDeletes)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const bool quiet = counter.seen <= 1;  // the marker alone
        if (DeferredFlush::pendingCount() > 0)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        else if (quiet)
            break;
    }
    QCoreApplication::instance()->removeEventFilter(&counter);
}

// Runs the event loop until nothing is queued (posted deliveries, zero timers), including the
// store's deferred publications, which may wait up to a frame while writes keep coming.
inline void drainEvents()
{
    runUntilQuiet(1000);
}

// co_await NextTurn{}: resumes the coroutine on the event loop's next turn, as an answer that
// arrives later would.
struct NextTurn {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) const
    {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [h] { h.resume(); }, Qt::QueuedConnection);
    }
    void await_resume() const noexcept {}
};

// Runs the event loop until the predicate holds or the time runs out; returns the predicate.
inline bool waitUntil(const std::function<bool()>& predicate, int timeoutMs = 5000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!predicate()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

}  // namespace zelmo::test
