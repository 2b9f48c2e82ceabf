#pragma once

#include "data/datasources/socket_connection.h"

#include <QCoro/QCoroTask>

#include <optional>

namespace zelmo::fuzz {

// A socket whose handshake completes inside open(); the target hands it frames. `current`
// names the connection the channel holds now.
class LoopConnection : public SocketConnection {
public:
    explicit LoopConnection(LoopConnection** current) : m_current(current) { *m_current = this; }
    ~LoopConnection() override
    {
        if (*m_current == this)
            *m_current = nullptr;
    }
    void open(const QUrl&, Handlers handlers) override
    {
        m_handlers = std::move(handlers);
        m_handlers.handshakeCompleted();
    }
    void sendText(const QString&) override {}
    void close() override {}
    void receive(const QString& text) { m_handlers.textReceived(text); }

private:
    LoopConnection** m_current;
    Handlers m_handlers;
};

inline QCoro::Task<std::optional<QString>> fixedToken()
{
    co_return QStringLiteral("token");
}

}  // namespace zelmo::fuzz
