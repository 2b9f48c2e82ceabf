#pragma once

#include "core/async/detached.h"
#include "core/stream/broadcast.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <vector>

namespace zelmo {

// Event-driven state container.
//
// Event is a polymorphic base class (each event a subclass); State is an immutable value.
// - add(event) queues the event; its handler starts later on the event loop.
// - Each event's handler runs as its own task: handlers run concurrently and interleave at awaits.
// - Every emitted state reaches the listeners, equal to the last one or not (delivered later on
//   the event loop, like any Broadcast).
// - close() cancels the subscriptions the bloc holds and ignores later events and emits; handlers
//   already running still finish their side effects.
//
// Blocs are owned through std::shared_ptr (create them with std::make_shared): a running handler
// keeps its bloc alive until it finishes, so a screen may drop its bloc at any time.
template <typename Event, typename State>
class Bloc : public std::enable_shared_from_this<Bloc<Event, State>> {
public:
    using EventPtr = std::shared_ptr<const Event>;

    explicit Bloc(State initial) : m_state(std::move(initial)), m_alive(std::make_shared<bool>(true)) {}
    virtual ~Bloc() { *m_alive = false; }
    Bloc(const Bloc&) = delete;
    Bloc& operator=(const Bloc&) = delete;

    const State& state() const { return m_state; }
    Broadcast<State>& stream() { return m_stream; }
    [[nodiscard]] Subscription listen(std::function<void(const State&)> listener)
    {
        return m_stream.listen(std::move(listener));
    }

    template <typename E>
    void add(E event)
    {
        static_assert(std::is_base_of_v<Event, E>, "event must derive from the bloc's event type");
        if (m_closed)
            return;
        EventPtr ptr = std::make_shared<const E>(std::move(event));
        std::weak_ptr<Bloc> weak = this->weak_from_this();
        const bool owned = !weak.expired();
        std::weak_ptr<bool> alive = m_alive;
        Bloc* raw = this;
        detail::postToEventLoop([weak, owned, alive, raw, ptr] {
            if (owned) {
                if (auto self = weak.lock())
                    self->dispatch(ptr, self);
            } else if (!alive.expired() && *alive.lock()) {
                raw->dispatch(ptr, nullptr);
            }
        });
    }

    void close()
    {
        if (m_closed)
            return;
        m_closed = true;
        m_subscriptions.clear();
        onClose();
    }
    bool isClosed() const { return m_closed; }

protected:
    // Registers the handler of one event type: a member coroutine taking the event by value.
    template <typename E, typename Derived>
    void on(QCoro::Task<> (Derived::*handler)(E))
    {
        static_assert(std::is_base_of_v<Event, E>);
        Derived* self = static_cast<Derived*>(this);
        m_handlers[std::type_index(typeid(E))] = [self, handler](EventPtr ev) -> QCoro::Task<> {
            return (self->*handler)(static_cast<const E&>(*ev));
        };
    }

    void emit(State state)
    {
        if (m_closed)
            return;
        m_state = std::move(state);
        m_stream.publish(m_state);
    }

    // As emit, from a handler that runs from a deferred publication on the event loop, outside any
    // write (a store's change): the listeners get the state in this turn rather than the next,
    // after any state emitted before it.
    void emitNow(State state)
    {
        if (m_closed)
            return;
        m_state = std::move(state);
        m_stream.publishNow(m_state);
    }

    // Subscriptions cancelled by close().
    void keep(Subscription subscription) { m_subscriptions.push_back(std::move(subscription)); }

    virtual void onClose() {}

private:
    void dispatch(const EventPtr& ev, std::shared_ptr<Bloc> keepAlive)
    {
        if (m_closed)
            return;
        auto it = m_handlers.find(std::type_index(typeid(*ev)));
        if (it == m_handlers.end()) {
            qWarning() << "Bloc: no handler for event" << typeid(*ev).name();
            return;
        }
        detached(run(it->second, ev, std::move(keepAlive)), QString::fromLatin1(typeid(*ev).name()));
    }

    static QCoro::Task<> run(std::function<QCoro::Task<>(EventPtr)> handler, EventPtr ev,
                             std::shared_ptr<Bloc> keepAlive)
    {
        co_await handler(std::move(ev));
        (void)keepAlive;
    }

    State m_state;
    Broadcast<State> m_stream;
    bool m_closed = false;
    std::shared_ptr<bool> m_alive;
    std::unordered_map<std::type_index, std::function<QCoro::Task<>(EventPtr)>> m_handlers;
    std::vector<Subscription> m_subscriptions;
};

}  // namespace zelmo
