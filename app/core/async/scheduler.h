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

    // QTimer on the calling thread's event loop.
    static std::shared_ptr<Scheduler> qtTimers();
};

}  // namespace zelmo
