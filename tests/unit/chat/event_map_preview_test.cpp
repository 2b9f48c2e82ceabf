/*
 * Checks how the event behind a system message turns into a small map and a button in its chat
 * row. One test hands ready event data to `eventMapPolygons` and reads the colours, widths and
 * corners of the squares. The other sends raw metadata text through `layoutMessage` and reads the
 * rectangles, the height and the hit tests. Nothing is drawn or shown; both compare computed
 * values, with the application needed for its font.
 */
#include "presentation/pages/chat/event_map_preview.h"
#include "core/theme/tokens.h"
#include "presentation/pages/chat/message_layout.h"
#include "presentation/pages/chat/message_rules.h"

#include <QApplication>

#include <gtest/gtest.h>

using namespace zelmo;

namespace {

// Each point in `squares` holds the latitude in x and the longitude in y, the reverse of a map's
// usual axes. Swapping them would put the squares somewhere else without any error.
SystemEventData eventAt(double lat, double lng, std::optional<QString> color, QList<QPointF> squares,
                        std::optional<qint64> pointId = std::nullopt, QString event = QStringLiteral("checkin"))
{
    SystemEventData::Data d;
    d.event = std::move(event);
    d.lat = lat;
    d.lng = lng;
    d.chatColor = std::move(color);
    QList<SystemSquare> list;
    for (const QPointF& s : squares)
        list << SystemSquare({s.x(), s.y()});
    d.squares = list;
    d.pointId = pointId;
    return SystemEventData(std::move(d));
}

// The metadata is passed on as raw text and not checked here, so a test can hand over broken JSON
// or none at all.
Message systemMessage(std::optional<QString> metadata)
{
    Message::Data d;
    d.id = QStringLiteral("s1");
    d.chatId = QStringLiteral("5");
    d.type = MessageType::system;
    d.content = QStringLiteral("Bob checked in");
    d.metadata = std::move(metadata);
    return Message(std::move(d));
}

}  // namespace

TEST(EventMapPreview, SquaresAreStyledByTheEventSquareRule)
{
    // The event at (55.7512, 37.6173) lies in the cell centred on (55.755, 37.615); its neighbours
    // are plain squares.
    const QList<QPointF> squares{{55.755, 37.615}, {55.765, 37.615}, {55.755, 37.625}};
    // A valid colour is used as it is; one that cannot be read and one that is absent both fall
    // back to the default chat colour.
    struct Case {
        std::optional<QString> color;
        QColor expected;
    } cases[] = {
        {QStringLiteral("#E53935"), QColor(0xE5, 0x39, 0x35)},
        {QStringLiteral("not a colour"), AppColors::defaultChat},
        {std::nullopt, AppColors::defaultChat},
    };
    for (const Case& c : cases) {
        const QVector<MapPolygon> polygons = eventMapPolygons(eventAt(55.7512, 37.6173, c.color, squares));
        ASSERT_EQ(polygons.size(), 3);
        // The polygons come in the order of the squares, so the first is the event's own cell and
        // the others are its neighbours.
        const MapPolygon& own = polygons[0];
        EXPECT_EQ(own.border, c.expected);
        EXPECT_DOUBLE_EQ(own.borderWidth, 2.5);
        EXPECT_NEAR(own.fill.alphaF(), 0.55, 0.01);
        // `rgb()` leaves the transparency out, so the fill can be compared with the opaque colour;
        // its alpha is checked on its own above.
        EXPECT_EQ(own.fill.rgb(), c.expected.rgb());
        // The cell is 0.01 degrees wide around its centre: 55.755 - 0.005 = 55.75 is its lower
        // latitude and 37.615 + 0.005 = 37.62 its upper longitude. The tolerance takes up
        // floating-point error.
        EXPECT_NEAR(own.points[0].latitude, 55.75, 1e-9);
        EXPECT_NEAR(own.points[2].longitude, 37.62, 1e-9);
        for (int i : {1, 2}) {
            EXPECT_DOUBLE_EQ(polygons[i].borderWidth, 1.0) << i;
            EXPECT_NEAR(polygons[i].fill.alphaF(), 0.18, 0.01) << i;
            EXPECT_NEAR(polygons[i].border.alphaF(), 0.45, 0.01) << i;
        }
    }
}

// The parts are stacked with gaps of 6: box, map of 220 × 150, button, and 6 more below the last
// one. Each position is derived from the part above it, so the test holds for any font size.
TEST(EventMapPreview, SystemRowPlacesThePreviewAndThePointButtonUnderTheBox)
{
    const MessageFonts fonts = MessageFonts::from(QApplication::font());
    const auto layoutOf = [&](std::optional<QString> metadata, bool rtl) {
        MessageLayoutInput in;
        in.message = systemMessage(std::move(metadata));
        in.width = 600;
        in.windowWidth = 600;
        in.rightToLeft = rtl;
        in.openPointLabel = QStringLiteral("Open");
        return layoutMessage(in, fonts, TimeWords{}, DateTime::now());
    };
    const QString withBoth = QStringLiteral(
        R"({"event":"checkin","lat":55.7512,"lng":37.6173,"squares":[{"lat":55.755,"lng":37.625}],"point_id":42})");
    for (const bool rtl : {false, true}) {
        const MessageLayout l = layoutOf(withBoth, rtl);
        ASSERT_FALSE(l.mapPreview.isNull());
        EXPECT_EQ(l.mapPreview.size(), QSizeF(220, 150));
        EXPECT_EQ(l.mapPreview.top(), l.systemBox.bottom() + 6);
        // The middle of the 600 wide row, in both directions: the map is centred and does not move
        // to a side for right-to-left.
        EXPECT_NEAR(l.mapPreview.center().x(), 300, 1);
        ASSERT_FALSE(l.openPoint.isNull());
        EXPECT_EQ(l.openPoint.top(), l.mapPreview.bottom() + 6);
        EXPECT_EQ(l.openPointText, QStringLiteral("Open"));
        EXPECT_EQ(l.height, int(l.openPoint.bottom() + 6));
        EXPECT_EQ(l.hitTest(l.mapPreview.center()), MessageLayout::Hit::mapPreview);
        EXPECT_EQ(l.hitTest(l.openPoint.center()), MessageLayout::Hit::openPoint);
    }

    // A point without a map, an event that has no map, unreadable and absent metadata.
    const MessageLayout pointOnly = layoutOf(QStringLiteral(R"({"event":"point_created","point_id":7})"), false);
    // With no map to show, the button moves up and takes its place right under the box.
    EXPECT_TRUE(pointOnly.mapPreview.isNull());
    EXPECT_EQ(pointOnly.openPoint.top(), pointOnly.systemBox.bottom() + 6);
    // The first event has coordinates and squares and still gets no map, so the kind of event
    // decides and not the data it brings. Broken or absent metadata must leave a plain row and not
    // fail.
    for (const std::optional<QString>& metadata :
         {std::optional<QString>(
              QStringLiteral(R"({"event":"member_joined","lat":1,"lng":2,"squares":[{"lat":1,"lng":2}]})")),
          std::optional<QString>(QStringLiteral("{oops")), std::optional<QString>()}) {
        const MessageLayout l = layoutOf(metadata, false);
        EXPECT_TRUE(l.mapPreview.isNull());
        EXPECT_TRUE(l.openPoint.isNull());
        // Rounded up because the box may end at a fraction of a unit, and a row cut down to the
        // whole number would be shorter than its content.
        EXPECT_EQ(l.height, int(std::ceil(l.systemBox.bottom() + 6)));
    }
}
