// The store against the floor: the same rows written and read with bare prepared sqlite3
// statements (the store's own text for the chat upsert and the message page), in the same run.
// The floor's connection is opened as the store opens its own (WAL, synchronous=NORMAL, no
// per-call mutex: each is used by one thread). Its chat upsert binds texts made before the
// timed loop (the stored JSON included), so it times the statement alone; its message page reads
// every column of every row into values the caller could keep, as the store must to build a
// message. Ratios are printed after the table.
#include "support/await_task.h"
#include "support/run_task.h"
#include "support/timing_reporter.h"

#include "core/platform/sqlite_access.h"
#include "core/stream/deferred_flush.h"
#include "data/local/local_database.h"
#include "data/local/local_database_schema.h"
#include "data/local/sqlite/database.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <time.h>

using namespace zelmo;

namespace {

constexpr int kChats = 1000;
constexpr int kDrafts = 200;
constexpr int kMessages = 10'000;
constexpr int kMessageChats = 100;
constexpr qint64 kBase = 1'700'000'000'000;

class BenchDirs : public SqliteAccess {
public:
    QString databasesPath() override { return dir.path() + QStringLiteral("/databases"); }
    QTemporaryDir dir;
};

Chat chatAt(int i)
{
    Chat::Data d;
    d.id = i + 1;
    d.name = QStringLiteral("Chat number %1").arg(i);
    d.description = QStringLiteral("A chat about the neighbourhood and what happens in it");
    d.ownerId = 100 + i % 7;
    d.username = QStringLiteral("chat_%1").arg(i);
    d.address = QStringLiteral("Some street %1").arg(i);
    d.unreadCount = i % 5;
    d.lastMessage = QStringLiteral("See you there at eight");
    d.memberCount = 40 + i;
    d.createdAt = DateTime::fromMillisecondsSinceEpoch(kBase - 86'400'000);
    d.updatedAt = DateTime::fromMillisecondsSinceEpoch(kBase + i * 1000);
    d.polygon = {{{55.75, 37.61}, {55.76, 37.62}, {55.75, 37.63}}};
    return Chat(std::move(d));
}

Message messageAt(int i)
{
    Message::Data d;
    d.id = QStringLiteral("msg-%1").arg(i);
    d.chatId = QString::number(i % kMessageChats + 1);
    d.senderId = 100 + i % 13;
    d.content = QStringLiteral("Message text number %1, long enough to look like a chat line").arg(i);
    d.sentAt = DateTime::fromMillisecondsSinceEpoch(kBase + i);
    d.sender = MessageSender(MessageSender::Data{
        .id = 100 + i % 13, .name = QStringLiteral("Sender"), .username = QStringLiteral("sender")});
    return Message(std::move(d));
}

// --- the store --------------------------------------------------------------------------

struct StoreFixture {
    std::shared_ptr<BenchDirs> dirs = std::make_shared<BenchDirs>();
    std::unique_ptr<LocalDatabase> storeOwned = LocalDatabase::create();
    LocalDatabase& store = *storeOwned;
    QList<Chat> chats;
    QList<Message> messages;

