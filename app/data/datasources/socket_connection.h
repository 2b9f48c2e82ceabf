#pragma once

#include <QString>
#include <QUrl>

#include <chrono>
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
        // A ping was answered: the connection has stayed healthy for a full ping cycle.
        std::function<void()> pingAnswered;
    };

    virtual ~SocketConnection() = default;
    virtual void open(const QUrl& url, Handlers handlers) = 0;
    virtual void sendText(const QString& text) = 0;
    // Closes the outgoing side; the peer's close is reported through `closed`.
    virtual void close() = 0;
};

using SocketConnectionFactory = std::function<std::unique_ptr<SocketConnection>()>;

// How long a WebSocket waits for a quiet peer, and the largest frame it takes in. A server that
// stops answering without closing the connection would otherwise leave it open for good.
struct SocketLimits {
    // An upgrade not answered within this fails the handshake.
    std::chrono::milliseconds handshakeTimeout = std::chrono::seconds(20);
    // Once connected, a ping after this long; no pong and no frame within pongTimeout after it
    // counts as a dropped connection (reported as an error).
    std::chrono::milliseconds pingInterval = std::chrono::seconds(20);
    std::chrono::milliseconds pongTimeout = std::chrono::seconds(10);
    // A frame or message larger than this is refused unread: the connection is closed with an
    // error. Real frames (one message, chat or point) stay far below it.
    qint64 maxFrameBytes = qint64(4) << 20;
};

// QWebSocket: no extra headers, no subprotocol; protocol pings as the limits say.
std::unique_ptr<SocketConnection> makeWebSocketConnection(SocketLimits limits = {});

}  // namespace zelmo
