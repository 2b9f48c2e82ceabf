#include "domain/entities/system_event_data.h"

#include <exception>

namespace zelmo {

SystemSquare SystemSquare::fromJson(const Json& json)
{
    return SystemSquare(Data{json::requireDouble(json, "lat"), json::requireDouble(json, "lng")});
}

SystemEventData SystemEventData::fromJson(const Json& json)
{
    using namespace zelmo::json;
    Data e;
    e.event = stringOr(json, "event", QString());
    e.lat = optDouble(json, "lat");
    e.lng = optDouble(json, "lng");
    e.chatColor = optString(json, "chat_color");
    if (field(json, "squares"))
        e.squares = listOr<SystemSquare>(json, "squares", [](const Json& s) { return SystemSquare::fromJson(s); });
    e.pointId = optTruncatedInt(json, "point_id");
    return SystemEventData(std::move(e));
}

std::optional<SystemEventData> SystemEventData::tryParse(const std::optional<QString>& metadata)
{
    if (!metadata)
        return std::nullopt;
    try {
        return fromJson(json::parse(*metadata));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

bool SystemEventData::hasMap() const
{
    static const QStringList kMapEvents = {
        QStringLiteral("square_added"), QStringLiteral("square_upgraded"), QStringLiteral("checkin"),
        QStringLiteral("attack_won"),   QStringLiteral("square_lost"),     QStringLiteral("attack_defended"),
        QStringLiteral("point_created"),
    };
    return d.lat && d.lng && d.squares && !d.squares->isEmpty() && kMapEvents.contains(d.event);
}

}  // namespace zelmo
