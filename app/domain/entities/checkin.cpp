/*
 * Reads a check-in whose ids may come under either of two key styles, writes it with camel-case
 * keys and hashes it in step with its equality.
 */
#include "domain/entities/checkin.h"

#include "core/utils/data_converters.h"

namespace zelmo {

namespace {
// The snake-case key, else the camel-case one; nullptr when both are missing or null.
const Json* eitherKey(const Json& obj, const char* snake, const char* camel)
{
    const Json* v = json::field(obj, snake);
    return v ? v : json::field(obj, camel);
}
}  // namespace

Checkin Checkin::fromJson(const Json& json)
{
    using namespace zelmo::json;
    Data c;
    // An integer is taken as milliseconds and a text is parsed. For anything else, a missing key
    // included, the time of reading stands in, so two reads of one such record may compare
    // unequal.
    const Json& ts = valueOrNull(json, "timestamp");
    if (isInteger(ts))
        c.timestamp = dateTimeFromMilliseconds(asInt(ts));
    else if (ts.is_string())
        c.timestamp = DateTime::parse(asString(ts));
    else
        c.timestamp = DateTime::now();
    c.id = truncatedIntOr(json, "id", 0);
    // {"user_id": null, "userId": 7} gives 7. With neither key the user and chat ids become 0,
    // while the point id stays unset.
    const Json* user = eitherKey(json, "user_id", "userId");
    c.userId = user ? asTruncatedInt(*user) : 0;
    const Json* chat = eitherKey(json, "chat_id", "chatId");
    c.chatId = chat ? asTruncatedInt(*chat) : 0;
    if (const Json* point = eitherKey(json, "point_id", "pointId"))
        c.pointId = asTruncatedInt(*point);
    c.latitude = doubleOr(json, "latitude", 0.0);
    c.longitude = doubleOr(json, "longitude", 0.0);
    c.rating = optTruncatedInt(json, "rating");
    return Checkin(c);
}

Json Checkin::toJson() const
{
    Json j = Json::object();
    j["id"] = d.id;
    j["userId"] = d.userId;
    j["chatId"] = d.chatId;
    j["pointId"] = json::opt(d.pointId);
    j["latitude"] = d.latitude;
    j["longitude"] = d.longitude;
    j["timestamp"] = d.timestamp.millisecondsSinceEpoch();
    j["rating"] = json::opt(d.rating);
    return j;
}

size_t qHash(const Checkin& c, size_t seed)
{
    // has_value is hashed beside the value to tell a missing point or rating from 0. The
    // coordinates turn -0.0 into 0.0 because equality treats the two as one, and equal check-ins
    // must hash alike.
    return qHashMulti(seed, c.id(), c.userId(), c.chatId(), c.pointId().has_value(), c.pointId().value_or(0),
                      c.latitude() == 0.0 ? 0.0 : c.latitude(), c.longitude() == 0.0 ? 0.0 : c.longitude(),
                      c.rating().has_value(), c.rating().value_or(0), c.timestamp());
}

}  // namespace zelmo
