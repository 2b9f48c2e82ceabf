// What the user does that reads the store, at 10,000 and at 300,000 stored messages in the same
// run: a message search, the clean-up at each chat opening, emptying the store at sign-out (the
// time the calling thread is held), and the page check's cost before the first screen. Each is
// measured beside the way it was done before (the old statements on the same file), and the
// ratios printed after the table are the large store's time over the small one's.
#include "support/await_task.h"
#include "support/event_loop.h"
#include "support/run_task.h"
#include "support/timing_reporter.h"

#include "core/platform/sqlite_access.h"
#include "data/local/local_database.h"
#include "data/local/local_database_schema.h"
#include "data/local/sqlite/database.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

using namespace zelmo;

namespace {

constexpr int kSmall = 10'000;
constexpr int kLarge = 300'000;
constexpr int kChats = 1000;
// Messages holding the rare word: the same few at every size, as a name the user looks for.
constexpr int kRareHits = 20;

// The rules as they were: a LIKE over every message, and a clean-up whose empty-text condition
// no index serves.
const QString kOldSearch = QStringLiteral(
    "SELECT m.chat_id, m.content, m.sent_at, c.name, c.color, c.icon, c.type FROM messages m NOT INDEXED"
    " LEFT JOIN chats c ON c.id = CAST(m.chat_id AS INTEGER) AND CAST(c.id AS TEXT) = m.chat_id"
    " WHERE m.content LIKE ? ESCAPE '\\' AND m.paired_with IS NULL ORDER BY m.sent_at DESC, length(m.id) DESC,"
    " m.id DESC LIMIT 50");
// Then every match the trigram index found, sorted for the newest 50 (a text of three characters
// or more; a shorter one was the LIKE above).
const QString kSortedSearch =
    QStringLiteral("SELECT m.chat_id, m.content, m.sent_at, c.name, c.color, c.icon, c.type FROM messages_search"
                   " JOIN messages m ON m.rowid = messages_search.rowid"
                   " LEFT JOIN chats c ON c.id = CAST(m.chat_id AS INTEGER) AND CAST(c.id AS TEXT) = m.chat_id"
                   " WHERE messages_search MATCH ?2 AND m.content LIKE ?1 ESCAPE '\\' AND m.paired_with IS NULL"
                   " ORDER BY +m.sent_at DESC, length(m.id) DESC, m.id DESC LIMIT 50");
const QString kOldCleanup =
    QStringLiteral("DELETE FROM messages WHERE ((expires_at IS NOT NULL AND expires_at < ?)"
                   " OR (expires_at IS NULL AND is_pinned = 0 AND sent_at < ?) OR (content IS NULL OR content = ''))"
                   " AND NOT (id >= 'local-' AND id < 'local.' AND status <> 'sent')");
constexpr qint64 kTwoDaysMs = 172'800'000;

QString messageText(int i, int size)
{
    const bool rare = i % (size / kRareHits) == 7;
    return QStringLiteral("Message number %1 about %2, long enough to look like a chat line%3")
        .arg(i)
        .arg(i % 3 ? QStringLiteral("the market") : QStringLiteral("Tuesday's meeting"))
        .arg(rare ? QStringLiteral(" with the quokka") : QString());
}

// A store's file with `size` messages over kChats chats, all of the last hour, checked sound.
QString writeFixture(const QString& dir, int size)
{
    const QString path = LocalDatabase::filePath(dir);
    QDir().mkpath(dir);
    auto db = sql::Database::open(path, LocalDatabaseSchema::openOptions());
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    db->exec(QStringLiteral("BEGIN"));
    auto chat = db->prepare(QStringLiteral(
        "INSERT INTO chats (id, name, owner_id, created_at, updated_at, last_message_at) VALUES (?, ?, 7, ?, ?, ?)"));
    for (int c = 1; c <= kChats; ++c)
        chat.bindAll(c, QStringLiteral("Chat %1").arg(c), now - 3'600'000, now, now).exec();
    auto message = db->prepare(QStringLiteral(
        "INSERT INTO messages (id, chat_id, sender_id, content, sent_at, sender_json) VALUES (?, ?, ?, ?, ?, ?)"));
    for (int i = 0; i < size; ++i)
        message
            .bindAll(QString::number(1'000'000 + i), QString::number(i % kChats + 1), 100 + i % 13,
                     messageText(i, size), now - 3'600'000 + i * 3'000'000LL / size,
                     QStringLiteral("{\"id\":%1,\"name\":\"Sender\"}").arg(100 + i % 13))
            .exec();
    db->exec(QStringLiteral("COMMIT"));
    db.reset();
    // As a store checked today leaves it.
    QFile stamp(path + QStringLiteral("-checked"));
    if (stamp.open(QIODevice::WriteOnly))
        stamp.write(QByteArray::number(now));
    return path;
}

class Dirs : public SqliteAccess {
public:
    explicit Dirs(QString path) : m_path(std::move(path)) {}
    QString databasesPath() override { return m_path; }

private:
    QString m_path;
};

// One file per size, written once; an open store over it for the reads.
struct Fixture {
    QTemporaryDir root;
    QString dir;
    QString path;
    std::unique_ptr<LocalDatabase> store = LocalDatabase::create();
    std::shared_ptr<sql::Database> old;

