/*
 * Reads the details of a system notice and answers two questions about it from a fixed table of
 * event names. Metadata text goes through tryParse, which parses it and passes the result to
 * fromJson, turning failures into nothing. The event name is kept even when the table lacks it;
 * such a notice then has neither a map nor a territory change.
 */
#include "domain/entities/system_event_data.h"

#include <exception>

namespace zelmo {

namespace {

// The system notices about places, each once: whether it shows its squares on a map, and
// whether its chat's squares are different after it (a map that shows them is out of date).
struct NoticeKind {
    const char* event;
    bool hasMap;
    bool changesTerritory;
};
// The two flags are independent: "square_attacked" changes territory without a map, while
// "checkin" has a map and changes nothing.
constexpr NoticeKind kNoticeKinds[] = {
    {"square_added", true, true}, {"square_upgraded", true, true}, {"square_attacked", false, true},
    {"attack_won", true, true},   {"square_lost", true, true},     {"attack_defended", true, true},
    {"checkin", true, false},     {"point_created", true, false},
};

const NoticeKind* kindOf(const QString& event)
{
    // The match is exact, including case. The returned pointer leads into the constant table, so
    // it stays valid and nobody frees it.
    for (const NoticeKind& kind : kNoticeKinds) {
        if (event == QLatin1String(kind.event))
            return &kind;
    }
    return nullptr;
}

}  // namespace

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
    // Keeps a missing list (unset) apart from one that was sent empty; hasMap refuses both.
    if (field(json, "squares"))
        e.squares = listOr<SystemSquare>(json, "squares", [](const Json& s) { return SystemSquare::fromJson(s); });
    e.pointId = optTruncatedInt(json, "point_id");
    return SystemEventData(std::move(e));
}

std::optional<SystemEventData> SystemEventData::tryParse(const std::optional<QString>& metadata)
{
    if (!metadata)
        return std::nullopt;
    // Covers the parsing and the field reading alike, so one member that raises discards the whole
    // notice.
    try {
        return fromJson(json::parse(*metadata));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

bool SystemEventData::hasMap() const
{
    const NoticeKind* kind = kindOf(d.event);
    // Tests that the coordinates are present, not their values, so a latitude of 0.0 counts.
    return d.lat && d.lng && d.squares && !d.squares->isEmpty() && kind && kind->hasMap;
}

bool SystemEventData::changesTerritory() const
{
    const NoticeKind* kind = kindOf(d.event);
    return kind && kind->changesTerritory;
}

}  // namespace zelmo
