#pragma once

#include "data/datasources/api_data_source.h"
#include "data/datasources/http_client.h"
#include "data/datasources/socket_data_source.h"
#include "data/local/local_database.h"
#include "data/sync/sync_service.h"

#include "integration/realtime/prompt_scheduler.h"
#include "support/await_task.h"
#include "support/event_loop.h"
#include "support/stand_in_server.h"

#include <QCoro/QCoroTask>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <gtest/gtest.h>

namespace zelmo::test {

// The stand-in server on loopback, a real store in the test's directory, the REST client, the
// realtime channel and the sync service, wired as the application wires them.
class RealtimeTest : public StandInServerTest {
protected:
    void SetUp() override
    {
        test::awaitTask(db.init(platform.paths->databasesPath()));
        api = std::make_shared<ApiDataSource>(HttpClient::create(), platform.api());
        startServices();
    }

    void TearDown() override
    {
        sync.reset();
        socket.reset();
        drainEvents();
    }

    // The client closed and started again on the same store file, not yet signed in to the sync.
    void restart()
    {
        sync.reset();
        socket.reset();
        drainEvents();
        db.closeForTesting();
        test::awaitTask(db.init(platform.paths->databasesPath()));
        startServices();
    }

    void startServices()
    {
        SocketDataSource::Options o;
        o.scheduler = scheduler;
        o.log = [this](const QString& line) {
            socketLogs << line;
            if (traceAll)
                trace << QStringLiteral("[socket] ") + line;
        };
        socket = std::make_unique<SocketDataSource>(SocketDataSource::tokenFromSecureStorage(platform.secureStorage),
                                                    std::move(o));
        sync = std::make_unique<SyncService>(api, db, SyncService::EncryptedMessageHandler(), *socket,
                                             [this](const QString& line) {
                                                 syncLogs << line;
                                                 if (traceAll)
                                                     trace << line;
                                             });
    }

    int framesFrom(qint64 userId, const char* type) const
    {
        int n = 0;
        for (const RecordedFrame& f : server.receivedFrames())
            n += (f.userId == userId && f.frame.value("type", "") == type) ? 1 : 0;
        return n;
    }

    // A message posted by another user with their own HTTP client; its id.
    QString postAs(qint64 userId, const QString& chatId, const QString& content)
    {
        QNetworkRequest request(QUrl(server.origin() + QStringLiteral("/api/messages")));
        request.setRawHeader("Authorization", "Bearer " + server.issueToken(userId).toUtf8());
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
        Json body{{"chat_id", json::str(chatId)}, {"content", json::str(content)}};
        QNetworkReply* reply = nam.post(request, QByteArray::fromStdString(body.dump()));
        EXPECT_TRUE(waitUntil([&] { return reply->isFinished(); }));
        const QByteArray answer = reply->readAll();
        reply->deleteLater();
        const Json j = Json::parse(answer.constBegin(), answer.constEnd(), nullptr, false);
        const Json& m = j.contains("data") ? j["data"] : j;
        if (traceAll && m.is_object())
            trace
                << QStringLiteral("[test] posted %1 at %2").arg(content, json::displayText(m.value("sent_at", Json())));
        EXPECT_TRUE(m.is_object() && m.contains("id")) << answer.toStdString();
        return m.is_object() && m.contains("id") ? json::displayText(m["id"]).remove(QLatin1Char('"')) : QString();
    }

    // A request of a user with their own token (another member, or the user on another device);
    // the answer's status.
    int callAs(qint64 userId, const QByteArray& method, const QString& path, const Json& body = Json::object())
    {
        QNetworkRequest request(QUrl(server.origin() + path));
        request.setRawHeader("Authorization", "Bearer " + server.issueToken(userId).toUtf8());
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
        QNetworkReply* reply = nam.sendCustomRequest(request, method, QByteArray::fromStdString(body.dump()));
        EXPECT_TRUE(waitUntil([&] { return reply->isFinished(); }));
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        reply->deleteLater();
        return status;
    }

    std::optional<Chat> chat(qint64 id) { return test::awaitTask(db.getChatById(id)); }
    qint64 unread(qint64 chatId)
    {
        const auto c = chat(chatId);
        return c ? c->unreadCount() : -1;
    }
    QList<Message> messages(const QString& chatId) { return test::awaitTask(db.getMessages(chatId, 1000)); }
    bool hasMessage(const QString& chatId, const QString& id)
    {
        for (const Message& m : messages(chatId))
            if (m.id() == id)
                return true;
        return false;
    }
    std::optional<QString> lastSyncAt() { return test::awaitTask(db.getSyncMeta()); }

    // Signs the user in and waits for the initial sync, the socket registration, the catch-up
    // that follows a registration completed after the sync began, and the one that follows the
    // server's first frame (which shows it took the registration); the log starts empty after.
    void startAs(qint64 userId);
    void startAsAlice() { startAs(1); }

    // Notes when the client has the answer to a request for one path; start it before the request.
    class ReplyWatch {
    public:
        explicit ReplyWatch(QString path)
        {
            m_connection =
                QObject::connect(HttpClient::networkManager(), &QNetworkAccessManager::finished,
                                 [this, path](QNetworkReply* r) { m_answers += r->url().path() == path ? 1 : 0; });
        }
        ~ReplyWatch() { QObject::disconnect(m_connection); }
        // Waits for `answers` answers, then lets what they started settle.
        bool wait(int answers = 1)
        {
            const bool ok = waitUntil([this, answers] { return m_answers >= answers; });
            drainEvents();
            return ok;
        }
        int answers() const { return m_answers; }

    private:
        QMetaObject::Connection m_connection;
        int m_answers = 0;
    };

    std::unique_ptr<LocalDatabase> dbOwned = LocalDatabase::create();

    LocalDatabase& db = *dbOwned;
    QNetworkAccessManager nam;
    std::shared_ptr<ApiDataSource> api;
    std::shared_ptr<PromptScheduler> scheduler = std::make_shared<PromptScheduler>();
    QStringList socketLogs;
    QStringList syncLogs;
    // With traceAll, both logs and the test's own steps in one list, in the order they happened.
    bool traceAll = false;
    QStringList trace;
    std::unique_ptr<SocketDataSource> socket;
    std::unique_ptr<SyncService> sync;
};

inline void RealtimeTest::startAs(qint64 userId)
{
    signIn(userId);
    ReplyWatch syncs(QStringLiteral("/api/sync"));
    test::awaitTask(sync->initialize(userId));
    ASSERT_TRUE(waitUntil([&] { return lastSyncAt().has_value() && framesFrom(userId, "register_user") == 1; }));
    ASSERT_TRUE(syncs.wait(2));
    server.pushFrame(userId, Json::parse(R"({"type":"qr_activated","data":{"event_id":0}})"));
    ASSERT_TRUE(syncs.wait(3));
    syncLogs.clear();
}

}  // namespace zelmo::test
