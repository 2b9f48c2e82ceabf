/*
 * Reads one map square from JSON, leaving the default in place for an absent level, chat id,
 * colour or name.
 */
#include "domain/entities/point_square.h"

namespace zelmo {

PointSquareData PointSquareData::fromJson(const Json& json)
{
    PointSquareData s;
    s.latitude = json::asDouble(json::valueOrNull(json, "latitude"));
    s.longitude = json::asDouble(json::valueOrNull(json, "longitude"));
    if (const Json* level = json::field(json, "level"))
        s.level = json::asTruncatedInt(*level);
    if (const Json* chat = json::field(json, "chat_id"))
        s.chatId = json::asTruncatedInt(*chat);
    // A colour that is not text is ignored and "#2196F3" stays, whereas a level or chat id is
    // converted whatever its kind.
    if (const Json* color = json::field(json, "chat_color"); color && color->is_string())
        s.chatColor = json::asString(*color);
    if (const Json* name = json::field(json, "chat_name"); name && name->is_string())
        s.chatName = json::asString(*name);
    return s;
}

}  // namespace zelmo
