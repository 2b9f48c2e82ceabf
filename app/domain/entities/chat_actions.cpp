#include "domain/entities/chat_actions.h"

namespace zelmo {

ChatActions ChatActions::fromJson(const Json& json)
{
    using namespace zelmo::json;
    Data a;
    a.role = stringOr(json, "role", QStringLiteral("guest"));
    a.canWrite = boolOr(json, "can_write", false);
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

const ChatActions& ChatActions::guest()
{
    static const ChatActions kGuest{};
    return kGuest;
}

}  // namespace zelmo
