/*
 * Gives the tests an HTTP client and a WebSocket client that talk to a running server over
 * loopback. Tests get a token from login() or straight from the server, pass it to call() and read
 * the status, raw body and parsed JSON from the answer. openSocket() hands back a client that goes
 * on collecting frames while the event loop runs. HTTP calls go to the fixture's own server unless
 * a test sets target; sockets always go to the fixture's server.
 */
#pragma once

#include "support/event_loop.h"
#include "support/stand_in_server.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrlQuery>
#include <QWebSocket>

#include <gtest/gtest.h>

#include <memory>

namespace zelmo::test {

using Json = nlohmann::ordered_json;

// The status stays 0 when no HTTP answer arrived, for example on a refused connection.
struct HttpAnswer {
    int status = 0;
    QByteArray body;
    Json json;  // null when the body is not JSON
    // value() throws on anything but an object, hence the check first. A missing text reads as an
    // empty string, so tests can compare it without looking for the key.
    std::string error() const { return json.is_object() ? json.value("error", std::string()) : std::string(); }
};

// The server started per test and a plain HTTP client talking to it over loopback.
class DevServerTest : public StandInServerTest {
protected:
    HttpAnswer call(const QByteArray& method, const QString& path, const QString& token = {},
                    const QByteArray& body = {})
    {
        // The path must start with a slash and may carry a query, which has to be percent-encoded
        // already.
        QNetworkRequest request(QUrl((target.isEmpty() ? server.origin() : target) + QStringLiteral("/api") + path));
        if (!token.isEmpty())
            request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
        if (!body.isEmpty())
            request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
        QNetworkReply* reply = nam.sendCustomRequest(request, method, body);
        EXPECT_TRUE(waitUntil([&] { return reply->isFinished(); }));
        HttpAnswer answer;
        answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        answer.body = reply->readAll();
        // With exceptions turned off, text that does not parse, an empty body included, yields a
        // discarded value. It is turned into a plain null below.
        answer.json = Json::parse(answer.body.constBegin(), answer.body.constEnd(), nullptr, false);
        if (answer.json.is_discarded())
            answer.json = nullptr;
        reply->deleteLater();
        return answer;
    }

    // dump() throws on strings that are not valid UTF-8, so deliberately broken bodies go through
    // the byte overload.
    HttpAnswer call(const QByteArray& method, const QString& path, const QString& token, const Json& body)
    {
        return call(method, path, token, QByteArray::fromStdString(body.dump()));
    }

    // Uses EXPECT because ASSERT needs a function returning void. After a failure it returns an
    // empty token, and later calls then go out without an Authorization header.
    QString login(const char* email, const char* password)
    {
        const auto a = call("POST", QStringLiteral("/auth/login"), {},
                            Json{{"email", email}, {"password", password}, {"os", "linux"}, {"app_version", "1.0.0"}});
        EXPECT_EQ(a.status, 200) << a.body.toStdString();
        return a.status == 200 ? QString::fromStdString(a.json["data"]["token"].get<std::string>()) : QString();
    }

    // Seeded users: 1 Alice (owns chat 1), 2 Bob (owns chat 2), 3 Carol (moderator in 1), 4 Dave (banned in 2).
    QString alice() { return server.issueToken(1); }
    QString bob() { return server.issueToken(2); }
    QString carol() { return server.issueToken(3); }
    QString dave() { return server.issueToken(4); }

    // A socket client that keeps every text frame it receives.
    struct SocketClient {
        std::unique_ptr<QWebSocket> ws = std::make_unique<QWebSocket>();
        QList<Json> frames;
        bool closed = false;

        // Frames have to be JSON objects: value() throws on others, including the discarded value
        // stored for text that did not parse.
        bool has(const std::string& type) const
        {
            for (const Json& f : frames)
                if (f.value("type", "") == type)
                    return true;
            return false;
        }
        // Gives the earliest frame of the type, or null when none has come.
        Json first(const std::string& type) const
        {
            for (const Json& f : frames)
                if (f.value("type", "") == type)
                    return f;
            return nullptr;
        }
        void send(const Json& frame) { ws->sendTextMessage(QString::fromStdString(frame.dump())); }
    };

    std::unique_ptr<SocketClient> openSocket(const QString& token, bool expectOpen = true)
    {
        auto client = std::make_unique<SocketClient>();
        // The handlers keep this raw pointer. It stays valid when the unique_ptr is returned,
        // because moving that does not move the client.
        SocketClient* c = client.get();
        QObject::connect(c->ws.get(), &QWebSocket::textMessageReceived, [c](const QString& text) {
            const QByteArray b = text.toUtf8();
            c->frames.append(Json::parse(b.constBegin(), b.constEnd(), nullptr, false));
        });
        QObject::connect(c->ws.get(), &QWebSocket::disconnected, [c] { c->closed = true; });
        QUrl url(server.origin().replace(QStringLiteral("http://"), QStringLiteral("ws://")) +
                 QStringLiteral("/api/socket.io"));
        QUrlQuery q;
        q.addQueryItem(QStringLiteral("token"), token);
        url.setQuery(q);
        // Counted before open(), so that the new connection is sure to raise it. The wait below
        // needs both ends: the server has registered the socket and the client sees itself
        // connected. With expectOpen false the function returns at once and the caller does its
        // own waiting.
        const int before = server.socketCount();
        c->ws->open(url);
        if (expectOpen) {
            EXPECT_TRUE(waitUntil(
                [&] { return server.socketCount() > before && c->ws->state() == QAbstractSocket::ConnectedState; }));
        }
        return client;
    }

    QNetworkAccessManager nam;
    QString target;  // another server's origin for call(); empty: the test's own server
};

}  // namespace zelmo::test
