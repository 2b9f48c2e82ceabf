#pragma once

#include <QList>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <optional>

namespace zelmo {

using Json = nlohmann::ordered_json;

// One element of "chats" in a search answer. The readers raise TypeError on a missing "id" or
// a member of the wrong JSON kind; numbers are cut toward zero.
struct ChatHit {
    qint64 id = 0;
    QString name;
    QString username;
    std::optional<qint64> type;
    std::optional<QString> avatarUrl;

    static ChatHit fromJson(const Json& json);
};

struct UserHit {
    qint64 id = 0;
    QString username;
    std::optional<QString> avatarUrl;
    qint64 reputationScore = 0;

    static UserHit fromJson(const Json& json);
};

struct PointHit {
    qint64 id = 0;
    QString name;
    QString description;
    std::optional<QString> username;
    double lat = 0.0;
    double lon = 0.0;
    std::optional<QString> avatarUrl;

    static PointHit fromJson(const Json& json);
};

// At most kMaxHits of each kind, in the server's order.
struct SearchResultDto {
    static constexpr int kMaxHits = 5;

    QList<ChatHit> chats;
    QList<UserHit> users;
    QList<PointHit> points;

    static const SearchResultDto& empty();
    // Reads the answer object; elements after the fifth of a kind are not read at all.
    static SearchResultDto fromJson(const Json& json);
    bool isEmpty() const { return chats.isEmpty() && users.isEmpty() && points.isEmpty(); }
};

}  // namespace zelmo