    StoreFixture()
    {
        test::awaitTask(store.init(dirs->databasesPath()));
        for (int i = 0; i < kChats; ++i)
            chats << chatAt(i);
        for (int i = 0; i < kMessages; ++i)
            messages << messageAt(i);
    }
    static StoreFixture& get()
    {
        static StoreFixture f;
        return f;
    }
};

void Store_UpsertChats(benchmark::State& state)
{
    auto& f = StoreFixture::get();
    for (auto _ : state)
        bench::runTask(f.store.upsertChats(f.chats));
}

void Store_GetChats(benchmark::State& state)
{
    auto& f = StoreFixture::get();
    test::awaitTask(f.store.upsertChats(f.chats));
    for (int i = 0; i < kDrafts; ++i)
        test::awaitTask(f.store.saveDraft(QString::number(i * 5 + 1), QStringLiteral("draft text")));
    for (auto _ : state) {
        auto list = bench::runTask(f.store.getChats());
        benchmark::DoNotOptimize(list);
        if (list.size() != kChats)
            state.SkipWithError("wrong count");
    }
}

void Store_InsertMessages(benchmark::State& state)
{
    auto& f = StoreFixture::get();
    for (auto _ : state)
        bench::runTask(f.store.insertMessages(f.messages));
}

void Store_GetMessagesPage(benchmark::State& state)
{
    auto& f = StoreFixture::get();
    test::awaitTask(f.store.insertMessages(f.messages));
    for (auto _ : state) {
        auto page = bench::runTask(f.store.getMessages(QStringLiteral("42")));
        benchmark::DoNotOptimize(page);
        if (page.size() != 50)
            state.SkipWithError("wrong count");
    }
}

// 1,000 chat writes in one loop turn, as a burst of events makes them: with a listener on the
// chat list they cost one re-read of the list, not one per write.
constexpr int kBurst = 1000;

void burstOfWrites(benchmark::State& state, bool listening)
{
    auto& f = StoreFixture::get();
    test::awaitTask(f.store.upsertChats(f.chats));
    int published = 0;
    Subscription sub;
    if (listening)
        sub = f.store.chatsStream().listen([&](const QList<Chat>&) { ++published; });
    int round = 0;
    for (auto _ : state) {
        published = 0;
        ++round;
        for (int i = 0; i < kBurst; ++i)
            static_cast<void>(f.store.updateChatLastMessage(QString::number(i % kChats + 1), QStringLiteral("burst"),
                                                            DateTime::fromMillisecondsSinceEpoch(kBase + round), 0));
        while (DeferredFlush::pendingCount() > 0)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        if (listening && published != 1)
            state.SkipWithError("not exactly one re-read");
    }
    state.counters["rereads"] = listening ? 1 : 0;
}

void Store_BurstWritesNoListener(benchmark::State& state)
{
    burstOfWrites(state, false);
}
void Store_BurstWritesChatListListener(benchmark::State& state)
{
    burstOfWrites(state, true);
}

// A first sync of a busy account (the argument's chats, of 10 messages each), stored as the sync
// stores its answer, a page of kSyncPage at a time (the chats first, untimed; then the messages,
// timed), into a new store each iteration, and the turns of the loop after the last page until
// they write nothing more. Read against an earlier build's library in the same run
// (LD_LIBRARY_PATH), taking turns. Counters: the longest page write and the longest turn between
// or after them, in pages written (by this thread, to the journal) and in this thread's CPU ms;
// ms_after, the wall time of the turns after the last page.
constexpr int kSyncMessagesPerChat = 10;
constexpr int kSyncPage = 50;

Message syncMessageAt(int i)
{
    Message::Data d;
    d.id = QString::number(10'000'000 + i);
    d.chatId = QString::number(i / kSyncMessagesPerChat + 1);
    d.senderId = 100 + i % 13;
    d.content = QStringLiteral("Message %1 of the chat, about the fountain in the square").arg(i);
    d.sentAt = DateTime::fromMillisecondsSinceEpoch(kBase + i);
    d.sender = MessageSender(MessageSender::Data{
        .id = 100 + i % 13, .name = QStringLiteral("Sender"), .username = QStringLiteral("sender")});
    return Message(std::move(d));
}

// What this thread has handed the kernel to write so far (bytes): the journal's frames of every
// commit it made, whichever library runs the store.
qint64 bytesWrittenByThisThread()
{
    QFile io(QStringLiteral("/proc/thread-self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : io.readAll().split('\n')) {
        if (line.startsWith("wchar:"))
            return line.mid(6).trimmed().toLongLong();
    }
    return 0;
}

// This thread's CPU time: a turn's work, not the waits of a loop with nothing to do.
double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// A journal frame: a page and its header.
constexpr qint64 kFrameBytes = 4096 + 24;

void Store_FirstSyncPages(benchmark::State& state)
{
    const int chats = int(state.range(0));
    const int messagesInSync = chats * kSyncMessagesPerChat;
    QList<QList<Message>> pages;
    for (int i = 0; i < messagesInSync; i += kSyncPage) {
        QList<Message> page;
        for (int j = i; j < i + kSyncPage; ++j)
            page << syncMessageAt(j);
        pages << page;
    }
    QList<QList<Chat>> chatPages;
    for (int i = 0; i < chats; i += kSyncPage) {
        QList<Chat> page;
        for (int j = i; j < i + kSyncPage; ++j)
            page << chatAt(j);
        chatPages << page;
    }
    const auto drainPublications = [] {
        while (DeferredFlush::pendingCount() > 0)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    };
    struct Worst {
        qint64 pages = 0;
        double ms = 0;
    } write, turn;
    double afterMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto dirs = std::make_shared<BenchDirs>();
        std::unique_ptr<LocalDatabase> store = LocalDatabase::create();
        test::awaitTask(store->init(dirs->databasesPath()));
        for (const QList<Chat>& page : chatPages)
            test::awaitTask(store->upsertChats(page));
        drainPublications();
        state.ResumeTiming();
        // Each page's write and each turn of the loop after it (as the sync takes one) is measured
        // for the pages it wrote and its time: the longest is what the window waits. The
        // publications keep their own pace (at most one each 16 ms), not one a page.
        const auto measured = [](auto&& work, Worst& worst) {
            const qint64 bytes = bytesWrittenByThisThread();
            const double cpuMs = threadCpuMs();
            work();
            worst.ms = std::max(worst.ms, threadCpuMs() - cpuMs);
            worst.pages = std::max(worst.pages, (bytesWrittenByThisThread() - bytes) / kFrameBytes);
        };
        for (const QList<Message>& page : pages) {
            measured([&] { bench::runTask(store->insertSyncedMessages(page)); }, write);
            measured([] { QCoreApplication::processEvents(); }, turn);
        }
        // Then what the writes left for later turns (the index's merging), to its end.
        QElapsedTimer after;
        after.start();
        for (int still = 0; still < 3;) {
            const qint64 bytes = bytesWrittenByThisThread();
            measured([] { QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5); },
                     turn);
            still = bytesWrittenByThisThread() == bytes && DeferredFlush::pendingCount() == 0 ? still + 1 : 0;
        }
        drainPublications();
        afterMs = double(after.nsecsElapsed()) / 1e6;
        state.PauseTiming();
        store.reset();
        state.ResumeTiming();
    }
    state.counters["pages"] = double(pages.size());
    state.counters["write_pages"] = double(write.pages);
    state.counters["write_ms"] = write.ms;
    state.counters["turn_pages"] = double(turn.pages);
    state.counters["turn_ms"] = turn.ms;
    state.counters["ms_after"] = afterMs;
}

