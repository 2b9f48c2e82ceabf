#pragma once

#include "core/async/scheduler.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace zelmo::test {

// Timers that fire only when the test says so: one by one (`fire`, whatever their delay) or as
// fake time moves on (`advance`).
class FakeScheduler : public Scheduler {
public:
    struct Entry {
        std::chrono::milliseconds delay;
        std::function<void()> callback;
        bool cancelled = false;
        bool fired = false;
        std::chrono::milliseconds due{0};
    };

    std::unique_ptr<Handle> singleShot(std::chrono::milliseconds delay, std::function<void()> callback) override
    {
        auto e = std::make_shared<Entry>(Entry{delay, std::move(callback)});
        e->due = m_now + std::max(delay, std::chrono::milliseconds(0));
        entries.push_back(e);
        return std::make_unique<EntryHandle>(e);
    }

    // The fake time: how far `advance` has moved it.
    std::chrono::milliseconds now() const { return m_now; }

    // Moves the fake time on by `by` and fires every timer that falls due meanwhile, earliest
    // first (equal times in the order they were set), each at its own time (`now()` inside the
    // callback is the time it was due). Timers a callback sets fire too when they fall due within
    // the window. Returns how many fired.
    int advance(std::chrono::milliseconds by)
    {
        const std::chrono::milliseconds end = m_now + std::max(by, std::chrono::milliseconds(0));
        int fired = 0;
        while (const std::shared_ptr<Entry> next = earliestDueBy(end)) {
            m_now = next->due;
            next->fired = true;
            auto callback = next->callback;
            callback();
            ++fired;
        }
        m_now = end;
        return fired;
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
    std::shared_ptr<Entry> earliestDueBy(std::chrono::milliseconds end) const
    {
        std::shared_ptr<Entry> best;
        for (const auto& e : entries) {
            if (!e->cancelled && !e->fired && e->due <= end && (!best || e->due < best->due))
                best = e;
        }
        return best;
    }

    std::chrono::milliseconds m_now{0};

    class EntryHandle : public Handle {
    public:
        explicit EntryHandle(std::shared_ptr<Entry> e) : m_e(std::move(e)) {}
        ~EntryHandle() override { m_e->cancelled = true; }

    private:
        std::shared_ptr<Entry> m_e;
    };
};

}  // namespace zelmo::test
