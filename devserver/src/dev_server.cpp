#include "dev_server.h"

#include "backend.h"
#include "map_tiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QMetaEnum>
#include <QPointer>
#include <QSaveFile>
#include <QSet>
#include <QTimer>
#include <QTcpSocket>
#include <QUrlQuery>
#include <QWebSocket>
#include <QtHttpServer/QAbstractHttpServer>
#include <QtHttpServer/QHttpServerRequest>
#include <QtHttpServer/QHttpServerResponder>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <utility>

namespace zelmo {

using devserver::Json;

namespace {

// The limit is inclusive: a body of exactly 1,048,576 bytes still reaches the router, and one byte
// more is answered 413.
constexpr qsizetype kMaxBody = 1024LL * 1024;

// These strings are what the routing compares with and what the hooks' method filters must match,
// so a filter is written in capitals, such as "GET". A method outside the list becomes "OTHER" and
// can still be matched by an empty filter.
QString methodName(QHttpServerRequest::Method m)
{
    switch (m) {
    case QHttpServerRequest::Method::Get: return QStringLiteral("GET");
    case QHttpServerRequest::Method::Put: return QStringLiteral("PUT");
    case QHttpServerRequest::Method::Delete: return QStringLiteral("DELETE");
    case QHttpServerRequest::Method::Post: return QStringLiteral("POST");
    case QHttpServerRequest::Method::Head: return QStringLiteral("HEAD");
    case QHttpServerRequest::Method::Options: return QStringLiteral("OPTIONS");
    case QHttpServerRequest::Method::Patch: return QStringLiteral("PATCH");
    default: return QStringLiteral("OTHER");
    }
}

// Building the object through Json escapes quotes and control characters in the message, so the
// result stays valid JSON whatever the text holds.
QByteArray errorBody(const QString& message)
{
    return QByteArray::fromStdString(Json{{"error", message.toStdString()}}.dump());
}

}  // namespace

// Returns the first header whose name matches without regard to case. An absent header and one
// with an empty value both come back as an empty array.
QByteArray RecordedRequest::header(const QByteArray& name) const
{
    for (const auto& h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    return {};
}

// The key is matched case-sensitively and the first of several equal keys wins. An absent key
// gives a null string, which a later number conversion reports as a failure.
QString RecordedRequest::queryValue(const QString& key) const
{
    for (const auto& item : query)
        if (item.first == key)
            return item.second;
    return {};
}

// One accepted WebSocket with the user and session its token stood for. DevServer owns both this
// record and ws: they are freed in the disconnected handler, or in the destructor for sockets
// still open then.
struct DevServer::Socket {
    QWebSocket* ws = nullptr;
    qint64 userId = 0;
    qint64 sessionId = 0;
    // Chats this connection asked to follow with join_chat. Membership here does not grant
    // delivery by itself, since deliver checks the right to see the chat again for each frame.
    std::set<qint64> joined;
    bool registered = true;  // gets the user's frames
    // Set when register_user arrives while registrations are being held. releaseRegistrations
    // turns it into registered and clears it.
    bool registrationHeld = false;
};

namespace devserver {

// The HTTP side: every request goes through one handler; the router lives in Backend.
class HttpFront : public QAbstractHttpServer {
public:
    explicit HttpFront(DevServer* owner) : QAbstractHttpServer(owner), m_owner(owner) {}

    // A prepared answer that is used once in place of the router. An empty method matches any
    // request method.
    struct Injected {
        QString method;
        int status;
        QByteArray body;
        QByteArray contentType;
        QByteArray location;  // a redirect's target, when set
    };
    // Keyed by the decoded path as handleRequest builds it, with a leading slash, no doubled or
    // trailing slashes and no query. A key written in another form will not be found.
    std::map<QString, QList<Injected>> injected;
    // A finished answer waiting for release. The socket is a QPointer because the client may
    // disconnect and the socket be destroyed while the answer waits.
    struct Held {
        QPointer<QTcpSocket> socket;
        int status;
        QByteArray body;
        QByteArray contentType;
    };
    std::map<QString, QList<Held>> held;
    QSet<QString> holding;
    // A failure applied after the request was carried out, unlike Injected, which keeps it from
    // being carried out at all.
    struct Failing {
        QString method;
        int status;  // 0: closed without an answer; kCutHalfWay: broken off half-way
        QByteArray body;
    };
    static constexpr int kCutHalfWay = -1;
    std::map<QString, QList<Failing>> failing;
    std::map<QString, QList<int>> losing;  // requests still let through before each lost one
    // Sockets whose requests were swallowed. They stay open and silent until closeLostRequests
    // breaks them off.
    QList<QPointer<QTcpSocket>> lost;
    // One function per path, for the next answer only; setting another before it is used replaces
    // the first.
    std::map<QString, std::function<QByteArray(QByteArray)>> rewrites;
    QString downloadsDir;
    int tileDelayMs = 0;
    // Counts the valid tile requests that reach the renderer. Each of them later adds one to
    // tilesDelivered or tilesDropped, so while delayed tiles are waiting this count is ahead of
    // the sum of the other two.
    int tileRequests = 0;
    int tilesDelivered = 0;
    int tilesDropped = 0;

protected:
    // Returning true tells the base class that the request is taken care of, including the cases
    // where nothing has been written yet because the answer is lost, delayed or held. The stages
    // run in a fixed order: record, lose, work out the answer, rewrite, fail, hold, send. Moving
    // one changes what the hooks mean; for example, a failure placed before the router would leave
    // the backend unchanged.
    bool handleRequest(const QHttpServerRequest& req, QTcpSocket* socket) override
    {
        // A valid upgrade request is claimed without an answer: the base class then hands the
        // connection to the WebSocket side (newWebSocketConnection). A refused one is answered
        // 401 here and not claimed, so the base class closes it after the answer; upgrading
        // first and closing the socket afterwards leaves the WebSocket side reading a closed device.
        if (req.value("Upgrade").compare("websocket", Qt::CaseInsensitive) == 0) {
            const QUrl url = req.url();
            const QString token = QUrlQuery(url).queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded);
            if (url.path() == u"/api/socket.io" && m_owner->m_backend->userForToken(token) != 0)
                return true;
            if (m_owner->m_verbose)
                qInfo().noquote() << "socket refused" << url.path();
            auto responder = makeResponder(req, socket);
            responder.write(errorBody(QStringLiteral("Unauthorized")), {{"Content-Type", "application/json"}},
                            QHttpServerResponder::StatusCode::Unauthorized);
            return false;
        }
        const QUrl url = req.url();
        // The path is split while still encoded and each part decoded afterwards, so an escaped
        // slash stays inside its segment: "/api/a%2Fb" gives "api" and "a/b". Decoding first would
        // give three segments.
        const QString rawPath = url.path(QUrl::FullyEncoded);
        QStringList segments;
        for (const QString& s : rawPath.split(u'/', Qt::SkipEmptyParts))
            segments << QUrl::fromPercentEncoding(s.toUtf8());

        RecordedRequest rec;
        rec.method = methodName(req.method());
        rec.rawPath = rawPath;
        rec.rawQuery = url.query(QUrl::FullyEncoded);
        // Joining the segments normalises the path, so "/api//chats/" is recorded and looked up as
        // "/api/chats". The path as sent stays in rawPath.
        rec.path = u'/' + segments.join(u'/');
        for (const auto& item : req.query().queryItems(QUrl::FullyDecoded))
            rec.query.append({item.first, item.second});
        rec.headers = req.headers();
        rec.body = req.body();
        // Recorded before any hook runs, so lost, held and failed requests appear in the list too.
        // Refused upgrade requests returned earlier and do not.
        m_owner->m_requests.append(rec);

        if (auto losing = this->losing.find(rec.path); losing != this->losing.end()) {
            // Only the front counter runs; the next one starts after this one has been used up.
            // With a skip of 2 the counter goes 2, 1, 0 while two requests pass, and the third
            // finds 0 and is lost.
            int& skip = losing->second.front();
            if (skip-- == 0) {
                losing->second.pop_front();
                if (losing->second.isEmpty())
                    this->losing.erase(losing);
                // The backend is not called for a lost request, so it has no effect on the state.
                // The client sees an open connection with no answer.
                lost.append(QPointer<QTcpSocket>(socket));
                Q_EMIT m_owner->requestReceived(rec.method, rec.path);
                return true;
            }
        }

        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/json";
        QByteArray location;
        // Looks for the oldest prepared answer whose method fits. Entries for other methods are
        // passed over and keep their place in the queue.
        auto it = injected.find(rec.path);
        qsizetype hit = -1;
        if (it != injected.end())
            for (qsizetype i = 0; i < it->second.size() && hit < 0; ++i)
                if (it->second[i].method.isEmpty() || it->second[i].method == rec.method)
                    hit = i;
        if (hit >= 0) {
            // The entry is copied out before the list may be erased, because the iterator and
            // everything in the list are gone after that.
            const Injected inj = it->second.takeAt(hit);
            if (it->second.isEmpty())
                injected.erase(it);
            status = inj.status;
            body = inj.body;
            contentType = inj.contentType;
            location = inj.location;
        } else if (rec.body.size() > kMaxBody) {
            status = 413;
            body = errorBody(QStringLiteral("Request body is too large"));
        } else if (segments.value(0) == u"api") {
            Request r;
            r.method = rec.method;
            // The router gets the path without the "api" prefix, so "/api/chats/5" arrives as
            // "chats" and "5".
            r.segments = segments.mid(1);
            r.query = rec.query;
            r.body = rec.body;
            r.authorization = rec.header("Authorization");
            r.origin = m_owner->origin();
            const Reply reply = m_owner->m_backend->handle(r);
            status = reply.status;
            body = reply.body;
            contentType = reply.contentType;
            // Called after every routed request, reads included. saveState compares the serialised
            // state with the last saved bytes, so an unchanged state causes no write.
            m_owner->saveState();
        } else if (segments.value(0) == u"tiles" && segments.size() == 4 && rec.method == u"GET") {
            int z = 0, x = 0, y = 0;
            // A tile path that parses is answered inside this branch and returns, so rewrites,
            // failures and holds do not reach it. One that does not parse gets a 404 and goes on
            // through those stages like other answers.
            if (devserver::parseTilePath(segments[1], segments[2], segments[3], &z, &x, &y)) {
                ++tileRequests;
                if (tileDelayMs > 0) {
                    answerTileLater(socket, devserver::renderTilePng(z, x, y));
                    Q_EMIT m_owner->requestReceived(rec.method, rec.path);
                    return true;
                }
                ++tilesDelivered;
                body = devserver::renderTilePng(z, x, y);
                makeResponder(req, socket)
                    .write(body, {{"Content-Type", "image/png"}, {"Cache-Control", "max-age=86400"}},
                           QHttpServerResponder::StatusCode::Ok);
                Q_EMIT m_owner->requestReceived(rec.method, rec.path);
                return true;
            }
            status = 404;
            body = errorBody(QStringLiteral("Not found"));
        } else if (segments.value(0) == u"downloads" && segments.size() == 2 && rec.method == u"GET") {
            serveFile(segments[1], &status, &body, &contentType);
        } else if (segments.value(0) == u"pay" && rec.method == u"GET") {
            bool okInvoice = false;
            const qint64 invoice = rec.queryValue(QStringLiteral("invoice")).toLongLong(&okInvoice);
            // A missing or non-numeric invoice is passed on as -1, so the backend chooses the
            // reply for it in the same place as for an unknown number.
            const Reply reply = m_owner->m_backend->completePayment(okInvoice ? invoice : -1);
            status = reply.status;
            body = reply.body;
            contentType = reply.contentType;
            m_owner->saveState();
        } else if (segments.value(0) == u"verify-email" && segments.size() == 1 && rec.method == u"GET") {
            // The link of a confirmation e-mail, opened in a browser.
            const bool confirmed = m_owner->m_backend->confirmEmail(rec.queryValue(QStringLiteral("token")));
            status = confirmed ? 200 : 404;
            body = confirmed ? "<html><body>Your e-mail address is confirmed. You can return to Zelmo.</body></html>"
                             : "<html><body>This confirmation link is unknown or was used already.</body></html>";
            contentType = "text/html; charset=utf-8";
            m_owner->saveState();
        } else {
            status = 404;
            body = errorBody(QStringLiteral("Not found"));
        }
        if (m_owner->m_verbose)
            qInfo().noquote() << rec.method << rawPath << status;
        // The backend has already acted and saved, so the function changes only what the client is
        // told. It runs before the failure step: a cut answer is half of the rewritten body, while
        // a failing status and body replace it altogether.
        if (auto rewrite = rewrites.find(rec.path); rewrite != rewrites.end()) {
            body = rewrite->second(std::move(body));
            rewrites.erase(rewrite);
        }
        if (auto fail = failing.find(rec.path); fail != failing.end()) {
            // Gives the index of the first failure for this method, or the list's size when none
            // fits, in which case the answer goes on unchanged.
            const qsizetype at =
                std::find_if(fail->second.cbegin(), fail->second.cend(),
                             [&](const Failing& f) { return f.method.isEmpty() || f.method == rec.method; }) -
                fail->second.cbegin();
            if (at < fail->second.size()) {
                const Failing f = fail->second.takeAt(at);
                if (fail->second.isEmpty())
                    failing.erase(fail);
                // On a held path the break-off has to wait as well, so status 0 is carried into
                // the held answer and release drops the connection when it meets it.
                if (f.status == 0 && !holding.contains(rec.path)) {
                    dropAnswer(socket);
                    Q_EMIT m_owner->requestReceived(rec.method, rec.path);
                    return true;
                }
                if (f.status == kCutHalfWay) {
                    // The answer as worked out, its whole length announced, broken off half-way.
                    auto responder = makeResponder(req, socket);
                    responder.writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(status));
                    responder.writeHeader("Content-Type", contentType);
                    // The full length is announced but half the bytes follow: for a body of 1001
                    // bytes the client is promised 1001 and receives 500 before the connection
                    // closes, which lets it recognise the answer as incomplete.
                    responder.writeHeader("Content-Length", QByteArray::number(body.size()));
                    socket->write("\r\n");
                    socket->write(body.left(body.size() / 2));
                    socket->disconnectFromHost();
                    Q_EMIT m_owner->requestReceived(rec.method, rec.path);
                    return true;
                }
                status = f.status;
                body = f.body;
                contentType = "application/json";
            }
        }
        if (holding.contains(rec.path)) {
            // The answer is stored in its final form, so later changes in the backend do not alter
            // what release sends.
            held[rec.path].append({QPointer<QTcpSocket>(socket), status, body, contentType});
            Q_EMIT m_owner->requestReceived(rec.method, rec.path);
            return true;
        }
        auto responder = makeResponder(req, socket);
        const auto code = static_cast<QHttpServerResponder::StatusCode>(status);
        // Bodies over 1 MiB are framed by hand, because the status line, length and blank line
        // must be on the connection before writeInPieces starts. Smaller bodies and redirects go
        // through the responder in one call.
        if (body.size() > kPiece && location.isEmpty()) {
            responder.writeStatusLine(code);
            responder.writeHeader("Content-Type", contentType);
            responder.writeHeader("Content-Length", QByteArray::number(body.size()));
            socket->write("\r\n");
            writeInPieces(socket, std::move(body));
        } else if (location.isEmpty())
            responder.write(body, {{"Content-Type", contentType}}, code);
        else
            responder.write(body, {{"Content-Type", contentType}, {"Location", location}}, code);
        // Emitted once the request is recorded and its answer handed to the socket. The early
        // returns above emit it themselves, so a listener hears of lost and held requests too.
        Q_EMIT m_owner->requestReceived(rec.method, rec.path);
        return true;
    }

    void missingHandler(const QHttpServerRequest& req, QTcpSocket* socket) override
    {
        makeResponder(req, socket)
            .write(errorBody(QStringLiteral("Not found")), {{"Content-Type", "application/json"}},
                   QHttpServerResponder::StatusCode::NotFound);
    }

public:
    // Written straight to the connection, as the tiles are, when the client is still there.
    void release(const QString& path)
    {
        // Holding ends first, so requests arriving from now on are answered directly. The waiting
        // answers are taken out of the map before they are written, oldest first.
        holding.remove(path);
        const QList<Held> answers = held[path];
        held.erase(path);
        for (const Held& answer : answers) {
            if (!answer.socket || answer.socket->state() != QAbstractSocket::ConnectedState)
                continue;
            if (answer.status == 0) {
                dropAnswer(answer.socket);
                continue;
            }
            // The status line and headers are put together as text because the request the
            // responder was made from is no longer at hand. The fixed word "Answer" stands in the
            // reason phrase, which HTTP clients do not need to interpret.
            answer.socket->write(
                "HTTP/1.1 " + QByteArray::number(answer.status) + " Answer\r\nContent-Type: " + answer.contentType +
                "\r\nContent-Length: " + QByteArray::number(answer.body.size()) + "\r\n\r\n" + answer.body);
        }
    }

    // The connection breaks off in the middle of the answer: the client cannot know whether the
    // request was done, and does not send it again (as it may when nothing came back).
    static void dropAnswer(QTcpSocket* socket)
    {
        // Promises 64 bytes and sends 6, so the answer cannot be mistaken for a complete one.
        // disconnectFromHost flushes what is pending before closing, whereas abort could discard
        // these bytes.
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 64\r\n\r\n{\"id\":");
        socket->disconnectFromHost();
    }

private:
    // A long body goes to the connection a piece at a time as it drains, rather than copied whole
    // into the socket's buffer: copying tens of megabytes into fresh memory was most of the time
    // a long sync answer took.
    static constexpr qsizetype kPiece = qsizetype(1) << 20;
    // Keeps the socket's buffer topped up from its bytesWritten signal. For 2.5 MiB the first call
    // queues 1 MiB and stops, since the buffer has reached kPiece; as it drains below that, the
    // second MiB and then the last half follow. The buffer thus holds less than two pieces at a
    // time.
    static void writeInPieces(QTcpSocket* socket, QByteArray body)
    {
        // The connected slot and the local next are separate copies of the lambda, so progress
        // sits in shared memory. The connection handle is shared for another reason: the lambda is
        // created before connect returns the handle it needs.
        auto sent = std::make_shared<qsizetype>(0);
        auto drained = std::make_shared<QMetaObject::Connection>();
        const auto next = [socket, body = std::move(body), sent, drained](qint64 = 0) {
            while (*sent < body.size() && socket->bytesToWrite() < kPiece) {
                const qsizetype n = std::min(kPiece, body.size() - *sent);
                if (socket->write(body.constData() + *sent, n) != n) {
                    QObject::disconnect(*drained);  // the connection is gone
                    return;
                }
                *sent += n;
            }
            if (*sent == body.size())
                QObject::disconnect(*drained);
        };
        *drained = QObject::connect(socket, &QTcpSocket::bytesWritten, socket, next);
        // The first piece has to be pushed by hand; the later calls depend on bytesWritten, which
        // needs something in the buffer. The default argument of next allows this call without a
        // byte count.
        next();
    }

    // Written straight to the connection after the delay, when the client is still there.
    void answerTileLater(QTcpSocket* socket, QByteArray png)
    {
        // The client may give up during the delay, so the socket is tracked by a QPointer instead
        // of a bare pointer that could dangle. A tile whose client has gone counts as dropped.
        QPointer<QTcpSocket> target(socket);
        QTimer::singleShot(tileDelayMs, m_owner, [this, target, png] {
            if (!target || target->state() != QAbstractSocket::ConnectedState) {
                ++tilesDropped;
                return;
            }
            ++tilesDelivered;
            QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nCache-Control: max-age=86400\r\n"
                              "Content-Length: " +
                              QByteArray::number(png.size()) + "\r\n\r\n";
            target->write(head + png);
        });
    }

    void serveFile(const QString& name, int* status, QByteArray* body, QByteArray* contentType)
    {
        // One plain file name from the downloads directory; nothing else of the disk.
        if (name.isEmpty() || name.startsWith(u'.') || name.contains(u'/') || name.contains(u'\\')) {
            *status = 404;
            *body = errorBody(QStringLiteral("Not found"));
            return;
        }
        QFile f(QDir(downloadsDir).filePath(name));
        // The empty check comes before the open because QDir treats an empty path as the current
        // directory, and files there would otherwise be served.
        if (downloadsDir.isEmpty() || !f.open(QIODevice::ReadOnly)) {
            *status = 404;
            *body = errorBody(QStringLiteral("Not found"));
            return;
        }
        *body = f.readAll();
        *contentType = name.endsWith(QStringLiteral(".json")) ? "application/json" : "application/octet-stream";
        // The manifest names its installers on this server, whatever port it runs on.
        if (name == u"versions.json")
            body->replace("{origin}", m_owner->origin().toUtf8());
    }

    DevServer* m_owner;
};

}  // namespace devserver

