#include "link_forwarder.h"

#include "core/platform/app_links.h"

#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>

namespace zelmo {

LinkForwarder::LinkForwarder(QString socketPath, QObject* parent) : QObject(parent), m_socketPath(std::move(socketPath))
{
    connect(&m_server, &QLocalServer::newConnection, this, &LinkForwarder::onConnection);
}

QString LinkForwarder::defaultSocketPath()
{
    // The runtime directory is the user's own (0700); Qt creates it when it is missing.
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    return dir + QStringLiteral("/zelmo-links");
}

std::optional<QString> LinkForwarder::linkInArguments(const QStringList& arguments)
{
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (isLinkText(arguments.at(i)))
            return arguments.at(i);
    }
    return std::nullopt;
}

bool LinkForwarder::forwardToRunningClient(const QString& link, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(m_socketPath);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(link.toUtf8() + '\n');
    const bool sent = socket.waitForBytesWritten(timeoutMs);
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(timeoutMs);
    return sent;
}

bool LinkForwarder::listen(std::function<void(const QString&)> onLink)
{
    m_onLink = std::move(onLink);
    // Listening with access options replaces an existing socket file, so ask first whether a
    // client answers on it; a file nobody answers on was left by a client that ended abruptly.
    QLocalSocket probe;
    probe.connectToServer(m_socketPath);
    if (probe.waitForConnected(500)) {
        probe.disconnectFromServer();
        return false;
    }
    QLocalServer::removeServer(m_socketPath);
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    return m_server.listen(m_socketPath);
}

void LinkForwarder::onConnection()
{
    while (QLocalSocket* socket = m_server.nextPendingConnection()) {
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QLocalSocket::readyRead, socket, [this, socket, buffer] {
            buffer->append(socket->read(kMaxMessageBytes + 1 - buffer->size()));
            const qsizetype end = buffer->indexOf('\n');
            if (end < 0 && buffer->size() <= kMaxMessageBytes)
                return;
            if (end >= 0 && m_onLink) {
                const QString link = QString::fromUtf8(buffer->left(end));
                // Anything but a link or nothing at all is dropped.
                if (link.isEmpty() || isLinkText(link))
                    m_onLink(link);
            }
            // One link per connection; anything longer is dropped.
            socket->disconnectFromServer();
        });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    }
}

}  // namespace zelmo
