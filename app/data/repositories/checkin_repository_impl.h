#pragma once

#include "data/datasources/api_data_source.h"
#include "domain/repositories/checkin_repository.h"

#include <memory>

namespace zelmo {

// CheckinRepository over the shared ApiDataSource; failures pass through unchanged.
class CheckinRepositoryImpl : public CheckinRepository {
public:
    explicit CheckinRepositoryImpl(std::shared_ptr<ApiDataSource> api);

    // Never names a point.
    QCoro::Task<CheckinResult> createCheckin(QString chatId, double latitude, double longitude, bool notify) override;
    QCoro::Task<DailyCheckins> getDailyCheckinCount() override;

private:
    std::shared_ptr<ApiDataSource> m_api;
};

}  // namespace zelmo
