/*
 * Hands check-in calls to a shared repository and returns its tasks as they are, so results and
 * failures reach the caller unchanged.
 */
#pragma once

#include "domain/repositories/checkin_repository.h"

#include <QCoro/QCoroTask>

#include <memory>

namespace zelmo {

// Check-ins from the check-in dialog; they never name a point.
class CheckinUsecase {
public:
    explicit CheckinUsecase(std::shared_ptr<CheckinRepository> repository) : m_repository(std::move(repository)) {}

    QCoro::Task<CheckinResult> performCheckin(QString chatId, double latitude, double longitude, bool notify)
    {
        return m_repository->createCheckin(chatId, latitude, longitude, notify);
    }
    QCoro::Task<DailyCheckins> getDailyCheckinCount() { return m_repository->getDailyCheckinCount(); }

private:
    // Used without a null check in each call, so the constructor needs a real repository.
    std::shared_ptr<CheckinRepository> m_repository;
};
}  // namespace zelmo
