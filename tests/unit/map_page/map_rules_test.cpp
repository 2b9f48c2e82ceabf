/*
 * Checks the rules behind the map page on literal inputs: how coordinates become keys and grid
 * cells, how points are clustered and searched, which camera events reload, and what the check-in
 * dialog shows. Small builders make points and chats from just the fields a rule reads. Tests with
 * many inputs loop over a table, and returned lists are compared in order, so a rule that keeps
 * the right items but reorders them fails too. The tests share no state and can run in any order.
 */
#include "data/local/local_database.h"
#include "core/theme/tokens.h"
#include "presentation/pages/map/checkin_dialog.h"
#include "presentation/pages/map/map_rules.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace zelmo;

namespace {

// An empty name becomes "P" plus the id, so point(3, 0, 0) is called "P3"; tests about names have
// to pass their own.
Point point(qint64 id, double lat, double lng, QString name = {}, QStringList tags = {}, QString color = {})
{
    Point::Data d;
    d.id = id;
    d.name = name.isEmpty() ? QStringLiteral("P%1").arg(id) : name;
    d.latitude = lat;
    d.longitude = lng;
    d.tags = std::move(tags);
    // With no colour given, the default of Point::Data stays in place instead of being overwritten
    // by an empty string.
    if (!color.isEmpty())
        d.color = std::move(color);
    return Point(std::move(d));
}

// Each pair is latitude, then longitude, stored as given and not snapped to the grid, so a rule
// under test has to do the snapping. An empty list makes a chat that matters only by its id.
Chat chatWithSquares(qint64 id, QList<QPair<double, double>> squares)
{
    Chat::Data d;
    d.id = id;
    d.name = QStringLiteral("Chat %1").arg(id);
    for (const auto& [lat, lng] : squares) {
        ChatSquare::Data s;
        s.latitude = lat;
        s.longitude = lng;
        d.squares.append(ChatSquare(s));
    }
    return Chat(std::move(d));
}

// Keeps the list order, so comparing the result checks filtering and order at once.
QStringList names(const QList<Point>& points)
{
    QStringList out;
    for (const Point& p : points)
        out << p.name();
    return out;
}

}  // namespace

