/*
 * Turns a username history answer into entries, keeping the server's order.
 */
#include "domain/entities/username_history.h"

#include "core/json/json.h"

namespace zelmo {

QList<UsernameHistoryEntry> UsernameHistoryEntry::listFromJson(const QList<Json>& history)
{
    QList<UsernameHistoryEntry> out;
    for (const Json& item : history) {
        if (!item.is_object())
            continue;
        UsernameHistoryEntry entry;
        const Json& name = json::valueOrNull(item, "username");
        // A name that is not text still gives an entry, with whatever displayText makes of it.
        entry.username = name.is_string() ? json::toQString(name.get<std::string>()) : json::displayText(name);
        const Json& expires = json::valueOrNull(item, "expires_at");
        // An expiry of another kind stays unset; the entry is kept.
        if (expires.is_string())
            entry.expiresAt = json::toQString(expires.get<std::string>());
        out.append(entry);
    }
    return out;
}

}  // namespace zelmo
