#include "data/datasources/socket_connection.h"

#include <QPointer>
#include <QRegularExpression>
#include <QTimer>
#include <QWebSocket>

namespace zelmo {

namespace {

class WebSocketConnection : public SocketConnection {
public:
    WebSocketConnection() : m_socket(new QWebSocket) {}

    ~WebSocketConnection() override
    {
        m_socket->disconnect();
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
            if (auto h = m_handlers.handshakeCompleted)
                h();
        });
        QObject::connect(m_socket, &QWebSocket::textMessageReceived, m_socket, [this](const QString& text) {
            if (auto h = m_handlers.textReceived)
                h(text);
        });
        QObject::connect(m_socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), m_socket, [this](QAbstractSocket::SocketError) {
            const QString error = m_socket->errorString();
            if (!m_handshakeDone) {
                // The socket reports the refused upgrade only through its error text.
                static const QRegularExpression unauthorized(QStringLiteral("status code: 401\\b"));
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
            if (auto h = m_handlers.closed)
                h();
        });
        m_socket->open(url);
    }

    void sendText(const QString& text) override { m_socket->sendTextMessage(text); }

    void close() override { m_socket->close(); }

private:
    QWebSocket* m_socket;  // deleted later: it may be dropped inside one of its own signals
    Handlers m_handlers;
    bool m_handshakeDone = false;
};

}  // namespace

std::unique_ptr<SocketConnection> makeWebSocketConnection()
{
    return std::make_unique<WebSocketConnection>();
}

}  // namespace zelmo
