/*
 * Lets callers read a point and act on it, its chat and its events, with the data source as the
 * only member. Nothing is cached, so a change shows only in the answer of the call that made it or
 * after another read.
 */
#pragma once

#include "data/datasources/api_data_source.h"
#include "domain/repositories/point_details_repository.h"

#include <memory>

namespace zelmo {

// PointDetailsRepository over an ApiDataSource.
class PointDetailsRepositoryImpl : public PointDetailsRepository {
public:
    explicit PointDetailsRepositoryImpl(std::shared_ptr<ApiDataSource> api);

    QCoro::Task<std::optional<qint64>> currentUserId() override;
    QCoro::Task<Point> pointById(QString pointId) override;
    QCoro::Task<Point> pointByUsername(QString username) override;
    QCoro::Task<FavoriteToggle> toggleFavorite(QString pointId) override;
    // Latitude comes before longitude; both are doubles, so swapped arguments would still compile.
    QCoro::Task<> checkinAt(QString chatId, QString pointId, double latitude, double longitude) override;
    QCoro::Task<> reportPoint(QString pointId, QString reason) override;
    QCoro::Task<Point> renewPoint(QString pointId) override;
    QCoro::Task<> joinChat(QString chatId) override;
    QCoro::Task<QList<Event>> eventsForPoint(QString pointId) override;
    QCoro::Task<> deleteEvent(QString eventId) override;
    QCoro::Task<EventQrToken> eventQrToken(QString eventId) override;
    QCoro::Task<EventQrScan> redeemEventQr(QString token) override;

private:
    // Set once by the constructor and used without a null check.
    std::shared_ptr<ApiDataSource> m_api;
};

}  // namespace zelmo
