/*
 * Converts chats, their squares and their direct-chat peers between JSON and value objects, and
 * derives the short row shown in the chat list. Server answers and the locally stored form pass
 * through the same readers, so the writers use the same keys and put dates as integer
 * milliseconds, which the date reader accepts beside text. A Chat holds its data behind a shared
 * pointer to const; a change of draft therefore builds new data and leaves other copies alone.
 * Draft and activity rules sit in two helpers shared by Chat and ChatRow, which keeps their
 * answers alike.
 */
#include "domain/entities/chat.h"

#include "core/utils/data_converters.h"
#include "core/utils/text_rules.h"

namespace zelmo {

DateTime parseDateTime(const Json& value)
{
    // Integers are what the toJson methods here write, so this branch is the one that reads stored
    // chats back.
    if (json::isInteger(value))
        return dateTimeFromMilliseconds(json::asInt(value));
    if (value.is_string()) {
        const QString text = json::asString(value);
        // The year 1 stands for a missing date.
        if (text.startsWith(QLatin1String("0001-")))
            return DateTime::now();
        return DateTime::parse(text);
    }
    // The clock is read on each call, so parsing the same answer twice without a date can give two
    // different times, and the resulting chats then compare unequal.
    return DateTime::now();
}

namespace {
// Differs from parseDateTime only when the field is not found: the result is then empty rather
// than the current time. A found value follows all the rules of parseDateTime, its current-time
// fallbacks included.
std::optional<DateTime> optDate(const Json& obj, const char* key)
{
    if (const Json* v = json::field(obj, key))
        return parseDateTime(*v);
    return std::nullopt;
}
}  // namespace

ChatSquare ChatSquare::fromJson(const Json& json)
{
    using namespace zelmo::json;
    Data s;
    s.id = requireInt(json, "id");
    s.latitude = requireDouble(json, "latitude");
    s.longitude = requireDouble(json, "longitude");
    s.level = intOr(json, "level", 1);
    s.chatId = optInt(json, "chat_id");
    s.createdAt = parseDateTime(valueOrNull(json, "created_at"));
    s.lastCheckin = optDate(json, "last_checkin");
    // Left empty when not found, so a square without vertices stays distinct from one with an
    // empty list.
    if (const Json* v = field(json, "vertices"))
        s.vertices = readPoints(*v);
    return ChatSquare(std::move(s));
}

Json ChatSquare::toJson() const
{
    Json j = Json::object();
    j["id"] = d.id;
    j["latitude"] = d.latitude;
    j["longitude"] = d.longitude;
    j["level"] = d.level;
    j["chat_id"] = json::opt(d.chatId);
    // Milliseconds drop finer fractions and the zone of the original text; the value read back is
    // a local time.
    j["created_at"] = d.createdAt.millisecondsSinceEpoch();
    j["last_checkin"] = d.lastCheckin ? Json(d.lastCheckin->millisecondsSinceEpoch()) : Json(nullptr);
    j["vertices"] = d.vertices ? json::writePoints(*d.vertices) : Json(nullptr);
    return j;
}

ChatPeer ChatPeer::fromJson(const Json& json)
{
    using namespace zelmo::json;
    Data p;
    p.id = requireTruncatedInt(json, "id");
    p.username = optString(json, "username");
    // Name and bio pass through boundedText with separate limits, the same two that Chat::fromJson
    // applies to a chat's name and description.
    p.name = boundedText(optString(json, "name"), kMaxNameText);
    p.avatarEmoji = optString(json, "avatar_emoji");
    p.avatarColor = optString(json, "avatar_color");
    p.avatarUrl = optString(json, "avatar_url");
    p.bio = boundedText(optString(json, "bio"), kMaxLongText);
    p.reputationScore = truncatedIntOr(json, "reputation_score", 0);
    return ChatPeer(std::move(p));
}

Json ChatPeer::toJson() const
{
    Json j = Json::object();
    j["id"] = d.id;
    j["username"] = json::str(d.username);
    j["name"] = json::str(d.name);
    j["avatar_emoji"] = json::str(d.avatarEmoji);
    j["avatar_color"] = json::str(d.avatarColor);
    j["avatar_url"] = json::str(d.avatarUrl);
    j["bio"] = json::str(d.bio);
    j["reputation_score"] = d.reputationScore;
    return j;
}

Chat Chat::fromJson(const Json& json)
{
    using namespace zelmo::json;
    Data c;
    c.id = requireInt(json, "id");
    c.name = boundedText(requireString(json, "name"), kMaxNameText);
    c.description = boundedText(optString(json, "description"), kMaxLongText);
    c.icon = stringOr(json, "icon", QStringLiteral("chat"));
    c.color = stringOr(json, "color", QStringLiteral("#007AFF"));
    c.level = intOr(json, "level", 1);
    // Must be read before message_ttl_days, whose default depends on it: type 4 without a lifetime
    // gives 30, while a missing type becomes 0 and gives 1.
    c.type = intOr(json, "type", 0);
    c.ownerId = requireInt(json, "owner_id");
    c.username = optString(json, "username");
    c.address = optString(json, "address");
    c.unreadCount = intOr(json, "unread_count", 0);
    c.lastMessage = boundedText(optString(json, "last_message"), kMaxMessageText);
    // The owner comes only from a server answer, since toJson leaves it out. A chat that had one
    // therefore compares unequal to its own copy read back from the store.
    if (const Json* o = field(json, "owner"))
        c.owner = User::fromCard(asObject(*o));
    c.squares = listOr<ChatSquare>(json, "squares", [](const Json& e) { return ChatSquare::fromJson(e); });
    // Unlike a square's vertices, polygon and holes are plain lists, so a field that is not found
    // and an empty list end up the same.
    if (const Json* p = field(json, "polygon"))
        c.polygon = readRings(*p);
    if (const Json* h = field(json, "holes"))
        c.holes = readRings(*h);
    c.memberCount = intOr(json, "member_count", 0);
    c.pinnedMessages = listOr<Message>(json, "pinned_messages", [](const Json& e) { return Message::fromJson(e); });
    c.createdAt = parseDateTime(valueOrNull(json, "created_at"));
    c.updatedAt = parseDateTime(valueOrNull(json, "updated_at"));
    c.allowPoints = boolOr(json, "allow_points", true);
    c.allowMessages = boolOr(json, "allow_messages", true);
    c.pointCreationFee = intOr(json, "point_creation_fee", 0);
    c.background = intOr(json, "background", 0);
    c.notificationsEnabled = boolOr(json, "notifications_enabled", true);
    c.autobanEnabled = boolOr(json, "autoban_enabled", false);
    // Direct chats keep their messages a month by default, group chats a day.
    c.messageTtlDays = truncatedIntOr(json, "message_ttl_days", c.type == kDirectType ? 30 : 1);
    if (const Json* p = field(json, "peer"))
        c.peer = ChatPeer::fromJson(asObject(*p));
    return Chat(std::move(c));
}

Json Chat::toJson() const
{
    Json j = Json::object();
    j["id"] = data().id;
    j["name"] = json::str(data().name);
    j["description"] = json::str(data().description);
    j["icon"] = json::str(data().icon);
    j["color"] = json::str(data().color);
    j["level"] = data().level;
    j["type"] = data().type;
    j["owner_id"] = data().ownerId;
    j["username"] = json::str(data().username);
    j["address"] = json::str(data().address);
    j["unread_count"] = data().unreadCount;
    j["last_message"] = json::str(data().lastMessage);
    // Starts as an array so that a chat without squares writes [] rather than null; the pinned
    // messages below do likewise.
    Json squares = Json::array();
    for (const ChatSquare& s : data().squares)
        squares.push_back(s.toJson());
    j["squares"] = std::move(squares);
    j["polygon"] = json::writeRings(data().polygon);
    j["holes"] = json::writeRings(data().holes);
    j["member_count"] = data().memberCount;
    Json pinned = Json::array();
    for (const Message& m : data().pinnedMessages)
        pinned.push_back(m.toJson());
    j["pinned_messages"] = std::move(pinned);
    j["created_at"] = data().createdAt.millisecondsSinceEpoch();
    j["updated_at"] = data().updatedAt.millisecondsSinceEpoch();
    j["allow_points"] = data().allowPoints;
    j["allow_messages"] = data().allowMessages;
    j["point_creation_fee"] = data().pointCreationFee;
    j["background"] = data().background;
    j["notifications_enabled"] = data().notificationsEnabled;
    j["autoban_enabled"] = data().autobanEnabled;
    j["message_ttl_days"] = data().messageTtlDays;
    // The store reads chats back from this form; a direct chat must keep its peer.
    j["peer"] = data().peer ? data().peer->toJson() : Json(nullptr);
    return j;
}

// Both draft fields are replaced together, and an absent argument clears its field, unlike
// AppNotification::copyWith, where absent means keep. To change only the text, pass the present
// draftUpdatedAt along.
Chat Chat::copyWith(std::optional<QString> draftText, std::optional<DateTime> draftUpdatedAt) const
{
    Data n = data();
    n.draftText = std::move(draftText);
    n.draftUpdatedAt = draftUpdatedAt;
    return Chat(std::move(n));
}

namespace {

// Text made only of whitespace, such as a space and a line break, counts as no draft.
bool hasDraftText(const std::optional<QString>& draftText)
{
    return draftText && !draftText->trimmed().isEmpty();
}

// Compares times alone and ignores whether the draft has text. On a tie updatedAt is returned.
DateTime lastActivity(const std::optional<DateTime>& draftUpdatedAt, const DateTime& updatedAt)
{
    if (draftUpdatedAt && draftUpdatedAt->isAfter(updatedAt))
        return *draftUpdatedAt;
    return updatedAt;
}

}  // namespace

bool Chat::hasDraft() const
{
    return hasDraftText(draftText());
}

DateTime Chat::lastActivityAt() const
{
    return lastActivity(draftUpdatedAt(), updatedAt());
}

bool Chat::operator==(const Chat& o) const
{
    // Lifetime, member count and pinned messages do not take part.
    if (d == o.d)
        return true;  // the data is immutable
    // Different pointers do not settle the matter, as two parses of one answer hold separate but
    // equal data. The fields are listed by hand, so a new member of Data is ignored here until it
    // is added, while ChatSquare, ChatPeer and ChatRow compare all theirs by default.
    const Data& a = data();
    const Data& b = o.data();
    return a.id == b.id && a.name == b.name && a.description == b.description && a.icon == b.icon &&
           a.color == b.color && a.level == b.level && a.type == b.type && a.ownerId == b.ownerId &&
           a.username == b.username && a.address == b.address && a.unreadCount == b.unreadCount &&
           a.lastMessage == b.lastMessage && a.owner == b.owner && a.squares == b.squares && a.polygon == b.polygon &&
           a.holes == b.holes && a.createdAt == b.createdAt && a.updatedAt == b.updatedAt &&
           a.allowPoints == b.allowPoints && a.allowMessages == b.allowMessages &&
           a.pointCreationFee == b.pointCreationFee && a.background == b.background &&
           a.notificationsEnabled == b.notificationsEnabled && a.autobanEnabled == b.autobanEnabled &&
           a.peer == b.peer && a.draftText == b.draftText && a.draftUpdatedAt == b.draftUpdatedAt;
}

ChatRow ChatRow::of(const Chat& chat)
{
    const Chat::Data& c = chat.data();
    // The values are matched by position and must follow the declaration order of ChatRow::Data;
    // name, icon and color are all QString, so swapping them would still compile. The peer is
    // dropped unless the type is direct, and the two trailing unsent fields stay empty.
    return ChatRow(Data{c.id, c.name, c.icon, c.color, c.type, c.username, c.address, c.unreadCount, c.lastMessage,
                        c.updatedAt, c.notificationsEnabled, c.type == Chat::kDirectType ? c.peer : std::nullopt,
                        c.draftText, c.draftUpdatedAt});
}

bool ChatRow::hasDraft() const
{
    return hasDraftText(d.draftText);
}

DateTime ChatRow::lastActivityAt() const
{
    // Applies the same rule twice: with updatedAt 10:00, a draft at 10:05 and an unsent copy at
    // 10:07, the first step gives 10:05 and the second 10:07.
    const DateTime activity = lastActivity(d.draftUpdatedAt, d.updatedAt);
    return lastActivity(d.unsentAt, activity);
}

// Gives default-built chats one shared record, created on first use. The pointer is thus never
// null, which the getters rely on when they dereference it unchecked, and two default chats are
// equal by the pointer test alone.
const std::shared_ptr<const Chat::Data>& Chat::emptyData()
{
    static const std::shared_ptr<const Data> empty = std::make_shared<const Data>();
    return empty;
}

}  // namespace zelmo