// --- the floor: the same rows, bare sqlite3 ---------------------------------------------

struct ChatRow {
    qint64 id, level, type, ownerId, unread, lastAt, members, created, updated;
    std::string name, description, icon, color, username, address, lastMessage, json;
};

struct MessageRow {
    std::string id, chatId, content, type, senderJson, status;
    qint64 senderId, sentAt;
    std::string reactionsJson, metadata;  // NULL in these rows
    qint64 isPinned, expiresAt;
};

struct FloorFixture {
    QTemporaryDir dir;
    sqlite3* db = nullptr;
    std::vector<ChatRow> chats;
    std::vector<MessageRow> messages;

    FloorFixture()
    {
        const QByteArray path = (dir.path() + QStringLiteral("/floor.db")).toUtf8();
        sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr);
        sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
        // Same schema as the store.
        auto conn = sql::Database::open(dir.path() + QStringLiteral("/schema.db"), LocalDatabaseSchema::openOptions());
        for (const auto& row : conn->query(QStringLiteral("SELECT sql FROM sqlite_master WHERE sql IS NOT NULL")))
            sqlite3_exec(db, row.value(QStringLiteral("sql")).toString().toUtf8().constData(), nullptr, nullptr,
                         nullptr);
        for (int i = 0; i < kChats; ++i) {
            const Chat c = chatAt(i);
            chats.push_back({c.id(), c.level(), c.type(), c.ownerId(), c.unreadCount(),
                             c.updatedAt().millisecondsSinceEpoch(), c.memberCount(),
                             c.createdAt().millisecondsSinceEpoch(), c.updatedAt().millisecondsSinceEpoch(),
                             c.name().toStdString(), c.description()->toStdString(), c.icon().toStdString(),
                             c.color().toStdString(), c.username()->toStdString(), c.address()->toStdString(),
                             c.lastMessage()->toStdString(), json::dump(c.toJson()).toStdString()});
        }
        for (int i = 0; i < kMessages; ++i) {
            const Message m = messageAt(i);
            messages.push_back(
                {m.id().toStdString(),
                 m.chatId().toStdString(),
                 m.content().toStdString(),
                 "text",
                 R"({"id":100,"name":"Sender","username":"sender","avatar_url":null,"avatar_emoji":null,)"
                 R"("avatar_color":null,"reputation_score":100,"trust_level":3,"is_verified":false,"is_local":false})",
                 "sent",
                 m.senderId(),
                 m.sentAt().millisecondsSinceEpoch(),
                 {},
                 {},
                 0,
                 0});
        }
    }
    static FloorFixture& get()
    {
        static FloorFixture f;
        return f;
    }
    // The messages in one transaction, as the store's batch writes them.
    void insertMessages();
};

void bindText(sqlite3_stmt* st, int i, const std::string& s)
{
    sqlite3_bind_text(st, i, s.data(), int(s.size()), SQLITE_STATIC);
}