// Wires the backend, the HTTP front and the clock together but does not listen yet; start does
// that.
DevServer::DevServer(QObject* parent)
    : QObject(parent), m_backend(std::make_unique<devserver::Backend>()),
      m_http(std::make_unique<devserver::HttpFront>(this))
{
    m_verbose = qEnvironmentVariableIsSet("ZELMO_DEVSERVER_VERBOSE");
    // The front is a child QObject too; keep ownership with the unique_ptr only.
    m_http->setParent(nullptr);
    // A push can name users, a chat, or both. Users are served one by one with chat 0, then the
    // chat with user 0; deliver leaves members out of the chat pass, so a member named in the list
    // does not get the frame twice.
    m_backend->setPushSink([this](const QSet<qint64>& users, qint64 chatId, const Json& frame) {
        for (qint64 u : users)
            deliver(u, 0, frame);
        if (chatId)
            deliver(0, chatId, frame);
    });
    connect(m_http.get(), &QAbstractHttpServer::newWebSocketConnection, this, &DevServer::onNewWebSocket);
    m_backend->onVerificationSent = [](const QString& email, const QString& link) {
        // There is no mail here: the link goes to the log for whoever tries the client.
        qInfo().noquote() << "confirmation link for" << email << ":" << link;
    };
    // Attacks end on time also when nobody asks.
    m_attackClock = new QTimer(this);
    // Ticks once a second, but only after start has succeeded.
    m_attackClock->setInterval(1000);
    connect(m_attackClock, &QTimer::timeout, this, &DevServer::settleAttacks);
}

