/*
 * Reads a chat member from the server's JSON, writes a shorter form back and compares two members.
 * fromJson fills a plain Data and moves it into the ChatMember; toJson leaves out the user record
 * and the rights, so they do not survive a round trip.
 */
#include "domain/entities/chat_member.h"

#include "domain/entities/chat.h"

namespace zelmo {

ChatMember ChatMember::fromJson(const Json& json)
{
    using namespace zelmo::json;
    Data m;
    m.id = requireInt(json, "id");
    m.chatId = requireInt(json, "chat_id");
    m.userId = requireInt(json, "user_id");
    // Without a role the person reads as a member, as in Data's own default; a default-built
    // ChatRole would be a guest.
    m.role = ChatRole::fromWire(stringOr(json, "role", QStringLiteral("member")));
    m.joinedAt = parseDateTime(valueOrNull(json, "joined_at"));
    if (const Json* u = field(json, "user"))
        m.user = User::fromCard(asObject(*u));
    m.canDeleteMessages = boolOr(json, "can_delete_messages", false);
    m.canPinMessages = boolOr(json, "can_pin_messages", false);
    m.canManageRoles = boolOr(json, "can_manage_roles", false);
    m.canCreateMapPoints = boolOr(json, "can_create_map_points", false);
    m.canBlockUsers = boolOr(json, "can_block_users", false);
    m.canRemoveUsers = boolOr(json, "can_remove_users", false);
    m.canManageBanned = boolOr(json, "can_manage_banned", false);
    return ChatMember(std::move(m));
}

Json ChatMember::toJson() const
{
    Json j = Json::object();
    j["id"] = d.id;
    j["chat_id"] = d.chatId;
    j["user_id"] = d.userId;
    j["role"] = json::str(d.role.wireName());
    j["joined_at"] = d.joinedAt.millisecondsSinceEpoch();
    return j;
}

// Spelled out because Data's defaulted comparison would take in the user record too. A field added
// to Data must be added here by hand, or members differing only in it compare equal.
bool ChatMember::operator==(const ChatMember& o) const
{
    const Data& a = d;
    const Data& b = o.d;
    return a.id == b.id && a.chatId == b.chatId && a.userId == b.userId && a.role == b.role &&
           a.joinedAt == b.joinedAt && a.canDeleteMessages == b.canDeleteMessages &&
           a.canPinMessages == b.canPinMessages && a.canManageRoles == b.canManageRoles &&
           a.canCreateMapPoints == b.canCreateMapPoints && a.canBlockUsers == b.canBlockUsers &&
           a.canRemoveUsers == b.canRemoveUsers && a.canManageBanned == b.canManageBanned;
}

}  // namespace zelmo
