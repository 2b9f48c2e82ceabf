#pragma once

#include "domain/entities/geo_point.h"
#include "domain/entities/point.h"
#include "domain/entities/point_square.h"
#include "domain/entities/username_history.h"

#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

namespace zelmo {

// What deleting a point means for the user: whether they own the point's chat (no penalty is paid
// to themselves then) and what is left in the banks of the point's events (refunded with it).
struct PointDeletionTerms {
    bool ownsChat = false;
    qint64 eventBanks = 0;
};

// What creating and editing a point asks of the server. Failures pass through unchanged.
class PointEditingRepository {
public:
    virtual ~PointEditingRepository() = default;

    // The owned squares in the bounds, where a point may be placed.
    virtual QCoro::Task<QList<PointSquareData>> squaresInBounds(GeoPoint northEast, GeoPoint southWest) = 0;
    // Whether a point with `tagCount` tags may stand there, and what it costs.
    virtual QCoro::Task<PointPlacement> placementAt(QString chatId, double latitude, double longitude,
                                                    qint64 tagCount) = 0;
    virtual QCoro::Task<Point> createPoint(NewPoint point) = 0;
    // Completes with the server's copy.
    virtual QCoro::Task<Point> updatePoint(QString pointId, PointUpdate changes) = 0;
    virtual QCoro::Task<> deletePoint(QString pointId) = 0;
    virtual QCoro::Task<PointDeletionTerms> deletionTerms(QString pointId, QString chatId) = 0;

    // The point's monthly base cost with the chat's commission; an answer of the wrong shape
    // throws, as the entity readers do.
    virtual QCoro::Task<PointBaseCost> usernameBaseCost(QString pointId) = 0;
    // The point's released usernames that can still be taken back.
    virtual QCoro::Task<QList<UsernameHistoryEntry>> usernameHistory(QString pointId) = 0;
    virtual QCoro::Task<Point> changeUsername(QString pointId, QString username) = 0;
    virtual QCoro::Task<Point> restoreUsername(QString pointId, QString username) = 0;
};

}  // namespace zelmo
