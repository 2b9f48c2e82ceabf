// One server frame -> the realtime channel -> SyncService's fold into a real store file.
// Afterwards the store opens again, every row it holds reads back through its own readers, and
// a frame the handlers refuse has written nothing.
#include "support/fuzz_support.h"

#include "core/errors/app_exception.h"
#include "core/platform/sqlite_access.h"
#include "core/time/clock.h"
#include "data/datasources/api_data_source.h"
#include "data/datasources/http_client.h"
#include "data/datasources/socket_data_source.h"
#include "data/local/local_database.h"
#include "data/local/sqlite/database.h"
#include "data/sync/sync_service.h"
#include "support/await_task.h"
#include "support/loop_connection.h"
#include "support/no_secrets.h"
#include "support/sync_service_access.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <optional>

using namespace zelmo;
using fuzz::LoopConnection;
using test::awaitTask;

namespace {

constexpr qint64 kUserId = 1;
const char* const kTables[] = {"chats", "messages", "wallet", "sync_meta", "points", "map_geo_cache", "drafts"};

class TempDatabases : public SqliteAccess {
public:
    QString databasesPath() override { return dir.path(); }
    QString file() const { return QDir(dir.path()).filePath(QStringLiteral("zelmo_v1.db")); }
    // In memory where the system has it: the store syncs its file on every commit.
    QTemporaryDir dir{QDir(QStringLiteral("/dev/shm")).exists()
                          ? QStringLiteral("/dev/shm/zelmo-fuzz-XXXXXX")
                          : QDir::tempPath() + QStringLiteral("/zelmo-fuzz-XXXXXX")};
};

// The network is never reached: every request fails before it leaves, as a lost connection would.
class NoNetwork : public HttpInterceptor {
public:
    QCoro::Task<HttpRequest> onRequest(HttpRequest request) override
    {
        throw RequestFailure(RequestFailure::Kind::connectionError, std::move(request), std::nullopt,
                             QStringLiteral("no network while fuzzing"));
        co_return HttpRequest{};
    }
    QCoro::Task<> onError(RequestFailure) override { co_return; }
};

struct Harness {
    std::shared_ptr<TempDatabases> paths = std::make_shared<TempDatabases>();
    QByteArray baseline;   // the seeded store file every input starts from
    QString baselineRows;  // its rows, as text
    std::shared_ptr<ApiDataSource> api;
    LoopConnection* connection = nullptr;
    std::unique_ptr<LocalDatabase> db;
    std::unique_ptr<SocketDataSource> socket;
    std::unique_ptr<SyncService> sync;
    Subscription seen;
    std::optional<SocketEvent> published;  // what the channel made of the frame
    QString frame;
};

Harness& harness()
{
    static Harness* h = new Harness;
    return *h;
}

Json parsed(const char* text)
{
    return json::parse(QByteArray(text));
}

// A store like a signed-in user's: two group chats and a direct one, messages, a favourite and a
// plain point, a balance, a draft and a sync point.
QByteArray seedStore()
{
    Harness& h = harness();
    std::unique_ptr<LocalDatabase> dbOwned = LocalDatabase::create();
    LocalDatabase& db = *dbOwned;
    awaitTask(db.init(h.paths->databasesPath()));
    QList<Chat> chats;
    chats << Chat::fromJson(parsed(R"({"id":1,"name":"Central Park","owner_id":1,"type":0,"unread_count":2,
        "created_at":"2024-01-01T10:00:00Z","updated_at":"2024-01-02T10:00:00Z"})"))
          << Chat::fromJson(parsed(R"({"id":2,"name":"Harbour","owner_id":2,"level":3,"member_count":4,
        "created_at":"2024-01-01T10:00:00Z","updated_at":"2024-01-03T10:00:00Z","username":"harbour"})"))
          << Chat::fromJson(parsed(R"({"id":3,"name":"Bob","owner_id":1,"type":4,"created_at":1704103200000,
        "updated_at":1704189600000,"peer":{"id":2,"username":"bob","name":"Bob"}})"));
    awaitTask(db.upsertChats(chats));
    QList<Message> messages;
    messages << Message::fromJson(parsed(R"({"id":"m1","chat_id":"1","sender_id":2,"content":"hello",
        "sent_at":"2024-01-02T09:00:00Z","sender":{"id":2,"name":"Bob"}})"))
             << Message::fromJson(parsed(R"({"id":"m2","chat_id":"1","sender_id":1,"content":"hi","type":"text",
        "sent_at":"2024-01-02T09:01:00Z","reactions":[{"message_id":"m2","user_id":2,"emoji":"👍","created_at":"2024-01-02T09:02:00Z"}]})"))
             << Message::fromJson(parsed(R"({"id":"m3","chat_id":"3","sender_id":2,"content":"photo","type":"image",
        "sent_at":1704189600000,"metadata":"{\"url\":\"/x.png\"}"})"));
    awaitTask(db.insertMessages(messages));
    QList<Point> points;
    points
        << Point::fromJson(parsed(
               R"({"id":10,"chat_id":1,"name":"Cafe","description":"Espresso","category":"cafe","latitude":55.75,"longitude":37.62,
        "owner_id":1,"created_at":"2024-01-01T10:00:00Z","is_favorited":true,"favorites_count":3})"))
        << Point::fromJson(parsed(
               R"({"id":11,"chat_id":2,"name":"Pier","description":"Boats","category":"sight","latitude":-33.86,"longitude":151.21,
        "owner_id":2,"created_at":"2024-01-01T10:00:00Z"})"));
    awaitTask(db.upsertPoints(points));
    awaitTask(db.updateBalance(100));
    awaitTask(db.saveDraft(QStringLiteral("2"), QStringLiteral("see you")));
    awaitTask(db.setSyncMeta(QStringLiteral("last_sync_at"), QStringLiteral("2024-01-03T10:00:00.000Z")));
    db.closeForTesting();
    fuzz::drainEvents();
    QFile file(h.paths->file());
    fuzz::check(file.open(QIODevice::ReadOnly), "the seeded store cannot be read");
    return file.readAll();
}

void restoreBaseline()
{
    Harness& h = harness();
    const QString path = h.paths->file();
    sql::Database::deleteDatabase(path);
    QFile file(path);
    fuzz::check(file.open(QIODevice::WriteOnly) && file.write(h.baseline) == h.baseline.size(),
                "the store file cannot be written");
}

// Every row of every table, as text.
QString snapshot(sql::Database& raw)
{
    QString out;
    for (const char* table : kTables) {
        out += QLatin1String(table) + QLatin1Char('\n');
        for (const QVariantMap& row :
             raw.query(QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(QLatin1String(table)))) {
            for (auto it = row.begin(); it != row.end(); ++it)
                out += it.key() + QLatin1Char('=') + QLatin1String(it.value().typeName()) + QLatin1Char(':') +
                       it.value().toString() + QLatin1Char(' ');
            out += QLatin1Char('\n');
        }
    }
    return out;
}

qint64 count(sql::Database& raw, const QString& sql)
{
    return raw.query(sql).value(0).value(QStringLiteral("n")).toLongLong();
}

// Frames the handlers turn away: a write after one of these is a fault. A frame not listed here
// may still write nothing (a delete of an id the store does not hold).
bool refused(const SocketEvent& event, const QString& frame)
{
    // The channel published the frame, so it is a JSON object; its data is read here, as sent.
    const QByteArray utf8 = frame.toUtf8();
    const Json whole = Json::parse(utf8.constBegin(), utf8.constEnd());
    const auto found = whole.find("data");
    if (!event.type || found == whole.end() || found->is_null())
        return true;
    const QString& type = *event.type;
    const Json& data = *found;
    const auto reads = [&](auto read) {
        try {
            (void)read(data);
            return true;
        } catch (const AppException&) {
            return false;
        }
    };
    const auto firstOf = [&](const char* key, const char* fallback) -> Json {
        if (const Json* v = json::field(data, key))
            return *v;
        const Json* w = json::field(data, fallback);
        return w ? *w : Json();
    };
    if (!data.is_object())
        return true;
    if (type == QLatin1String("new_message") || type == QLatin1String("update_message") ||
        type == QLatin1String("message_pinned"))
        return !reads([](const Json& j) { return Message::fromJson(j); });
    if (type == QLatin1String("chat_created"))
        return !reads([](const Json& j) { return Chat::fromJson(j); });
    if (type == QLatin1String("point_created") || type == QLatin1String("point_updated"))
        return !reads([](const Json& j) { return Point::fromJson(j); });
    if (type == QLatin1String("delete_message"))
        return firstOf("message_id", "id").is_null();
    if (type == QLatin1String("chat_cleared"))
        return !json::field(data, "chat_id");
    if (type == QLatin1String("chat_deleted"))
        return !SyncServiceTestAccess::parseInt(firstOf("chat_id", "id"));
    if (type == QLatin1String("balance_update"))
        return !SyncServiceTestAccess::parseInt(json::valueOrNull(data, "balance"));
    if (type == QLatin1String("point_deleted") || type == QLatin1String("point_favorite_added") ||
        type == QLatin1String("point_favorite_removed"))
        return !SyncServiceTestAccess::parseInt(firstOf("point_id", "id"));
    // Refreshes need the network (failing here), encrypted messages their repository (none here).
    return true;
}

// The store opens again and its readers read back every row it holds.
void checkReadsBack(const QString& frame)
{
    Harness& h = harness();
    std::unique_ptr<LocalDatabase> dbOwned = LocalDatabase::create();
    LocalDatabase& db = *dbOwned;
    try {
        awaitTask(db.init(h.paths->databasesPath()));
    } catch (const std::exception& e) {
        fuzz::fail("the store does not open after the frame",
                   frame + QStringLiteral("\n") + QString::fromUtf8(e.what()));
    }
    const auto raw = sql::Database::open(h.paths->file());
    try {
        const QList<Chat> chats = awaitTask(db.getChats());
        fuzz::check(chats.size() == count(*raw, QStringLiteral("SELECT COUNT(*) AS n FROM chats")),
                    "the chat list leaves stored chats out", frame);
        for (const Chat& chat : chats)
            fuzz::check(awaitTask(db.getChatById(chat.id())).has_value(), "a listed chat is not found by id", frame);
        qint64 messages = 0;
        for (const QVariantMap& row : raw->query(QStringLiteral("SELECT DISTINCT chat_id FROM messages")))
            messages += awaitTask(db.getMessages(row.value(QStringLiteral("chat_id")).toString(), 1 << 30)).size();
        fuzz::check(messages == count(*raw, QStringLiteral("SELECT COUNT(*) AS n FROM messages")),
                    "stored messages do not read back", frame);
        const QList<Point> favourites = awaitTask(db.getFavoritePoints());
        fuzz::check(favourites.size() ==
                        count(*raw, QStringLiteral("SELECT COUNT(*) AS n FROM points WHERE is_favorited = 1")),
                    "stored favourites do not read back", frame);
        (void)awaitTask(db.getBalance());
        (void)awaitTask(db.getSyncMeta());
        (void)awaitTask(db.getDraft(QStringLiteral("2")));
    } catch (const std::exception& e) {
        fuzz::fail("a store reader fails on what the fold wrote",
                   frame + QStringLiteral("\n") + QString::fromUtf8(e.what()));
    }
    db.closeForTesting();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::initProcess();
    Harness& h = harness();
    fuzz::check(h.paths->dir.isValid(), "no temporary directory");
    // The harness lives for the whole process; its store directory goes with the process's end.
    std::atexit([] { harness().paths->dir.remove(); });
    // Times are read as of one fixed moment, so a finding replays the same way.
    static ScopedFixedClock clock(DateTime::fromMillisecondsSinceEpoch(1'704'283'200'000, true));
    auto client = HttpClient::create();
    client->installInterceptor(QStringLiteral("no-network"), std::make_shared<NoNetwork>());
    h.api = std::make_shared<ApiDataSource>(client, ApiPlatform{.secrets = std::make_shared<test::NoSecrets>()});
    h.baseline = seedStore();

    // One signed-in session for the whole run: its sign-in sync (failing over to the separate
    // calls, which fail too) is part of the state every input starts from.
    restoreBaseline();
    h.db = LocalDatabase::create();
    awaitTask(h.db->init(h.paths->databasesPath()));
    SocketDataSource::Options options;
    options.apiBaseUrl = QStringLiteral("http://127.0.0.1:9/api");
    options.connectionFactory = [&h] { return std::make_unique<LoopConnection>(&h.connection); };
    options.log = [](const QString&) {};
    h.socket = std::make_unique<SocketDataSource>(&fuzz::fixedToken, std::move(options));
    h.sync = std::make_unique<SyncService>(
        h.api, *h.db, SyncService::EncryptedMessageHandler(), *h.socket, [&h](const QString& line) {
            if (line.contains(QLatin1String("[json.exception")))
                fuzz::fail("a JSON library exception reached the sync log", h.frame + QStringLiteral("\n") + line);
        });
    awaitTask(h.sync->initialize(kUserId));
    fuzz::drainEvents();
    fuzz::check(h.connection != nullptr && h.socket->isConnected(), "the channel did not connect");
    h.seen = h.socket->stream().listen([&h](const SocketEvent& e) { h.published = e; });
    h.db->closeForTesting();
    QFile file(h.paths->file());
    fuzz::check(file.open(QIODevice::ReadOnly), "the signed-in store cannot be read");
    h.baseline = file.readAll();
    h.baselineRows = snapshot(*sql::Database::open(h.paths->file()));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Harness& h = harness();
    h.frame = fuzz::text(data, size);
    restoreBaseline();
    awaitTask(h.db->init(h.paths->databasesPath()));
    h.published.reset();
    h.connection->receive(h.frame);
    fuzz::drainEvents();
    // A moved sync point is written a moment later, and a live message waits for its batch: both
    // belong to this input, not to whichever input would be running when they land.
    while (SyncServiceTestAccess::syncPointWriteDue(*h.sync) || SyncServiceTestAccess::foldWaits(*h.sync))
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    fuzz::drainEvents();
    fuzz::check(h.socket->isConnected(), "a frame dropped the connection", h.frame);
    if (!h.published || refused(*h.published, h.frame)) {
        const QString rows = snapshot(*sql::Database::open(h.paths->file()));
        if (rows != h.baselineRows) {
            // The rows that differ, for the finding's account.
            const QStringList now = rows.split(QLatin1Char('\n')), before = h.baselineRows.split(QLatin1Char('\n'));
            QString changed;
            for (const QString& line : now)
                if (!before.contains(line))
                    changed += QStringLiteral("\n+ ") + line;
            for (const QString& line : before)
                if (!now.contains(line))
                    changed += QStringLiteral("\n- ") + line;
            fuzz::fail("a refused frame wrote to the store", h.frame + changed);
        }
    }
    h.db->closeForTesting();
    fuzz::drainEvents();
    checkReadsBack(h.frame);
    return 0;
}
