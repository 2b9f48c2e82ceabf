#pragma once

#include <QList>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <optional>

namespace zelmo {

using Json = nlohmann::ordered_json;

// What a username names on the server; `unknown` for a name it does not know or a kind this
// client does not open.
enum class UsernameOwner { unknown, chat, point, user };

// One released username that can be taken back until a time.
struct UsernameHistoryEntry {
    QString username;
    std::optional<QString> expiresAt;  // the server's "expires_at" text

    // The entries of a history answer; an element that is not an object is skipped.
    static QList<UsernameHistoryEntry> listFromJson(const QList<Json>& history);
};

}  // namespace zelmo
