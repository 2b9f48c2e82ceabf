#pragma once
// A TCP relay on 127.0.0.1 in front of a server, which can stop passing the server's bytes on
// while keeping the connections open: a server that goes quiet without closing anything.

#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>
#include <vector>

namespace zelmo::test {

class StallingRelay : public QObject {
public:
    explicit StallingRelay(quint16 serverPort) : m_serverPort(serverPort)
    {
        m_listener.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_listener, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* client = m_listener.nextPendingConnection())
                relay(client);
        });
    }

    QString origin() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_listener.serverPort()); }
    // Connections opened from now on pass nothing from the server on (or everything again).
    void setStallNewConnections(bool stalled) { m_stallNew = stalled; }
    // The connections open now pass nothing more from the server on, for good.
    void stallOpenConnections()
    {
        for (const auto& pair : m_pairs)
            pair->stalled = true;
    }
    int connectionCount() const { return int(m_pairs.size()); }
    // How many reads from the server were passed on to a client so far.
    int passedReads() const { return m_passedReads; }

private:
    struct Pair {
        QPointer<QTcpSocket> client;
        QPointer<QTcpSocket> server;
        QByteArray pending;  // from the client before the server side connected
        bool stalled = false;
    };

    void relay(QTcpSocket* client)
    {
        auto pair = std::make_shared<Pair>();
        pair->client = client;
        pair->server = new QTcpSocket(this);
        pair->stalled = m_stallNew;
        client->setParent(this);
        m_pairs.push_back(pair);
        QTcpSocket* server = pair->server;
        QObject::connect(server, &QTcpSocket::connected, this,
                         [pair] { pair->server->write(std::exchange(pair->pending, {})); });
        QObject::connect(client, &QTcpSocket::readyRead, this, [pair] {
            const QByteArray bytes = pair->client->readAll();
            if (pair->server && pair->server->state() == QAbstractSocket::ConnectedState)
                pair->server->write(bytes);
            else
                pair->pending += bytes;
        });
        QObject::connect(server, &QTcpSocket::readyRead, this, [this, pair] {
            const QByteArray bytes = pair->server->readAll();  // dropped while stalled
            if (!pair->stalled && pair->client) {
                pair->client->write(bytes);
                ++m_passedReads;
            }
        });
        const auto closeBoth = [pair] {
            if (pair->client)
                pair->client->disconnectFromHost();
            if (pair->server)
                pair->server->disconnectFromHost();
        };
        QObject::connect(client, &QTcpSocket::disconnected, this, closeBoth);
        QObject::connect(server, &QTcpSocket::disconnected, this, closeBoth);
        server->connectToHost(QHostAddress::LocalHost, m_serverPort);
    }

    quint16 m_serverPort;
    QTcpServer m_listener;
    std::vector<std::shared_ptr<Pair>> m_pairs;
    bool m_stallNew = false;
    int m_passedReads = 0;
};

}  // namespace zelmo::test
