#pragma once

#include "core/json/json.h"
#include "domain/entities/checkin.h"

#include <QString>

#include <QCoro/QCoroTask>

namespace zelmo {

class CheckinRepository {
public:
    virtual ~CheckinRepository() = default;

    // {"checkin", "daily_count", "remaining_free", "daily_free_limit"}; names no point.
    virtual QCoro::Task<Json> createCheckin(QString chatId, double latitude, double longitude, bool notify) = 0;
    // The daily count and the free limit; a counter missing or not a number keeps its default.
    virtual QCoro::Task<DailyCheckins> getDailyCheckinCount() = 0;
};
}  // namespace zelmo