    explicit Fixture(int size)
    {
        dir = root.path() + QStringLiteral("/databases");
        path = writeFixture(dir, size);
        test::awaitTask(store->init(dir));
        // A write through the store, and the turns after it: the index as the store leaves it
        // once idle (merged on those turns where the store merges it apart from the writes).
        test::awaitTask(store->saveDraft(QStringLiteral("1"), QStringLiteral("a draft")));
        test::runUntilQuiet(600'000);
        old = sql::Database::open(path);
    }
    static Fixture& of(int size)
    {
        static std::map<int, std::unique_ptr<Fixture>> fixtures;
        auto& f = fixtures[size];
        if (!f)
            f = std::make_unique<Fixture>(size);
        return *f;
    }
};

int sizeOf(const benchmark::State& state)
{
    return static_cast<int>(state.range(0));
}

// Through the store as the search page asks it: the worker's connection opened, the walk of the
// newest messages, the index when they hold no page. The time is the caller's wait; the CPU
// column counts the worker's too.
void search(benchmark::State& state, const QString& text)
{
    Fixture& f = Fixture::of(sizeOf(state));
    for (auto _ : state) {
        const QList<StoredMessageMatch> found = bench::runTask(f.store->searchMessages(text));
        benchmark::DoNotOptimize(found.size());
    }
}

void oldSearch(benchmark::State& state, const QString& text)
{
    Fixture& f = Fixture::of(sizeOf(state));
    for (auto _ : state) {
        auto st = f.old->prepare(kOldSearch);
        st.bind(1, QStringLiteral("%") + text + QStringLiteral("%"));
        int rows = 0;
        while (st.step())
            ++rows;
        benchmark::DoNotOptimize(rows);
    }
}

void sortedSearch(benchmark::State& state, const QString& text)
{
    Fixture& f = Fixture::of(sizeOf(state));
    for (auto _ : state) {
        auto st = f.old->prepare(kSortedSearch);
        st.bind(1, QStringLiteral("%") + text + QStringLiteral("%"));
        st.bind(2, QStringLiteral("\"") + text + QStringLiteral("\""));
        int rows = 0;
        while (st.step())
            ++rows;
        benchmark::DoNotOptimize(rows);
    }
}

// A name that few messages hold.
void Search_Rare(benchmark::State& state)
{
    search(state, QStringLiteral("quokka"));
}
void Old_Search_Rare(benchmark::State& state)
{
    oldSearch(state, QStringLiteral("quokka"));
}
void Sorted_Search_Rare(benchmark::State& state)
{
    sortedSearch(state, QStringLiteral("quokka"));
}
// Words a third of the messages hold: the newest of them answer.
void Search_Common(benchmark::State& state)
{
    search(state, QStringLiteral("Tuesday"));
}
void Old_Search_Common(benchmark::State& state)
{
    oldSearch(state, QStringLiteral("Tuesday"));
}
void Sorted_Search_Common(benchmark::State& state)
{
    sortedSearch(state, QStringLiteral("Tuesday"));
}
// Two characters, fewer than a trigram, that few messages hold.
void Search_Short(benchmark::State& state)
{
    search(state, QStringLiteral("qu"));
}
void Old_Search_Short(benchmark::State& state)
{
    oldSearch(state, QStringLiteral("qu"));
}
// Two characters that many messages hold.
void Search_ShortCommon(benchmark::State& state)
{
    search(state, QStringLiteral("Tu"));
}
void Old_Search_ShortCommon(benchmark::State& state)
{
    oldSearch(state, QStringLiteral("Tu"));
}

void Cleanup(benchmark::State& state)
{
    Fixture& f = Fixture::of(sizeOf(state));
    for (auto _ : state)
        bench::runTask(f.store->cleanupExpiredMessages());
}

void Old_Cleanup(benchmark::State& state)
{
    Fixture& f = Fixture::of(sizeOf(state));
    for (auto _ : state) {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        f.old->prepare(kOldCleanup).bindAll(now, now - kTwoDaysMs).exec();
    }
}

// A copy of the size's file in a folder of its own, for a run that changes it.
QString copyOf(const Fixture& f, const QTemporaryDir& into)
{
    const QString dir = into.path() + QStringLiteral("/databases");
    QDir().mkpath(dir);
    QFile::copy(f.path, LocalDatabase::filePath(dir));
    return dir;
}

// Sign-out's emptying as the window's thread lives it: the longest stretch the thread is held
// between turns of its event loop, from the call until the task ends (the worker's parts not).
void ClearAll_CallingThread(benchmark::State& state)
{
    Fixture& f = Fixture::of(sizeOf(state));
    for (auto _ : state) {
        QTemporaryDir copy;
        const QString dir = copyOf(f, copy);
        std::unique_ptr<LocalDatabase> store = LocalDatabase::create();
        test::awaitTask(store->init(dir));
        QElapsedTimer since;
        qint64 longest = 0;
        QTimer turn;
        turn.setInterval(0);
        QObject::connect(&turn, &QTimer::timeout, [&] {
            longest = std::max(longest, since.nsecsElapsed());
            since.restart();
        });
        since.start();
        QCoro::Task<> clearing = store->clearAll();
        longest = since.nsecsElapsed();
        turn.start();
        since.restart();
        test::awaitTask(std::move(clearing));
        turn.stop();
        longest = std::max(longest, since.nsecsElapsed());
        state.SetIterationTime(double(longest) / 1e9);
        store.reset();
    }
}

// The old emptying, row by row in one transaction, on a file without the search's index (as it was).
void Old_ClearAll(benchmark::State& state)
{
    Fixture& f = Fixture::of(sizeOf(state));
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir copy;
        const QString dir = copyOf(f, copy);
        auto db = sql::Database::open(LocalDatabase::filePath(dir));
        db->exec(QStringLiteral("DROP TRIGGER messages_search_insert; DROP TRIGGER messages_search_delete;"
                                " DROP TRIGGER messages_search_update; DROP TABLE messages_search_terms;"
                                " DROP TABLE messages_search; DROP VIEW messages_search_text;"
                                " DROP INDEX idx_msg_newest; DROP INDEX idx_msg_expiring; DROP INDEX idx_msg_lapsing;"
                                " DROP INDEX idx_msg_empty"));
        state.ResumeTiming();
        db->exec(QStringLiteral("BEGIN"));
        for (const char* table : {"chats", "messages", "points", "wallet", "map_geo_cache", "drafts"})
            db->exec(QStringLiteral("DELETE FROM ") + QLatin1String(table));
        db->prepare(QStringLiteral("DELETE FROM sync_meta WHERE key <> ?"))
            .bindAll(QStringLiteral("server_clock_ahead_ms"))
            .exec();
        db->exec(QStringLiteral("COMMIT"));
    }
}

// Before the first screen a start now only asks whether the check is due (a store checked today
// and closed cleanly: it is not); it used to check every page there.
void PageCheck_BeforeFirstScreen(benchmark::State& state)
{
    Fixture& f = Fixture::of(sizeOf(state));
    for (auto _ : state)
        benchmark::DoNotOptimize(f.store->pageCheckDue());
}

void Old_PageCheck_BeforeFirstScreen(benchmark::State& state)
{
    Fixture& f = Fixture::of(sizeOf(state));
    for (auto _ : state)
        benchmark::DoNotOptimize(test::awaitTask(f.store->checkPages()));
}

// The reported name of a case at a size, whatever its options add after the size.
std::string caseOf(const bench::TimingReporter& reporter, const std::string& name, int size)
{
    const std::string prefix = name + "/" + std::to_string(size);
    for (const auto& [reported, time] : reporter.times)
        if (reported == prefix || reported.rfind(prefix + "/", 0) == 0)
            return reported;
    return prefix;
}

void sizes(benchmark::internal::Benchmark* b)
{
    b->Arg(kSmall)->Arg(kLarge);
}

}  // namespace

