/*
 * Reads users, rankings and reputation from server answers with two degrees of strictness.
 * FoundUser, LeaderboardEntry and ReputationEvent return a default value for an element that is no
 * object, so in a list read with readEach a bad element keeps its place as an empty entry.
 * ReputationSummary raises instead when a score or history entry cannot be read.
 */
#include "domain/entities/user_listing.h"

#include <cmath>

namespace zelmo {

namespace {

std::optional<qint64> truncatedNumber(const Json& obj, const char* key)
{
    // The kind is checked before converting, so text such as "12" counts as missing and does not
    // raise.
    if (const Json* v = json::field(obj, key); v && json::isNumber(*v))
        return json::asTruncatedInt(*v);
    return std::nullopt;
}

}  // namespace

FoundUser FoundUser::fromJson(const Json& json)
{
    FoundUser u;
    if (!json.is_object())
        return u;
    u.id = truncatedNumber(json, "id");
    u.username = json::optText(json, "username");
    u.name = json::optText(json, "name");
    u.avatarEmoji = json::optText(json, "avatar_emoji");
    u.avatarColor = json::optText(json, "avatar_color");
    return u;
}

LeaderboardEntry LeaderboardEntry::fromJson(const Json& json)
{
    LeaderboardEntry e;
    if (!json.is_object())
        return e;
    e.userId = truncatedNumber(json, "user_id");
    // A score of another kind also ends up as 0, so it cannot be told from a real zero.
    e.score = truncatedNumber(json, "score").value_or(0);
    e.username = json::optText(json, "username");
    e.name = json::optText(json, "name");
    e.avatarEmoji = json::optText(json, "avatar_emoji");
    e.avatarColor = json::optText(json, "avatar_color");
    return e;
}

ReputationEvent ReputationEvent::fromJson(const Json& json)
{
    ReputationEvent r;
    if (!json.is_object())
        return r;
    if (auto it = json.find("points"); it != json.end()) {
        if (it->is_number_integer())
            r.points = it->get<qint64>();
        else if (it->is_number_float())
            r.points = qint64(std::trunc(it->get<double>()));
    }
    r.eventType = json::optText(json, "event_type").value_or(QString());
    r.chatName = json::optText(json, "chat_name").value_or(QString());
    r.createdAt = json::optText(json, "created_at");
    return r;
}

ReputationSummary ReputationSummary::fromJson(const Json& json)
{
    // A fraction is cut by the cast, 99.9 becoming 99; for a value that is no number get<double>()
    // throws, which is how a wrong kind fails the answer.
    const auto whole = [](const Json& v) { return json::isInteger(v) ? v.get<qint64>() : qint64(v.get<double>()); };
    ReputationSummary r;
    // On JSON that is no object find() returns end(), so such an answer gives the default score
    // and no history.
    if (auto it = json.find("global_score"); it != json.end() && !it->is_null())
        r.globalScore = whole(*it);
    if (auto it = json.find("history"); it != json.end() && it->is_array()) {
        for (const Json& entry : *it) {
            // at() throws when the key is missing, so one incomplete entry fails the whole
            // summary; a history that is no array is merely ignored.
            const std::string date = entry.at("date").get<std::string>();
            r.history.push_back({DateTime::parse(QString::fromStdString(date)), whole(entry.at("score"))});
        }
    }
    return r;
}

}  // namespace zelmo
