#pragma once

#include "core/async/scheduler.h"
#include "support/fake_scheduler.h"
#include "data/datasources/socket_connection.h"

#include <QCoro/QCoroTask>
#include <QStringList>

#include <coroutine>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace zelmo::test {

// What one fake connection saw and how to play its peer. Outlives the connection object.
struct FakeSocket {
    QUrl url;
    SocketConnection::Handlers handlers;
    QStringList sent;
    bool closed = false;
    // Kept apart from closed, since a connection can be dropped without close() having been
    // called.
    bool destroyed = false;

    void completeHandshake() { call(handlers.handshakeCompleted); }
    void failHandshake(const QString& e = QStringLiteral("refused")) { call(handlers.handshakeFailed, e); }
    void receive(const QString& text) { call(handlers.textReceived, text); }
    void fail(const QString& e = QStringLiteral("reset")) { call(handlers.errorOccurred, e); }
    void endStream() { call(handlers.closed); }
    void answerPing() { call(handlers.pingAnswered); }

private:
    // A copy, as a real socket would: the owner may drop the connection from inside.
    template <typename F, typename... A>
    static void call(const F& f, A&&... a)
    {
        // A handler that is not set is skipped, so playing the peer before open() does nothing.
        if (auto copy = f)
            copy(std::forward<A>(a)...);
    }
};

class FakeConnection : public SocketConnection {
public:
    explicit FakeConnection(std::shared_ptr<FakeSocket> s) : m_s(std::move(s)) {}
    ~FakeConnection() override { m_s->destroyed = true; }
    void open(const QUrl& url, Handlers handlers) override
    {
        m_s->url = url;
        m_s->handlers = std::move(handlers);
    }
    void sendText(const QString& text) override { m_s->sent << text; }
    void close() override { m_s->closed = true; }

private:
    std::shared_ptr<FakeSocket> m_s;
};

struct FakeConnections {
    std::vector<std::shared_ptr<FakeSocket>> opened;

    SocketConnectionFactory factory()
    {
        // Captures this, so the FakeConnections object must stay in place for as long as the
        // factory is used.
        return [this] {
            opened.push_back(std::make_shared<FakeSocket>());
            return std::make_unique<FakeConnection>(opened.back());
        };
    }
    // Needs at least one opened connection. The reference survives later openings, because the
    // vector holds pointers and the sockets themselves do not move.
    FakeSocket& last() { return *opened.back(); }
};

// A token read that stays pending until released, to act in the middle of it.
class TokenGate {
public:
    auto wait()
    {
        struct Awaiter {
            TokenGate* gate;
            // Suspends even when a value was released earlier, so each wait needs a release that
            // comes after it.
            bool await_ready() const noexcept { return false; }
            void await_suspend(std::coroutine_handle<> h) { gate->m_waiting.push_back(h); }
            std::optional<QString> await_resume() const { return gate->m_value; }
        };
        return Awaiter{this};
    }
    void release(std::optional<QString> value)
    {
        m_value = std::move(value);
        // The list is emptied before anyone is resumed. A resumed coroutine may wait on the gate
        // again, which would otherwise grow the vector during the loop; now it joins the next
        // release.
        auto waiting = std::exchange(m_waiting, {});
        for (auto h : waiting)
            h.resume();
    }
    int waitingCount() const { return static_cast<int>(m_waiting.size()); }

private:
    std::vector<std::coroutine_handle<>> m_waiting;
    std::optional<QString> m_value;
};

// The gate is held by pointer and must outlive the task.
inline QCoro::Task<std::optional<QString>> readThrough(TokenGate* gate)
{
    co_return co_await gate->wait();
}

}  // namespace zelmo::test
