/*
 * Covers looking up squares, asking about a place, creating, changing and deleting a point, and
 * managing its username. No call here depends on an earlier one having been made, as the class
 * keeps no state but the data source.
 */
#pragma once

#include "data/datasources/api_data_source.h"
#include "domain/repositories/point_editing_repository.h"

#include <memory>

namespace zelmo {

// PointEditingRepository over an ApiDataSource; the squares and the placement answer are read here.
class PointEditingRepositoryImpl : public PointEditingRepository {
public:
    explicit PointEditingRepositoryImpl(std::shared_ptr<ApiDataSource> api);

    QCoro::Task<QList<PointSquareData>> squaresInBounds(GeoPoint northEast, GeoPoint southWest) override;
    QCoro::Task<PointPlacement> placementAt(QString chatId, double latitude, double longitude,
                                            qint64 tagCount) override;
    QCoro::Task<Point> createPoint(NewPoint point) override;
    QCoro::Task<Point> updatePoint(QString pointId, PointUpdate changes) override;
    QCoro::Task<> deletePoint(QString pointId) override;
    // Deletes nothing itself. It needs both ids: the chat tells whether the user owns it, the
    // point leads to the events whose balances are added up.
    QCoro::Task<PointDeletionTerms> deletionTerms(QString pointId, QString chatId) override;
    QCoro::Task<PointBaseCost> usernameBaseCost(QString pointId) override;
    QCoro::Task<QList<UsernameHistoryEntry>> usernameHistory(QString pointId) override;
    QCoro::Task<Point> changeUsername(QString pointId, QString username) override;
    QCoro::Task<Point> restoreUsername(QString pointId, QString username) override;

private:
    std::shared_ptr<ApiDataSource> m_api;
};

}  // namespace zelmo
