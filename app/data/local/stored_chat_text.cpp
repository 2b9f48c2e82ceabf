/*
 * Turns a chat into one JSON object in the caller's byte buffer, with its squares, pinned messages
 * and peer nested inside by the helpers. A single json::Writer is passed by reference through
 * them, so the calls must keep strict turns: a key, then exactly one value. While the top-level
 * texts go out, their spans are noted for the caller. An absent optional still gets its key, so
 * the set of keys is the same for each chat.
 */
#include "data/local/stored_chat_text.h"

#include "core/json/json_writer.h"
#include "domain/entities/chat.h"

namespace zelmo {

namespace {

void writeSquare(json::Writer& w, const ChatSquare& s)
{
    w.beginObject();
    w.key("id").integer(s.id());
    w.key("latitude").number(s.latitude());
    w.key("longitude").number(s.longitude());
    w.key("level").integer(s.level());
    w.key("chat_id");
    // A key must be followed by a value, so a square without a chat id gets an explicit null
    // instead of being skipped.
    s.chatId() ? w.integer(*s.chatId()) : w.null();
    // Times go out as whole milliseconds since the epoch: one second past 1970-01-01 00:00 UTC is
    // written as 1000.
    w.key("created_at").integer(s.createdAt().millisecondsSinceEpoch());
    w.key("last_checkin");
    s.lastCheckin() ? w.integer(s.lastCheckin()->millisecondsSinceEpoch()) : w.null();
    w.key("vertices");
    s.vertices() ? w.points(*s.vertices()) : w.null();
    w.endObject();
}

void writePinned(json::Writer& w, const Message& m)
{
    w.beginObject();
    w.key("id").string(m.id());
    w.key("chat_id").string(m.chatId());
    w.key("sender_id").integer(m.senderId());
    w.key("content").string(m.content());
    w.key("type").string(messageTypeName(m.type()));
    w.key("is_pinned").boolean(m.isPinned());
    w.key("sent_at").integer(m.sentAt().millisecondsSinceEpoch());
    w.key("expires_at");
    m.expiresAt() ? w.integer(m.expiresAt()->millisecondsSinceEpoch()) : w.null();
    w.endObject();
}

void writePeer(json::Writer& w, const ChatPeer& p)
{
    w.beginObject();
    w.key("id").integer(p.id());
    w.key("username").optString(p.username());
    w.key("name").optString(p.name());
    w.key("avatar_emoji").optString(p.avatarEmoji());
    w.key("avatar_color").optString(p.avatarColor());
    w.key("avatar_url").optString(p.avatarUrl());
    w.key("bio").optString(p.bio());
    w.key("reputation_score").integer(p.reputationScore());
    w.endObject();
}

}  // namespace

void writeStoredChatText(const Chat& c, QByteArray& out, StoredChatTexts* texts)
{
    out.resize(0);  // keeps its capacity for the next chat of a batch
    // Takes the spans when the caller passes no texts, so the assignments below need no pointer
    // test.
    StoredChatTexts unused;
    StoredChatTexts& at = texts ? *texts : unused;
    json::Writer w(out);
    // Writes the value only, so the key must already be out. For an absent text it returns a
    // default Span without asking the writer, whose latest string is then not this text.
    const auto optString = [&w](const std::optional<QString>& text) {
        w.optString(text);
        return text ? w.lastVerbatimString() : json::Writer::Span{};
    };
    w.beginObject();
    w.key("id").integer(c.id());
    // The span has to be fetched before anything else is written, because the writer only answers
    // for its latest string.
    at.name = w.key("name").string(c.name()).lastVerbatimString();
    w.key("description");
    at.description = optString(c.description());
    at.icon = w.key("icon").string(c.icon()).lastVerbatimString();
    at.color = w.key("color").string(c.color()).lastVerbatimString();
    w.key("level").integer(c.level());
    w.key("type").integer(c.type());
    w.key("owner_id").integer(c.ownerId());
    w.key("username");
    at.username = optString(c.username());
    w.key("address");
    at.address = optString(c.address());
    w.key("unread_count").integer(c.unreadCount());
    w.key("last_message");
    at.lastMessage = optString(c.lastMessage());
    // A chat without squares gets an empty array, not null, as both brackets are written whatever
    // the list holds.
    w.key("squares").beginArray();
    for (const ChatSquare& s : c.squares())
        writeSquare(w, s);
    w.endArray();
    w.key("polygon").rings(c.polygon());
    w.key("holes").rings(c.holes());
    w.key("member_count").integer(c.memberCount());
    w.key("pinned_messages").beginArray();
    for (const Message& m : c.pinnedMessages())
        writePinned(w, m);
    w.endArray();
    w.key("created_at").integer(c.createdAt().millisecondsSinceEpoch());
    w.key("updated_at").integer(c.updatedAt().millisecondsSinceEpoch());
    w.key("allow_points").boolean(c.allowPoints());
    w.key("allow_messages").boolean(c.allowMessages());
    w.key("point_creation_fee").integer(c.pointCreationFee());
    w.key("background").integer(c.background());
    w.key("notifications_enabled").boolean(c.notificationsEnabled());
    w.key("autoban_enabled").boolean(c.autobanEnabled());
    w.key("message_ttl_days").integer(c.messageTtlDays());
    w.key("peer");
    // writePeer returns void, so the null branch is cast to void to give both arms of the
    // conditional the same type.
    c.peer() ? writePeer(w, *c.peer()) : void(w.null());
    w.endObject();
}

}  // namespace zelmo
