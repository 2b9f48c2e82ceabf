#pragma once

#include "core/json/json.h"
#include "core/time/date_time.h"

#include <QList>
#include <QString>

#include <optional>

namespace zelmo {

// A user as the user search answers it; every field may be missing. Read leniently: a field of
// another kind counts as missing.
struct FoundUser {
    std::optional<qint64> id;  // "id" as a number, truncated
    std::optional<QString> username, name, avatarEmoji, avatarColor;

    static FoundUser fromJson(const Json& json);
};

// A user's place in a chat's score ranking, read as leniently as FoundUser.
struct LeaderboardEntry {
    std::optional<qint64> userId;
    std::optional<QString> username, name, avatarEmoji, avatarColor;
    qint64 score = 0;  // absent = 0

    static LeaderboardEntry fromJson(const Json& json);
};

// One entry of the signed-in user's reputation history.
struct ReputationEvent {
    qint64 points = 0;                 // the signed change; 0 when absent
    QString eventType;                 // empty when absent
    QString chatName;                  // empty when absent
    std::optional<QString> createdAt;  // ISO-8601 text as sent

    static ReputationEvent fromJson(const Json& json);
};

// Another user's overall reputation and its recent history.
struct ReputationSummary {
    struct Entry {
        DateTime date;
        qint64 score = 0;
    };
    qint64 globalScore = 100;  // absent or null = 100; a fraction is truncated
    QList<Entry> history;

    // Throws when the score is of another kind or a history entry cannot be read: such an
    // answer fails like a failed request.
    static ReputationSummary fromJson(const Json& json);
};

// Every element of a list answer read with T::fromJson.
template <typename T>
QList<T> readEach(const QList<Json>& list)
{
    QList<T> out;
    out.reserve(list.size());
    for (const Json& e : list)
        out.append(T::fromJson(e));
    return out;
}

}  // namespace zelmo
