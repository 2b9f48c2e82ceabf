// Folding realtime "new_message" events into the store, against two floors in the same run, with
// 100 and with 1,000 chats stored and the chat list model listening:
//  - the store's own insertMessage loop for the same messages (one commit per message), and
//  - the batched floor: the same frame texts parsed (text to JSON, JSON to a message, as the socket
//    and the fold must) and the same rows inserted in transactions of the fold's batch size, with
//    the store's message publications drained. It leaves out only what the fold adds on top: the
//    chats' last line, unread count and order, and the chat list's publication.
// The paced case (each event published before the next comes) has a floor of its own: the same
// insertMessage calls with the same pause between them, since a thread that has slept for a frame
// pays for its cold caches and its wake-up on every event, whatever the event does. On the
// machines here a paced bare insert costs about nine tight-loop inserts (the wake-up from a 16 ms
// sleep alone about five), so the paced fold is read against that paced floor, not the tight
// loop: its figure is "cpu per event … the bare insert paced alike", goal at most 1.2x (what the
// fold adds per event on top of a woken thread's insert).
// The ratios are printed after the table: the fold's cost per event should not depend on the
// number of chats.
#include "support/await_task.h"
#include "support/no_secrets.h"
#include "support/sync_service_access.h"
#include "support/timing_reporter.h"

#include "core/platform/sqlite_access.h"
#include "data/datasources/api_data_source.h"
#include "data/datasources/http_client.h"
#include "data/datasources/socket_data_source.h"
#include "core/stream/deferred_flush.h"
#include "data/local/local_database.h"
#include "data/sync/sync_service.h"
#include "presentation/pages/chats/chat_list_view.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>

using namespace zelmo;

namespace {

constexpr int kEvents = 10'000;
constexpr int kChats = 100;  // the chats the events go to
constexpr int kManyChats = 1000;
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
    // (Not "r" + std::to_string(…): g++ 12 at -O2 warns falsely about that form.)
    return Json{{"id", QStringLiteral("r%1-%2").arg(round).arg(i).toStdString()},
                {"chat_id", std::to_string(i % kChats + 1)},
                {"sender_id", 100 + i % 13},
                {"content", "Message text number " + std::to_string(i) + ", long enough to look like a chat line"},
                {"type", "text"},
                {"sent_at", DateTime::fromMillisecondsSinceEpoch(kBase + qint64(round) * kEvents + i, true)
                                .toIso8601String()
                                .toStdString()},
                {"sender", {{"id", 100 + i % 13}, {"name", "Sender"}, {"username", "sender"}}}};
}

struct Fixture {
    std::shared_ptr<BenchDirs> dirs = std::make_shared<BenchDirs>();
    std::unique_ptr<LocalDatabase> storeOwned = LocalDatabase::create();
    LocalDatabase& store = *storeOwned;
    ChatListModel chatList{[this](const QList<qint64>& ids) { return store.readChatRows(ids); }};
    Subscription chatListFeed;
    Subscription oneChat;
    qint64 published = 0;

    explicit Fixture(int chatCount)
    {
        test::awaitTask(store.init(dirs->databasesPath()));
        QList<Chat> chats;
        for (int i = 1; i <= chatCount; ++i)
            chats << Chat::fromJson(Json{{"id", i},
                                         {"name", "Chat " + std::to_string(i)},
                                         {"owner_id", 1},
                                         {"created_at", kBase},
                                         {"updated_at", kBase + i}});
        test::awaitTask(store.upsertChats(chats));
        chatList.setOrder(test::awaitTask(store.getChatOrder()));
        chatListFeed = store.chatListUpdates().listen([this](const ChatListUpdate& u) { chatList.applyUpdate(u); });
        oneChat = store.messagesStream(QStringLiteral("1")).listen([this](const QList<Message>& l) {
            published += l.size();
        });
    }
};

