#pragma once

#include "core/stream/deferred_flush.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>

#include <functional>

namespace zelmo::test {

// Runs the event loop until nothing is queued (posted deliveries, zero timers), including the
// store's deferred publications, which may wait up to a frame while writes keep coming.
inline void drainEvents(int rounds = 5)
{
    // A flush can fire in the last round; the deliveries it queues need rounds of their own, so
    // only a pass that starts and ends with nothing pending ends the drain.
    QDeadlineTimer deadline(1000);
    for (;;) {
        const bool quietBefore = DeferredFlush::pendingCount() == 0;
        for (int i = 0; i < rounds; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        if ((quietBefore && DeferredFlush::pendingCount() == 0) || deadline.hasExpired())
            return;
        if (DeferredFlush::pendingCount() > 0)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    }
}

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
