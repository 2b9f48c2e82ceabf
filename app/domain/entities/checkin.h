#pragma once

#include "core/json/json.h"
#include "core/time/date_time.h"

#include <optional>

namespace zelmo {

// One check-in of a user at a chat's territory, optionally at one of its points.
class Checkin {
public:
    struct Data {
        qint64 id = 0;
        qint64 userId = 0;
        qint64 chatId = 0;
        std::optional<qint64> pointId{};
        double latitude = 0.0;
        double longitude = 0.0;
        std::optional<qint64> rating{};
        DateTime timestamp{};
        bool operator==(const Data&) const = default;
    };

    Checkin() = default;
    explicit Checkin(Data data) : d(data) {}

    qint64 id() const { return d.id; }
    qint64 userId() const { return d.userId; }
    qint64 chatId() const { return d.chatId; }
    const std::optional<qint64>& pointId() const { return d.pointId; }
    double latitude() const { return d.latitude; }
    double longitude() const { return d.longitude; }
    const std::optional<qint64>& rating() const { return d.rating; }
    const DateTime& timestamp() const { return d.timestamp; }
    const Data& data() const { return d; }

    // Reads snake-case keys, falling back to camel case for the ids.
    static Checkin fromJson(const Json& json);
    // Camel-case keys; the time as integer milliseconds.
    Json toJson() const;

    bool operator==(const Checkin& o) const { return d == o.d; }

private:
    Data d;
};

size_t qHash(const Checkin& checkin, size_t seed = 0);

// Today's check-ins of the signed-in user and how many of them are free.
struct DailyCheckins {
    qint64 dailyCount = 0;
    qint64 remainingFree = 5;
    qint64 dailyFreeLimit = 5;
    bool operator==(const DailyCheckins&) const = default;
};

// A check-in as the server recorded it, with the day's counters after it: each counter a number
// cut toward zero, its default where the server sent none or another kind of value.
struct CheckinResult {
    Checkin checkin;
    DailyCheckins counters;
};

}  // namespace zelmo
