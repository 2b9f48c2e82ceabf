#pragma once

#include "core/bloc/bloc.h"
#include "domain/entities/chat.h"
#include "domain/entities/geo_point.h"
#include "domain/entities/point.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>
#include <variant>

namespace zelmo {

class GetMapDataUsecase;
class PointStore;

// The map widget already owns the name MapEvent (camera moves), so the container's events
// derive from MapBlocEvent.
struct MapBlocEvent {
    virtual ~MapBlocEvent() = default;
};
// Load the chats and points of a rectangle.
struct LoadMapDataEvent : MapBlocEvent {
    LoadMapDataEvent(GeoPoint sw, GeoPoint ne) : southwest(sw), northeast(ne) {}
    GeoPoint southwest;
    GeoPoint northeast;
};

// Squares changed hands, levels or attack state on the server: the rectangle is asked again and
// the named chats take the answer's copy; a named chat the answer lacks loses its squares inside
// the rectangle (and leaves the map with its last one). Cached areas that held a named chat or
// the changed square are dropped.
struct ReloadMapTerritoryEvent : MapBlocEvent {
    ReloadMapTerritoryEvent(GeoPoint sw, GeoPoint ne, QList<qint64> chats, std::optional<GeoPoint> changed = {})
        : southwest(sw), northeast(ne), chatIds(std::move(chats)), square(changed)
    {
    }
    GeoPoint southwest;
    GeoPoint northeast;
    QList<qint64> chatIds;
    std::optional<GeoPoint> square;  // the changed square's centre, when known
};

// The rectangle of the load that emitted a state.
struct MapBounds {
    GeoPoint southwest;
    GeoPoint northeast;
};

struct MapInitial {};
struct MapLoading {};  // nothing to show yet
struct MapLoaded {
    QList<Chat> chats;  // everything loaded so far, in the order first seen
    QList<Point> points;
    MapBounds bounds;
};
struct MapError {
    QString message;
};

using MapState = std::variant<MapInitial, MapLoading, MapLoaded, MapError>;

// The world map's data. Everything it loads accumulates for its life: an answer never removes
// a chat or point (a point deleted from the store does leave it; a territory reload removes a
// chat's squares it no longer finds, and a square shows under the chat an answer gives it).
// An answer never replaces a point already held, except one read from the map cache row (it may
// predate a rename); a held point follows the store's live changes.
// Each load answers at once from memory (or, while memory is empty, from the store's map cache
// row of its rectangle), then asks the server and emits again only when the answer changed
// something. Loads run concurrently and merge in the order their answers arrive, except that an
// answer asked for before a later territory reload began only adds chats not held yet: the
// squares it holds may predate the change.
class MapBloc : public Bloc<MapBlocEvent, MapState> {
public:
    MapBloc(std::shared_ptr<GetMapDataUsecase> usecase, PointStore& store);

private:
    QCoro::Task<> onLoadMapData(LoadMapDataEvent event);
    QCoro::Task<> onReloadTerritory(ReloadMapTerritoryEvent event);

    MapLoaded loadedFromMemory(const MapBounds& bounds) const;
    void dropPoint(qint64 pointId);
    void followChangedPoint(const Point& point);
    // True when the chat was added or replaced.
    bool mergeChat(const Chat& chat);
    bool mergePoint(const Point& point);
    void putChat(const Chat& chat);
    bool removeChat(qint64 chatId);
    // The chat's squares inside `bounds` leave it; the chat leaves with its last square.
    void dropSquaresIn(qint64 chatId, const MapBounds& bounds);
    // A square belongs to one chat: the cells of the answered chats leave every other held chat.
    // True when a held chat lost a square.
    bool keepOneOwnerPerSquare(const QList<Chat>& answered);

    std::shared_ptr<GetMapDataUsecase> m_usecase;
    PointStore& m_store;
    // Insertion-ordered maps: ids in the order first seen, values by id.
    QList<qint64> m_chatOrder;
    QHash<qint64, Chat> m_chatsById;
    QList<qint64> m_pointOrder;
    QHash<qint64, Point> m_pointsById;
    QSet<qint64> m_pointsFromCache;  // held as a cache row had them, not yet answered or changed live
    quint64 m_territoryReloads = 0;  // territory reloads begun
};

}  // namespace zelmo
