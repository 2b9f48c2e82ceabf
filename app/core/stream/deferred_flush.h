#pragma once

#include <QPointer>

#include <chrono>
#include <functional>

class QTimer;

namespace zelmo {

// Runs one callback on the event loop for any number of requests, never inside request():
// the first request after a quiet spell runs it on the next loop turn (or, when made while
// another flush runs, as soon as that flush returns), and while requests keep coming it runs at
// most once per interval (a display frame by default).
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
