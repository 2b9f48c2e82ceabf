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
    // A counter the server sent in another form than a number fails the call.
    virtual QCoro::Task<DailyCheckins> getDailyCheckinCount() = 0;
};
}  // namespace zelmo