BENCHMARK(Search_Rare)->Apply(sizes)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(Old_Search_Rare)->Apply(sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(Sorted_Search_Rare)->Apply(sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(Search_Common)->Apply(sizes)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(Old_Search_Common)->Apply(sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(Sorted_Search_Common)->Apply(sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(Search_Short)->Apply(sizes)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(Old_Search_Short)->Apply(sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(Search_ShortCommon)->Apply(sizes)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(Old_Search_ShortCommon)->Apply(sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(Cleanup)->Apply(sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(Old_Cleanup)->Apply(sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(ClearAll_CallingThread)->Apply(sizes)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(Old_ClearAll)->Apply(sizes)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(PageCheck_BeforeFirstScreen)->Apply(sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(Old_PageCheck_BeforeFirstScreen)
    ->Apply(sizes)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Iterations(3);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    bench::TimingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n%d messages over %d (goal: search and chat opening <= 1.5x)\n", kLarge, kSmall);
    for (const char* name :
         {"Search_Rare", "Old_Search_Rare", "Sorted_Search_Rare", "Search_Common", "Old_Search_Common",
          "Sorted_Search_Common", "Search_Short", "Old_Search_Short", "Search_ShortCommon", "Old_Search_ShortCommon",
          "Cleanup", "Old_Cleanup", "ClearAll_CallingThread", "Old_ClearAll", "PageCheck_BeforeFirstScreen",
          "Old_PageCheck_BeforeFirstScreen"})
        reporter.printRatio(name, caseOf(reporter, name, kLarge), caseOf(reporter, name, kSmall));
    std::printf("\nNew over old, same size\n");
    for (const char* name : {"Search_Rare", "Search_Common", "Search_Short", "Search_ShortCommon", "Cleanup",
                             "ClearAll_CallingThread", "PageCheck_BeforeFirstScreen"}) {
        for (const int size : {kSmall, kLarge})
            reporter.printRatio(std::string(name) + "/" + std::to_string(size), caseOf(reporter, name, size),
                                caseOf(reporter, std::string("Old_") + name, size));
    }
    benchmark::Shutdown();
    return 0;
}
