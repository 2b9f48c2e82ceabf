// How long the UI thread stays away during a first sync against a running stand-in server: the
// client's store, REST client and sync service on this thread, the chat list's publications
// taken by the list's container and model as the window's list takes them, and a probe timer
// every 10 ms. Prints the longest gap
// between two probe ticks (what a click or a paint would have waited at most), how many gaps
// passed 100 ms, and the sync's length.
// Run: devserver --busy-account 1:10000:10 --port P, then
//      bench_first_sync_probe http://127.0.0.1:P [email password]
#include "support/await_task.h"

#include "core/platform/secure_storage.h"
#include "core/platform/sqlite_access.h"
#include "data/datasources/api_data_source.h"
#include "data/datasources/http_client.h"
#include "data/datasources/socket_data_source.h"
#include "data/local/local_database.h"
#include "data/sync/sync_service.h"
#include "presentation/bloc/chats_list/chats_list_bloc.h"
#include "presentation/pages/chats/chat_list_model.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

using namespace zelmo;

namespace {

class ProbeDirs : public SqliteAccess {
public:
    QString databasesPath() override { return dir.path() + QStringLiteral("/databases"); }
    QTemporaryDir dir;
};

class TokenOnly : public SecureStorage {
public:
    explicit TokenOnly(QString token) : m_token(std::move(token)) {}
    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        if (key == QLatin1String("jwt_token"))
            co_return m_token;
        co_return std::nullopt;
    }
    QCoro::Task<> write(QString, QString) override { co_return; }
    QCoro::Task<> remove(QString) override { co_return; }

private:
    QString m_token;
};

class NoConnection : public SocketConnection {
public:
    void open(const QUrl&, Handlers) override {}
    void sendText(const QString&) override {}
    void close() override {}
};

QCoro::Task<std::optional<QString>> noToken()
{
    co_return std::nullopt;
}

// The list's refresh: the probe's own sync is the only one.
QCoro::Task<> noRefresh()
{
    co_return;
}

QString signIn(const QString& origin, const QString& email, const QString& password)
{
    QNetworkAccessManager nam;
    QNetworkRequest request(QUrl(origin + QStringLiteral("/api/auth/login")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    const Json body{{"email", email.toStdString()}, {"password", password.toStdString()}};
    QNetworkReply* reply = nam.post(request, QByteArray::fromStdString(body.dump()));
    while (!reply->isFinished())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    const QByteArray answer = reply->readAll();
    reply->deleteLater();
    const Json j = Json::parse(answer.constBegin(), answer.constEnd(), nullptr, false);
    const Json& data = j.contains("data") ? j["data"] : j;
    return data.is_object() && data.contains("token") ? QString::fromStdString(data["token"].get<std::string>())
                                                      : QString();
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_first_sync_probe ORIGIN [email password]\n");
        return 2;
    }
    const QString origin = QString::fromLocal8Bit(argv[1]);
    qputenv("ZELMO_SERVER_URL", origin.toUtf8());
    const QString token =
        signIn(origin, argc > 3 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("alice@zelmo.test"),
               argc > 3 ? QString::fromLocal8Bit(argv[3]) : QStringLiteral("alice-pass-1"));
    if (token.isEmpty()) {
        std::fprintf(stderr, "sign-in failed\n");
        return 1;
    }
    auto dirs = std::make_shared<ProbeDirs>();
    std::unique_ptr<LocalDatabase> storeOwned = LocalDatabase::create();
    LocalDatabase& store = *storeOwned;
    test::awaitTask(store.init(dirs->databasesPath()));
    SocketDataSource::Options o;
    o.apiBaseUrl = origin + QStringLiteral("/api");
    o.connectionFactory = [] { return std::make_unique<NoConnection>(); };
    o.log = [](const QString&) {};
    SocketDataSource socket(&noToken, std::move(o));
    auto api = std::make_shared<ApiDataSource>(HttpClient::create(),
                                               ApiPlatform{.secrets = std::make_shared<TokenOnly>(token)});
    QStringList logs;
    SyncService sync(api, store, SyncService::EncryptedMessageHandler(), socket,
                     [&logs](const QString& line) { logs << line; });
    // The list's container and model, as the chats page follows them.
    auto bloc = std::make_shared<ChatsListBloc>(store, store, ChatsListBloc::ForceSync(&noRefresh));
    ChatListModel model([bloc](const QList<qint64>& ids) { return bloc->readRows(ids); });
    model.setPace(ChatListModel::kLivePace);
    Subscription listening = bloc->listen([&model](const ChatsListState& state) {
        if (const auto* loaded = std::get_if<ChatsListLoaded>(&state)) {
            model.applyUpdate(loaded->update);
            model.setSynced(loaded->synced);
        }
    });
    bloc->add(LoadChatsEvent{});

    QElapsedTimer clock;
    clock.start();
    qint64 last = 0, worst = 0;
    int over100 = 0;
    QTimer probe;
    probe.setInterval(10);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        const qint64 gap = now - last - 10;
        worst = std::max(worst, gap);
        over100 += gap > 100 ? 1 : 0;
        last = now;
    });
    probe.start();
    last = clock.elapsed();
    test::awaitTask(sync.forceSync());
    const qint64 took = clock.elapsed();
    // Let the last publications land.
    QTimer::singleShot(500, &app, &QCoreApplication::quit);
    app.exec();
    const std::optional<QString> point = test::awaitTask(store.getSyncMeta());
    std::printf("first sync: %lld ms, %lld chats stored, list rows %lld, point %s\n", took,
                (long long)test::awaitTask(store.getChats()).size(), (long long)model.rowCount(),
                point ? qPrintable(*point) : "none");
    std::printf("longest UI-thread gap: %lld ms; gaps over 100 ms: %d\n", worst, over100);
    for (const QString& l : logs)
        std::printf("%s\n", qPrintable(l));
    return 0;
}
