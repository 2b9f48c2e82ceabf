// Folding realtime "new_message" events into the store, against the store's own insertMessage
// loop for the same messages, in the same run. The ratio is printed after the table.
#include "support/await_task.h"
#include "support/timing_reporter.h"

#include "core/platform/plugin_registry.h"
#include "core/platform/sqlite_access.h"
#include "data/datasources/api_data_source.h"
#include "data/datasources/http_client.h"
#include "data/datasources/socket_data_source.h"
#include "data/local/local_database.h"
#include "data/sync/sync_service.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

using namespace zelmo;

namespace {

constexpr int kEvents = 10'000;
constexpr int kChats = 100;
constexpr qint64 kBase = 1'700'000'000'000;

class BenchDirs : public SqliteAccess {
public:
    QString databasesPath() override { return dir.path() + QStringLiteral("/databases"); }
    QTemporaryDir dir;
};

// Frames are handed in by the benchmark; nothing goes over a network.
class LoopConnection : public SocketConnection {
public:
    explicit LoopConnection(Handlers* out) : m_out(out) {}
    void open(const QUrl&, Handlers handlers) override { *m_out = std::move(handlers); }
    void sendText(const QString&) override {}
    void close() override {}

private:
    Handlers* m_out;
};

Json messageJson(int round, int i)
{
    return Json{{"id", "r" + std::to_string(round) + "-" + std::to_string(i)},
                {"chat_id", std::to_string(i % kChats + 1)},
                {"sender_id", 100 + i % 13},
                {"content", "Message text number " + std::to_string(i) + ", long enough to look like a chat line"},
                {"type", "text"},
                {"sent_at", kBase + qint64(round) * kEvents + i},
                {"sender", {{"id", 100 + i % 13}, {"name", "Sender"}, {"username", "sender"}}}};
}

struct Fixture {
    std::shared_ptr<BenchDirs> dirs = std::make_shared<BenchDirs>();
    LocalDatabase store;
    Subscription chatList;
    Subscription oneChat;
    qint64 published = 0;

    Fixture()
    {
        PluginRegistry::instance().add<SqliteAccess>(dirs, QStringLiteral("sqlite"));
        test::awaitTask(store.init());
        QList<Chat> chats;
        for (int i = 1; i <= kChats; ++i)
            chats << Chat::fromJson(Json{{"id", i}, {"name", "Chat " + std::to_string(i)}, {"owner_id", 1},
                                         {"created_at", kBase}, {"updated_at", kBase}});
        test::awaitTask(store.upsertChats(chats));
        chatList = store.chatsStream().listen([this](const QList<Chat>& l) { published += l.size(); });
        oneChat = store.messagesStream(QStringLiteral("1")).listen([this](const QList<Message>& l) { published += l.size(); });
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

void drain()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// Until the store's deferred publications have gone out: they are part of the cost.
void drainPublications()
{
    drain();
    while (DeferredFlush::pendingCount() > 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
}

int g_round = 0;

QCoro::Task<std::optional<QString>> benchToken()
{
    co_return QStringLiteral("bench");
}

// One awaited insert after another, as a caller that stores messages one by one would.
QCoro::Task<> insertEach(LocalDatabase* store, QList<Message> messages)
{
    for (const Message& m : messages)
        co_await store->insertMessage(m);
}

void Store_InsertMessageLoop(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        state.PauseTiming();
        const int round = ++g_round;
        QList<Message> messages;
        for (int i = 0; i < kEvents; ++i)
            messages << Message::fromJson(messageJson(round, i));
        state.ResumeTiming();
        test::awaitTask(insertEach(&f.store, messages));
        drainPublications();
    }
    state.SetItemsProcessed(state.iterations() * kEvents);
}

void Sync_FoldNewMessageEvents(benchmark::State& state)
{
    Fixture& f = fixture();
    auto api = std::make_shared<ApiDataSource>(HttpClient::create());
    SocketConnection::Handlers handlers;
    SocketDataSource::Options o;
    o.apiBaseUrl = QStringLiteral("http://127.0.0.1:9/api");
    o.connectionFactory = [&handlers] { return std::make_unique<LoopConnection>(&handlers); };
    o.log = [](const QString&) {};
    SocketDataSource socket(&benchToken, std::move(o));
    SyncService sync(api, f.store, SyncService::EncryptedMessageHandler(), socket, [](const QString&) {});
    socket.connect();
    handlers.handshakeCompleted();
    test::awaitTask(sync.initialize(1));
    // The initial sync and its fallback fail fast against a closed port; let them finish first.
    while (!test::awaitTask(f.store.getSyncMeta()))
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);

    for (auto _ : state) {
        state.PauseTiming();
        const int round = ++g_round;
        QStringList frames;
        for (int i = 0; i < kEvents; ++i)
            frames << QString::fromStdString(Json{{"type", "new_message"}, {"data", messageJson(round, i)}}.dump());
        drain();
        state.ResumeTiming();
        for (const QString& frame : frames)
            handlers.textReceived(frame);
        // Timed until the last event's message is in the store (newest first in its chat).
        const QString lastId = QStringLiteral("r%1-%2").arg(round).arg(kEvents - 1);
        const QString lastChat = QString::number((kEvents - 1) % kChats + 1);
        for (;;) {
            drain();
            const QList<Message> newest = test::awaitTask(f.store.getMessages(lastChat, 1));
            if (!newest.isEmpty() && newest.first().id() == lastId)
                break;
        }
        drainPublications();
    }
    state.SetItemsProcessed(state.iterations() * kEvents);
}

}  // namespace

BENCHMARK(Store_InsertMessageLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(Sync_FoldNewMessageEvents)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    qputenv("ZELMO_SERVER_URL", "http://127.0.0.1:9");
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    zelmo::bench::TimingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto base = reporter.times.find("Store_InsertMessageLoop");
    const auto sync = reporter.times.find("Sync_FoldNewMessageEvents");
    if (base != reporter.times.end() && sync != reporter.times.end() && base->second > 0 && sync->second > 0) {
        std::printf("\n%d new_message events over %d chats, with listeners on the chat list and one chat\n", kEvents,
                    kChats);
        std::printf("  bare insertMessage loop  %.0f messages/s\n", kEvents / (base->second / 1000.0));
        std::printf("  events folded            %.0f events/s\n", kEvents / (sync->second / 1000.0));
    }
    reporter.printRatio("fold / bare loop", "Sync_FoldNewMessageEvents", "Store_InsertMessageLoop");
    benchmark::Shutdown();
    return 0;
}
