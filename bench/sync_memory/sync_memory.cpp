// The memory of a cold first sync: a sign-in answer of 1,000 chats and 10,000 messages parsed
// and folded into an empty store. Prints the heap in use at the peak (sampled) and what stays
// in use and resident after the fold, each as a ratio to the answer's size.
// Run: build-rel/bench/bench_sync_memory [chats messages]
#include "support/await_task.h"
#include "support/no_secrets.h"
#include "support/sync_service_access.h"

#include "core/platform/sqlite_access.h"
#include "data/datasources/api_data_source.h"
#include "data/datasources/http_client.h"
#include "data/datasources/socket_data_source.h"
#include "data/datasources/sync_answer.h"
#include "data/local/local_database.h"
#include "data/sync/sync_service.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <malloc.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <string>
#include <thread>

#include <time.h>
#include <unistd.h>

using namespace zelmo;

namespace {

// The account's size: 1,000 chats and 10,000 messages unless given (bench_sync_memory CHATS MESSAGES).
int kChats = 1000;
// messageJson takes i % kChats, so kChats must stay at least 1, and main clamps it. kMessages may
// be 0, which gives an answer with chats only.
int kMessages = 10000;

// Keeps the store's files in a QTemporaryDir, which deletes itself, so each run folds into an
// empty database. main declares it before the store, so the folder goes only after the store is
// destroyed.
class BenchDirs : public SqliteAccess {
public:
    QString databasesPath() override { return dir.path() + QStringLiteral("/databases"); }
    QTemporaryDir dir;
};

// Drops the handlers it is given, so no socket event can reach the data source and add its
// allocations to the numbers.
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

std::string isoAt(qint64 ms)
{
    return DateTime::fromMillisecondsSinceEpoch(ms, true).toIso8601String().toStdString();
}

// Builds the chat from i alone, so two calls of answerBytes give the same text. For i = 13 the
// chat has id 14, type 1, level 4, squares 130 to 133 and a longitude of 37.63. Cyrillic and emoji
// give the parser multi-byte UTF-8 to go through as well.
Json chatJson(int i)
{
    Json squares = Json::array();
    for (int s = 0; s < 4; ++s) {
        const double lat = 55.70 + s * 0.01, lng = 37.60 + (i % 10) * 0.01;
        // Square ids cannot collide between chats: index 7 uses 70 to 73 and index 8 starts at 80.
        // The vertices stay arrays of numbers, because a braced list becomes an object only if
        // each item is a pair that starts with a string.
        squares.push_back({{"id", i * 10 + s},
                           {"latitude", lat},
                           {"longitude", lng},
                           {"level", 1},
                           {"chat_id", 1 + i},
                           {"created_at", isoAt(1714557600000 + s * 1000)},
                           {"vertices", {{lat, lng}, {lat + 0.01, lng}, {lat + 0.01, lng + 0.01}, {lat, lng + 0.01}}}});
    }
    return Json{{"id", 1 + i},
                {"name", "Парк Горького " + std::to_string(i)},
                {"description", "Chat of the park and its neighbourhood, open to everybody who lives nearby."},
                {"icon", "🌳"},
                {"color", "#43A047"},
                {"level", 1 + i % 5},
                {"type", i % 4 == 0 ? 4 : 1},
                {"owner_id", 1000 + i},
                {"username", "park" + std::to_string(i)},
                {"unread_count", i % 13},
                {"last_message", "Увидимся завтра!"},
                {"squares", squares},
                {"member_count", 10 + i % 90},
                {"created_at", isoAt(1714557600000)},
                {"updated_at", isoAt(1714557600000 + i * 1000LL)},
                {"allow_points", true},
                {"allow_messages", true},
                {"background", i % 6}};
}

// Spreads the messages evenly over the chats and over 300 senders. With 1,000 chats, i = 2500
// gives id "102500", chat "501" and sender 1100. The LL in the sent_at step matters: i * 61000 in
// plain int would overflow from about 35,000 messages on.
Json messageJson(int i)
{
    return Json{{"id", std::to_string(100000 + i)},
                {"chat_id", std::to_string(1 + i % kChats)},
                {"sender_id", 1000 + i % 300},
                {"content", "Встречаемся у фонтана в " + std::to_string(i % 24) +
                                ":00, кто идёт? 🙂 Meet at the fountain"},
                {"type", "text"},
                {"sent_at", isoAt(1714557600000 + i * 61000LL)},
                {"sender",
                 {{"id", 1000 + i % 300},
                  {"name", "Анна " + std::to_string(i % 300)},
                  {"username", "anna" + std::to_string(i % 300)},
                  {"avatar_emoji", "🦊"},
                  {"avatar_color", "#1E88E5"}}}};
}

// The Json tree and its text are both in memory until dump returns, so a caller that measures
// memory has to let this finish first. The arrays are moved in to avoid a second copy of the tree.
std::string answerBytes()
{
    Json chats = Json::array(), messages = Json::array();
    for (int i = 0; i < kChats; ++i)
        chats.push_back(chatJson(i));
    for (int i = 0; i < kMessages; ++i)
        messages.push_back(messageJson(i));
    return Json{{"data",
                 {{"chats", std::move(chats)},
                  {"messages", std::move(messages)},
                  {"deleted_message_ids", Json::array()},
                  {"balance", 100},
                  {"sync_at", "2026-12-14T10:00:00.000Z"}}}}
        .dump();
}

// Counts the calling thread only, so the sampler's work is not in the result, nor is work done on
// other threads. Only the difference of two readings has a meaning.
double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Large blocks are mapped outside the heap and appear in hblkhd only, so both fields are added.
// mallinfo2 has size_t fields, which do not wrap at 2 GB as the int fields of mallinfo do.
long long heapInUse()
{
    const struct mallinfo2 m = mallinfo2();
    return (long long)(m.uordblks + m.hblkhd);
}

// Resident memory, which also sees pages the allocator gave back inside its heap.
long long residentBytes()
{
    // The second number of statm is the resident size in pages, hence the multiplication by the
    // page size. If the file cannot be read, the result is 0.
    long long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%lld %lld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * sysconf(_SC_PAGESIZE);
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("ZELMO_SERVER_URL", "http://127.0.0.1:9");
    QCoreApplication app(argc, argv);
    // Takes both counts or neither: a single argument leaves the defaults. atoi gives 0 for text
    // that is no number, which the clamps turn into 1 chat or 0 messages.
    if (argc == 3) {
        kChats = std::max(1, std::atoi(argv[1]));
        kMessages = std::max(0, std::atoi(argv[2]));
    }
    auto dirs = std::make_shared<BenchDirs>();
    std::unique_ptr<LocalDatabase> storeOwned = LocalDatabase::create();
    LocalDatabase& store = *storeOwned;
    test::awaitTask(store.init(dirs->databasesPath()));
    SocketDataSource::Options o;
    o.apiBaseUrl = QStringLiteral("http://127.0.0.1:9/api");
    o.connectionFactory = [] { return std::make_unique<NoConnection>(); };
    o.log = [](const QString&) {};
    SocketDataSource socket(&noToken, std::move(o));
    SyncService sync(std::make_shared<ApiDataSource>(HttpClient::create(),
                                                     ApiPlatform{.secrets = std::make_shared<test::NoSecrets>()}),
                     store, SyncService::EncryptedMessageHandler(), socket, [](const QString&) {});

    // Measured from before the answer exists: the reply's bytes are part of what a sync holds.
    malloc_trim(0);
    // Both baselines come after the store and the sync service are set up, so their own memory is
    // in no printed difference.
    const long long inUseBefore = heapInUse();
    const long long heldBefore = residentBytes();
    QByteArray bytes = QByteArray::fromStdString(answerBytes());
    // Taken now because bytes is moved into the fold below and no longer tells its size
    // afterwards.
    const double size = double(bytes.size());
    malloc_trim(0);  // what making the answer left behind is not the fold's

    std::atomic<bool> running{true};
    // Starts at the baseline, so the printed rise cannot be negative even if no sample is higher.
    std::atomic<long long> peak{inUseBefore};
    std::thread sampler([&] {
        while (running) {
            // A spike shorter than the 200 microsecond pause can fall between two samples, so the
            // peak is a lower bound. Comparing and then storing is enough, since no other thread
            // writes peak.
            const long long now = heapInUse();
            if (now > peak)
                peak = now;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    const double cpuBefore = threadCpuMs();
    {
        // As the REST client hands it over: a piece at a time, each stored as far as it is whole.
        test::awaitTask(SyncServiceTestAccess::applySyncData(sync, std::move(bytes)));
    }
    const double foldCpu = threadCpuMs() - cpuBefore;
    running = false;
    // After the join peak no longer changes, and the readings that follow are taken without the
    // sampler running.
    sampler.join();
    const long long inUseAfter = heapInUse();
    // Nothing is trimmed after the fold, so this includes free pages that the allocator still
    // keeps.
    const long long heldAfter = residentBytes();

    const auto mb = [](long long b) { return double(b) / (1024.0 * 1024.0); };
    std::printf("cold sync of %d chats and %d messages; answer %.1f MB\n", kChats, kMessages, size / (1024.0 * 1024.0));
    // With 40 MB in use before, a 10 MB answer and a peak of 65 MB, this prints +25.0 MB and
    // 2.50x.
    std::printf("  heap in use at the peak     +%6.1f MB   %5.2fx the answer\n", mb(peak - inUseBefore),
                double(peak - inUseBefore) / size);
    std::printf("  heap in use after the fold  +%6.1f MB   %5.2fx the answer\n", mb(inUseAfter - inUseBefore),
                double(inUseAfter - inUseBefore) / size);
    std::printf("  resident memory after       +%6.1f MB   %5.2fx the answer\n", mb(heldAfter - heldBefore),
                double(heldAfter - heldBefore) / size);
    // The same answer parsed whole and let go, as the CPU baseline of this run.
    {
        const std::string again = answerBytes();
        // The clock starts once the text is built and is read again while parsed still exists, so
        // neither making the answer nor freeing the tree counts as parsing.
        const double start = threadCpuMs();
        const Json parsed = Json::parse(again);
        const double parseCpu = threadCpuMs() - start;
        std::printf("  fold CPU %.0f ms, %5.2fx a bare parse of the answer (%.0f ms)\n", foldCpu, foldCpu / parseCpu,
                    parseCpu);
    }
    return 0;
}
