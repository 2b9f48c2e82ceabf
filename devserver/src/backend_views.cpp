// Chats, members, messages, squares and points as the client reads them; the rights behind them.
#include "backend.h"
#include "game_rules.h"

#include <QFile>

#include <algorithm>
#include <cmath>

namespace zelmo::devserver {

namespace {

// Appends the fields of an object built from scratch, in order: the keys are known to be new, so
// each goes in without the search for an earlier one that a keyed insert makes.
class FieldWriter {
public:
    // The target must already be a JSON object, or get_ref() throws. `fields` is just the capacity
    // to reserve: going over it costs a reallocation and loses nothing.
    FieldWriter(Json& object, size_t fields) : m_fields(object.get_ref<Json::object_t&>()) { m_fields.reserve(fields); }
    // A key given twice would be stored twice, as nothing looks for an earlier one.
    void operator()(const char* key, Json value) { m_fields.emplace_back(key, std::move(value)); }
    // Builds the JSON string directly in its slot from the caller's text, without a temporary Json
    // in between.
    void operator()(const char* key, const std::string& value) { m_fields.emplace_back(key, value); }

private:
    // A reference into the caller's object, which must therefore outlive the writer and keep its
    // type while fields are being added.
    Json::object_t& m_fields;
};

// The largest qint64 has 19 digits, so a limit of 18 makes toLongLong() fit for whatever passes
// here. Signs, spaces and digits outside ASCII are refused, and so is an empty string.
bool digitsOnly(const QString& s)
{
    if (s.isEmpty() || s.size() > 18)
        return false;
    return std::all_of(s.begin(), s.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

}  // namespace

// ---------------------------------------------------------------- chats

Backend::ChatRecord* Backend::findChat(qint64 chatId)
{
    // Uses find() and not the index operator, which would create an empty chat for an unknown id.
    // The pointer leads into the map and is valid until that chat is removed.
    auto it = chats.find(chatId);
    return it == chats.end() ? nullptr : &it->second;
}

// For callers that need the chat to exist. fail() must not return, since the pointer is
// dereferenced right after it.
Backend::ChatRecord& Backend::chat(qint64 chatId)
{
    ChatRecord* c = findChat(chatId);
    if (!c)
        fail(404, QStringLiteral("Chat not found"));
    return *c;
}

// Accepts an id or a username, with or without a leading @. Plain digits are taken as an id and
// are not tried as a name: "123" means chat 123, while "@123" looks for the username "123".
qint64 Backend::resolveChatRef(const QString& ref)
{
    if (digitsOnly(ref)) {
        // Called just for its check: an unknown id fails here with 404 instead of being returned.
        chat(ref.toLongLong());
        return ref.toLongLong();
    }
    // Both sides are lowered before the comparison, so case does not matter. Should two chats
    // share a name, the one with the lower id is found, because the map is walked in id order.
    const QString wanted = (ref.startsWith(u'@') ? ref.mid(1) : ref).toLower();
    for (const auto& [id, c] : chats) {
        // The chat is const here, so the index operator does not add a missing key: `username` has
        // to be present in each chat's base, with null for a chat that has none.
        const Json& u = c.base["username"];
        if (u.is_string() && QString::fromStdString(u.get<std::string>()).toLower() == wanted)
            return id;
    }
    fail(404, QStringLiteral("Chat not found"));
}

// Null means either that the chat is unknown or that the user is not in it. The entry is returned
// even while the user is banned, so callers check activeBan() separately.
Json* Backend::member(qint64 chatId, qint64 userId)
{
    ChatRecord* c = findChat(chatId);
    if (!c)
        return nullptr;
    auto it = c->members.find(userId);
    return it == c->members.end() ? nullptr : &it->second;
}

// An unknown chat gives an empty set, not a failure. Bans are not taken into account.
QSet<qint64> Backend::memberIds(qint64 chatId) const
{
    QSet<qint64> ids;
    auto it = chats.find(chatId);
    if (it != chats.end())
        for (const auto& [uid, m] : it->second.members)
            ids.insert(uid);
    return ids;
}

// Chats of type 4 are visible to their members alone. Any other existing chat is visible to
// everyone, and an unknown one to nobody.
bool Backend::canSeeChat(qint64 userId, qint64 chatId) const
{
    auto it = chats.find(chatId);
    if (it == chats.end())
        return false;
    if (it->second.base.value("type", 0) != 4)
        return true;
    return it->second.members.count(userId) > 0;
}

// The roles build on each other: owner and admin have every right, a moderator has all but
// `can_manage_roles`, and member and local can just create map points. Any other role, such as
// "viewer", gets none. The key names are repeated in memberJson() and chatActions(), so a new
// right must be added there too.
Json Backend::rightsFor(const QString& role)
{
    const bool top = role == u"owner" || role == u"admin";
    const bool mod = top || role == u"moderator";
    const bool member = mod || role == u"member" || role == u"local";
    return Json{{"can_delete_messages", mod},      {"can_pin_messages", mod}, {"can_manage_roles", top},
                {"can_create_map_points", member}, {"can_block_users", mod},  {"can_remove_users", mod},
                {"can_manage_banned", mod}};
}

// Adding a user who is already in the chat replaces the entry, with a new id, a new join time and
// counters back at zero. An unknown chat fails with 404 before an id is used up.
void Backend::addMember(qint64 chatId, qint64 userId, const QString& role)
{
    ChatRecord& c = chat(chatId);
    Json m{{"id", nextId("member")},
           {"chat_id", chatId},
           {"user_id", userId},
           {"role", role.toStdString()},
           {"joined_at", now().toStdString()}};
    // The rights are copied into the entry. Changing just the `role` of a stored member later
    // would leave these flags as they were, and hasRight() reads the flags.
    m.update(rightsFor(role));
    m["notifications_enabled"] = true;
    m["unread_count"] = 0;
    m["score"] = 0;
    c.members[userId] = m;
}

// Returns the ban in force, or null. A ban that has run out is removed during the lookup, so no
// separate cleanup is needed for it, but the call can change the chat's bans.
const Json* Backend::activeBan(qint64 chatId, qint64 userId)
{
    ChatRecord* c = findChat(chatId);
    if (!c)
        return nullptr;
    auto it = c->bans.find(userId);
    if (it == c->bans.end())
        return nullptr;
    const Json& ban = it->second;
    const Json expires = ban.value("expires_at", Json(nullptr));
    // A permanent ban ignores its end time. One without an end time, or with one that cannot be
    // parsed, stays in force as well.
    if (!ban.value("is_permanent", false) && expires.is_string()) {
        const QDateTime end =
            QDateTime::fromString(QString::fromStdString(expires.get<std::string>()), Qt::ISODateWithMs);
        if (end.isValid() && end <= QDateTime::currentDateTimeUtc()) {
            // `ban` refers to the erased entry, so nothing may read it after this line.
            c->bans.erase(it);
            return nullptr;
        }
    }
    return &ban;
}

// Looks at the stored role alone. A banned admin still counts as one here, which is why hasRight()
// and chatActions() test the ban first.
bool Backend::isAdmin(qint64 chatId, qint64 userId)
{
    const Json* m = member(chatId, userId);
    if (!m)
        return false;
    const std::string role = m->value("role", "");
    return role == "owner" || role == "admin";
}

// The order decides: a ban takes away every right, even from an owner; then owner and admin are
// granted anything without a look at their flags; the rest depend on the flag in their entry.
// Someone who is not a member has no rights.
bool Backend::hasRight(qint64 chatId, qint64 userId, const char* right)
{
    if (activeBan(chatId, userId))
        return false;
    if (isAdmin(chatId, userId))
        return true;
    const Json* m = member(chatId, userId);
    return m && m->value(right, false);
}

void Backend::touchChat(qint64 chatId)
{
    chat(chatId).base["updated_at"] = now().toStdString();
}

// The user must be a member: the pointer from member() is dereferenced without a check.
Json Backend::memberJson(qint64 chatId, qint64 userId)
{
    const Json& m = *member(chatId, userId);
    // A blocked member keeps their role for after the block, but is listed as banned meanwhile.
    const Json role = activeBan(chatId, userId) ? Json("banned") : m["role"];
    Json out{{"id", m["id"]}, {"chat_id", chatId},           {"user_id", userId},
             {"role", role},  {"joined_at", m["joined_at"]}, {"user", userCard(userId)}};
    // These flags come from the stored entry, so a banned member is listed with the rights that
    // come back after the ban. A flag missing from the entry reads as false.
    for (const char* k : {"can_delete_messages", "can_pin_messages", "can_manage_roles", "can_create_map_points",
                          "can_block_users", "can_remove_users", "can_manage_banned"})
        out[k] = m.value(k, false);
    return out;
}

// Groups the squares by chat in one pass, so that listing many chats does not scan all squares for
// each. The index holds pointers into `squares` and must not be used after a square is removed or
// the map replaced.
Backend::SquaresByChat Backend::squaresByChat() const
{
    SquaresByChat index;
    for (const auto& [sid, sq] : squares) {
        const Json& owner = sq.value("chat_id", Json(0));
        if (owner.is_number_integer())
            index[owner.get<qint64>()].push_back(&sq);
    }
    return index;
}

// The one place that decides which chat fields the client gets and in what order; chatJson() and
// writeChat() differ just in what `put` does with them. The owner goes through its own callback,
// because one caller wants the card as a tree and the other as ready text. Without an index the
// squares are found by scanning the whole map.
template <typename Put, typename PutOwner>
void Backend::chatFields(qint64 chatId, qint64 viewer, const SquaresByChat* squareIndex, Put&& put, PutOwner&& putOwner)
{
    ChatRecord& c = chat(chatId);
    Json& b = c.base;
    const Json* m = member(chatId, viewer);
    const bool direct = b.value("type", 0) == 4;
    Json peer = nullptr;
    std::string name = b.value("name", "");
    // A chat of type 4 is shown under the name of the other person: the first member who is not
    // the viewer. The chat's own name stays when there is no such member or their name is not a
    // string, and without such a member `peer` is null.
    if (direct) {
        for (const auto& [uid, mm] : c.members) {
            if (uid != viewer) {
                peer = userCard(uid);
                if (peer["name"].is_string())
                    name = peer["name"].get<std::string>();
                break;
            }
        }
    }
    Json squaresOut = Json::array();
    Json polygon = Json::array();
    // Fills both lists together, so entry i of `polygon` holds the four corners of entry i of
    // `squares`.
    const auto addSquare = [&](const Json& sq) {
        squaresOut.push_back(squareJson(sq));
        polygon.push_back(squareVertices(sq["latitude"].get<double>(), sq["longitude"].get<double>()));
    };
    // A chat that is not in the index has no squares, and both lists stay empty.
    if (squareIndex) {
        if (const auto own = squareIndex->find(chatId); own != squareIndex->end())
            for (const Json* sq : own->second)
                addSquare(*sq);
    } else {
        for (const auto& [sid, sq] : squares)
            if (sq.value("chat_id", Json(0)) == Json(chatId))
                addSquare(sq);
    }
    Json pinned = Json::array();
    for (const Json& msg : c.messages) {
        if (msg.value("is_pinned", false))
            pinned.push_back(messageJson(msg));
    }
    static const Json kNull = nullptr;
    // With a named null on one side, both branches are lvalues and the result is a reference, so
    // the text of the last message is not copied.
    const Json& lastMessage = c.messages.empty() ? kNull : c.messages.back()["content"];

    put("id", chatId);
    put("name", name);
    put("description", b["description"]);
    put("icon", b.value("icon", "chat"));
    put("color", b.value("color", "#007AFF"));
    put("level", b.value("level", 1));
    put("type", b.value("type", 0));
    put("owner_id", b["owner_id"]);
    put("username", b["username"]);
    put("address", b["address"]);
    // A viewer who is not a member sees zero unread messages and, further down, notifications as
    // enabled.
    put("unread_count", m ? m->value("unread_count", 0) : 0);
    put("last_message", lastMessage);
    // The position of this call puts the owner's card between `last_message` and `squares`.
    putOwner(b["owner_id"].get<qint64>());
    put("squares", squaresOut);
    put("polygon", polygon);
    put("holes", Json::array());
    put("member_count", c.members.size());
    put("pinned_messages", pinned);
    put("created_at", b["created_at"]);
    put("updated_at", b["updated_at"]);
    put("allow_points", b.value("allow_points", true));
    put("allow_messages", b.value("allow_messages", true));
    put("point_creation_fee", b.value("point_creation_fee", 0));
    put("background", b.value("background", 0));
    put("notifications_enabled", m ? m->value("notifications_enabled", true) : true);
    put("autoban_enabled", b.value("autoban_enabled", false));
    put("message_ttl_days", b.value("message_ttl_days", direct ? 30 : 1));
    if (direct)
        put("peer", peer);
}

Json Backend::chatJson(qint64 chatId, qint64 viewer, const SquaresByChat* squareIndex)
{
    Json out = Json::object();
    // There are 27 fields for an ordinary chat, and `peer` makes 28 for a direct one.
    FieldWriter put(out, 28);
    chatFields(chatId, viewer, squareIndex, put, [&](qint64 owner) { put("owner", userCard(owner)); });
    return out;
}

// Writes the same fields as chatJson() straight to text, without building a tree for the whole
// chat. `owners` is shared between calls, so a user who owns several chats in one list has their
// card made and serialized once.
void Backend::writeChat(ArrayText& out, qint64 chatId, qint64 viewer, const SquaresByChat& squareIndex,
                        std::map<qint64, QByteArray>& owners)
{
    out.next();
    bool first = true;
    // Generic, so numbers, strings and JSON values reach the output in their own type. `first` is
    // true for the opening field and false after it.
    const auto put = [&](const char* key, const auto& value) {
        out.field(first, key, value);
        first = false;
    };
    chatFields(chatId, viewer, &squareIndex, put, [&](qint64 ownerId) {
        auto owner = owners.find(ownerId);
        if (owner == owners.end())
            owner = owners.emplace(ownerId, QByteArray::fromStdString(userCard(ownerId).dump())).first;
        put("owner", owner->second);
    });
    out.endObject();
}

// Tells the client what the viewer may do in this chat. The role shown depends on the ban first:
// permanent gives "banned", temporary gives "viewer", whatever role is stored. Without a ban it is
// the member's role, or "guest" for someone outside the chat.
Json Backend::chatActions(qint64 chatId, qint64 viewer)
{
    ChatRecord& c = chat(chatId);
    const Json* m = member(chatId, viewer);
    const Json* ban = activeBan(chatId, viewer);
    const QString role = ban ? (ban->value("is_permanent", false) ? QStringLiteral("banned") : QStringLiteral("viewer"))
                         : m ? QString::fromStdString(m->value("role", "member"))
                             : QStringLiteral("guest");
    const bool admin = !ban && isAdmin(chatId, viewer);
    // When the chat has `allow_messages` off, just the owner and admins can write; a moderator
    // cannot. A member whose stored role is "viewer" cannot write either.
    const bool canWrite =
        !ban && m && role != u"viewer" && role != u"banned" && (c.base.value("allow_messages", true) || admin);
    // Joining is offered to someone who is neither a member nor banned, and not for type 4 or
    // invite-only chats. The ban is const, so `reason` and `expires_at` must exist in it, with
    // null where there is no value.
    Json out{{"role", role.toStdString()},
             {"can_write", canWrite},
             {"can_join", !m && !ban && c.base.value("type", 0) != 4 && !c.base.value("invite_only", false)},
             {"is_banned", ban != nullptr},
             {"ban_reason", ban ? (*ban)["reason"] : Json(nullptr)},
             {"ban_expires", ban ? (*ban)["expires_at"] : Json(nullptr)},
             {"user_id", viewer}};
    for (const char* k : {"can_delete_messages", "can_pin_messages", "can_manage_roles"})
        out[k] = hasRight(chatId, viewer, k);
    // Territory has no flag of its own in the member entry: it follows from being owner or admin
    // without a ban. The rights are split into two loops to keep this key between them in the
    // output.
    out["can_manage_territory"] = admin;
    for (const char* k : {"can_create_map_points", "can_block_users", "can_remove_users", "can_manage_banned"})
        out[k] = hasRight(chatId, viewer, k);
    return out;
}

// ---------------------------------------------------------------- messages

namespace {

// A message's fields as the client reads them, in order, each handed to `put(key, value)`; the
// sender's card comes as a tree or as its text.
template <typename Sender, typename Put>
void messageFields(const Json& s, const Sender& sender, Put&& put)
{
    // Static, because `field` returns a reference and the fallback has to outlive the call.
    static const Json kText = "text", kFalse = false, kNull = nullptr, kNone = Json::array();
    const auto field = [&](const char* key, const Json& fallback) -> const Json& {
        const auto it = s.find(key);
        return it != s.end() ? *it : fallback;
    };
    // Fields read with at() must be in the stored message, or it throws; the others fall back to a
    // default.
    put("id", s.at("id"));
    put("chat_id", s.at("chat_id"));
    put("sender_id", s.at("sender_id"));
    put("content", s.at("content"));
    put("type", field("type", kText));
    put("is_pinned", field("is_pinned", kFalse));
    put("sent_at", s.at("sent_at"));
    put("expires_at", field("expires_at", kNull));
    put("sender", sender);
    put("reactions", field("reactions", kNone));
    // Null metadata is left out altogether, so a message has 10 fields or 11.
    if (const Json& metadata = field("metadata", kNull); !metadata.is_null())
        put("metadata", metadata);
}

}  // namespace

Json Backend::messageJson(const Json& s) const
{
    Json out = Json::object();
    FieldWriter put(out, 11);
    messageFields(s, userCard(s.at("sender_id").get<qint64>()), put);
    return out;
}

// The text counterpart of messageJson(). `cards` keeps serialized senders between calls: fifty
// messages by one person need a single card.
void Backend::writeMessage(ArrayText& out, const Json& s, std::map<qint64, QByteArray>& cards) const
{
    const qint64 senderId = s.at("sender_id").get<qint64>();
    auto card = cards.find(senderId);
    if (card == cards.end())
        card = cards.emplace(senderId, QByteArray::fromStdString(userCard(senderId).dump())).first;
    out.next();
    bool first = true;
    messageFields(s, card->second, [&](const char* key, const auto& value) {
        out.field(first, key, value);
        first = false;
    });
    out.endObject();
}

// Returns the chat's id and the message's index in that chat. The index holds until messages are
// inserted or removed before it. Ids are compared as text, the way they are stored.
std::pair<qint64, qint64> Backend::findMessage(const QString& messageId)
{
    const std::string id = messageId.toStdString();
    for (auto& [cid, c] : chats)
        for (size_t i = 0; i < c.messages.size(); ++i)
            if (c.messages[i]["id"] == id)
                return {cid, static_cast<qint64>(i)};
    fail(404, QStringLiteral("Message not found"));
}

// Stores the message, raises the unread counter of each member but the sender, marks the chat as
// updated and pushes the client's form of the message to the chat. Whether the sender may write is
// not checked here; that is up to the caller.
Json Backend::storeMessage(qint64 chatId, qint64 senderId, const QString& content, const QString& type,
                           const Json& expiresAt, const Json& metadata)
{
    ChatRecord& c = chat(chatId);
    // Read once, so the message's two times and the chat's `updated_at` are identical.
    const QString t = now();
    Json s{{"id", std::to_string(nextId("message"))},
           {"chat_id", std::to_string(chatId)},
           {"sender_id", senderId},
           {"content", content.toStdString()},
           {"type", type.toStdString()},
           {"is_pinned", false},
           {"sent_at", t.toStdString()},
           {"expires_at", expiresAt},
           {"reactions", Json::array()},
           {"metadata", metadata},
           {"updated_at", t.toStdString()}};
    c.messages.push_back(s);
    for (auto& [uid, m] : c.members)
        if (uid != senderId)
            m["unread_count"] = m.value("unread_count", 0) + 1;
    c.base["updated_at"] = t.toStdString();
    Json out = messageJson(s);
    pushChat(chatId, frame("new_message", out));
    return out;
}

// ---------------------------------------------------------------- territory

double Backend::cellCenter(double value)
{
    return rules::cellCenter(value);
}

// Expects the centre of a cell. The ring is open: four corners, without the first one repeated at
// the end.
Json Backend::squareVertices(double lat, double lng)
{
    // South-west, north-west, north-east, south-east, as [latitude, longitude].
    const double h = rules::kHalfCell;
    return Json::array({Json::array({lat - h, lng - h}), Json::array({lat + h, lng - h}),
                        Json::array({lat + h, lng + h}), Json::array({lat - h, lng + h})});
}

// An `attack` key that holds null counts as no attack.
bool Backend::isUnderAttack(const Json& sq)
{
    return sq.contains("attack") && sq["attack"].is_object();
}

// A missing or null time means no immunity, and immunity ends at the stored moment itself.
bool Backend::isImmune(const Json& sq)
{
    const Json until = sq.value("immunity_until", Json(nullptr));
    return until.is_string() && QDateTime::fromString(QString::fromStdString(until.get<std::string>()),
                                                      Qt::ISODateWithMs) > QDateTime::currentDateTimeUtc();
}

// The attack fields are null unless an attack is under way, and then its `expires_at` and
// `chat_id` must be present. An immunity that has run out is shown as null, although the stored
// square still has its time.
Json Backend::squareJson(const Json& sq) const
{
    const double lat = sq["latitude"].get<double>();
    const double lng = sq["longitude"].get<double>();
    const bool attacked = isUnderAttack(sq);
    return Json{{"id", sq["id"]},
                {"latitude", lat},
                {"longitude", lng},
                {"level", sq.value("level", 1)},
                {"chat_id", sq["chat_id"]},
                {"created_at", sq["created_at"]},
                {"last_checkin", sq.value("last_checkin", Json(nullptr))},
                {"vertices", squareVertices(lat, lng)},
                {"is_under_attack", attacked},
                {"active_attack_expires_at", attacked ? sq["attack"]["expires_at"] : Json(nullptr)},
                {"attacker_chat_id", attacked ? sq["attack"]["chat_id"] : Json(nullptr)},
                {"attack_immunity_until", isImmune(sq) ? sq["immunity_until"] : Json(nullptr)}};
}

// Compares cells, not coordinates, so any position within a square finds it and no floating-point
// equality is needed. Returns 0 when the cell is free, so 0 cannot serve as the id of a square.
qint64 Backend::squareAt(double lat, double lng) const
{
    const rules::Cell cell = rules::cellOf(lat, lng);
    for (const auto& [id, sq] : squares)
        if (rules::cellOf(sq["latitude"].get<double>(), sq["longitude"].get<double>()) == cell)
            return id;
    return 0;
}

// ---------------------------------------------------------------- points

Json& Backend::point(qint64 pointId)
{
    auto it = points.find(pointId);
    if (it == points.end())
        fail(404, QStringLiteral("Point not found"));
    return it->second;
}

// Owners pay no fee in their own chat, and an unknown chat charges none.
qint64 Backend::pointCommission(qint64 chatId, qint64 ownerId) const
{
    auto c = chats.find(chatId);
    if (c == chats.end() || c->second.base["owner_id"] == Json(ownerId))
        return 0;
    return c->second.base.value("point_creation_fee", 0);
}

// Ground without a square counts as level 1.
qint64 Backend::squareLevelAt(double lat, double lng) const
{
    const qint64 id = squareAt(lat, lng);
    return id ? squares.at(id).value("level", 1) : 1;
}

// Recomputes the two cost fields in the object passed in, from the square's level, the chat's fee,
// the phone, the website and the number of tags. Both fields get the same amount.
void Backend::refreshPointCost(Json& p) const
{
    // A value of spaces alone counts as not filled in. contains() is tested first because the
    // index operator would add a missing key to the point.
    auto filled = [&](const char* key) {
        return p.contains(key) && p[key].is_string() &&
               !QString::fromStdString(p[key].get<std::string>()).trimmed().isEmpty();
    };
    const qint64 tags = p.contains("tags") && p["tags"].is_array() ? static_cast<qint64>(p["tags"].size()) : 0;
    const qint64 cost =
        rules::pointMonthlyCost(squareLevelAt(p["latitude"].get<double>(), p["longitude"].get<double>()),
                                pointCommission(p["chat_id"].get<qint64>(), p["owner_id"].get<qint64>()),
                                filled("phone"), filled("website"), tags);
    p["monthly_cost"] = cost;
    p["renewal_cost"] = cost;
}

// The point must exist: at() throws std::out_of_range, not the 404 that point() gives. The costs
// are worked out on a copy, so the stored point stays unchanged.
Json Backend::pointJson(qint64 pointId, qint64 viewer) const
{
    const Json& p = points.at(pointId);
    Json out = p;
    refreshPointCost(out);  // follows the square's level and the chat's fee
    auto c = chats.find(p["chat_id"].get<qint64>());
    if (c != chats.end()) {
        const Json& b = c->second.base;
        out["chat"] =
            Json{{"name", b["name"]}, {"icon", b["icon"]}, {"color", b["color"]}, {"username", b["username"]}};
    } else {
        out["chat"] = nullptr;
    }
    qint64 count = 0;
    // The set is ordered by user first, so counting the users of one point means going through all
    // pairs, while the viewer's own pair is looked up directly.
    for (const auto& f : favorites)
        if (f.second == pointId)
            ++count;
    out["is_favorited"] = favorites.count({viewer, pointId}) > 0;
    out["favorites_count"] = count;
    return out;
}

}  // namespace zelmo::devserver
