/*
 * Reads one entry of a chat's block list, taking the names of both people from nested objects that
 * may be absent.
 */
#include "domain/entities/chat_ban.h"

namespace zelmo {

namespace {

const Json& objectAt(const Json& obj, const char* key)
{
    // The function hands out a reference, so the fallback is static: a local one would dangle as
    // soon as the caller read from it.
    static const Json none;
    const Json* value = json::field(obj, key);
    return value && value->is_object() ? *value : none;
}

}  // namespace

ChatBan ChatBan::fromJson(const Json& json)
{
    ChatBan ban;
    ban.userId = json::optInt(json, "user_id");
    const Json& user = objectAt(json, "banned_user");
    ban.userName = json::optText(user, "name");
    ban.userUsername = json::optText(user, "username");
    const Json* permanent = json::field(json, "is_permanent");
    // The boolean check comes before get, so a 1 or a "true" leaves the ban not permanent instead
    // of raising.
    ban.permanent = permanent && permanent->is_boolean() && permanent->get<bool>();
    ban.expiresAt = json::optString(json, "expires_at");
    ban.reason = json::optString(json, "reason");
    const Json& by = objectAt(json, "banned_by_user");
    ban.byName = json::optText(by, "name");
    ban.byUsername = json::optText(by, "username");
    ban.createdAt = json::optString(json, "created_at");
    return ban;
}

}  // namespace zelmo