DevServer::~DevServer()
{
    for (Socket* s : std::as_const(m_sockets)) {
        // Disconnected first because abort emits disconnected, and that handler would remove and
        // delete the record this loop is still using.
        s->ws->disconnect(this);
        s->ws->abort();
        delete s->ws;
        delete s;
    }
    m_sockets.clear();
}

QString DevServer::defaultSeedFile()
{
    return QStringLiteral(ZELMO_DEVSERVER_SEED_DIR "/seed.json");
}

// Takes effect at the next start. An empty dir turns saving off, and reset makes start ignore an
// existing state.json and load the seed.
void DevServer::setDataDir(const QString& dir, bool reset)
{
    m_dataDir = dir;
    m_resetData = reset;
}

// Returns false with the reason in lastError. A saved state is preferred to the seed file, and a
// damaged one stops the start instead of falling back to the seed, so it is not overwritten.
bool DevServer::start(quint16 port, QString seedFile)
{
    m_restored = false;
    if (!m_dataDir.isEmpty() && !m_resetData && QFile::exists(QDir(m_dataDir).filePath(QStringLiteral("state.json")))) {
        if (!loadSavedState())
            return false;
        m_restored = true;
    } else if (!m_backend->loadSeed(seedFile, &m_lastError)) {
        return false;
    }
    // Defaults to a "downloads" folder beside the seed file, even when the state came from the
    // data directory. A directory set beforehand is kept.
    if (m_http->downloadsDir.isEmpty())
        m_http->downloadsDir = QFileInfo(seedFile).dir().filePath(QStringLiteral("downloads"));
    // Port 0 lets the system choose a free port; listen returns the one in use, or 0 on failure.
    // m_port therefore holds the real number that origin needs.
    m_port = m_http->listen(QHostAddress::LocalHost, port);
    if (!m_port) {
        m_lastError = QStringLiteral("cannot listen on 127.0.0.1:%1").arg(port);
        return false;
    }
    // Comes after listen, so a start that fails on the port leaves the data directory as it was.
    saveState();
    m_attackClock->start();
    return true;
}

