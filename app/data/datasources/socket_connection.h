#pragma once

#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

namespace zelmo {

// The one WebSocket the realtime channel holds: open by URL, text frames in and out, a
// handshake signal, errors and the end of the stream. Binary frames are not passed on.
// Handlers run on the event loop; a failure may be reported from inside open() already.
class SocketConnection {
public:
    struct Handlers {
        std::function<void()> handshakeCompleted;
        std::function<void(const QString& error)> handshakeFailed;
        // The server answered the handshake with 401: the token was refused. Reported instead
        // of handshakeFailed when set.
        std::function<void()> handshakeUnauthorized;
        std::function<void(const QString& text)> textReceived;
        std::function<void(const QString& error)> errorOccurred;  // after the handshake
        std::function<void()> closed;
    };

    virtual ~SocketConnection() = default;
    virtual void open(const QUrl& url, Handlers handlers) = 0;
    virtual void sendText(const QString& text) = 0;
    // Closes the outgoing side; the peer's close is reported through `closed`.
    virtual void close() = 0;
};

using SocketConnectionFactory = std::function<std::unique_ptr<SocketConnection>()>;

// QWebSocket: no extra headers, no subprotocol, no pings.
std::unique_ptr<SocketConnection> makeWebSocketConnection();

}  // namespace zelmo
