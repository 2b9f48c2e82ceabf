#pragma once

#include "core/stream/broadcast.h"
#include "data/local/store_generation.h"
#include "domain/entities/chat.h"
#include "domain/entities/geo_point.h"
#include "domain/entities/point.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <optional>

namespace zelmo {

// One map area's last answer as the store keeps it, and when it was stored (ms since the epoch).
struct MapCacheEntry {
    QList<Chat> chats;
    QList<Point> points;
    qint64 fetchedAt = 0;
};

// The store's points, the user's favourites among them, and the map cache (LocalDatabase keeps
// them; see local_database.h for what the whole store holds to).
class PointStore : public virtual StorePart {
public:
    // Change channels (available before init). Subscribe after reading: there is no replay.
    virtual Broadcast<QList<Point>>& favoritesStream() = 0;
    // The id of each point deleted from the store (the owner's delete or the server's event).
    virtual Broadcast<qint64>& deletedPointsStream() = 0;
    // Each point the server changed, as its live event carries it (the store keeps its own
    // favourite flag and count; the copy published has the event's).
    virtual Broadcast<Point>& changedPointsStream() = 0;

    virtual QCoro::Task<QList<Point>> getFavoritePoints() = 0;
    virtual QCoro::Task<> upsertPoint(Point point, StoreGeneration generation = {}) = 0;
    // As upsertPoint, but a point already stored keeps its favourite flag and count: those are
    // the signed-in user's own, and a copy broadcast to every member does not carry them.
    virtual QCoro::Task<> upsertPointKeepingFavorite(Point point, StoreGeneration generation = {}) = 0;
    virtual QCoro::Task<> upsertPoints(QList<Point> points, StoreGeneration generation = {}) = 0;
    // The answer to the user's own favourite toggle: a stored point takes only the favourite flag
    // and count (the rest may have changed live since the copy was read); a point not stored is
    // stored whole, unless the server deleted it meanwhile.
    virtual QCoro::Task<> storeFavoriteToggle(Point point, StoreGeneration generation = {}) = 0;
    virtual QCoro::Task<> deletePointById(qint64 pointId, StoreGeneration generation = {}) = 0;
    // Whether the server deleted the point while this store was open: an answer asked for before
    // the deletion still holds it, and must not bring it back.
    virtual bool wasPointDeleted(qint64 pointId) const = 0;
    virtual QCoro::Task<> updatePointFavorite(qint64 pointId, bool isFavorited, qint64 favoritesCount,
                                              StoreGeneration generation = {}) = 0;

    // Map cache. The key rounds each corner value to hundredths (halves away from zero).
    static QString mapBoundsKey(double swLat, double swLng, double neLat, double neLng);
    // Points the server deleted in this session are left out (see wasPointDeleted).
    virtual QCoro::Task<> setMapCache(QString key, QList<Chat> chats, QList<Point> points,
                                      StoreGeneration generation = {}) = 0;
    // The area's stored answer, or nothing. A row that cannot be read raises.
    virtual QCoro::Task<std::optional<MapCacheEntry>> getMapCache(QString key) = 0;
    // Squares changed hands: drops the areas whose answer holds one of the chats or whose
    // rectangle reaches the square centred at `square`. Rows that cannot be read go too.
    virtual void dropMapCacheTouching(const QList<qint64>& chatIds, std::optional<GeoPoint> square) = 0;

protected:
    ~PointStore() = default;
};

}  // namespace zelmo