// One store per number of chats, each over its own file.
Fixture& fixture(int chatCount)
{
    static std::map<int, std::unique_ptr<Fixture>> fixtures;
    auto& f = fixtures[chatCount];
    if (!f)
        f = std::make_unique<Fixture>(chatCount);
    return *f;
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
    // Blocks until the flush's timer fires (a time limit here would poll and burn the CPU).
    while (DeferredFlush::pendingCount() > 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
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

QList<Message> messagesOf(int round, int count)
{
    QList<Message> messages;
    messages.reserve(count);
    for (int i = 0; i < count; ++i)
        messages << Message::fromJson(messageJson(round, i));
    return messages;
}

// Times `insert` over a fresh round of kEvents messages per iteration.
void timeInserts(benchmark::State& state, QCoro::Task<> (*insert)(LocalDatabase*, QList<Message>))
{
    Fixture& f = fixture(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        const QList<Message> messages = messagesOf(++g_round, kEvents);
        state.ResumeTiming();
        test::awaitTask(insert(&f.store, messages));
        drainPublications();
    }
    state.SetItemsProcessed(state.iterations() * kEvents);
}

void Store_InsertMessageLoop(benchmark::State& state)
{
    timeInserts(state, insertEach);
}

// Live traffic as it usually comes: one event, then a pause as long as the store's publication
// interval, so each event finds the thread woken from a sleep.
constexpr int kPacedEvents = 300;
constexpr auto kPace = std::chrono::milliseconds(16);

// Waits on the event loop, as the paced fold does until its publication's timer fires.
void pause()
{
    bool done = false;
    QTimer::singleShot(kPace, Qt::PreciseTimer, [&done] { done = true; });
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

// The paced case's floor: one insertMessage per event with the same pause after each.
void Store_InsertMessagePaced(benchmark::State& state)
{
    Fixture& f = fixture(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        const QList<Message> messages = messagesOf(++g_round, kPacedEvents);
        drainPublications();
        state.ResumeTiming();
        for (const Message& m : messages) {
            test::awaitTask(f.store.insertMessage(m));
            drainPublications();
            pause();
        }
    }
    state.SetItemsProcessed(state.iterations() * kPacedEvents);
}

QStringList framesOf(int round, int count);

// The fold's floor: the same frame texts read into messages and their rows written in
// transactions of the fold's batch size, with no commit per message.
constexpr int kBatch = 500;

void Store_ParseAndInsertBatched(benchmark::State& state)
{
    Fixture& f = fixture(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        const QStringList frames = framesOf(++g_round, kEvents);
        drain();
        state.ResumeTiming();
        QList<Message> batch;
        batch.reserve(kBatch);
        for (const QString& frame : frames) {
            const Json parsed = json::parse(frame);
            batch.push_back(Message::fromJson(parsed.at("data")));
            if (batch.size() == kBatch) {
                test::awaitTask(f.store.insertMessages(std::exchange(batch, {})));
                batch.reserve(kBatch);
            }
        }
        if (!batch.isEmpty())
            test::awaitTask(f.store.insertMessages(batch));
        drainPublications();
    }
    state.SetItemsProcessed(state.iterations() * kEvents);
}

// The sync service over a socket whose frames the benchmark hands in.
struct FoldRig {
    SocketConnection::Handlers handlers;
    std::unique_ptr<SocketDataSource> socket;
    std::unique_ptr<SyncService> sync;

    explicit FoldRig(Fixture& f)
    {
        SocketDataSource::Options o;
        o.apiBaseUrl = QStringLiteral("http://127.0.0.1:9/api");
        o.connectionFactory = [this] { return std::make_unique<LoopConnection>(&handlers); };
        // No log sink of its own: frames are logged as in the client (a category that is off), not
        // built into a line for a sink each.
        socket = std::make_unique<SocketDataSource>(&benchToken, std::move(o));
        sync = std::make_unique<SyncService>(
            std::make_shared<ApiDataSource>(HttpClient::create(),
                                            ApiPlatform{.secrets = std::make_shared<test::NoSecrets>()}),
            f.store, SyncService::EncryptedMessageHandler(), *socket, [](const QString&) {});
        // A stored sync point, as a signed-in client has: live events then move it on.
        test::awaitTask(f.store.setSyncMeta(QStringLiteral("last_sync_at"),
                                            DateTime::fromMillisecondsSinceEpoch(kBase, true).toIso8601String()));
        socket->connect();
        handlers.handshakeCompleted();
        test::awaitTask(sync->initialize(1));
        // The initial sync and its fallback fail fast against a closed port (storing no point);
        // live events wait while a sync runs, so let them finish first.
        while (SyncServiceTestAccess::syncsRunning(*sync) > 0)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
        drainPublications();
    }
};

QStringList framesOf(int round, int count)
{
    QStringList frames;
    for (int i = 0; i < count; ++i)
        frames << QString::fromStdString(Json{{"type", "new_message"}, {"data", messageJson(round, i)}}.dump());
    return frames;
}

void Sync_FoldNewMessageEvents(benchmark::State& state)
{
    Fixture& f = fixture(int(state.range(0)));
    FoldRig rig(f);
    for (auto _ : state) {
        state.PauseTiming();
        const int round = ++g_round;
        const QStringList frames = framesOf(round, kEvents);
        drain();
        state.ResumeTiming();
        for (const QString& frame : frames)
            rig.handlers.textReceived(frame);
        // Timed until the last event's message is in the store (newest first in its chat).
        const QString lastId = QStringLiteral("r%1-%2").arg(round).arg(kEvents - 1);
        const QString lastChat = QString::number((kEvents - 1) % kChats + 1);
        for (;;) {
            // Blocks while the fold or a publication waits for its frame, rather than polling.
            drainPublications();
            const QList<Message> newest = test::awaitTask(f.store.getMessages(lastChat, 1));
            if (!newest.isEmpty() && newest.first().id() == lastId)
                break;
        }
        drainPublications();
    }
    state.SetItemsProcessed(state.iterations() * kEvents);
}

// Each event folded and published before the next arrives, so every message also costs a chat
// list publication and its model update.
void Sync_FoldOnePublicationEach(benchmark::State& state)
{
    Fixture& f = fixture(int(state.range(0)));
    FoldRig rig(f);
    for (auto _ : state) {
        state.PauseTiming();
        const QStringList frames = framesOf(++g_round, kPacedEvents);
        drain();
        state.ResumeTiming();
        for (const QString& frame : frames) {
            rig.handlers.textReceived(frame);
            drainPublications();
        }
    }
    state.SetItemsProcessed(state.iterations() * kPacedEvents);
}

}  // namespace

BENCHMARK(Store_InsertMessageLoop)->Arg(kChats)->Arg(kManyChats)->Unit(benchmark::kMillisecond);
BENCHMARK(Store_InsertMessagePaced)->Arg(kChats)->Arg(kManyChats)->Unit(benchmark::kMillisecond);
BENCHMARK(Store_ParseAndInsertBatched)->Arg(kChats)->Arg(kManyChats)->Unit(benchmark::kMillisecond);
BENCHMARK(Sync_FoldNewMessageEvents)->Arg(kChats)->Arg(kManyChats)->Unit(benchmark::kMillisecond);
BENCHMARK(Sync_FoldOnePublicationEach)->Arg(kChats)->Arg(kManyChats)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    qputenv("ZELMO_SERVER_URL", "http://127.0.0.1:9");
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    zelmo::bench::TimingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n%d new_message events over %d chats, with the chat list model and one chat listening\n", kEvents,
                kChats);
    double cpuRatio[2] = {0, 0};
    double pacedRatio[2] = {0, 0};
    const int counts[2] = {kChats, kManyChats};
    for (int k = 0; k < 2; ++k) {
        const std::string base = "Store_InsertMessageLoop/" + std::to_string(counts[k]);
        const std::string fold = "Sync_FoldNewMessageEvents/" + std::to_string(counts[k]);
        if (reporter.has(fold)) {
            std::printf("  %d chats stored:\n", counts[k]);
            reporter.printRatio("fold / batched floor", fold,
                                "Store_ParseAndInsertBatched/" + std::to_string(counts[k]));
        }
        // The paced case against the bare loop and against the same inserts paced alike.
        const std::string paced = "Sync_FoldOnePublicationEach/" + std::to_string(counts[k]);
        const std::string pacedBase = "Store_InsertMessagePaced/" + std::to_string(counts[k]);
        if (reporter.has(paced) && reporter.has(base) && reporter.cpuTimes.at(base) > 0) {
            pacedRatio[k] = (reporter.cpuTimes.at(paced) / kPacedEvents) / (reporter.cpuTimes.at(base) / kEvents);
            std::printf("  %d chats, one publication per event: cpu per event %.2fx the bare insert\n", counts[k],
                        pacedRatio[k]);
        }
        if (reporter.has(paced) && reporter.has(pacedBase) && reporter.cpuTimes.at(pacedBase) > 0)
            std::printf("  %d chats, one publication per event: cpu per event %.2fx the bare insert paced alike"
                        " (goal <= 1.2x)\n",
                        counts[k], reporter.cpuTimes.at(paced) / reporter.cpuTimes.at(pacedBase));
        if (reporter.has(pacedBase) && reporter.has(base) && reporter.cpuTimes.at(base) > 0)
            std::printf("  %d chats, the bare insert paced: cpu per event %.2fx the bare loop's\n", counts[k],
                        (reporter.cpuTimes.at(pacedBase) / kPacedEvents) / (reporter.cpuTimes.at(base) / kEvents));
        if (!reporter.has(base) || !reporter.has(fold) || reporter.cpuTimes.at(base) <= 0)
            continue;
        std::printf("  bare insertMessage loop %.0f messages/s, events folded %.0f events/s\n",
                    kEvents / (reporter.times.at(base) / 1000.0), kEvents / (reporter.times.at(fold) / 1000.0));
        reporter.printRatio("fold / bare loop", fold, base);
        cpuRatio[k] = reporter.cpuTimes.at(fold) / reporter.cpuTimes.at(base);
    }
    if (cpuRatio[0] > 0 && cpuRatio[1] > 0)
        std::printf("  fold/bare cpu at %d chats / at %d chats: %.2f\n", kManyChats, kChats, cpuRatio[1] / cpuRatio[0]);
    // The same without the baselines' own noise: the fold's CPU per event, 1,000 chats against 100.
    const std::string fold100 = "Sync_FoldNewMessageEvents/" + std::to_string(kChats);
    const std::string fold1000 = "Sync_FoldNewMessageEvents/" + std::to_string(kManyChats);
    if (reporter.has(fold100) && reporter.has(fold1000) && reporter.cpuTimes.at(fold100) > 0)
        std::printf("  fold cpu at %d chats / at %d chats: %.2f\n", kManyChats, kChats,
                    reporter.cpuTimes.at(fold1000) / reporter.cpuTimes.at(fold100));
    if (pacedRatio[0] > 0 && pacedRatio[1] > 0)
        std::printf("  one publication per event, at %d chats / at %d chats: %.2f\n", kManyChats, kChats,
                    pacedRatio[1] / pacedRatio[0]);
    benchmark::Shutdown();
    return 0;
}
