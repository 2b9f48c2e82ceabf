#pragma once

#include "core/async/scheduler.h"

#include <chrono>
#include <vector>

namespace zelmo::test {

// Real timers, no waiting: reconnects are due at once, the asked-for delays are kept.
class PromptScheduler : public Scheduler {
public:
    std::unique_ptr<Handle> singleShot(std::chrono::milliseconds delay, std::function<void()> callback) override
    {
        delays.push_back(delay);
        return m_timers->singleShot(std::chrono::milliseconds(0), std::move(callback));
    }
    std::vector<std::chrono::milliseconds> delays;

private:
    std::shared_ptr<Scheduler> m_timers = Scheduler::qtTimers();
};

}  // namespace zelmo::test
