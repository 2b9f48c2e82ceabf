#pragma once

#include "core/time/date_time.h"
#include "domain/entities/event.h"

#include <QString>

#include <QCoro/QCoroTask>

namespace zelmo {

// Events that point owners hold at their points. Failures pass through unchanged.
class EventRepository {
public:
    virtual ~EventRepository() = default;

    // Completes with the event as the server created it.
    virtual QCoro::Task<Event> createEvent(QString title, QString description, qint64 pointId,
                                           qint64 rewardPerParticipant, qint64 maxParticipants, DateTime startsAt,
                                           DateTime endsAt) = 0;
};

}  // namespace zelmo
