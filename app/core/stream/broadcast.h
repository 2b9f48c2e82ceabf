#pragma once

#include "core/stream/subscription.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMetaObject>

#include <exception>
#include <functional>
#include <memory>
#include <vector>

namespace zelmo {

namespace detail {
// Posts a call to the main event loop; calls posted in order run in order.
void postToEventLoop(std::function<void()> call);
void logListenerFailure(const char* what);
}  // namespace detail

// A broadcast channel: any number of listeners, no buffering, no replay.
// A published value is delivered later on the event loop (never inside publish()), to the
// listeners subscribed at publication time that are still subscribed at delivery.
// Values published in order are delivered in order. Single-threaded (the UI thread).
template <typename T>
class Broadcast {
public:
    using Listener = std::function<void(const T&)>;

    Broadcast() : m_state(std::make_shared<State>()) {}
    Broadcast(const Broadcast&) = delete;
    Broadcast& operator=(const Broadcast&) = delete;

    [[nodiscard]] Subscription listen(Listener listener)
    {
        auto active = std::make_shared<bool>(true);
        const quint64 id = ++m_state->nextId;
        m_state->entries.push_back({id, std::make_shared<Listener>(std::move(listener)), active});
        std::weak_ptr<State> weak = m_state;
        return Subscription(active, [weak, id] {
            if (auto state = weak.lock())
                std::erase_if(state->entries, [id](const Entry& e) { return e.id == id; });
        });
    }

    void publish(T value)
    {
        if (m_state->entries.empty())
            return;
        auto snapshot = std::make_shared<std::vector<Entry>>(m_state->entries);
        auto shared = std::make_shared<T>(std::move(value));
        ++m_state->inFlight;
        detail::postToEventLoop([snapshot, shared, weak = std::weak_ptr<State>(m_state)] {
            if (auto state = weak.lock())
                --state->inFlight;
            for (const Entry& e : *snapshot) {
                if (!*e.active)
                    continue;
                try {
                    (*e.listener)(*shared);
                } catch (const std::exception& ex) {
                    detail::logListenerFailure(ex.what());
                } catch (...) {
                    detail::logListenerFailure("unknown exception");
                }
            }
        });
    }

    // Delivers at once to the listeners subscribed now. Only for code that already runs from
    // the event loop outside any write (a deferred publication), so the rule above still holds.
    // A value published earlier and still on its way goes first: this one follows it then.
    void publishNow(const T& value)
    {
        if (m_state->entries.empty())
            return;
        if (m_state->inFlight > 0)
            return publish(value);
        const std::vector<Entry> snapshot = m_state->entries;
        for (const Entry& e : snapshot) {
            if (!*e.active)
                continue;
            try {
                (*e.listener)(value);
            } catch (const std::exception& ex) {
                detail::logListenerFailure(ex.what());
            } catch (...) {
                detail::logListenerFailure("unknown exception");
            }
        }
    }

    bool hasListeners() const { return !m_state->entries.empty(); }
    int listenerCount() const { return static_cast<int>(m_state->entries.size()); }

private:
    struct Entry {
        quint64 id;
        std::shared_ptr<Listener> listener;
        std::shared_ptr<bool> active;
    };
    struct State {
        std::vector<Entry> entries;
        quint64 nextId = 0;
        int inFlight = 0;  // published, not yet delivered
    };
    std::shared_ptr<State> m_state;
};

// A value-less signal for refresh triggers.
struct Unit {
    bool operator==(const Unit&) const = default;
};

}  // namespace zelmo