bool DevServer::restoredSavedState() const
{
    return m_restored;
}

bool DevServer::loadSavedState()
{
    const QString path = QDir(m_dataDir).filePath(QStringLiteral("state.json"));
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        m_lastError = QStringLiteral("cannot read %1").arg(path);
        return false;
    }
    const QByteArray bytes = f.readAll();
    // With exceptions turned off, broken JSON gives a discarded value, which is tested before
    // loadState sees it.
    const Json state = Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    QString why;
    if (state.is_discarded() || !m_backend->loadState(state, &why)) {
        m_lastError = QStringLiteral("%1: %2 (start with --reset to begin again from the seed)")
                          .arg(path, state.is_discarded() ? QStringLiteral("not JSON") : why);
        return false;
    }
    // Remembering the file's bytes means the first saveState writes only if the state now
    // serialises differently.
    m_savedBytes = bytes;
    return true;
}

// Safe to call after any operation, since it does nothing without a data directory or when the
// serialised state is unchanged. Failures are logged, not returned, because the callers have no
// use for them in the middle of an answer.
void DevServer::saveState()
{
    if (m_dataDir.isEmpty())
        return;
    const QByteArray bytes = QByteArray::fromStdString(m_backend->saveState().dump(1));
    if (bytes == m_savedBytes)
        return;
    // Password hashes and sign-in tokens: a private folder and file, replaced in one step.
    if (!QDir().mkpath(m_dataDir)) {
        qWarning().noquote() << "devserver: cannot create" << m_dataDir;
        return;
    }
    QFile::setPermissions(m_dataDir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QSaveFile file(QDir(m_dataDir).filePath(QStringLiteral("state.json")));
    // QSaveFile writes to a temporary file and renames it on commit, so a failure at any step here
    // leaves the previous state.json whole. The permissions are narrowed before the contents are
    // written.
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        file.write(bytes) != bytes.size() || !file.commit()) {
        qWarning().noquote() << "devserver: cannot save the state in" << m_dataDir << ":" << file.errorString();
        return;
    }
    // Updated only after a successful commit, so a failed save is tried again at the next call
    // even if nothing has changed since.
    m_savedBytes = bytes;
}

