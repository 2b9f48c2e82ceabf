// JSON text -> every entity reader. A reader may refuse a value only with one of our own
// failures; where the stored or sent form is read back, writing it, reading it and writing it
// again gives the same text.
#include "support/fuzz_support.h"

#include "core/errors/app_exception.h"
#include "data/datasources/http_client.h"
#include "domain/entities/search_result.h"
#include "domain/entities/app_notification.h"
#include "domain/entities/chat.h"
#include "domain/entities/chat_actions.h"
#include "domain/entities/chat_member.h"
#include "domain/entities/checkin.h"
#include "domain/entities/event.h"
#include "domain/entities/message.h"
#include "domain/entities/point.h"
#include "domain/entities/system_event_data.h"
#include "domain/entities/user.h"
#include "domain/entities/wallet.h"

#include <stdexcept>

using namespace zelmo;

namespace {

// Reads and discards; our own failures are the documented way to refuse a value.
template <typename Read>
void readOnly(const Json& value, Read read)
{
    try {
        (void)read(value);
    } catch (const AppException&) {
    }
}

// fromJson(toJson(fromJson(x))) writes what toJson(fromJson(x)) wrote, also through the text form.
template <typename T>
void roundTrip(const Json& value, const char* name)
{
    Json first;
    try {
        first = T::fromJson(value).toJson();
    } catch (const AppException&) {
        return;
    }
    const QByteArray stored = json::dump(first);
    Json second;
    try {
        second = T::fromJson(json::parse(stored)).toJson();
    } catch (const AppException& e) {
        fuzz::fail(name, QStringLiteral("its own form was refused: ") + exceptionText(e) + QStringLiteral("\n") +
                             QString::fromUtf8(stored));
    }
    fuzz::check(first == second, name,
                QStringLiteral("written twice differently:\n") + QString::fromUtf8(stored) + QStringLiteral("\n") +
                    QString::fromUtf8(json::dump(second)));
}

void readEverything(const Json& v)
{
    roundTrip<Chat>(v, "Chat round trip");
    roundTrip<ChatSquare>(v, "ChatSquare round trip");
    roundTrip<ChatPeer>(v, "ChatPeer round trip");
    roundTrip<ChatMember>(v, "ChatMember round trip");
    roundTrip<Checkin>(v, "Checkin round trip");
    roundTrip<Message>(v, "Message round trip");
    roundTrip<MessageReaction>(v, "MessageReaction round trip");
    roundTrip<Point>(v, "Point round trip");
    roundTrip<PointContact>(v, "PointContact round trip");
    roundTrip<User>(v, "User round trip");

    readOnly(v, [](const Json& j) { return AppNotification::fromJson(j); });
    readOnly(v, [](const Json& j) { return ChatActions::fromJson(j); });
    readOnly(v, [](const Json& j) { return Event::fromJson(j); });
    readOnly(v, [](const Json& j) { return MessageSender::fromJson(j); });
    readOnly(v, [](const Json& j) { return SystemSquare::fromJson(j); });
    readOnly(v, [](const Json& j) { return SystemEventData::fromJson(j); });
    readOnly(v, [](const Json& j) { return Wallet::fromJson(j).toJson(); });
    readOnly(v, [](const Json& j) { return WalletTransaction::fromJson(j); });
    readOnly(v, [](const Json& j) { return ChatHit::fromJson(j); });
    readOnly(v, [](const Json& j) { return UserHit::fromJson(j); });
    readOnly(v, [](const Json& j) { return PointHit::fromJson(j); });
    readOnly(v, [](const Json& j) { return SearchResultDto::fromJson(j); });
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::initProcess();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Json value;
    try {
        // The REST client's decoder: the depth limit every outside document passes.
        value = decodeResponseBody(fuzz::bytes(data, size), "application/json");
    } catch (const std::runtime_error&) {
        return 0;
    }
    readEverything(value);
    // Readers are also handed list elements and members that are not objects.
    if (value.is_object() || value.is_array()) {
        int n = 0;
        for (const Json& e : value) {
            if (++n > 8)
                break;
            readEverything(e);
        }
    }
    return 0;
}
