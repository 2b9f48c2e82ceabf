#include "support/stand_in_server.h"

#include "data/datasources/http_client.h"
#include "support/event_loop.h"

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>

#include <algorithm>
#include <stdexcept>

namespace zelmo::test {

StandInServerTest::StandInServerTest()
{
    if (!server.start())
        throw std::runtime_error("the stand-in server did not start: " + server.lastError().toStdString());
    pointClientAt(server.origin());
}

StandInServerTest::~StandInServerTest()
{
    // Requests the test left in flight (a sync, a page) are answered while the server is still
    // here, and the tasks awaiting them run out, so none is left suspended when the test ends.
    QNetworkAccessManager* network = HttpClient::networkManager();
    waitUntil([network] {
        const QList<QNetworkReply*> replies = network->findChildren<QNetworkReply*>(Qt::FindDirectChildrenOnly);
        return std::none_of(replies.begin(), replies.end(), [](QNetworkReply* r) { return r->isRunning(); });
    });
    runUntilQuiet(1000, true);
    // The variables belong to the whole process; left set, they would point the next test at a
    // server that is gone.
    qunsetenv("ZELMO_SERVER_URL");
    qunsetenv("ZELMO_TILE_HOST");
}

void StandInServerTest::signIn(qint64 userId)
{
    platform.secureStorage->values.insert(QStringLiteral("jwt_token"), server.issueToken(userId));
}

// The flag lets pointClientAt move the tile address along whenever the origin changes.
void StandInServerTest::serveTiles()
{
    m_tiles = true;
    qputenv("ZELMO_TILE_HOST", (m_origin + QStringLiteral("/tiles")).toUtf8());
}

void StandInServerTest::pointClientAt(const QString& origin)
{
    // Set before serveTiles(), which builds the tile address from it.
    m_origin = origin;
    qputenv("ZELMO_SERVER_URL", origin.toUtf8());
    if (m_tiles)
        serveTiles();
}

QString StandInServerTest::unusedOrigin()
{
    // Listening without a port number makes the system pick a free one. After the close nothing
    // listens there, until some other program takes the port, so use the origin soon.
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost))
        throw std::runtime_error("no free port on 127.0.0.1");
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("http://127.0.0.1:%1").arg(port);
}

QList<RecordedRequest> StandInServerTest::requestsTo(const QString& path) const
{
    QList<RecordedRequest> out;
    for (const RecordedRequest& r : server.requests())
        if (r.path == path)
            out.append(r);
    return out;
}

// Counts a request when both method and path match exactly; && binds tighter than the conditional.
int StandInServerTest::requestsTo(const QString& method, const QString& path) const
{
    int n = 0;
    for (const RecordedRequest& r : server.requests())
        n += r.method == method && r.path == path ? 1 : 0;
    return n;
}

std::optional<RecordedRequest> StandInServerTest::lastRequest(const QString& method, const QString& path) const
{
    // Searching this list from the back finds the newest match first.
    const QList<RecordedRequest> all = server.requests();
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        if (it->method == method && it->path == path)
            return *it;
    return std::nullopt;
}

}  // namespace zelmo::test