quint16 DevServer::port() const
{
    return m_port;
}

// Built from the port listen returned, so before a successful start it does not name a reachable
// address.
QString DevServer::origin() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

QString DevServer::lastError() const
{
    return m_lastError;
}

void DevServer::setVerbose(bool verbose)
{
    m_verbose = verbose;
}

void DevServer::setDownloadsDir(const QString& dir)
{
    m_http->downloadsDir = dir;
}

void DevServer::setTileDelayMs(int ms)
{
    m_http->tileDelayMs = ms;
}
int DevServer::tileRequests() const
{
    return m_http->tileRequests;
}
int DevServer::tilesDelivered() const
{
    return m_http->tilesDelivered;
}
int DevServer::tilesDropped() const
{
    return m_http->tilesDropped;
}

QList<RecordedRequest> DevServer::requests() const
{
    return m_requests;
}

void DevServer::clearRequests()
{
    m_requests.clear();
}

QList<RecordedFrame> DevServer::receivedFrames() const
{
    return m_frames;
}

int DevServer::socketCount() const
{
    return static_cast<int>(m_sockets.size());
}

// Calls for one path queue up. After a 500 and then a 200, both with an empty method, the first
// request gets 500, the second 200, and the third goes to the router.
void DevServer::respondOnce(const QString& path, int status, const QByteArray& body, const QByteArray& contentType,
                            const QString& method)
{
    m_http->injected[path].append({method, status, body, contentType, {}});
}

