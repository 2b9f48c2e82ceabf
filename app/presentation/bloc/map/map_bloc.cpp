#include "presentation/bloc/map/map_bloc.h"

#include "core/errors/app_exception.h"
#include "core/errors/log_categories.h"
#include "data/local/point_store.h"
#include "domain/usecases/get_map_data_usecase.h"
#include "presentation/failure_text.h"

#include <QSet>

#include <cmath>

namespace zelmo {

MapBloc::MapBloc(std::shared_ptr<GetMapDataUsecase> usecase, PointStore& store)
    : Bloc(MapInitial{}), m_usecase(std::move(usecase)), m_store(store)
{
    on<LoadMapDataEvent>(&MapBloc::onLoadMapData);
    on<ReloadMapTerritoryEvent>(&MapBloc::onReloadTerritory);
    // A deleted point leaves the map at once: its pin would open a point that is gone.
    keep(m_store.deletedPointsStream().listen([this](qint64 pointId) { dropPoint(pointId); }));
    // A renamed or restyled point shows at once in its pin and panel.
    keep(m_store.changedPointsStream().listen([this](const Point& point) { followChangedPoint(point); }));
}

void MapBloc::followChangedPoint(const Point& point)
{
    auto it = m_pointsById.find(point.id());
    if (it == m_pointsById.end())
        return;
    m_pointsFromCache.remove(point.id());
    // The change carries the owner's favourite; the viewer's stays as the map had it.
    const Point followed = point.copyWith(it->isFavorited(), it->favoritesCount());
    if (followed == *it)
        return;
    *it = followed;
    if (const auto* loaded = std::get_if<MapLoaded>(&state()))
        emit(loadedFromMemory(loaded->bounds));
}

void MapBloc::dropPoint(qint64 pointId)
{
    m_pointsFromCache.remove(pointId);
    if (m_pointsById.remove(pointId) == 0)
        return;
    m_pointOrder.removeAll(pointId);
    if (const auto* loaded = std::get_if<MapLoaded>(&state()))
        emit(loadedFromMemory(loaded->bounds));
}

MapLoaded MapBloc::loadedFromMemory(const MapBounds& bounds) const
{
    MapLoaded out;
    out.chats.reserve(m_chatOrder.size());
    for (qint64 id : m_chatOrder)
        out.chats.append(m_chatsById.value(id));
    out.points.reserve(m_pointOrder.size());
    for (qint64 id : m_pointOrder)
        out.points.append(m_pointsById.value(id));
    out.bounds = bounds;
    return out;
}

bool MapBloc::mergeChat(const Chat& chat)
{
    auto it = m_chatsById.find(chat.id());
    if (it == m_chatsById.end()) {
        m_chatOrder.append(chat.id());
        m_chatsById.insert(chat.id(), chat);
        return true;
    }
    // Only the update time and the member count are compared: a chat renamed without a new
    // update time keeps what is held.
    if (it->updatedAt() == chat.updatedAt() && it->memberCount() == chat.memberCount())
        return false;
    *it = chat;
    return true;
}

void MapBloc::putChat(const Chat& chat)
{
    if (!m_chatsById.contains(chat.id()))
        m_chatOrder.append(chat.id());
    m_chatsById.insert(chat.id(), chat);
}

bool MapBloc::removeChat(qint64 chatId)
{
    if (m_chatsById.remove(chatId) == 0)
        return false;
    m_chatOrder.removeAll(chatId);
    return true;
}

namespace {

// The grid cell of a square's centre (cells are 0.01° wide).
QPair<qint64, qint64> cellOf(const ChatSquare& square)
{
    return {qint64(std::floor(square.latitude() * 100)), qint64(std::floor(square.longitude() * 100))};
}

// Whether any part of a square's 0.01° cell lies inside the rectangle.
bool squareOverlaps(const ChatSquare& square, const MapBounds& b)
{
    constexpr double kHalfCell = 0.005;
    return square.latitude() + kHalfCell > b.southwest.latitude &&
           square.latitude() - kHalfCell < b.northeast.latitude &&
           square.longitude() + kHalfCell > b.southwest.longitude &&
           square.longitude() - kHalfCell < b.northeast.longitude;
}

}  // namespace

void MapBloc::dropSquaresIn(qint64 chatId, const MapBounds& bounds)
{
    auto it = m_chatsById.find(chatId);
    if (it == m_chatsById.end())
        return;
    QList<ChatSquare> kept;
    for (const ChatSquare& square : it->squares())
        if (!squareOverlaps(square, bounds))
            kept.append(square);
    if (kept.isEmpty()) {
        removeChat(chatId);
        return;
    }
    Chat::Data data = it->data();
    data.squares = std::move(kept);
    *it = Chat(std::move(data));
}

bool MapBloc::keepOneOwnerPerSquare(const QList<Chat>& answered)
{
    QHash<QPair<qint64, qint64>, qint64> owner;
    for (const Chat& c : answered)
        for (const ChatSquare& square : c.squares())
            owner.insert(cellOf(square), c.id());
    if (owner.isEmpty())
        return false;
    bool changed = false;
    for (auto it = m_chatsById.begin(); it != m_chatsById.end(); ++it) {
        QList<ChatSquare> kept;
        for (const ChatSquare& square : it->squares()) {
            const auto found = owner.constFind(cellOf(square));
            if (found == owner.constEnd() || *found == it->id())
                kept.append(square);
        }
        if (kept.size() == it->squares().size())
            continue;
        Chat::Data data = it->data();
        data.squares = std::move(kept);
        *it = Chat(std::move(data));
        changed = true;
    }
    return changed;
}

bool MapBloc::mergePoint(const Point& point)
{
    // An answer asked for before the point's deletion still holds it.
    if (m_store.wasPointDeleted(point.id()))
        return false;
    if (m_pointsFromCache.remove(point.id())) {
        Point& held = m_pointsById[point.id()];
        if (held == point)
            return false;
        held = point;
        return true;
    }
    if (m_pointsById.contains(point.id()))
        return false;
    m_pointOrder.append(point.id());
    m_pointsById.insert(point.id(), point);
    return true;
}

QCoro::Task<> MapBloc::onLoadMapData(LoadMapDataEvent event)
{
    // The running handler holds the container alive; after close() emits are ignored.
    const MapBounds bounds{event.southwest, event.northeast};
    const QString key = PointStore::mapBoundsKey(event.southwest.latitude, event.southwest.longitude,
                                                 event.northeast.latitude, event.northeast.longitude);
    const StoreGeneration generation = m_store.generation();
    const quint64 reloadsBefore = m_territoryReloads;
    try {
        if (!m_chatsById.isEmpty() || !m_pointsById.isEmpty()) {
            emit(loadedFromMemory(bounds));
        } else {
            // Arguments are bound outside co_await: g++ 12 destroys temporaries there twice.
            auto read = m_store.getMapCache(key);
            std::optional<MapCacheEntry> row = co_await std::move(read);
            if (!row) {
                emit(MapLoading{});
            } else {
                MapLoaded cached;
                cached.bounds = bounds;
                cached.chats = std::move(row->chats);
                cached.points = std::move(row->points);
                for (const Chat& c : std::as_const(cached.chats)) {
                    if (!m_chatsById.contains(c.id()))
                        m_chatOrder.append(c.id());
                    m_chatsById.insert(c.id(), c);
                }
                for (const Point& p : std::as_const(cached.points)) {
                    if (!m_pointsById.contains(p.id()))
                        m_pointOrder.append(p.id());
                    m_pointsById.insert(p.id(), p);
                    m_pointsFromCache.insert(p.id());
                }
                emit(std::move(cached));
            }
        }

        // The use case takes the north-east corner first.
        const MapData answer = co_await m_usecase->execute(event.northeast, event.southwest);
        // Squares changed hands after this answer was asked for: its copies may show old owners.
        const bool predatesChange = reloadsBefore != m_territoryReloads;
        bool changed = false;
        for (const Chat& c : answer.chats)
            if (!predatesChange || !m_chatsById.contains(c.id()))
                changed = mergeChat(c) || changed;
        for (const Point& p : answer.points)
            changed = mergePoint(p) || changed;
        if (!predatesChange)
            changed = keepOneOwnerPerSquare(answer.chats) || changed;
        if (changed || !std::holds_alternative<MapLoaded>(state()))
            emit(loadedFromMemory(bounds));
        if (predatesChange)
            co_return;

        // The row keeps this rectangle's answer, not everything held.
        auto write = m_store.setMapCache(key, answer.chats, answer.points, generation);
        co_await std::move(write);
    } catch (...) {
        // Once something is shown, failures leave it as it is.
        if (!std::holds_alternative<MapLoaded>(state()))
            emit(MapError{currentFailureText()});
    }
}

QCoro::Task<> MapBloc::onReloadTerritory(ReloadMapTerritoryEvent event)
{
    const MapBounds bounds{event.southwest, event.northeast};
    const quint64 reload = ++m_territoryReloads;
    // Taken before the request: an answer that comes after sign-out is not cached for the next account.
    const StoreGeneration generation = m_store.generation();
    try {
        // Areas cached before the change would first paint the old owners when the map opens again.
        m_store.dropMapCacheTouching(event.chatIds, event.square);
        // The use case takes the north-east corner first.
        const MapData answer = co_await m_usecase->execute(event.northeast, event.southwest);
        // A later change's reload asks again; this answer may be older than its.
        const bool latest = reload == m_territoryReloads;
        QSet<qint64> answered;
        for (const Chat& c : answer.chats) {
            answered.insert(c.id());
            if (!latest && m_chatsById.contains(c.id()))
                continue;
            if (event.chatIds.contains(c.id()))
                putChat(c);  // its squares changed whatever its update time says
            else
                mergeChat(c);
        }
        // The answer covers only its rectangle: a named chat's squares outside it stay.
        if (latest)
            for (qint64 id : std::as_const(event.chatIds))
                if (!answered.contains(id))
                    dropSquaresIn(id, bounds);
        for (const Point& p : answer.points)
            mergePoint(p);
        if (latest)
            keepOneOwnerPerSquare(answer.chats);
        if (std::holds_alternative<MapLoaded>(state()))
            emit(loadedFromMemory(bounds));
        if (!latest)
            co_return;
        const QString key = PointStore::mapBoundsKey(event.southwest.latitude, event.southwest.longitude,
                                                     event.northeast.latitude, event.northeast.longitude);
        auto write = m_store.setMapCache(key, answer.chats, answer.points, generation);
        co_await std::move(write);
    } catch (...) {
        // The map keeps what it shows; the next load asks again.
        qCWarning(lcMap).noquote() << "Reloading a territory failed:" << currentExceptionText();
    }
}

}  // namespace zelmo
