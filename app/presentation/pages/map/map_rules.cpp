/*
 * Turns coordinates, zoom levels and search text into what the world map shows, keeping nothing
 * between calls but one compiled pattern. Tapped positions and chat squares are both snapped to
 * the centre of a 0.01° cell, so they can be compared cell by cell. Points take another route: the
 * search text is parsed once and filters them, and a list of points is grouped into clusters by a
 * grid whose cells shrink as the zoom grows. Badge colour and the bounds to fit then come from a
 * finished cluster.
 */
#include "presentation/pages/map/map_rules.h"

#include "core/theme/tokens.h"
#include "core/utils/color_utils.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>

namespace zelmo {

namespace {
}  // namespace

namespace mapgrid {

double cellCenter(double value)
{
    // Rounding up works for both signs: 40.7128 gives 40.72 - 0.005 = 40.715, and -74.006 gives
    // -74.00 - 0.005 = -74.005.
    return std::ceil(value * 100) / 100 - kHalfCell;
}

LatLng snapToCell(const LatLng& position)
{
    return {cellCenter(position.latitude), cellCenter(position.longitude)};
}

QVector<LatLng> cellPolygon(const LatLng& c)
{
    return {{c.latitude - kHalfCell, c.longitude - kHalfCell},
            {c.latitude + kHalfCell, c.longitude - kHalfCell},
            {c.latitude + kHalfCell, c.longitude + kHalfCell},
            {c.latitude - kHalfCell, c.longitude + kHalfCell}};
}

// The centre passed in must already be snapped. Computed centres can differ by rounding, hence the
// tolerance; at 0.001 it is far below the 0.01 between neighbouring cells, so a neighbour can't
// match.
bool chatHasCell(const Chat& chat, const LatLng& center)
{
    for (const ChatSquare& sq : chat.squares()) {
        if (std::abs(cellCenter(sq.latitude()) - center.latitude) < kMatchTolerance &&
            std::abs(cellCenter(sq.longitude()) - center.longitude) < kMatchTolerance)
            return true;
    }
    return false;
}

LatLngBounds squareQueryBounds(const LatLngBounds& view)
{
    return {{view.southWest.latitude - kHalfCell, view.southWest.longitude - kHalfCell},
            {view.northEast.latitude + kHalfCell, view.northEast.longitude + kHalfCell}};
}

}  // namespace mapgrid

std::optional<ChatAtPosition> findChatAt(const QList<Chat>& chats, const LatLng& position)
{
    const LatLng center = mapgrid::snapToCell(position);
    for (const Chat& chat : chats)
        if (mapgrid::chatHasCell(chat, center))
            return ChatAtPosition{chat, center};
    return std::nullopt;
}

CheckinCandidates splitByMembership(const QList<Chat>& candidates, const QList<Chat>& userChats)
{
    QSet<qint64> mine;
    for (const Chat& c : userChats)
        mine.insert(c.id());
    CheckinCandidates out;
    for (const Chat& c : candidates)
        (mine.contains(c.id()) ? out.members : out.others).append(c);
    return out;
}

double clusterCellDegrees(double zoom)
{
    // The world is 256 × 2^zoom pixels wide for 360°. At zoom 12 that is about 2913 pixels per
    // degree, so 50 pixels are about 0.017°.
    return 50.0 / (std::exp2(zoom) * 256.0 / 360.0);
}

QList<PointCluster> computeClusters(const QList<Point>& points, double zoom)
{
    QList<PointCluster> out;
    if (zoom >= kClusterMaxZoom) {
        out.reserve(points.size());
        for (const Point& p : points)
            out.append(PointCluster{{p}, p.latitude(), p.longitude()});
        return out;
    }
    const double cell = clusterCellDegrees(zoom);
    // Maps a grid cell to its cluster's index in the result; an index stays right when appending
    // moves the list's storage.
    QHash<QPair<qint64, qint64>, int> groupOf;
    for (const Point& p : points) {
        // floor keeps the cells on either side of zero apart: -0.4 goes to cell -1, where a plain
        // cast would put it in cell 0 with 0.4.
        const QPair<qint64, qint64> key{qint64(std::floor(p.longitude() / cell)),
                                        qint64(std::floor(p.latitude() / cell))};
        auto it = groupOf.constFind(key);
        if (it == groupOf.constEnd()) {
            groupOf.insert(key, int(out.size()));
            out.append(PointCluster{{p}, 0, 0});
        } else {
            out[*it].points.append(p);
        }
    }
    for (PointCluster& c : out) {
        double lat = 0, lng = 0;
        for (const Point& p : std::as_const(c.points)) {
            lat += p.latitude();
            lng += p.longitude();
        }
        c.latitude = c.points.size() == 1 ? c.points.first().latitude() : lat / double(c.points.size());
        c.longitude = c.points.size() == 1 ? c.points.first().longitude() : lng / double(c.points.size());
    }
    return out;
}

LatLngBounds clusterFitBounds(const PointCluster& cluster)
{
    // Needs at least one point, or the bounds stay inverted. lowest() is the most negative double;
    // min() would be a tiny positive number and hide a longitude such as -74.
    double minLat = std::numeric_limits<double>::max(), minLng = minLat;
    double maxLat = std::numeric_limits<double>::lowest(), maxLng = maxLat;
    for (const Point& p : cluster.points) {
        minLat = std::min(minLat, p.latitude());
        maxLat = std::max(maxLat, p.latitude());
        minLng = std::min(minLng, p.longitude());
        maxLng = std::max(maxLng, p.longitude());
    }
    // The margin keeps the rectangle from having no size when all points share one position.
    return {{minLat - mapgrid::kHalfCell, minLng - mapgrid::kHalfCell},
            {maxLat + mapgrid::kHalfCell, maxLng + mapgrid::kHalfCell}};
}

int clusterBadgeDiameter(int count)
{
    if (count < 10)
        return 40;
    if (count < 100)
        return 50;
    return 60;
}

QString clusterBadgeText(int count)
{
    return count > 99 ? QStringLiteral("99+") : QString::number(count);
}

QColor clusterBadgeColor(const PointCluster& cluster)
{
    if (cluster.points.isEmpty())
        return AppColors::seed;
    return parseHexColor(cluster.points.first().color()).value_or(AppColors::seed);
}

QColor chatSquareColor(const QString& colorText)
{
    return parseHexColor(colorText).value_or(AppColors::defaultChat);
}

namespace {
// "#" and at least one character that is no white space, Unicode spaces included.
const QRegularExpression& tagPattern()
{
    static const QRegularExpression re(QStringLiteral("#\\S+"), QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

// Removes white space at both ends, the byte-order mark included (QString::trimmed keeps it).
QString trimAll(const QString& text)
{
    qsizetype begin = 0, end = text.size();
    auto isBlank = [](QChar c) { return c.isSpace() || c == QChar(0xFEFF); };
    while (begin < end && isBlank(text.at(begin)))
        ++begin;
    while (end > begin && isBlank(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}
}  // namespace

PointSearch parsePointSearch(const QString& query)
{
    PointSearch out;
    // Trimming comes before the match because a byte-order mark is no white space to the pattern:
    // one at the end would become part of the tag.
    const QString q = trimAll(query);
    if (q.isEmpty())
        return out;
    const QRegularExpressionMatch m = tagPattern().match(q);
    if (m.hasMatch())
        out.tag = m.captured(0).toLower();
    // Every tag leaves the name text, though only the first is searched: "Cafe #Art #new" gives
    // the tag "#art" and the text "cafe". A lone "#" is no tag and stays in the text.
    QString rest = q;
    rest.remove(tagPattern());
    out.text = trimAll(rest).toLower();
    return out;
}

// Tag and name must both match when both are given. Each is a substring test, so "#art" finds a
// point tagged "#Artist".
bool pointMatches(const Point& point, const PointSearch& search)
{
    if (search.tag) {
        const bool tagged = std::any_of(point.tags().begin(), point.tags().end(),
                                        [&](const QString& t) { return t.toLower().contains(*search.tag); });
        if (!tagged)
            return false;
    }
    return search.text.isEmpty() || point.name().toLower().contains(search.text);
}

QList<Point> filterPoints(const QList<Point>& points, const QString& query)
{
    const PointSearch search = parsePointSearch(query);
    if (search.isEmpty())
        return points;
    QList<Point> out;
    for (const Point& p : points)
        if (pointMatches(p, search))
            out.append(p);
    return out;
}

// A kind that is not listed here, a newly added one included, leaves the map as loaded.
bool reloadsAfter(const MapEvent& event)
{
    switch (event.kind) {
    case MapEventKind::move:
    case MapEventKind::wheelZoom:
    case MapEventKind::doubleClickZoom:
    case MapEventKind::doubleClickZoomEnd:
    case MapEventKind::fling:
    case MapEventKind::flingEnd: return true;
    default: return false;
    }
}

}  // namespace zelmo
