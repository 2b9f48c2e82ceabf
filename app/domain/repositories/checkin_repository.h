#pragma once

#include "domain/entities/checkin.h"

#include <QString>

#include <QCoro/QCoroTask>

namespace zelmo {

class CheckinRepository {
public:
    virtual ~CheckinRepository() = default;

    // The check-in and the day's counters after it; names no point.
    virtual QCoro::Task<CheckinResult> createCheckin(QString chatId, double latitude, double longitude,
                                                     bool notify) = 0;
    // The daily count and the free limit; a counter missing or not a number keeps its default.
    virtual QCoro::Task<DailyCheckins> getDailyCheckinCount() = 0;
};
}  // namespace zelmo
