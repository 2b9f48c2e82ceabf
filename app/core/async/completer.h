#pragma once

#include "core/stream/broadcast.h"

#include <QCoro/QCoroTask>

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

namespace zelmo {

// A one-shot result that coroutines can await. complete() stores the value
// and resumes the waiters later on the event loop, never inside the completing call; a second
// complete() is ignored. A completer destroyed without a value resumes its waiters with the
// default value, so no awaiting coroutine is left hanging.
template <typename T>
class Completer {
    struct State {
        std::optional<T> value;
        bool done = false;
        std::vector<std::coroutine_handle<>> waiters;
    };

    // Holds a plain pointer: the awaiting frame keeps the state alive (and g++ 12 mishandles
    // owning temporaries inside co_await expressions).
    struct Awaiter {
        State* state;
        bool await_ready() const noexcept { return state->done; }
        void await_suspend(std::coroutine_handle<> h) { state->waiters.push_back(h); }
        T await_resume() { return state->value ? *state->value : T{}; }
    };

public:
    Completer() : m_state(std::make_shared<State>()) {}
    Completer(const Completer&) = delete;
    Completer& operator=(const Completer&) = delete;
    ~Completer() { finish(); }

    bool isCompleted() const { return m_state->done; }

    void complete(T value)
    {
        if (m_state->done)
            return;
        m_state->value = std::move(value);
        finish();
    }

    // A task that yields the value once complete() has run.
    QCoro::Task<T> future() const { return wait(m_state); }

private:
    static QCoro::Task<T> wait(std::shared_ptr<State> state)
    {
        Awaiter awaiter{state.get()};
        T value = co_await awaiter;
        co_return value;
    }

    void finish()
    {
        if (m_state->done)
            return;
        m_state->done = true;
        auto waiters = std::move(m_state->waiters);
        m_state->waiters.clear();
        for (auto h : waiters) {
            // The state stays alive through the awaiting coroutine's own copy.
            detail::postToEventLoop([h] { h.resume(); });
        }
    }

    std::shared_ptr<State> m_state;
};

}  // namespace zelmo