void DevServer::redirectOnce(const QString& path, int status, const QString& location, const QString& method)
{
    m_http->injected[path].append({method, status, {}, "application/json", location.toUtf8()});
}

void DevServer::rewriteNextAnswer(const QString& path, std::function<QByteArray(QByteArray)> rewrite)
{
    m_http->rewrites[path] = std::move(rewrite);
}

// Stays in force for every later answer on this path until releaseAnswers, unlike the hooks that
// are used up by one request.
void DevServer::holdAnswers(const QString& path)
{
    m_http->holding.insert(path);
}

// The request is carried out first and only its answer is replaced, so the client is told of a
// failure although the state changed. Status 0 breaks the connection off instead of sending the
// given body.
void DevServer::failNextAnswer(const QString& path, int status, const QByteArray& body, const QString& method)
{
    m_http->failing[path].append({method, status, body});
}

void DevServer::cutNextAnswer(const QString& path, const QString& method)
{
    m_http->failing[path].append({method, devserver::HttpFront::kCutHalfWay, {}});
}

// Gives -1 when the user has no member record in the chat, and 0 when the record has no
// unread_count.
qint64 DevServer::unreadCountOf(qint64 userId, qint64 chatId)
{
    const Json* m = m_backend->member(chatId, userId);
    return m ? m->value("unread_count", qint64(0)) : -1;
}

QStringList DevServer::messageIdsOf(qint64 chatId)
{
    QStringList ids;
    for (const Json& m : m_backend->chat(chatId).messages)
        ids << QString::fromStdString(m["id"].get<std::string>());
    return ids;
}

// skip is the number of requests let through first; 0 loses the next one. Repeated calls queue,
// each counting from the request after the previous loss.
void DevServer::loseRequest(const QString& path, int skip)
{
    m_http->losing[path].append(skip);
}

void DevServer::closeLostRequests()
{
    // The list is emptied before the sockets are touched, so each is dropped at most once. Sockets
    // the client has already closed are passed over.
    for (const QPointer<QTcpSocket>& socket : std::exchange(m_http->lost, {}))
        if (socket && socket->state() == QAbstractSocket::ConnectedState)
            devserver::HttpFront::dropAnswer(socket);
}

// Holds what goes through deliver. Frames sent with pushFrame are written to the sockets directly
// and are not affected.
void DevServer::holdFrames()
{
    m_holdingFrames = true;
}

void DevServer::releaseFrames()
{
    // Cleared before the loop, because deliver would otherwise queue the same frames again.
    // Recipients are worked out now, so a socket that opened or joined while frames were held can
    // receive them.
    m_holdingFrames = false;
    for (const HeldFrame& f : std::exchange(m_heldFrames, {}))
        deliver(f.userId, f.chatId, f.frame);
}

void DevServer::releaseAnswers(const QString& path)
{
    m_http->release(path);
}

int DevServer::heldAnswers(const QString& path) const
{
    // Uses find because indexing the map would insert an empty list, which a const method cannot
    // do.
    const auto it = m_http->held.find(path);
    return it == m_http->held.end() ? 0 : int(it->second.size());
}

QString DevServer::issueToken(qint64 userId)
{
    return m_backend->issueToken(userId);
}

void DevServer::addHistory(qint64 chatId, int count)
{
    static const char* lines[] = {"Anyone at the square?", "The market is busy today", "See you by the fountain at six",
                                  "Who has the keys to the hall?", "Great photos from yesterday, thank you all"};
    for (int i = 0; i < count; ++i) {
        const qint64 sender = 2 + (i / 3) % 2;  // runs of three from Bob and Carol
        m_backend->storeMessage(chatId, sender,
                                QStringLiteral("%1 (#%2)").arg(QString::fromLatin1(lines[i % 5])).arg(i + 1),
                                QStringLiteral("text"), nullptr);
        // A minute apart, the last one a minute ago.
        const std::string at = devserver::Backend::isoIn(-qint64(count - i) * 60).toStdString();
        // The message just stored is the last in the chat, so its times can be moved back here.
        // With a count of 5 the first message is placed five minutes ago and the last one minute
        // ago.
        auto& stored = m_backend->chat(chatId).messages.back();
        stored["sent_at"] = at;
        stored["updated_at"] = at;
    }
    saveState();
}

