#include "data/repositories/checkin_repository_impl.h"

namespace zelmo {

namespace {

Json countersJson(const ApiDataSource::CheckinCounters& counters)
{
    Json out = Json::object();
    out["daily_count"] = counters.dailyCount;
    out["remaining_free"] = counters.remainingFree;
    out["daily_free_limit"] = counters.dailyFreeLimit;
    return out;
}

// A number cut toward zero; a counter of another kind is not worth failing the dialog over.
qint64 counterOr(const Json& value, qint64 fallback)
{
    return json::isNumber(value) ? json::asTruncatedInt(value) : fallback;
}

}  // namespace

CheckinRepositoryImpl::CheckinRepositoryImpl(std::shared_ptr<ApiDataSource> api)
    : m_api(std::move(api))
{
}

QCoro::Task<Json> CheckinRepositoryImpl::createCheckin(QString chatId, double latitude, double longitude, bool notify)
{
    return checkIn(m_api, std::move(chatId), latitude, longitude, notify);
}

QCoro::Task<DailyCheckins> CheckinRepositoryImpl::getDailyCheckinCount() { return dailyCount(m_api); }

QCoro::Task<Json> CheckinRepositoryImpl::checkIn(std::shared_ptr<ApiDataSource> api, QString chatId, double latitude,
                                                 double longitude, bool notify)
{
    auto request = api->createCheckin(std::move(chatId), std::nullopt, latitude, longitude, notify);
    const ApiDataSource::CheckinResult result = co_await std::move(request);
    Json out = Json::object();
    out["checkin"] = result.checkin.toJson();
    const Json counters = countersJson(result.counters);
    for (const auto& [key, value] : counters.items())
        out[key] = value;
    co_return out;
}

QCoro::Task<DailyCheckins> CheckinRepositoryImpl::dailyCount(std::shared_ptr<ApiDataSource> api)
{
    auto request = api->getDailyCheckinCount();
    const ApiDataSource::CheckinCounters counters = co_await std::move(request);
    // Only the counters the dialog shows are read; each falls back to its default on its own.
    const DailyCheckins defaults;
    DailyCheckins out;
    out.dailyCount = counterOr(counters.dailyCount, defaults.dailyCount);
    out.dailyFreeLimit = counterOr(counters.dailyFreeLimit, defaults.dailyFreeLimit);
    co_return out;
}

}  // namespace zelmo
