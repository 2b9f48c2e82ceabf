#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace zelmo {

// One-shot timers behind an interface, so code that waits (reconnect back-off) can be driven
// step by step in tests.
class Scheduler {
public:
    // A pending callback; destroying the handle cancels it. Safe to destroy from inside the
    // callback itself.
    class Handle {
    public:
        virtual ~Handle() = default;
    };

    virtual ~Scheduler() = default;
    [[nodiscard]] virtual std::unique_ptr<Handle> singleShot(std::chrono::milliseconds delay,
                                                             std::function<void()> callback) = 0;
    // Calls back every `interval` until the handle goes. This one re-arms single shots (so a
    // fake steps through it shot by shot); Qt timers use one repeating timer. The scheduler must
    // outlive the handle.
    [[nodiscard]] virtual std::unique_ptr<Handle> every(std::chrono::milliseconds interval,
                                                        std::function<void()> callback);

    // QTimer on the calling thread's event loop.
    static std::shared_ptr<Scheduler> qtTimers();
    // The timers that turn widget animations (spinners): Qt timers unless a test sets others;
    // setting none goes back to Qt timers.
    static std::shared_ptr<Scheduler> animations();
    static void setAnimations(std::shared_ptr<Scheduler> scheduler);
};

}  // namespace zelmo
