#pragma once

#include "core/async/scheduler.h"

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace zelmo::test {

// Timers that fire only when the test says so.
class FakeScheduler : public Scheduler {
public:
    struct Entry {
        std::chrono::milliseconds delay;
        std::function<void()> callback;
        bool cancelled = false;
        bool fired = false;
    };

    std::unique_ptr<Handle> singleShot(std::chrono::milliseconds delay, std::function<void()> callback) override
    {
        auto e = std::make_shared<Entry>(Entry{delay, std::move(callback)});
        entries.push_back(e);
        return std::make_unique<EntryHandle>(e);
    }

    int pendingCount() const
    {
        int n = 0;
        for (const auto& e : entries)
            n += (!e->cancelled && !e->fired) ? 1 : 0;
        return n;
    }
    // Fires the one pending timer; false when none is pending.
    bool fire()
    {
        for (const auto& e : entries) {
            if (!e->cancelled && !e->fired) {
                e->fired = true;
                auto callback = e->callback;
                callback();
                return true;
            }
        }
        return false;
    }
    std::vector<int> delaysInSeconds() const
    {
        std::vector<int> out;
        for (const auto& e : entries)
            out.push_back(static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(e->delay).count()));
        return out;
    }

    std::vector<std::shared_ptr<Entry>> entries;

private:
    class EntryHandle : public Handle {
    public:
        explicit EntryHandle(std::shared_ptr<Entry> e) : m_e(std::move(e)) {}
        ~EntryHandle() override { m_e->cancelled = true; }

    private:
        std::shared_ptr<Entry> m_e;
    };
};

}  // namespace zelmo::test
