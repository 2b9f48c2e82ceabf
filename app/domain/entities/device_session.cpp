/*
 * Reads one signed-in device from JSON, leaving a field at its default when its value is unusable.
 */
#include "domain/entities/device_session.h"

namespace zelmo {

DeviceSession DeviceSession::fromJson(const Json& json)
{
    DeviceSession s;
    // Data that is no object gives a session with nothing filled in, not an error.
    if (!json.is_object())
        return s;
    // 7.0 or "7" leaves the id unset.
    if (const Json* id = json::field(json, "id"); id && id->is_number_integer())
        s.id = id->get<qint64>();
    s.deviceName = json::optText(json, "device_name");
    s.os = json::optText(json, "os");
    s.appVersion = json::optText(json, "app_version");
    s.lastIp = json::optText(json, "last_ip");
    s.lastSeenAt = json::optText(json, "last_seen_at");
    s.createdAt = json::optText(json, "created_at");
    const Json* current = json::field(json, "is_current");
    s.isCurrent = current && current->is_boolean() && current->get<bool>();
    return s;
}

}  // namespace zelmo