// Corners are rounded, not cut off: 40.7149 gives 40.71 and 40.7151 gives 40.72. The first two
// rectangles differ but therefore share one key. A small negative such as -0.004 keeps its sign as
// "-0.00", which makes a different text from "0.00".
TEST(MapRules, RectangleKeysRoundEachCornerToHundredths)
{
    struct Case {
        double swLat, swLng, neLat, neLng;
        const char* key;
    } cases[] = {
        {40.7128, -74.006, 40.7228, -73.996, "40.71_-74.01_40.72_-74.00"},
        {40.7149, -74.0053, 40.7151, -73.9951, "40.71_-74.01_40.72_-74.00"},
        {-33.8688, 151.2093, -33.8588, 151.2193, "-33.87_151.21_-33.86_151.22"},
        {0.004, -0.004, 0, 0, "0.00_-0.00_0.00_0.00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LocalDatabase::mapBoundsKey(c.swLat, c.swLng, c.neLat, c.neLng), QString::fromLatin1(c.key)) << c.key;
}

// A centre is ceil(value * 100) / 100 - 0.005. For 40.7128 that is ceil(4071.28) = 4072, then
// 40.72 - 0.005 = 40.715; for -74.006 it is ceil(-7400.6) = -7400, then -74.005.
TEST(MapRules, CellsSnapUpwardAndChatsMatchTheirSnappedSquares)
{
    struct Case {
        double value, centre;
    } cases[] = {
        {40.7128, 40.715}, {-74.006, -74.005}, {40.711, 40.715},  {40.7251, 40.725},
        {-0.001, -0.005},  {0.001, 0.005},     {52.5219, 52.525},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(mapgrid::cellCenter(c.value), c.centre, 1e-9) << c.value;
    // A multiple of 0.01 belongs to the cell below it unless the product lands above in doubles.
    const double boundary = std::ceil(40.72 * 100) / 100 - 0.005;
    // The expected value repeats the same double arithmetic, so the two must agree whichever side
    // of 4072 the product 40.72 * 100 falls on.
    EXPECT_DOUBLE_EQ(mapgrid::cellCenter(40.72), boundary);
    EXPECT_TRUE(std::abs(boundary - 40.715) < 1e-9 || std::abs(boundary - 40.725) < 1e-9);
    EXPECT_NEAR(mapgrid::cellCenter(40.0), 39.995, 1e-9) << "an exact product stays in the cell below";

    // The corners lie 0.005 degrees around the centre (40.715, -74.005). They start at the
    // south-west and run clockwise, and the first corner is not repeated at the end.
    const QVector<LatLng> cell = mapgrid::cellPolygon(mapgrid::snapToCell({40.7128, -74.006}));
    const LatLng expected[] = {{40.71, -74.01}, {40.72, -74.01}, {40.72, -74.0}, {40.71, -74.0}};
    ASSERT_EQ(cell.size(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(cell[i].latitude, expected[i].latitude, 1e-9);
        EXPECT_NEAR(cell[i].longitude, expected[i].longitude, 1e-9);
    }

    // Chat 1 snaps to latitude 40.725; chats 2 and 3 both snap to 40.715, the cell in which 40.711
    // falls. Both own the tapped cell, so list order decides.
    const QList<Chat> chats{chatWithSquares(1, {{40.7251, -74.0051}}), chatWithSquares(2, {{40.7149, -74.0051}}),
                            chatWithSquares(3, {{40.7149, -74.0051}})};
    const auto found = findChatAt(chats, {40.711, -74.009});
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->chat.id(), 2) << "the first chat in list order that owns the cell";
    EXPECT_FALSE(findChatAt(chats, {40.731, -74.109}).has_value());
}

TEST(MapRules, ClusteringBelowZoomFourteenByFiftyPixelCells)
{
    // At zoom 12 the world is 4096 * 256 pixels wide, about 2912.7 pixels per degree, so 50 pixels
    // span about 0.01717 degrees.
    EXPECT_NEAR(clusterCellDegrees(12), 50.0 / (4096.0 * 256 / 360), 1e-12);
    EXPECT_NEAR(clusterCellDegrees(12), 0.01717, 1e-5);

    // Two points in one cell, one on the other side of zero (floor, not truncation).
    const QList<Point> points{point(1, 0.001, 0.001), point(2, 0.003, 0.002), point(3, -0.001, 0.001)};
    // Dividing -0.001 by the cell size gives about -0.06. Floor puts that in row -1; truncation
    // would give row 0 and merge all three points into one cluster.
    const QList<PointCluster> low = computeClusters(points, 12);
    ASSERT_EQ(low.size(), 2);
    EXPECT_EQ(low[0].count(), 2);
    EXPECT_TRUE(low[0].isCluster());
    EXPECT_NEAR(low[0].latitude, 0.002, 1e-12) << "the mean position";
    EXPECT_NEAR(low[0].longitude, 0.0015, 1e-12);
    EXPECT_EQ(low[1].points.first().id(), 3);
    EXPECT_FALSE(low[1].isCluster());

    // By the formula above a cell still spans about 0.0043 degrees on both sides of zoom 14,
    // enough to hold latitudes 0.001 and 0.003. The three single points at 14.0 thus come from the
    // zoom limit, not from smaller cells.
    EXPECT_EQ(computeClusters(points, 13.99).size(), 2) << "still clustered just below 14";
    EXPECT_EQ(computeClusters(points, 14.0).size(), 3) << "never from 14";

    // Members on one spot would give bounds of no size, so 0.005 degrees are added on each side:
    // 10 becomes 9.995 and 20 becomes 20.005.
    const LatLngBounds fit = clusterFitBounds({{point(1, 10, 20), point(2, 10, 20)}, 10, 20});
    EXPECT_NEAR(fit.southWest.latitude, 9.995, 1e-12);
    EXPECT_NEAR(fit.northEast.longitude, 20.005, 1e-12);
}

// The steps lie at 10 and 100: 9 is the last count with the small badge, and 99 the last one
// written out.
TEST(MapRules, ClusterBadgesAndColours)
{
    struct Case {
        int count, diameter;
        const char* text;
    } cases[] = {{2, 40, "2"}, {9, 40, "9"}, {10, 50, "10"}, {99, 50, "99"}, {100, 60, "99+"}, {250, 60, "99+"}};
    for (const Case& c : cases) {
        EXPECT_EQ(clusterBadgeDiameter(c.count), c.diameter) << c.count;
        EXPECT_EQ(clusterBadgeText(c.count), QString::fromLatin1(c.text)) << c.count;
    }
    // The expected fallback. Qt itself knows "orange" as a colour name, so the blue result shows
    // that a name is not accepted here, only the hex form.
    const QColor blue(0x21, 0x96, 0xF3);
    EXPECT_EQ(clusterBadgeColor({{point(1, 0, 0, {}, {}, QStringLiteral("#4CAF50"))}, 0, 0}), QColor(0x4C, 0xAF, 0x50));
    EXPECT_EQ(clusterBadgeColor({{point(1, 0, 0, {}, {}, QStringLiteral("orange"))}, 0, 0}), blue);
    EXPECT_EQ(chatSquareColor(QStringLiteral("#12")), AppColors::defaultChat)
        << "an unreadable chat colour falls back as in the chat list, never throws";
    EXPECT_EQ(chatSquareColor(QStringLiteral("#00BCD4")), QColor(0x00, 0xBC, 0xD4));
}

TEST(MapRules, SearchTakesTheFirstTagAndFiltersNames)
{
    // "#food" has to match the longer tag "#foodtruck", "Cafe" has no tag and shows what text
    // alone finds, and "Bar #1" carries a "#" in its name for the search by a lone "#".
    const QList<Point> points{point(1, 0, 0, QStringLiteral("Blue Cafe"), {QStringLiteral("#foodtruck")}),
                              point(2, 0, 0, QStringLiteral("Cafe")),
                              point(3, 0, 0, QStringLiteral("Bar #1"), {QStringLiteral("#Drinks")})};
    struct Case {
        QString query;
        QStringList shown;
    } cases[] = {
        {QStringLiteral("  "), {QStringLiteral("Blue Cafe"), QStringLiteral("Cafe"), QStringLiteral("Bar #1")}},
        {QStringLiteral("#Food cafe"), {QStringLiteral("Blue Cafe")}},
        {QStringLiteral("cafe #FOOD"), {QStringLiteral("Blue Cafe")}},
        {QStringLiteral("#drinks"), {QStringLiteral("Bar #1")}},
        {QStringLiteral("#"), {QStringLiteral("Bar #1")}},  // a lone "#" is text, not a tag
        // Unicode spaces end a tag and are trimmed like ASCII ones.
        {QStringLiteral("\u00A0#food\u2003cafe\u3000"), {QStringLiteral("Blue Cafe")}},
        {QStringLiteral("\uFEFFcafe"), {QStringLiteral("Blue Cafe"), QStringLiteral("Cafe")}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(names(filterPoints(points, c.query)), c.shown) << c.query.toStdString();

    // The tag keeps its "#" and is lower-cased, while the remaining words become the text. A point
    // must satisfy both, wherever the tag stands in the query.
    const PointSearch s = parsePointSearch(QStringLiteral("#Food cafe"));
    EXPECT_EQ(s.tag, QStringLiteral("#food"));
    EXPECT_EQ(s.text, QStringLiteral("cafe"));
    EXPECT_FALSE(parsePointSearch(QStringLiteral("#")).tag.has_value());
}

// The end of a fling or a double-click zoom reloads, but moveEnd does not, since move itself
// already does. Only events from the controller are tried.
TEST(MapRules, WhichCameraEventsReload)
{
    using K = MapEventKind;
    for (K kind : {K::move, K::wheelZoom, K::doubleClickZoom, K::doubleClickZoomEnd, K::fling, K::flingEnd})
        EXPECT_TRUE(reloadsAfter(MapEvent{kind, MapEventSource::controller, {}})) << int(kind);
    for (K kind : {K::moveStart, K::moveEnd, K::rotate, K::rotateEnd, K::doubleClickZoomStart})
        EXPECT_FALSE(reloadsAfter(MapEvent{kind, MapEventSource::controller, {}})) << int(kind);
}

TEST(MapRules, MembersAndOthersKeepCandidateOrder)
{
    const QList<Chat> candidates{chatWithSquares(5, {}), chatWithSquares(2, {}), chatWithSquares(7, {})};
    // The joined chats are given as 7, 5 and the members still come out as 5, 7. They are separate
    // objects with the same ids, so object identity cannot decide membership.
    const CheckinCandidates split = splitByMembership(candidates, {chatWithSquares(7, {}), chatWithSquares(5, {})});
    ASSERT_EQ(split.members.size(), 2);
    EXPECT_EQ(split.members[0].id(), 5);
    EXPECT_EQ(split.members[1].id(), 7);
    ASSERT_EQ(split.others.size(), 1);
    EXPECT_EQ(split.others[0].id(), 2);
}

TEST(CheckinDialogRules, UsageLineAndCellLabel)
{
    // The used count is capped at the limit, so 7 of 5 shows 5, while paid depends on the real
    // count reaching the limit: 4 of 5 is free, 5 of 5 is not. With a limit of 0 even the first is
    // paid.
    struct Case {
        int count, limit, used;
        bool paid;
    } cases[] = {{0, 5, 0, false}, {4, 5, 4, false}, {5, 5, 5, true}, {7, 5, 5, true}, {1, 0, 0, true}};
    for (const Case& c : cases) {
        const CheckinUsage u = checkinUsage(c.count, c.limit);
        EXPECT_EQ(u.used, c.used) << c.count << " of " << c.limit;
        EXPECT_EQ(u.limit, c.limit);
        EXPECT_EQ(u.paid, c.paid);
    }
    // The label shows the centre of the cell, not the position: 40.71234 gives 40.715.
    const auto [lat, lng] = checkinCellLabel(40.71234, -74.00567);
    EXPECT_EQ(lat, QStringLiteral("40.715"));
    EXPECT_EQ(lng, QStringLiteral("-74.005"));
}
