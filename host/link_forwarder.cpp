#include "link_forwarder.h"

#include "core/platform/app_links.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QStandardPaths>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace zelmo {

LinkForwarder::LinkForwarder(QString socketPath, QObject* parent) : QObject(parent), m_socketPath(std::move(socketPath))
{
    connect(&m_server, &QLocalServer::newConnection, this, &LinkForwarder::onConnection);
}

QString LinkForwarder::defaultSocketPath()
{
    return socketPathFor(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation),
                         QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
                             QStringLiteral("/zelmo-runtime"));
}

QString LinkForwarder::socketPathFor(const QString& runtimeDir, const QString& fallbackDir)
{
    // Never a shared folder: another user could create the socket first, take the links (they
    // carry referral codes) and keep the client from starting.
    for (const QString& dir : {runtimeDir, fallbackDir}) {
        if (dir.isEmpty() || !ensurePrivateFolder(dir))
            continue;
        QString path = dir + QStringLiteral("/zelmo-links");
        if (QFile::encodeName(path).size() < qsizetype(sizeof(sockaddr_un::sun_path)))
            return path;
    }
    return {};
}

bool LinkForwarder::ensurePrivateFolder(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    QDir().mkpath(QFileInfo(path).path());
    ::mkdir(native.constData(), 0700);
    struct stat st {};
    // A folder others could enter may already hold their socket: it is not used.
    return ::lstat(native.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
           (st.st_mode & 077) == 0;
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
    if (m_socketPath.isEmpty())
        return false;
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
    if (m_socketPath.isEmpty())
        return false;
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
