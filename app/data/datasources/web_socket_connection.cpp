#include "data/datasources/socket_connection.h"

#include <QPointer>
#include <QRegularExpression>
#include <QTimer>
#include <QWebSocket>

namespace zelmo {

namespace {

QString secondsText(std::chrono::milliseconds ms)
{
    return QString::number(double(ms.count()) / 1000.0);
}

class WebSocketConnection : public SocketConnection {
public:
    explicit WebSocketConnection(SocketLimits limits) : m_socket(new QWebSocket), m_limits(limits)
    {
        m_socket->setMaxAllowedIncomingFrameSize(quint64(m_limits.maxFrameBytes));
        m_socket->setMaxAllowedIncomingMessageSize(quint64(m_limits.maxFrameBytes));
        // Both timers belong to the socket, so they go with it.
        m_handshakeTimer = new QTimer(m_socket);
        m_handshakeTimer->setSingleShot(true);
        m_watchTimer = new QTimer(m_socket);
        m_watchTimer->setSingleShot(true);
    }

    ~WebSocketConnection() override
    {
        m_socket->disconnect();
        for (QTimer* timer : {m_handshakeTimer, m_watchTimer}) {
            timer->stop();
            timer->disconnect();
        }
        if (m_socket->state() == QAbstractSocket::UnconnectedState) {
            m_socket->deleteLater();
            return;
        }
        // Let a close frame already queued reach the peer; never wait long for it.
        QPointer<QWebSocket> socket = m_socket;
        QObject::connect(m_socket, &QWebSocket::disconnected, m_socket, &QObject::deleteLater);
        QTimer::singleShot(std::chrono::seconds(3), m_socket, [socket] {
            if (socket)
                socket->abort();
        });
        QTimer::singleShot(std::chrono::seconds(4), m_socket, &QObject::deleteLater);
    }

    void open(const QUrl& url, Handlers handlers) override
    {
        m_handlers = std::move(handlers);
        // Handlers are copied before each call: the owner may drop this connection from inside one.
        QObject::connect(m_socket, &QWebSocket::connected, m_socket, [this] {
            m_handshakeDone = true;
            m_handshakeTimer->stop();
            awaitNextPing();
            if (auto h = m_handlers.handshakeCompleted)
                h();
        });
        QObject::connect(m_socket, &QWebSocket::textMessageReceived, m_socket, [this](const QString& text) {
            m_heard = true;
            if (auto h = m_handlers.textReceived)
                h(text);
        });
        // Any part of a frame, and a pong, shows the peer is there.
        QObject::connect(m_socket, &QWebSocket::textFrameReceived, m_socket, [this] { m_heard = true; });
        QObject::connect(m_socket, &QWebSocket::binaryFrameReceived, m_socket, [this] { m_heard = true; });
        QObject::connect(m_socket, &QWebSocket::pong, m_socket, [this] { m_heard = true; });
        QObject::connect(m_socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), m_socket,
                         [this](QAbstractSocket::SocketError) {
                             const QString error = m_socket->errorString();
                             if (!m_handshakeDone) {
                                 // The socket reports the refused upgrade only through its error text.
                                 static const QRegularExpression unauthorized(QStringLiteral("status code: 401\\b"));
                                 m_handshakeTimer->stop();
                                 auto refused = m_handlers.handshakeUnauthorized;
                                 auto failed = m_handlers.handshakeFailed;
                                 if (refused && unauthorized.match(error).hasMatch())
                                     refused();
                                 else if (failed)
                                     failed(error);
                             } else if (auto h = m_handlers.errorOccurred) {
                                 h(error);
                             }
                         });
        QObject::connect(m_socket, &QWebSocket::disconnected, m_socket, [this] {
            m_watchTimer->stop();
            // The socket closes by itself on a frame over the limit, reporting no error.
            if (m_socket->closeCode() == QWebSocketProtocol::CloseCodeTooMuchData && !m_closing) {
                if (auto h = m_handlers.errorOccurred)
                    h(QStringLiteral("closed for a frame over the limit of %1 bytes (%2)")
                          .arg(m_limits.maxFrameBytes)
                          .arg(m_socket->closeReason()));
                return;
            }
            if (auto h = m_handlers.closed)
                h();
        });
        QObject::connect(m_handshakeTimer, &QTimer::timeout, m_socket, [this] {
            giveUp(m_handlers.handshakeFailed,
                   QStringLiteral("no answer to the upgrade within %1 s").arg(secondsText(m_limits.handshakeTimeout)));
        });
        QObject::connect(m_watchTimer, &QTimer::timeout, m_socket, [this] { onWatch(); });
        m_handshakeTimer->start(m_limits.handshakeTimeout);
        m_socket->open(url);
    }

    void sendText(const QString& text) override { m_socket->sendTextMessage(text); }

    void close() override
    {
        m_closing = true;
        m_handshakeTimer->stop();
        m_watchTimer->stop();
        m_socket->close();
    }

private:
    void awaitNextPing()
    {
        m_pingSent = false;
        m_watchTimer->start(m_limits.pingInterval);
    }

    void onWatch()
    {
        if (!m_pingSent) {
            m_heard = false;
            m_pingSent = true;
            m_socket->ping();
            m_watchTimer->start(m_limits.pongTimeout);
        } else if (m_heard) {
            awaitNextPing();
            if (auto h = m_handlers.pingAnswered)
                h();
        } else {
            giveUp(m_handlers.errorOccurred,
                   QStringLiteral("no answer to a ping within %1 s").arg(secondsText(m_limits.pongTimeout)));
        }
    }

    // A quiet peer ends this connection: the failure is reported once and the socket aborted,
    // so nothing more arrives from it.
    void giveUp(std::function<void(const QString&)> report, const QString& error)
    {
        m_handlers = {};
        m_handshakeTimer->stop();
        m_watchTimer->stop();
        m_socket->abort();
        if (report)
            report(error);
    }

    QWebSocket* m_socket;  // deleted later: it may be dropped inside one of its own signals
    SocketLimits m_limits;
    QTimer* m_handshakeTimer;
    QTimer* m_watchTimer;  // the next ping, then the wait for its answer
    Handlers m_handlers;
    bool m_handshakeDone = false;
    bool m_pingSent = false;
    bool m_heard = false;
    bool m_closing = false;
};

}  // namespace

std::unique_ptr<SocketConnection> makeWebSocketConnection(SocketLimits limits)
{
    return std::make_unique<WebSocketConnection>(limits);
}

}  // namespace zelmo
