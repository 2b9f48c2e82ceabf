/*
 * Reads a user's rights in a chat from JSON and translates role names in both directions. One
 * table serves both: reading looks up a kind by its text, writing looks up the text by kind. A
 * role outside the table keeps its original text, so it can be written out unchanged.
 */
#include "domain/entities/chat_actions.h"

#include <array>
#include <utility>

namespace zelmo {

namespace {

// The roles the server names, by kind.
constexpr std::array<std::pair<ChatRole::Kind, const char*>, 8> kWireNames{{
    {ChatRole::guest, "guest"},
    {ChatRole::viewer, "viewer"},
    {ChatRole::member, "member"},
    {ChatRole::local, "local"},
    {ChatRole::moderator, "moderator"},
    {ChatRole::admin, "admin"},
    {ChatRole::owner, "owner"},
    {ChatRole::banned, "banned"},
}};

}  // namespace

ChatRole ChatRole::fromWire(const QString& text)
{
    for (const auto& [kind, name] : kWireNames) {
        if (text == QLatin1String(name))
            return ChatRole(kind);
    }
    // For example, "editor" is not in the table, so the kind becomes other and wireName later
    // returns "editor" from m_other.
    ChatRole role(other);
    role.m_other = text;
    return role;
}

QString ChatRole::wireName() const
{
    for (const auto& [kind, name] : kWireNames) {
        if (kind == m_kind)
            return QString::fromLatin1(name);
    }
    return m_other;
}

ChatActions ChatActions::fromJson(const Json& json)
{
    using namespace zelmo::json;
    Data a;
    // A missing role becomes guest, whereas an unrecognized one is kept as other.
    a.role = ChatRole::fromWire(stringOr(json, "role", QStringLiteral("guest")));
    a.canWrite = boolOr(json, "can_write", false);
    // The one flag that defaults to true; an empty object thus gives the same value as guest().
    a.canJoin = boolOr(json, "can_join", true);
    a.isBanned = boolOr(json, "is_banned", false);
    a.banReason = optString(json, "ban_reason");
    a.banExpires = optString(json, "ban_expires");
    a.userId = optInt(json, "user_id");
    a.canDeleteMessages = boolOr(json, "can_delete_messages", false);
    a.canPinMessages = boolOr(json, "can_pin_messages", false);
    a.canManageRoles = boolOr(json, "can_manage_roles", false);
    a.canManageTerritory = boolOr(json, "can_manage_territory", false);
    a.canCreateMapPoints = boolOr(json, "can_create_map_points", false);
    a.canBlockUsers = boolOr(json, "can_block_users", false);
    a.canRemoveUsers = boolOr(json, "can_remove_users", false);
    a.canManageBanned = boolOr(json, "can_manage_banned", false);
    return ChatActions(std::move(a));
}

// The reference stays valid until static objects are destroyed at exit, so callers may hold it.
const ChatActions& ChatActions::guest()
{
    static const ChatActions kGuest{};
    return kGuest;
}

}  // namespace zelmo
