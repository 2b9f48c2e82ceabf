/*
 * Listens on a free loopback port and plays the server side of an HTTP exchange under the test's
 * control. Bytes gather per socket in onData until a whole request is there; it is recorded in
 * m_seen and then left unanswered, parked in m_held, or passed to answer, which picks a reply,
 * writes it and closes the connection. It all runs on Qt signals and timers, so the test has to
 * keep an event loop turning, and a reply must be queued before its request is answered.
 */
#pragma once
// A minimal HTTP/1.1 peer on 127.0.0.1 for the HTTP frame's tests: records each request and
// answers with the queued replies (or the default one), or stays silent.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

namespace zelmo::test {

struct SeenRequest {
    QByteArray method;
    QByteArray target;                     // path and query exactly as sent
    QMap<QByteArray, QByteArray> headers;  // lower-case names
    QByteArray body;
};

struct CannedReply {
    int status = 200;
    QByteArray body = "{}";
    QByteArray contentType = "application/json";
    bool announceLength = true;  // without it the body ends with the connection
    int dripMs = 0;              // sends the body one byte per this many milliseconds
};

class LoopbackResponder : public QObject {
public:
    LoopbackResponder()
    {
        // Port 0 lets the system pick a free port; origin() reads the chosen number back.
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // One signal can stand for several waiting connections, so take them until none is
            // left.
            while (QTcpSocket* s = m_server.nextPendingConnection()) {
                s->setParent(this);
                QObject::connect(s, &QTcpSocket::readyRead, this, [this, s] { onData(s); });
            }
        });
    }

    QString origin() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }
    void reply(CannedReply r) { m_queue.append(std::move(r)); }
    // Answers every request for this path (query left out) with the same reply, ahead of the queue.
    void replyTo(const QByteArray& path, CannedReply r) { m_byPath.insert(path, std::move(r)); }
    void setSilent(bool silent) { m_silent = silent; }
    // Holds answers back until release(); each request then gets the next queued reply.
    void setHolding(bool holding) { m_holding = holding; }
    // Answers in order of arrival. No path is handed on, so replyTo() entries for the held paths
    // are not consulted, and m_holding stays set for later requests.
    void release()
    {
        const auto held = m_held;
        m_held.clear();
        for (QTcpSocket* s : held)
            answer(s);
    }
    const QList<SeenRequest>& seen() const { return m_seen; }

private:
    // Parses from the start of the buffer on each arrival of data; a partial request stays
    // buffered and nothing is recorded until its body is complete.
    void onData(QTcpSocket* s)
    {
        QByteArray& buf = m_buffers[s];
        buf += s->readAll();
        const qsizetype end = buf.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        SeenRequest req;
        const QList<QByteArray> lines = buf.left(end).split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        req.method = first.value(0);
        req.target = first.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                req.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
        }
        // A missing or unreadable length counts as 0. With the blank line found at 40 and a length
        // of 2, the buffer must hold 40 + 4 + 2 = 46 bytes.
        const qsizetype length = req.headers.value("content-length", "0").toLongLong();
        if (buf.size() < end + 4 + length)
            return;
        req.body = buf.mid(end + 4, length);
        buf.remove(0, end + 4 + length);
        m_seen.append(req);
        // Checked after recording and before holding: a silent peer still fills seen(), and
        // silence wins over holding.
        if (m_silent)
            return;
        if (m_holding) {
            m_held.append(s);
            return;
        }
        answer(s, req.target.split('?').value(0));
    }

    // A reply set for the path wins and stays in place for reuse; otherwise the queue gives up its
    // first entry, and an empty queue yields the default 200 with "{}".
    void answer(QTcpSocket* s, const QByteArray& path = {})
    {
        const CannedReply r = m_byPath.contains(path) ? m_byPath.value(path)
                              : m_queue.isEmpty()     ? CannedReply{}
                                                      : m_queue.takeFirst();
        QByteArray out = "HTTP/1.1 " + QByteArray::number(r.status) + " X\r\n";
        if (!r.contentType.isEmpty())
            out += "Content-Type: " + r.contentType + "\r\n";
        if (r.announceLength)
            out += "Content-Length: " + QByteArray::number(r.body.size()) + "\r\n";
        out += "Connection: close\r\n\r\n";
        if (r.dripMs > 0) {
            s->write(out);
            drip(s, r.body, r.dripMs);
            return;
        }
        s->write(out + r.body);
        s->disconnectFromHost();
    }

    // Writes one byte, then reschedules itself with the rest: "abc" at 10 ms sends a at 0, b at
    // 10, c at 20 and disconnects at 30.
    void drip(QTcpSocket* s, QByteArray rest, int everyMs)
    {
        if (rest.isEmpty()) {
            s->disconnectFromHost();
            return;
        }
        s->write(rest.left(1));
        // The socket may be deleted or closed while the timer runs; either one ends the drip.
        QPointer<QTcpSocket> alive = s;
        QTimer::singleShot(everyMs, this, [this, alive, rest, everyMs] {
            if (alive && alive->state() == QAbstractSocket::ConnectedState)
                drip(alive, rest.mid(1), everyMs);
        });
    }

    QTcpServer m_server;
    QList<CannedReply> m_queue;
    QMap<QByteArray, CannedReply> m_byPath;
    QList<SeenRequest> m_seen;
    QMap<QTcpSocket*, QByteArray> m_buffers;
    bool m_silent = false;
    bool m_holding = false;
    QList<QTcpSocket*> m_held;
};

}  // namespace zelmo::test