void Floor_UpsertChats(benchmark::State& state)
{
    auto& f = FloorFixture::get();
    // The store's own statement: the floor writes the same rows the same way, minus the store.
    sqlite3_stmt* st = nullptr;
    const QByteArray upsert = LocalDatabaseSchema::chatUpsertStatement().toUtf8();
    sqlite3_prepare_v2(f.db, upsert.constData(), -1, &st, nullptr);
    for (auto _ : state) {
        sqlite3_exec(f.db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        for (const ChatRow& r : f.chats) {
            sqlite3_bind_int64(st, 1, r.id);
            bindText(st, 2, r.name);
            bindText(st, 3, r.description);
            bindText(st, 4, r.icon);
            bindText(st, 5, r.color);
            sqlite3_bind_int64(st, 6, r.level);
            sqlite3_bind_int64(st, 7, r.type);
            sqlite3_bind_int64(st, 8, r.ownerId);
            bindText(st, 9, r.username);
            bindText(st, 10, r.address);
            sqlite3_bind_int64(st, 11, r.unread);
            bindText(st, 12, r.lastMessage);
            sqlite3_bind_int64(st, 13, r.lastAt);
            sqlite3_bind_int64(st, 14, r.members);
            sqlite3_bind_int64(st, 15, r.created);
            sqlite3_bind_int64(st, 16, r.updated);
            sqlite3_bind_int64(st, 17, 1);
            sqlite3_bind_int64(st, 18, 1);
            sqlite3_bind_int64(st, 19, 0);
            sqlite3_bind_int64(st, 20, 0);
            sqlite3_bind_int64(st, 21, 1);
            bindText(st, 22, r.json);
            bindText(st, 23, r.lastMessage);
            sqlite3_step(st);
            sqlite3_reset(st);
        }
        sqlite3_exec(f.db, "COMMIT", nullptr, nullptr, nullptr);
    }
    sqlite3_finalize(st);
}

void Floor_GetChats(benchmark::State& state)
{
    auto& f = FloorFixture::get();
    sqlite3_exec(f.db, "DELETE FROM drafts", nullptr, nullptr, nullptr);
    for (int i = 0; i < kDrafts; ++i) {
        const std::string sql = "INSERT INTO drafts VALUES ('" + std::to_string(i * 5 + 1) + "', 'draft text', " +
                                std::to_string(kBase + 5'000'000) + ")";
        sqlite3_exec(f.db, sql.c_str(), nullptr, nullptr, nullptr);
    }
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(f.db,
                       "SELECT c.*, d.text AS draft_text, d.updated_at AS draft_updated_at FROM chats c"
                       " LEFT JOIN drafts d ON d.chat_id = CAST(c.id AS TEXT)"
                       " ORDER BY MAX(COALESCE(d.updated_at, 0), COALESCE(c.last_message_at, 0), c.updated_at) DESC,"
                       " c.id DESC",
                       -1, &st, nullptr);
    for (auto _ : state) {
        // Every column of every row, as values the caller could keep.
        std::vector<ChatRow> rows;
        rows.reserve(kChats);
        while (sqlite3_step(st) == SQLITE_ROW) {
            auto text = [&](int c) {
                const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
                return p ? std::string(p, size_t(sqlite3_column_bytes(st, c))) : std::string();
            };
            rows.push_back({sqlite3_column_int64(st, 0), sqlite3_column_int64(st, 5), sqlite3_column_int64(st, 6),
                            sqlite3_column_int64(st, 7), sqlite3_column_int64(st, 10), sqlite3_column_int64(st, 12),
                            sqlite3_column_int64(st, 13), sqlite3_column_int64(st, 14), sqlite3_column_int64(st, 15),
                            text(1), text(2), text(3), text(4), text(8), text(9), text(11), text(21)});
            benchmark::DoNotOptimize(text(22));
        }
        sqlite3_reset(st);
        if (rows.size() != size_t(kChats))
            state.SkipWithError("wrong count");
        benchmark::DoNotOptimize(rows);
    }
    sqlite3_finalize(st);
}

void FloorFixture::insertMessages()
{
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT OR REPLACE INTO messages (id, chat_id, sender_id, content, type, is_pinned, sent_at,"
                       " expires_at, sender_json, reactions_json, metadata, status) VALUES (?,?,?,?,?,?,?,?,?,?,?,?)",
                       -1, &st, nullptr);
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    for (const MessageRow& r : messages) {
        bindText(st, 1, r.id);
        bindText(st, 2, r.chatId);
        sqlite3_bind_int64(st, 3, r.senderId);
        bindText(st, 4, r.content);
        bindText(st, 5, r.type);
        sqlite3_bind_int64(st, 6, 0);
        sqlite3_bind_int64(st, 7, r.sentAt);
        sqlite3_bind_null(st, 8);
        bindText(st, 9, r.senderJson);
        sqlite3_bind_null(st, 10);
        sqlite3_bind_null(st, 11);
        bindText(st, 12, r.status);
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_finalize(st);
}

void Floor_InsertMessages(benchmark::State& state)
{
    auto& f = FloorFixture::get();
    for (auto _ : state)
        f.insertMessages();
}

void Floor_GetMessagesPage(benchmark::State& state)
{
    auto& f = FloorFixture::get();
    f.insertMessages();
    // The store's own query, over the same index.
    sqlite3_stmt* st = nullptr;
    const QByteArray page = LocalDatabaseSchema::messagePageQuery().toUtf8();
    sqlite3_prepare_v2(f.db, page.constData(), -1, &st, nullptr);
    for (auto _ : state) {
        sqlite3_bind_text(st, 1, "42", 2, SQLITE_STATIC);
        sqlite3_bind_int(st, 2, 50);
        sqlite3_bind_int(st, 3, 0);
        std::vector<MessageRow> rows;
        rows.reserve(50);
        while (sqlite3_step(st) == SQLITE_ROW) {
            auto text = [&](int c) {
                const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
                return p ? std::string(p, size_t(sqlite3_column_bytes(st, c))) : std::string();
            };
            rows.push_back({text(0), text(1), text(3), text(4), text(8), text(11), sqlite3_column_int64(st, 2),
                            sqlite3_column_int64(st, 6), text(9), text(10), sqlite3_column_int64(st, 5),
                            sqlite3_column_int64(st, 7)});
        }
        sqlite3_reset(st);
        if (rows.size() != 50)
            state.SkipWithError("wrong count");
        benchmark::DoNotOptimize(rows);
    }
    sqlite3_finalize(st);
}

}  // namespace

BENCHMARK(Floor_UpsertChats)->Unit(benchmark::kMillisecond);
BENCHMARK(Store_UpsertChats)->Unit(benchmark::kMillisecond);
BENCHMARK(Floor_GetChats)->Unit(benchmark::kMillisecond);
BENCHMARK(Store_GetChats)->Unit(benchmark::kMillisecond);
BENCHMARK(Floor_InsertMessages)->Unit(benchmark::kMillisecond);
BENCHMARK(Store_InsertMessages)->Unit(benchmark::kMillisecond);
BENCHMARK(Floor_GetMessagesPage)->Unit(benchmark::kMicrosecond);
BENCHMARK(Store_GetMessagesPage)->Unit(benchmark::kMicrosecond);
BENCHMARK(Store_BurstWritesNoListener)->Unit(benchmark::kMillisecond);
BENCHMARK(Store_BurstWritesChatListListener)->Unit(benchmark::kMillisecond);
// 3,000 chats for a run under callgrind (--toggle-collect='*insertSyncedMessages*').
BENCHMARK(Store_FirstSyncPages)->Arg(3'000)->Arg(30'000)->Unit(benchmark::kMillisecond)->Iterations(1);

namespace {

// With --benchmark_repetitions (and --benchmark_enable_random_interleaving, so a busy spell of the
// machine falls on the store and the floor alike) the ratios are of the median times.
class MedianReporter : public zelmo::bench::TimingReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs) {
            if (!r.error_occurred && r.run_type == Run::RT_Iteration) {
                m_wall[r.run_name.function_name].push_back(r.GetAdjustedRealTime());
                m_cpu[r.run_name.function_name].push_back(r.GetAdjustedCPUTime());
            }
        }
        TimingReporter::ReportRuns(runs);
    }
    void useMedians()
    {
        for (auto& [name, all] : m_wall)
            times[name] = median(all);
        for (auto& [name, all] : m_cpu)
            cpuTimes[name] = median(all);
    }

private:
    static double median(std::vector<double>& v)
    {
        std::sort(v.begin(), v.end());
        return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    }
    std::map<std::string, std::vector<double>> m_wall, m_cpu;
};

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.useMedians();
    std::printf("\nRatio to the bare-sqlite floor (targets: chat upserts <= 2x, a message page <= 1.5x,"
                " other writes <= 3x, other reads <= 2x)\n");
    for (const char* name : {"UpsertChats", "GetChats", "InsertMessages", "GetMessagesPage"})
        reporter.printRatio(name, std::string("Store_") + name, std::string("Floor_") + name);
    std::printf("\n%d chat writes in one loop turn: with a chat-list listener / without (one re-read)\n", kBurst);
    reporter.printRatio("BurstWrites", "Store_BurstWritesChatListListener", "Store_BurstWritesNoListener");
    benchmark::Shutdown();
    return 0;
}
