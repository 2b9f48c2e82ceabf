/*
 * Ties a listener's registration to a move-only handle through two parts: a flag shared with
 * queued deliveries and a callback that removes the channel's entry.
 */
#pragma once

#include <functional>
#include <memory>

namespace zelmo {

// RAII handle of one listener. Cancelling (or destroying) it stops every further delivery,
// including deliveries already queued on the event loop.
class Subscription {
public:
    Subscription() = default;
    Subscription(std::shared_ptr<bool> active, std::function<void()> detach)
        : m_active(std::move(active)), m_detach(std::move(detach))
    {
    }
    Subscription(Subscription&& other) noexcept = default;
    Subscription& operator=(Subscription&& other) noexcept
    {
        if (this != &other) {
            // Ends the old listener first; overwriting the members alone would leave it registered
            // with no handle.
            cancel();
            m_active = std::move(other.m_active);
            m_detach = std::move(other.m_detach);
        }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { cancel(); }

    void cancel()
    {
        // Broadcast's queued snapshots share this flag and skip the entry once it is false.
        if (m_active) {
            *m_active = false;
            m_active.reset();
        }
        if (m_detach) {
            // Emptied before the call, so a nested or repeated cancel() does not detach twice.
            auto detach = std::move(m_detach);
            m_detach = nullptr;
            detach();
        }
    }
    bool isActive() const { return m_active && *m_active; }

private:
    std::shared_ptr<bool> m_active;
    std::function<void()> m_detach;
};

}  // namespace zelmo