QList<qint64> DevServer::addBusyAccount(qint64 userId, int chats, int messagesPerChat)
{
    QList<qint64> ids;
    // Called for its check alone, before anything is created, so an unknown user leaves no
    // half-built chats behind.
    m_backend->account(userId);  // 404 for an unknown user
    // The second participant is user 2, or user 3 when the busy account is user 2 itself, so the
    // two senders differ.
    const qint64 other = userId == 2 ? 3 : 2;
    const int total = chats * messagesPerChat;
    int n = 0;
    for (int i = 0; i < chats; ++i) {
        const qint64 id = m_backend->nextId("chat");
        ids << id;
        const std::string created = devserver::Backend::isoIn(-30LL * 86400).toStdString();
        devserver::Backend::ChatRecord rec;
        rec.base = Json{{"id", id},
                        {"name", QStringLiteral("Квартал %1").arg(i + 1).toStdString()},
                        {"description", "The neighbourhood's chat, open to everybody who lives nearby."},
                        {"icon", "🌳"},
                        {"color", "#43A047"},
                        {"level", 1},
                        {"type", 0},
                        {"owner_id", userId},
                        {"username", nullptr},
                        {"address", nullptr},
                        {"created_at", created},
                        {"updated_at", created},
                        {"allow_points", true},
                        {"allow_messages", true},
                        {"point_creation_fee", 0},
                        {"background", i % 6},
                        {"autoban_enabled", false},
                        {"invite_only", false},
                        {"message_ttl_days", 30}};
        m_backend->chats[id] = std::move(rec);
        m_backend->addMember(id, userId, QStringLiteral("owner"));
        if (m_backend->findAccount(other))
            m_backend->addMember(id, other, QStringLiteral("member"));
        // One square each, on a grid south of the seeded town, a hundred to a row.
        const int row = i / 100;
        const qint64 sq = m_backend->nextId("square");
        // For i = 205 the row is 2 and the column 5, which gives latitude 54.025 and longitude
        // 36.055 before cellCenter is applied. Each chat thus gets its own cell of 0.01 degrees.
        m_backend->squares[sq] = Json{{"id", sq},
                                      {"chat_id", id},
                                      {"latitude", devserver::Backend::cellCenter(54.0 + row * 0.01 + 0.005)},
                                      {"longitude", devserver::Backend::cellCenter(36.0 + (i % 100) * 0.01 + 0.005)},
                                      {"level", 1},
                                      {"created_at", created},
                                      {"last_checkin", nullptr},
                                      {"immunity_until", nullptr}};
        // k restarts in each chat while n runs on through all of them, so times keep rising across
        // the account. With 4 messages in total, the first is dated a day and a minute ago and the
        // last six hours and a minute ago.
        for (int k = 0; k < messagesPerChat; ++k, ++n) {
            const qint64 sender = k % 2 ? userId : other;
            m_backend->storeMessage(
                id, sender,
                QStringLiteral("Встречаемся у фонтана в %1:00, кто идёт? Meet at the fountain (#%2)")
                    .arg(k % 24)
                    .arg(k + 1),
                QStringLiteral("text"), nullptr);
            // Spread over the last day, oldest first across the whole account.
            const std::string at =
                devserver::Backend::isoIn(-qint64(total - n) * 86400 / qMax(total, 1) - 60).toStdString();
            auto& stored = m_backend->chat(id).messages.back();
            stored["sent_at"] = at;
            stored["updated_at"] = at;
            // Overwritten with every message, so the chat ends up with the time of its newest one.
            m_backend->chat(id).base["updated_at"] = at;
        }
    }
    saveState();
    return ids;
}

void DevServer::removeMember(qint64 chatId, qint64 userId)
{
    // The frame goes out while the user is still in the member table; the record is erased only
    // afterwards.
    m_backend->pushChat(chatId, devserver::Backend::frame("chat_updated", Json{{"chat_id", chatId}}));
    m_backend->chat(chatId).members.erase(userId);
    m_backend->touchChat(chatId);
    saveState();
}

void DevServer::revokeSessions(qint64 userId)
{
    m_backend->revokeSessions(userId);
}

qint64 DevServer::balanceOf(qint64 userId) const
{
    return m_backend->balanceOf(userId);
}

void DevServer::setBalance(qint64 userId, qint64 balance)
{
    m_backend->account(userId).balance = balance;
    saveState();
}

void DevServer::setAttackSeconds(qint64 seconds)
{
    m_backend->attackSeconds = seconds;
}

void DevServer::stopClock()
{
    m_backend->stoppedClock = m_backend->now();
}

// The time is converted to UTC and kept as ISO text with milliseconds, so the caller may pass any
// time zone.
void DevServer::stopClockAt(const QDateTime& at)
{
    m_backend->stoppedClock = at.toUTC().toString(Qt::ISODateWithMs);
}

void DevServer::settleAttacks()
{
    // This runs from a timer, and an exception must not travel through Qt's event loop. HttpError
    // has its own handler because its text is in message. After a failure the next tick tries
    // again.
    try {
        if (m_backend->settleAttacks())
            saveState();
    } catch (const std::exception& e) {
        qWarning().noquote() << "devserver: deciding attacks failed:" << e.what();
    } catch (const devserver::HttpError& e) {
        qWarning().noquote() << "devserver: deciding attacks failed:" << e.message;
    }
}

void DevServer::endAttacksNow()
{
    // The expiry is put one millisecond into the past, and settleAttacks is then called directly,
    // so the caller need not wait for the timer.
    const std::string now = QDateTime::currentDateTimeUtc().addMSecs(-1).toString(Qt::ISODateWithMs).toStdString();
    for (auto& [id, square] : m_backend->squares)
        if (devserver::Backend::isUnderAttack(square))
            square["attack"]["expires_at"] = now;
    settleAttacks();
}

QString DevServer::verificationLink(qint64 userId) const
{
    auto it = m_backend->verificationLinks.find(userId);
    return it == m_backend->verificationLinks.end() ? QString() : it->second;
}

// Sends the frame as given to the registered sockets of one user, or of everybody with AllUsers.
// It skips what deliver does: holding, the "_sessions" filter and the chat rules.
void DevServer::pushFrame(qint64 userId, const nlohmann::ordered_json& frame)
{
    const QString text = QString::fromStdString(frame.dump());
    for (Socket* s : std::as_const(m_sockets))
        if (s->registered && (userId == AllUsers || s->userId == userId))
            s->ws->sendTextMessage(text);
}

// Affects connections opened afterwards. When on, a new socket gets no frames until its
// register_user message arrives; sockets already open keep their state.
void DevServer::setRegistersOnRegisterUser(bool on)
{
    m_registersOnRegisterUser = on;
}

void DevServer::holdRegistrations()
{
    m_holdRegistrations = true;
}

