#pragma once

#include <QPointer>

#include <chrono>
#include <functional>

class QTimer;

namespace zelmo {

// Runs one callback on the event loop for any number of requests, never inside request():
// the first request after a quiet spell runs it on the next loop turn (or, when made while
// another flush or a Batch runs, as soon as the outermost of them returns), and while requests
// keep coming it runs at most once per interval (a display frame by default).
class DeferredFlush {
public:
    explicit DeferredFlush(std::function<void()> flush,
                           std::chrono::milliseconds interval = std::chrono::milliseconds(16));
    DeferredFlush(const DeferredFlush&) = delete;
    DeferredFlush& operator=(const DeferredFlush&) = delete;
    ~DeferredFlush();

    void request();
    void cancel();
    bool isPending() const { return m_pending; }

    // Flushes requested but not yet run, across the process; tests wait for it to reach zero.
    static int pendingCount();

    // Work that runs from the event loop and asks for flushes (a delivery of socket frames) holds
    // one for its length: a flush it asks for that is due at once runs as the outermost batch (or
    // flush) ends, in the same loop turn, as one asked for inside a flush does. What that flush
    // writes is then published before the loop sleeps again.
    class Batch {
    public:
        Batch();
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;
    };

private:
    void run();
    void setPending(bool pending);

    std::function<void()> m_flush;
    std::chrono::milliseconds m_interval;
    // Owned by the application object once made, so a process-wide flush never outlives it.
    QPointer<QTimer> m_timer;
    std::chrono::steady_clock::time_point m_lastRun{};
    bool m_hasRun = false;
    bool m_pending = false;
};

}  // namespace zelmo
