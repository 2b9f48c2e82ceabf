/*
 * Keeps points, the wallet balance, the sync marker and cached map areas in SQLite and tells
 * listeners when they change. The coroutine writers ask refuses() first and return without writing
 * or announcing anything when it says so. Point writes meet in writePoint, which stores each point
 * both as columns and as JSON; pointFromRow puts the two together again, taking the favourite
 * state from the columns. Announcements come after the write, and after the commit where a
 * transaction is used, so listeners that read the store find the new state. Cached map answers
 * hold their own copies of points, so deleting a point has to edit them too.
 */
#include "data/local/sqlite_store.h"

#include "core/errors/app_exception.h"
#include "core/errors/log_categories.h"
#include "data/local/sqlite/database.h"
#include "data/local/sqlite/transaction.h"

#include <cmath>
#include <cstdio>

namespace zelmo {

namespace {

// On an id that is already stored, REPLACE removes the old row and inserts a new one, so the
// favourite columns are overwritten along with the rest. The column order is shared with the
// statement below, because writePoint binds both with the same argument list.
const QString kUpsertPoint = QStringLiteral(
    "INSERT OR REPLACE INTO points (id, chat_id, name, latitude, longitude, owner_id, username, emoji, color,"
    " status, is_favorited, favorites_count, created_at, expires_at, data_json)"
    " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");

// A stored point keeps its favourite columns; a new one takes the given values.
const QString kUpsertPointKeepingFavorite = QStringLiteral(
    "INSERT INTO points (id, chat_id, name, latitude, longitude, owner_id, username, emoji, color,"
    " status, is_favorited, favorites_count, created_at, expires_at, data_json)"
    " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"
    " ON CONFLICT(id) DO UPDATE SET chat_id = excluded.chat_id, name = excluded.name,"
    " latitude = excluded.latitude, longitude = excluded.longitude, owner_id = excluded.owner_id,"
    " username = excluded.username, emoji = excluded.emoji, color = excluded.color, status = excluded.status,"
    " created_at = excluded.created_at, expires_at = excluded.expires_at, data_json = excluded.data_json");

// The order of the selected columns is what PointColumn numbers; change both together.
const QString kSelectFavorites = QStringLiteral(
    "SELECT id, chat_id, name, latitude, longitude, owner_id, username, emoji, color, status, is_favorited,"
    " favorites_count, created_at, expires_at, data_json FROM points WHERE is_favorited = 1 ORDER BY created_at DESC");

// Zero-based result positions in kSelectFavorites. Bound parameters count from one instead, which
// is why data_json is column 14 here but parameter 15 in writePoint.
enum PointColumn {
    kPointId,
    kPointChatId,
    kPointName,
    kPointLatitude,
    kPointLongitude,
    kPointOwnerId,
    kPointUsername,
    kPointEmoji,
    kPointColor,
    kPointStatus,
    kPointIsFavorited,
    kPointFavoritesCount,
    kPointCreatedAt,
    kPointExpiresAt,
    kPointDataJson
};

qint64 nowMillis()
{
    return DateTime::now().millisecondsSinceEpoch();
}

// Throws for a null column instead of letting a default pass as stored data. pointFromRow calls it
// outside its try block, so the exception ends the whole favourites read rather than skipping one
// row.
void requireValue(const sql::Statement& st, int column, const char* name)
{
    if (st.isNull(column))
        throw AppException(QStringLiteral("Stored point lacks %1").arg(QLatin1String(name)));
}

std::string utf8(const QByteArray& bytes)
{
    return bytes.toStdString();
}

// One corner value with two decimals; exact halves round away from zero, "-0.00" keeps its sign.
QString fixed2(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    // "%.2f" writes every integer digit; the largest double has 309 of them, so sign, point,
    // decimals and terminator still fit.
    char buffer[400];
    // Only a multiple of 1/8 with an odd numerator lies exactly halfway between two hundredths;
    // printf rounds those to even, so they are rounded up by hand from their exact three decimals.
    const double eighths = value * 8.0;  // exact: a power-of-two scale
    // 0.125 gives 1, odd, so it is halfway; 0.25 gives 2, even, and is already exact in two
    // decimals. From 2^53 upwards every double is an even integer, so no halfway case is lost by
    // the bound.
    const bool halfway = std::fabs(eighths) < 9007199254740992.0 && std::trunc(eighths) == eighths &&
                         std::fmod(std::fabs(eighths), 2.0) == 1.0;
    if (!halfway) {
        std::snprintf(buffer, sizeof buffer, "%.2f", value);
        return QString::fromLatin1(buffer);
    }
    // The magnitude is formatted without its sign so that adding to it rounds away from zero:
    // -2.375 becomes "2.375", loses its last digit to "2.37", is raised to "2.38" and gets its
    // minus back at the end.
    std::snprintf(buffer, sizeof buffer, "%.3f", std::fabs(value));  // exact, ends in 5
    std::string digits(buffer);
    digits.pop_back();
    // Add one hundredth to the magnitude, carrying through the digits.
    int i = static_cast<int>(digits.size()) - 1;
    for (; i >= 0; --i) {
        if (digits[i] == '.')
            continue;
        if (digits[i] == '9') {
            digits[i] = '0';
        } else {
            ++digits[i];
            break;
        }
    }
    if (i < 0)
        digits.insert(digits.begin(), '1');
    return QString::fromLatin1((value < 0 ? "-" : "") + digits);
}

}  // namespace

// Builds a point from the JSON text when it is usable and from the plain columns otherwise. The
// favourite fields of the JSON are overwritten from the columns, because storeFavoriteToggle and
// updatePointFavorite change only the columns of a stored row and leave its JSON as it was.
Point SqliteStore::pointFromRow(const sql::Statement& st)
{
    if (!st.isNull(kPointDataJson)) {
        try {
            const QByteArrayView v = st.textUtf8(kPointDataJson);
            Json obj = json::parse(QByteArray(v.data(), v.size()));
            // Throwing here leads to the catch below, so a text that parses but is no object, or a
            // favourite flag that is not an integer, also falls back to the columns.
            if (!obj.is_object() || st.columnType(kPointIsFavorited) != sql::ColumnType::integer)
                throw AppException(QStringLiteral("Stored point is not usable"));
            obj["is_favorited"] = st.int64(kPointIsFavorited) == 1;
            // SQLite may hold a value of another type than the column declares, so the count is
            // passed on in the type it has; null and blob become JSON null, and Point::fromJson
            // decides what to make of it.
            switch (st.columnType(kPointFavoritesCount)) {
            case sql::ColumnType::integer: obj["favorites_count"] = st.int64(kPointFavoritesCount); break;
            case sql::ColumnType::real: obj["favorites_count"] = st.real(kPointFavoritesCount); break;
            case sql::ColumnType::text: obj["favorites_count"] = json::str(st.text(kPointFavoritesCount)); break;
            default: obj["favorites_count"] = nullptr;
            }
            return Point::fromJson(obj);
        } catch (const std::exception&) {
            // Damaged: read the columns. Told by the point's id, never by what the text holds.
            qCWarning(lcData).noquote() << QStringLiteral(
                                               "Store: the stored text of point %1 is damaged; its columns are read")
                                               .arg(st.columnType(kPointId) == sql::ColumnType::integer
                                                        ? QString::number(st.int64(kPointId))
                                                        : QStringLiteral("?"));
        }
    }
    Point::Data p;
    // Everything without a sensible default is checked before any of it is read.
    requireValue(st, kPointId, "id");
    requireValue(st, kPointName, "name");
    requireValue(st, kPointLatitude, "latitude");
    requireValue(st, kPointLongitude, "longitude");
    requireValue(st, kPointChatId, "chat_id");
    requireValue(st, kPointOwnerId, "owner_id");
    requireValue(st, kPointCreatedAt, "created_at");
    p.id = st.int64(kPointId);
    p.name = st.text(kPointName);
    p.latitude = st.real(kPointLatitude);
    p.longitude = st.real(kPointLongitude);
    p.chatId = st.int64(kPointChatId);
    p.ownerId = st.int64(kPointOwnerId);
    p.createdAt = DateTime::fromMillisecondsSinceEpoch(st.int64(kPointCreatedAt));
    // The table has no column for the placing time, so the creation time stands in for it.
    p.placedAt = p.createdAt;
    p.username = st.optText(kPointUsername);
    // These fallbacks repeat the column defaults of the points table; keep the two in step.
    p.emoji = st.optText(kPointEmoji).value_or(QStringLiteral("📍"));
    p.color = st.optText(kPointColor).value_or(QStringLiteral("#FF5722"));
    p.status = st.optText(kPointStatus).value_or(QStringLiteral("active"));
    p.isFavorited = !st.isNull(kPointIsFavorited) && st.int64(kPointIsFavorited) == 1;
    p.favoritesCount = st.optInt64(kPointFavoritesCount).value_or(0);
    // From here on the values have no column of their own and exist only in the JSON text, so a
    // point read from columns gets fixed ones.
    p.description = QString();
    p.category = QStringLiteral("custom");
    p.rating = 0.0;
    p.checkinCount = 0;
    p.autoRenew = false;
    p.monthlyCost = 1;
    return Point(std::move(p));
}

// With keepFavorite, a stored row keeps its favourite columns while its JSON text is still
// replaced by the given point's; the columns win on reading. It neither checks the generation nor
// announces anything: that is left to the callers, which lets upsertPoints run it many times in
// one transaction.
void SqliteStore::writePoint(const Point& p, bool keepFavorite)
{
    auto st = db().prepare(keepFavorite ? kUpsertPointKeepingFavorite : kUpsertPoint);
    st.bindAll(p.id(), p.chatId(), p.name(), p.latitude(), p.longitude(), p.ownerId(), p.username(), p.emoji(),
               p.color(), p.status(), p.isFavorited() ? 1 : 0, p.favoritesCount(),
               p.createdAt().millisecondsSinceEpoch(),
               p.expiresAt() ? std::optional<qint64>(p.expiresAt()->millisecondsSinceEpoch()) : std::nullopt);
    const QByteArray text = json::dump(p.toJson());
    // bindAll filled parameters 1 to 14; the JSON text is the last one.
    st.bindUtf8(15, text);
    st.exec();
}

// Returns favourites newest first by creation time. One row that can be read neither from JSON nor
// from columns makes the whole call throw.
QList<Point> SqliteStore::readFavoritePoints()
{
    auto st = db().prepare(kSelectFavorites);
    QList<Point> out;
    while (st.step())
        out.push_back(pointFromRow(st));
    return out;
}

QCoro::Task<QList<Point>> SqliteStore::getFavoritePoints()
{
    co_return readFavoritePoints();
}

// The given point's favourite state replaces the stored one. Use upsertPointKeepingFavorite when
// the stored state must survive.
QCoro::Task<> SqliteStore::upsertPoint(Point point, StoreGeneration generation)
{
    if (refuses(generation, "upsertPoint"))
        co_return;
    writePoint(point);
    emitFavorites();
    co_return;
}

// Stores a point without disturbing the favourite state of an existing row. Subscribers to changed
// points receive the point as passed in, not one read back from the row.
QCoro::Task<> SqliteStore::upsertPointKeepingFavorite(Point point, StoreGeneration generation)
{
    if (refuses(generation, "upsertPointKeepingFavorite"))
        co_return;
    writePoint(point, true);
    emitFavorites();
    m_changedPoints.publish(point);
    co_return;
}

// Writes all points in one transaction, so a failure part way leaves none of them, and announces
// the favourites once instead of per point. An empty list neither opens a transaction nor
// announces anything.
QCoro::Task<> SqliteStore::upsertPoints(QList<Point> points, StoreGeneration generation)
{
    if (refuses(generation, "upsertPoints"))
        co_return;
    if (points.isEmpty())
        co_return;
    {
        sql::Transaction tx(db());
        for (const Point& p : std::as_const(points))
            writePoint(p);
        tx.commit();
    }
    emitFavorites();
    co_return;
}

// Changes just the two favourite columns of a stored point, leaving its other data alone, and
// stores the whole point when there is no row for it yet.
QCoro::Task<> SqliteStore::storeFavoriteToggle(Point point, StoreGeneration generation)
{
    if (refuses(generation, "storeFavoriteToggle"))
        co_return;
    // Must come before the update: a deleted point has no row, so the insert further down would
    // bring it back.
    if (wasPointDeleted(point.id()))
        co_return;
    auto st = db().prepare(QStringLiteral("UPDATE points SET is_favorited = ?, favorites_count = ? WHERE id = ?"));
    st.bindAll(point.isFavorited() ? 1 : 0, point.favoritesCount(), point.id());
    st.exec();
    // The count belongs to the latest data change on the connection, so no other write may come
    // between the update and this check.
    if (db().changes() == 0)
        writePoint(point);
    emitFavorites();
    co_return;
}

// Removes a point from its table and from every readable cached map answer, then announces the
// favourites and the deleted id.
QCoro::Task<> SqliteStore::deletePointById(qint64 pointId, StoreGeneration generation)
{
    if (refuses(generation, "deletePointById"))
        co_return;
    // Noted ahead of the transaction, so the id stays noted even if the database work throws.
    m_deletedPointIds.insert(pointId);
    {
        // Row and cached copies go in one commit, so a failure cannot leave the point in one place
        // and not the other.
        sql::Transaction tx(db());
        db().prepare(QStringLiteral("DELETE FROM points WHERE id = ?")).bindAll(pointId).exec();
        // A deleted point must not come back from a map area's cached answer.
        std::vector<std::pair<QString, std::string>> rewritten;
        // Changed rows are collected during the walk and written after it, so the table is not
        // modified under the running SELECT.
        auto st = db().prepare(QStringLiteral("SELECT bounds_key, points_json FROM map_geo_cache"));
        while (st.step()) {
            Json points;
            try {
                points = json::parse(st.text(1));
            } catch (const std::exception&) {
                continue;  // a row the map cannot read either
            }
            if (!points.is_array())
                continue;
            Json kept = Json::array();
            bool removed = false;
            for (const Json& p : points) {
                // An entry without an integer id cannot be matched and is kept as it is.
                const Json* id = json::field(p, "id");
                if (id && id->is_number_integer() && id->get<qint64>() == pointId)
                    removed = true;
                else
                    kept.push_back(p);
            }
            if (removed)
                rewritten.emplace_back(st.text(0), utf8(json::dump(kept)));
        }
        // UPDATE leaves chats_json and fetched_at untouched, so removing a point does not make the
        // cached area look freshly fetched.
        for (const auto& [key, text] : rewritten)
            db().prepare(QStringLiteral("UPDATE map_geo_cache SET points_json = ? WHERE bounds_key = ?"))
                .bindAll(text, key)
                .exec();
        tx.commit();
    }
    emitFavorites();
    m_deletedPoints.publish(pointId);
    co_return;
}

// Unlike storeFavoriteToggle it has only the id and no point to insert, so an unknown id changes
// no row; the favourites are announced all the same.
QCoro::Task<> SqliteStore::updatePointFavorite(qint64 pointId, bool isFavorited, qint64 favoritesCount,
                                               StoreGeneration generation)
{
    if (refuses(generation, "updatePointFavorite"))
        co_return;
    db().prepare(QStringLiteral("UPDATE points SET is_favorited = ?, favorites_count = ? WHERE id = ?"))
        .bindAll(isFavorited ? 1 : 0, favoritesCount, pointId)
        .exec();
    emitFavorites();
    co_return;
}

// The wallet is a single row with id 1, the one updateBalance writes. A missing row or a null
// balance reads as 0.
QCoro::Task<qint64> SqliteStore::getBalance()
{
    auto st = db().prepare(QStringLiteral("SELECT balance FROM wallet WHERE id = ? LIMIT 1"));
    st.bind(1, 1);
    if (!st.step())
        co_return 0;
    co_return st.optInt64(0).value_or(0);
}

QCoro::Task<> SqliteStore::updateBalance(qint64 balance, StoreGeneration generation)
{
    if (refuses(generation, "updateBalance"))
        co_return;
    db().prepare(QStringLiteral("INSERT OR REPLACE INTO wallet (id, balance, updated_at) VALUES (?, ?, ?)"))
        .bindAll(1, balance, nowMillis())
        .exec();
    emitBalance(balance);
    co_return;
}

QString SyncMetaStore::syncPointKey()
{
    return QStringLiteral("last_sync_at");
}

QCoro::Task<std::optional<QString>> SqliteStore::getSyncMeta()
{
    co_return co_await readSyncMeta(syncPointKey());
}

QCoro::Task<std::optional<QString>> SqliteStore::readSyncMeta(QString key)
{
    auto st = db().prepare(QStringLiteral("SELECT value FROM sync_meta WHERE key = ? LIMIT 1"));
    st.bind(1, key);
    if (!st.step())
        co_return std::nullopt;
    co_return st.optText(0);
}

// Asks only whether the row exists, without looking at its value, and answers directly rather than
// through a task.
bool SqliteStore::hasSyncPoint()
{
    auto st = db().prepare(QStringLiteral("SELECT 1 FROM sync_meta WHERE key = ? LIMIT 1"));
    st.bind(1, syncPointKey());
    return st.step();
}

QCoro::Task<> SqliteStore::setSyncMeta(QString key, QString value, StoreGeneration generation)
{
    if (refuses(generation, "setSyncMeta"))
        co_return;
    db().prepare(QStringLiteral("INSERT OR REPLACE INTO sync_meta (key, value) VALUES (?, ?)"))
        .bindAll(key, value)
        .exec();
    // A finished sync is published to the chat list even when it wrote no chat, so a list waiting
    // for the first sync learns that the user has none.
    if (key == syncPointKey())
        emitChatListSynced();
    co_return;
}

// Writes the same row as setSyncMeta does for the sync point key, but without emitChatListSynced,
// so the chat list is not told that a sync has finished.
QCoro::Task<> SqliteStore::moveSyncPoint(QString value, StoreGeneration generation)
{
    if (refuses(generation, "moveSyncPoint"))
        co_return;
    db().prepare(QStringLiteral("INSERT OR REPLACE INTO sync_meta (key, value) VALUES (?, ?)"))
        .bindAll(syncPointKey(), value)
        .exec();
    co_return;
}

// The order is south-west latitude and longitude, then north-east: 10.125, 20.5, 11, 21.25 gives
// "10.13_20.50_11.00_21.25". Nearly equal areas therefore share one cache row.
// dropMapCacheTouching takes the key apart again, so order and separator must match there.
QString PointStore::mapBoundsKey(double swLat, double swLng, double neLat, double neLng)
{
    return fixed2(swLat) + QLatin1Char('_') + fixed2(swLng) + QLatin1Char('_') + fixed2(neLat) + QLatin1Char('_') +
           fixed2(neLng);
}

// Stores the answer for one map area, replacing an earlier one under the same key and stamping it
// with the current time.
QCoro::Task<> SqliteStore::setMapCache(QString key, QList<Chat> chats, QList<Point> points, StoreGeneration generation)
{
    if (refuses(generation, "setMapCache"))
        co_return;
    Json chatsJson = Json::array();
    for (const Chat& c : std::as_const(chats))
        chatsJson.push_back(c.toJson());
    Json pointsJson = Json::array();
    // An answer requested before a deletion can arrive after it and still list the point;
    // filtering here keeps it out of the cache.
    for (const Point& p : std::as_const(points))
        if (!wasPointDeleted(p.id()))
            pointsJson.push_back(p.toJson());
    db().prepare(QStringLiteral("INSERT OR REPLACE INTO map_geo_cache (bounds_key, chats_json, points_json, fetched_at)"
                                " VALUES (?, ?, ?, ?)"))
        .bindAll(key, utf8(json::dump(chatsJson)), utf8(json::dump(pointsJson)), nowMillis())
        .exec();
    co_return;
}

// Returns nullopt when the area has no row. The entry's age is not judged here: fetchedAt is
// handed over for the caller to decide. Parse errors are not caught and reach the caller.
QCoro::Task<std::optional<MapCacheEntry>> SqliteStore::getMapCache(QString key)
{
    auto st = db().prepare(QStringLiteral(
        "SELECT bounds_key, chats_json, points_json, fetched_at FROM map_geo_cache WHERE bounds_key = ? LIMIT 1"));
    st.bind(1, key);
    if (!st.step())
        co_return std::nullopt;
    MapCacheEntry out;
    for (const Json& c : json::parse(st.text(1)))
        out.chats.append(Chat::fromJson(c));
    for (const Json& p : json::parse(st.text(2)))
        out.points.append(Point::fromJson(p));
    out.fetchedAt = st.int64(3);
    co_return out;
}

// Deletes cached areas that either cover the given square or list one of the given chats. Without
// a square only the chat ids count.
void SqliteStore::dropMapCacheTouching(const QList<qint64>& chatIds, std::optional<GeoPoint> square)
{
    // Keys round corners to hundredths: the stored rectangle is taken half a hundredth wider.
    constexpr double kReach = 0.005 + 0.005;  // half a cell plus the key's rounding
    const auto reaches = [&](const QString& key) {
        const QStringList corners = key.split(QLatin1Char('_'));
        // A key that does not split into four numbers has no known rectangle, so the row is judged
        // by its chats alone.
        if (!square || corners.size() != 4)
            return false;
        double v[4];
        for (int i = 0; i < 4; ++i) {
            bool ok = false;
            v[i] = corners.at(i).toDouble(&ok);
            if (!ok)
                return false;
        }
        // The corners come in mapBoundsKey's order. For "10.00_20.00_11.00_21.00" a latitude of
        // 9.995 still counts as inside, since 10.00 - 0.01 is 9.99, while 9.98 does not.
        return square->latitude > v[0] - kReach && square->latitude < v[2] + kReach &&
               square->longitude > v[1] - kReach && square->longitude < v[3] + kReach;
    };
    const auto holds = [&](const QString& chatsJson) {
        try {
            for (const Json& c : json::parse(chatsJson))
                if (c.contains("id") && c["id"].is_number_integer() && chatIds.contains(c["id"].get<qint64>()))
                    return true;
            return false;
        } catch (const std::exception&) {
            return true;  // unreadable: nothing it shows can be trusted
        }
    };
    // Keys are gathered first and deleted after the walk, so the SELECT does not run over rows
    // that are disappearing.
    QStringList stale;
    auto rows = db().prepare(QStringLiteral("SELECT bounds_key, chats_json FROM map_geo_cache"));
    while (rows.step()) {
        const QString key = rows.text(0);
        // The rectangle test comes first because it is cheap; the chats are parsed only when it
        // does not match.
        if (reaches(key) || holds(rows.text(1)))
            stale.append(key);
    }
    if (stale.isEmpty())
        return;
    sql::Transaction tx(db());
    for (const QString& key : std::as_const(stale))
        db().prepare(QStringLiteral("DELETE FROM map_geo_cache WHERE bounds_key = ?")).bindAll(key).exec();
    tx.commit();
}

}  // namespace zelmo
