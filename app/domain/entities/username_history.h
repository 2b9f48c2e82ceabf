#pragma once

#include <QList>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <optional>

namespace zelmo {

using Json = nlohmann::ordered_json;

// One released username that can be taken back until a time.
struct UsernameHistoryEntry {
    QString username;
    std::optional<QString> expiresAt;  // the server's "expires_at" text

    // The entries of a history answer; an element that is not an object is skipped.
    static QList<UsernameHistoryEntry> listFromJson(const QList<Json>& history);
};

}  // namespace zelmo