void DevServer::releaseRegistrations()
{
    m_holdRegistrations = false;
    // Sockets that were already registered stay so, and those whose register_user was held become
    // registered now. A socket that has not sent it remains unregistered.
    for (Socket* s : std::as_const(m_sockets))
        s->registered = s->registered || std::exchange(s->registrationHeld, false);
}

void DevServer::dropConnections()
{
    // Works on a copy because abort emits disconnected, whose handler takes the entry out of
    // m_sockets. The later pointers in the copy stay valid, as each handler deletes only its own
    // record.
    const QList<Socket*> sockets = m_sockets;
    for (Socket* s : sockets)
        s->ws->abort();
}

// A nonzero userId selects that user's sockets. With 0 the frame goes to sockets that joined the
// chat and whose users may see it but are not members. Unregistered sockets are left out in both
// cases.
void DevServer::deliver(qint64 userId, qint64 chatId, const Json& frame)
{
    if (m_holdingFrames) {
        m_heldFrames.append({userId, chatId, frame});
        return;
    }
    Json out = frame;
    std::set<qint64> sessions;
    // "_sessions" is an instruction to this method and is removed before sending. With [7] only
    // the socket of session 7 qualifies; without the key, or with an empty list, there is no limit
    // by session.
    if (out.contains("_sessions")) {
        for (const Json& sid : out["_sessions"])
            sessions.insert(sid.get<qint64>());
        out.erase("_sessions");
    }
    const QString text = QString::fromStdString(out.dump());
    for (Socket* s : std::as_const(m_sockets)) {
        bool wanted = userId ? s->userId == userId
                             : s->joined.count(chatId) > 0 && !m_backend->memberIds(chatId).contains(s->userId) &&
                                   m_backend->canSeeChat(s->userId, chatId);
        wanted = wanted && s->registered;
        if (wanted && !sessions.empty())
            wanted = sessions.count(s->sessionId) > 0;
        if (wanted)
            s->ws->sendTextMessage(text);
    }
}

void DevServer::onNewWebSocket()
{
    while (m_http->hasPendingWebSocketConnections()) {
        // release hands the socket over from the unique_ptr, so from here on it must be freed
        // through deleteLater or the destructor.
        QWebSocket* ws = m_http->nextPendingWebSocketConnection().release();
        if (!ws)
            continue;
        const QUrl url = ws->requestUrl();
        const QString token = QUrlQuery(url).queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded);
        const qint64 userId = m_backend->userForToken(token);
        if (url.path() != u"/api/socket.io" || userId == 0) {
            if (m_verbose)
                qInfo().noquote() << "socket refused" << url.path();
            ws->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("Unauthorized"));
            ws->deleteLater();
            continue;
        }
        // The session id is read from the token table, which deliver needs for its "_sessions"
        // filter. at is used after userForToken has recognised the token.
        auto* s = new Socket{ws, userId, m_backend->tokens.at(token), {}, !m_registersOnRegisterUser};
        m_sockets.append(s);
        if (m_verbose)
            qInfo().noquote() << "socket open for user" << userId;
        connect(ws, &QWebSocket::textMessageReceived, this,
                [this, ws](const QString& text) { onSocketText(ws, text); });
        // Removes the record from the list and frees it, so later deliveries do not touch a closed
        // socket. ws itself goes through deleteLater because this code runs inside one of its own
        // signals.
        connect(ws, &QWebSocket::disconnected, this, [this, ws] {
            for (qsizetype i = 0; i < m_sockets.size(); ++i) {
                if (m_sockets[i]->ws == ws) {
                    delete m_sockets.takeAt(i);
                    break;
                }
            }
            ws->deleteLater();
        });
    }
}

void DevServer::onSocketText(QWebSocket* ws, const QString& text)
{
    // The record is looked up by pointer for each message; if it has already been removed, the
    // text is ignored.
    Socket* s = nullptr;
    for (Socket* c : std::as_const(m_sockets))
        if (c->ws == ws)
            s = c;
    if (!s)
        return;
    const QByteArray bytes = text.toUtf8();
    const Json frame = Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (frame.is_discarded() || !frame.is_object())
        return;  // malformed frames are dropped, the connection stays
    // Recorded for any JSON object, before its type is looked at, so frames of unknown types are
    // kept as well.
    m_frames.append(RecordedFrame{s->userId, frame});
    const std::string type = frame.value("type", Json("")).is_string() ? frame["type"].get<std::string>() : "";
    const Json data = frame.value("data", Json(nullptr));
    if ((type == "join_chat" || type == "leave_chat") && data.is_object()) {
        const Json& id = data.value("chatId", Json(nullptr));
        // The id is accepted as a number or as a string, so 12 and "12" name the same chat.
        // Anything else leaves 0, which cannot be joined.
        qint64 chatId = 0;
        if (id.is_string())
            chatId = QString::fromStdString(id.get<std::string>()).toLongLong();
        else if (id.is_number_integer())
            chatId = id.get<qint64>();
        if (type == "leave_chat")
            s->joined.erase(chatId);
        else if (chatId > 0 && m_backend->canSeeChat(s->userId, chatId))
            s->joined.insert(chatId);
    }
    // "register_user" only names the user the token already belongs to; another id is ignored.
    if (type == "register_user" && data.is_object() && data.value("user_id", Json(nullptr)) == Json(s->userId)) {
        // While registrations are held the request is only noted and the socket goes on without
        // frames, as if the server had not processed it yet.
        if (m_holdRegistrations)
            s->registrationHeld = true;
        else
            s->registered = true;
    }
    // Emitted last, so a listener already finds the frame recorded and the join or registration
    // applied.
    Q_EMIT frameReceived(s->userId, QString::fromStdString(type));
}

}  // namespace zelmo
