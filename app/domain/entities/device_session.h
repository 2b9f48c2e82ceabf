#pragma once

#include "core/json/json.h"

#include <QString>

#include <optional>

namespace zelmo {

// One sign-in of the account as the sessions list answers it. Read leniently: a value of
// another kind counts as missing.
struct DeviceSession {
    std::optional<qint64> id;  // an integer only
    std::optional<QString> deviceName, os, appVersion, lastIp;
    std::optional<QString> lastSeenAt, createdAt;  // ISO-8601 text as sent
    bool isCurrent = false;                        // only a JSON true counts

    static DeviceSession fromJson(const Json& json);
};

}  // namespace zelmo
