/*
 * Turns one search answer into three short lists of hits, one per kind. SearchResultDto::fromJson
 * takes the answer as an object and hands it to firstHits once per key; firstHits finds the list
 * and lets the hit type read its elements. An error raised by a hit within the cap ends the whole
 * reading, with no partial result.
 */
#include "domain/entities/search_result.h"

#include "core/json/json.h"

namespace zelmo {

namespace {

template <typename T>
QList<T> firstHits(const Json& answer, const char* key)
{
    QList<T> out;
    // A kind the answer leaves out yields an empty list, not an error.
    const Json* member = json::field(answer, key);
    if (!member)
        return out;
    for (const Json& element : json::asArray(*member)) {
        // Checked before the element is read: of seven elements the sixth ends the loop, so a
        // malformed sixth or seventh cannot make the answer fail.
        if (out.size() == SearchResultDto::kMaxHits)
            break;
        out.push_back(T::fromJson(json::asObject(element)));
    }
    return out;
}

}  // namespace

ChatHit ChatHit::fromJson(const Json& json)
{
    ChatHit hit;
    hit.id = json::requireTruncatedInt(json, "id");
    hit.name = json::stringOr(json, "name", QString());
    hit.username = json::stringOr(json, "username", QString());
    hit.type = json::optTruncatedInt(json, "type");
    hit.avatarUrl = json::optString(json, "avatar_url");
    return hit;
}

UserHit UserHit::fromJson(const Json& json)
{
    UserHit hit;
    hit.id = json::requireTruncatedInt(json, "id");
    hit.username = json::stringOr(json, "username", QString());
    hit.avatarUrl = json::optString(json, "avatar_url");
    hit.reputationScore = json::truncatedIntOr(json, "reputation_score", 0);
    return hit;
}

PointHit PointHit::fromJson(const Json& json)
{
    PointHit hit;
    hit.id = json::requireTruncatedInt(json, "id");
    hit.name = json::stringOr(json, "name", QString());
    hit.description = json::stringOr(json, "description", QString());
    hit.username = json::optString(json, "username");
    hit.lat = json::doubleOr(json, "lat", 0.0);
    hit.lon = json::doubleOr(json, "lon", 0.0);
    hit.avatarUrl = json::optString(json, "avatar_url");
    return hit;
}

const SearchResultDto& SearchResultDto::empty()
{
    // Built once on first use and kept until the program ends, so the returned reference does not
    // dangle.
    static const SearchResultDto kEmpty;
    return kEmpty;
}

SearchResultDto SearchResultDto::fromJson(const Json& json)
{
    const Json& answer = json::asObject(json);
    SearchResultDto result;
    result.chats = firstHits<ChatHit>(answer, "chats");
    result.users = firstHits<UserHit>(answer, "users");
    result.points = firstHits<PointHit>(answer, "points");
    return result;
}

}  // namespace zelmo
