// One text frame -> SocketDataSource and its event decoder. A frame never breaks the connection;
// it is published at most once, exactly when it is a JSON object whose "type" is text, null or
// absent, and the event carries that type and the frame's "data", read into the event the
// decoder makes of them: unknown exactly for a frame without a type or of a type it does not
// name, and never unreadable for object data unless it holds a number the reader could only
// round (an id past what a double keeps exactly names no element for sure).
#include "support/fuzz_support.h"

#include "data/datasources/socket_data_source.h"
#include "support/loop_connection.h"

#include <QSet>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

using namespace zelmo;
using fuzz::LoopConnection;

namespace {

struct Channel {
    LoopConnection* connection = nullptr;
    std::unique_ptr<SocketDataSource> socket;
    std::vector<SocketEvent> events;
    Subscription subscription;
};

Channel& channel()
{
    static Channel* c = [] {
        auto* made = new Channel;
        SocketDataSource::Options options;
        options.apiBaseUrl = QStringLiteral("http://127.0.0.1:9/api");
        options.connectionFactory = [made] { return std::make_unique<LoopConnection>(&made->connection); };
        options.log = [](const QString&) {};
        made->socket = std::make_unique<SocketDataSource>(&fuzz::fixedToken, std::move(options));
        made->subscription = made->socket->stream().listen([made](const SocketEvent& e) { made->events.push_back(e); });
        made->socket->connect();
        fuzz::drainEvents();
        return made;
    }();
    return *c;
}

// A frame's type and data, read independently of the channel (nlohmann's own parser with the
// channel's depth limit, which the channel documents as its frame format).
// NOLINTNEXTLINE(bugprone-exception-escape): the JSON value's move is noexcept; its checks only assert.
struct Frame {
    std::optional<QString> type;
    Json data;
};

std::optional<Frame> expected(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    bool tooDeep = false;
    const Json frame = Json::parse(
        utf8.constBegin(), utf8.constEnd(),
        [&tooDeep](int depth, Json::parse_event_t, Json&) {
            tooDeep = tooDeep || depth > 256;
            return true;
        },
        false);
    if (tooDeep || !frame.is_object())
        return std::nullopt;
    Frame event;
    const auto type = frame.find("type");
    if (type != frame.end() && !type->is_null()) {
        if (!type->is_string())
            return std::nullopt;
        event.type = json::toQString(type->get<std::string>());
    }
    if (const auto d = frame.find("data"); d != frame.end())
        event.data = *d;
    return event;
}

// The wire types the decoder names, written out here rather than taken from it.
const QSet<QString>& knownTypes()
{
    static const QSet<QString> types{
        QStringLiteral("new_message"),
        QStringLiteral("new_encrypted_message"),
        QStringLiteral("delete_message"),
        QStringLiteral("update_message"),
        QStringLiteral("message_pinned"),
        QStringLiteral("message_reaction"),
        QStringLiteral("chat_created"),
        QStringLiteral("chat_updated"),
        QStringLiteral("chat_info_updated"),
        QStringLiteral("chat_deleted"),
        QStringLiteral("chat_cleared"),
        QStringLiteral("user_banned"),
        QStringLiteral("user_unbanned"),
        QStringLiteral("balance_update"),
        QStringLiteral("point_created"),
        QStringLiteral("point_updated"),
        QStringLiteral("point_deleted"),
        QStringLiteral("point_favorite_added"),
        QStringLiteral("point_favorite_removed"),
        QStringLiteral("qr_activated"),
        QStringLiteral("new_notification"),
        QStringLiteral("force_logout"),
    };
    return types;
}

// A member that is a double of 2^53 or more: the reader rounded it.
bool holdsARoundedNumber(const Json& data)
{
    return std::any_of(data.begin(), data.end(), [](const Json& v) {
        return v.is_number_float() && std::abs(v.get<double>()) >= 9007199254740992.0;
    });
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::initProcess();
    channel();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Channel& c = channel();
    fuzz::check(c.socket->isConnected() && c.connection, "the channel is not connected");
    const QString text = fuzz::text(data, size);
    c.events.clear();
    c.connection->receive(text);
    fuzz::drainEvents(2);
    fuzz::check(c.socket->isConnected(), "a frame dropped the connection", text);
    fuzz::check(c.events.size() <= 1, "one frame was published more than once", text);
    const std::optional<Frame> want = expected(text);
    fuzz::check(c.events.empty() == !want.has_value(),
                want ? "a readable frame was not published" : "an unreadable frame was published", text);
    if (want) {
        fuzz::check(c.events.front().type == want->type, "the event's type differs from the frame's", text);
        const live::Event& got = c.events.front().event;
        fuzz::check(got.index() == decodeLiveEvent(want->type, want->data).index(),
                    "the decoder is not a function of type and data", text);
        const bool unknown = std::holds_alternative<live::Unknown>(got);
        fuzz::check(!unknown || !want->type || !knownTypes().contains(*want->type), "a known type was read as unknown",
                    text);
        fuzz::check(unknown || (want->type && knownTypes().contains(*want->type)),
                    "an unknown type was read as a known event", text);
        fuzz::check(!std::holds_alternative<live::Unreadable>(got) || !want->data.is_object() ||
                        holdsARoundedNumber(want->data),
                    "object data was called unreadable", text);
    }
    return 0;
}
