#pragma once

#include "core/json/json.h"

#include <QString>

#include <optional>

namespace zelmo {

// One block in a chat's block list. Every key may be missing; the names of the blocked user
// and of the one who blocked are read leniently (a value of another kind counts as missing).
struct ChatBan {
    std::optional<qint64> userId;
    std::optional<QString> userName, userUsername;  // "banned_user"
    bool permanent = false;                         // only a JSON true counts
    std::optional<QString> expiresAt;               // ISO-8601 text as sent
    std::optional<QString> reason;
    std::optional<QString> byName, byUsername;  // "banned_by_user"
    std::optional<QString> createdAt;           // ISO-8601 text as sent

    // Throws TypeError when "user_id", "expires_at", "reason" or "created_at" hold another kind.
    static ChatBan fromJson(const Json& json);
};

}  // namespace zelmo
