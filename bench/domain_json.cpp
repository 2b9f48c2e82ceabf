// Reading and writing the wire forms of messages and chats, as ratios to the JSON library's own
// parse of the same bytes (the floor any reader sits on). Run: build/bench/bench_domain_json
#include "support/timing_reporter.h"

#include "core/json/json.h"
#include "data/datasources/http_client.h"
#include "domain/entities/chat.h"
#include "domain/entities/message.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

using namespace zelmo;

namespace {
// The two array lengths can differ freely, because a ratio compares only cases of one group, which
// work on the same bytes.
constexpr int kMessages = 10000;
constexpr int kChats = 1000;

std::string isoAt(qint64 ms)
{
    return DateTime::fromMillisecondsSinceEpoch(ms, true).toIso8601String().toStdString();
}

// A message as the server sends it: sender card, a reaction now and then, ISO times. A chat's
// page has a few senders (six here), each with the same card on every message, as on a real page.
Json messageJson(int i)
{
    // The message's sender_id and the card's id both come from i % 300, so they agree, and
    // messages 7 and 307 carry the same sender 1007. Change one and the other has to follow.
    Json m = Json::object();
    m["id"] = 100000 + i;
    m["chat_id"] = 1 + i % 50;
    m["sender_id"] = 1000 + i % 300;
    m["content"] =
        "Встречаемся у фонтана в " + std::to_string(i % 24) + ":00, кто идёт? 🙂 Meet at the fountain";
    m["type"] = i % 20 == 0 ? "image" : "text";
    m["is_pinned"] = i % 97 == 0;
    // Messages lie 61 seconds apart. The LL suffix makes the product 64-bit: in a 32-bit int it
    // would overflow from i = 35205, should kMessages grow that far.
    m["sent_at"] = isoAt(1714557600000 + i * 61000LL);
    // Every third message expires 86,400,000 ms, one day, after it was sent. The others carry an
    // explicit null, so a reader meets both forms.
    m["expires_at"] = i % 3 == 0 ? Json(isoAt(1714557600000 + 86400000LL + i * 61000LL)) : Json(nullptr);
    // Each field of the card depends on i % 300 alone, is_verified too. With plain i % 7, messages
    // 0 and 300 would show the same sender once verified and once not.
    m["sender"] = {{"id", 1000 + i % 300},
                   {"name", "Анна " + std::to_string(i % 300)},
                   {"username", "anna" + std::to_string(i % 300)},
                   {"avatar_url", nullptr},
                   {"avatar_emoji", "🦊"},
                   {"avatar_color", "#1E88E5"},
                   {"bio", nullptr},
                   {"reputation_score", 120},
                   {"trust_level", 3},
                   {"is_verified", i % 300 % 7 == 0},
                   {"is_local", false}};
    Json reactions = Json::array();
    // Four messages out of five keep an empty array, not a missing key. The fifth has one
    // reaction, made 60 seconds after its own message, whose message_id is a string although the
    // message's id is a number.
    if (i % 5 == 0)
        reactions.push_back({{"message_id", std::to_string(100000 + i)},
                             {"user_id", 1001},
                             {"emoji", "👍"},
                             {"created_at", isoAt(1714557660000 + i * 61000LL)}});
    m["reactions"] = reactions;
    m["metadata"] = nullptr;
    return m;
}

// A chat with a territory of a few squares, its outline, a pinned message and, for direct
// chats, the peer.
Json chatJson(int i)
{
    Json c = Json::object();
    c["id"] = 1 + i;
    c["name"] = "Парк Горького " + std::to_string(i);
    c["description"] = "Chat of the park and its neighbourhood, open to everybody who lives nearby.";
    c["icon"] = "🌳";
    c["color"] = "#43A047";
    c["level"] = 1 + i % 5;
    c["type"] = i % 4 == 0 ? 4 : 1;
    c["owner_id"] = 1000 + i;
    c["username"] = "park" + std::to_string(i);
    c["address"] = "Krymsky Val 9, Moscow";
    c["unread_count"] = i % 13;
    c["last_message"] = "Увидимся завтра!";
    Json squares = Json::array();
    Json ring = Json::array();
    // Square ids are i * 10 + s, so chat 2 owns 20 to 25 and chat 3 starts at 30; more than ten
    // squares a chat would make the ids collide. Each square also gives its first corner to the
    // ring.
    for (int s = 0; s < 6; ++s) {
        const double lat = 55.70 + s * 0.01;
        const double lng = 37.60 + (i % 10) * 0.01;
        squares.push_back({{"id", i * 10 + s},
                           {"latitude", lat},
                           {"longitude", lng},
                           {"level", 1},
                           {"chat_id", 1 + i},
                           {"created_at", isoAt(1714557600000 + s * 1000)},
                           {"last_checkin", nullptr},
                           {"vertices", {{lat, lng}, {lat + 0.01, lng}, {lat + 0.01, lng + 0.01}, {lat, lng + 0.01}}}});
        ring.push_back({lat, lng});
    }
    c["squares"] = squares;
    // The ring is wrapped once more because the polygon is a list of rings, each a list of [lat,
    // lng] pairs.
    c["polygon"] = Json::array({ring});
    c["holes"] = Json::array();
    c["member_count"] = 10 + i % 90;
    c["pinned_messages"] = Json::array({messageJson(i)});
    c["created_at"] = isoAt(1714557600000);
    c["updated_at"] = isoAt(1714557600000 + i * 1000LL);
    c["allow_points"] = true;
    c["allow_messages"] = true;
    c["point_creation_fee"] = 5;
    c["background"] = i % 6;
    c["notifications_enabled"] = true;
    c["autoban_enabled"] = false;
    c["message_ttl_days"] = 1;
    // The same test as for type 4 above, so the two must change together. Other chats have no peer
    // key at all, rather than a null one.
    if (i % 4 == 0)
        c["peer"] = {{"id", 2000 + i},      {"username", "peer"},        {"name", "Peer"},
                     {"avatar_emoji", "🐼"}, {"avatar_color", "#E53935"}, {"avatar_url", nullptr},
                     {"bio", nullptr},      {"reputation_score", 100}};
    return c;
}

// Calls make with 0 to n - 1 and serialises the results as one compact array, so the cases start
// from bytes, not from a ready tree.
template <typename Make>
std::string bytesOf(int n, Make make)
{
    Json arr = Json::array();
    for (int i = 0; i < n; ++i)
        arr.push_back(make(i));
    return arr.dump();
}

// Built on the first call and kept for the whole run, so later calls inside a timed loop only
// return the reference.
const std::string& messageBytes()
{
    static const std::string s = bytesOf(kMessages, messageJson);
    return s;
}

const std::string& chatBytes()
{
    static const std::string s = bytesOf(kChats, chatJson);
    return s;
}

template <typename T>
QList<T> readAll(const std::string& bytes)
{
    const Json arr = Json::parse(bytes);
    QList<T> out;
    out.reserve(qsizetype(arr.size()));
    for (const Json& e : arr)
        out.push_back(T::fromJson(e));
    return out;
}

// Builds a complete tree before dumping it and parses nothing, so unlike reading, its ratio has no
// floor of 1.
template <typename T>
std::string writeAll(const QList<T>& items)
{
    Json arr = Json::array();
    for (const T& item : items)
        arr.push_back(item.toJson());
    return arr.dump();
}

void BM_Messages_JsonParseOnly(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(Json::parse(messageBytes()));
    // Set after the loop, when the iteration count is final; the library turns the total into
    // bytes per second.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(messageBytes().size()));
}

// The check a kept answer's bytes get before they are read element by element.
void checkBody(benchmark::State& state, const std::string& bytes)
{
    // The copy into a QByteArray is made once, outside the timed loop.
    const QByteArray body = QByteArray::fromStdString(bytes);
    for (auto _ : state)
        zelmo::checkJsonBody(body);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

void BM_Messages_CheckBody(benchmark::State& state)
{
    checkBody(state, messageBytes());
}
void BM_Chats_CheckBody(benchmark::State& state)
{
    checkBody(state, chatBytes());
}

void BM_Messages_Read(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(readAll<Message>(messageBytes()));
}

// A reply's body as the REST client decodes it, then read into messages: the cold sync's path.
void BM_Messages_ReplyRead(benchmark::State& state)
{
    const QByteArray bytes = QByteArray::fromStdString(messageBytes());
    for (auto _ : state) {
        // Decoding takes the place of the plain parse in readAll; the rest of the pass is the
        // same, so the gap between ReplyRead and Read is the cost of decodeResponseBody over that
        // parse.
        const Json arr = decodeResponseBody(bytes, "application/json");
        QList<Message> out;
        out.reserve(qsizetype(arr.size()));
        for (const Json& e : arr)
            out.push_back(Message::fromJson(e));
        benchmark::DoNotOptimize(out);
    }
}

void BM_Messages_Write(benchmark::State& state)
{
    // The entities are read before the loop, which leaves only toJson and the dump in the measured
    // time.
    const QList<Message> messages = readAll<Message>(messageBytes());
    for (auto _ : state)
        benchmark::DoNotOptimize(writeAll(messages));
}

void BM_Chats_JsonParseOnly(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(Json::parse(chatBytes()));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(chatBytes().size()));
}

void BM_Chats_Read(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(readAll<Chat>(chatBytes()));
}

void BM_Chats_Write(benchmark::State& state)
{
    const QList<Chat> chats = readAll<Chat>(chatBytes());
    for (auto _ : state)
        benchmark::DoNotOptimize(writeAll(chats));
}

// RatioReporter finds cases by these exact names. Adding Args or Iterations here appends a suffix
// such as "/iterations:60" to the reported name, and the lookup must then include it.
BENCHMARK(BM_Messages_JsonParseOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Messages_Read)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Messages_ReplyRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Messages_Write)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Chats_JsonParseOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Chats_Read)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Chats_Write)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Messages_CheckBody)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Chats_CheckBody)->Unit(benchmark::kMillisecond);

// Prints each case as a multiple of its group's parse-only baseline after the usual table.
class RatioReporter : public zelmo::bench::TimingReporter {
public:
    // Runs once all cases are done, so a group's baseline is known wherever it was registered,
    // unless a filter left it out.
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\nRatios to the JSON library's parse of the same bytes (same run):\n");
        for (const char* group : {"Messages", "Chats"}) {
            const std::string base = std::string("BM_") + group + "_JsonParseOnly";
            for (const char* what : {"Read", "ReplyRead", "Write", "CheckBody"}) {
                const std::string name = std::string("BM_") + group + "_" + what;
                // The label drops the "BM_" prefix: "BM_Messages_Read" is printed as
                // "Messages_Read".
                printRatio(name.substr(3), name, base);
            }
        }
    }
};
}  // namespace

int main(int argc, char** argv)
{
    // Overrides the machine's own zone, so that any local-time work is the same everywhere. It
    // comes before the inputs are built, since they already format times.
    setenv("TZ", "Europe/Berlin", 1);
    benchmark::Initialize(&argc, argv);
    // The inputs are built here, before any case is timed, so no baseline pays for them.
    messageBytes();
    chatBytes();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
