// The point pages' pure rules, each a table.
#include "core/platform/location_service.h"
#include "core/time/clock.h"
#include "data/repositories/point_details_repository_impl.h"
#include "presentation/pages/chats/chat_list_rules.h"
#include "presentation/pages/points/point_rules.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace zelmo;

namespace {

// Only the owner and the two costs vary between cases; the id is fixed and the remaining fields
// keep their defaults. Leaving out renewalCost builds a point that has none, which is what sends
// the price rule to monthlyCost.
Point pointWith(qint64 owner, std::optional<qint64> renewalCost = std::nullopt, qint64 monthly = 50)
{
    Point::Data d;
    d.id = 7;
    d.ownerId = owner;
    d.renewalCost = renewalCost;
    d.monthlyCost = monthly;
    return Point(d);
}

// Noon is the default so that cases naming only a date share one time of day. Building in UTC
// keeps daylight saving out of the sums: thirty days later is exactly 30 × 24 hours.
DateTime utc(int y, int mo, int d, int h = 12, int mi = 0)
{
    return DateTime::fromQDateTime(QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::UTC));
}

}  // namespace

TEST(PointRules, ReferencesOfDigitsAreIdsEverythingElseAUsername)
{
    // The whole text must be ASCII digits, so a sign, a leading space or a trailing letter makes
    // it a username. Leading zeros are fine. The Arabic-Indic digits matter because QChar::isDigit
    // would accept them, so a check built on it would fail this row.
    const std::pair<const char*, bool> cases[] = {
        {"42", true},   {"007", true}, {"coffeecorner", false}, {"42a", false},         {"-1", false}, {"+1", false},
        {" 42", false}, {"", false},   {"٤٢", false},           {"../points/1", false},
    };
    for (const auto& [text, isId] : cases)
        EXPECT_EQ(isPointIdReference(QString::fromUtf8(text)), isId) << text;
}

TEST(PointRules, CheckInRadiusIsInclusiveAt300Metres)
{
    EXPECT_TRUE(isWithinCheckinRadius(0));
    EXPECT_TRUE(isWithinCheckinRadius(300.0));
    EXPECT_FALSE(isWithinCheckinRadius(300.1));
    // NaN compares false with every number. A rule written as "distance <= 300" refuses it, while
    // one written as "not greater than 300" would let an unknown distance check in.
    EXPECT_FALSE(isWithinCheckinRadius(std::nan("")));
    // The distance the page measures: along a meridian the haversine is the arc itself.
    const double degreesPerMetre = 180.0 / (M_PI * 6378137.0);
    // Both points share a longitude, so only the latitude term of the haversine is left. With this
    // radius a metre is about 0.00000898 degrees, so 300 m is about 0.0027 degrees, and the result
    // may differ by a micrometre at most.
    EXPECT_NEAR(distanceBetween(55.75, 37.62, 55.75 + 300 * degreesPerMetre, 37.62), 300.0, 1e-6);
}

TEST(PointRules, RenewalAddsThirtyDaysToTheLaterOfExpiryAndNow)
{
    const DateTime now = utc(2026, 3, 20);
    // The thirty days start at whichever is later. An expiry of 15 March lies before now, so the
    // count runs from 20 March to 19 April; one of 1 May 09:30 is still ahead, so it runs to 31
    // May and keeps 09:30. A missing expiry counts from now.
    struct Case {
        const char* what;
        std::optional<DateTime> expiry;
        DateTime expected;
    } cases[] = {
        {"expired five days ago", utc(2026, 3, 15), utc(2026, 4, 19)},
        {"paid until a future date", utc(2026, 5, 1, 9, 30), utc(2026, 5, 31, 9, 30)},
        {"no expiry known", std::nullopt, utc(2026, 4, 19)},
        {"expiring this very moment", now, utc(2026, 4, 19)},
    };
    // Microseconds since the epoch compare the instants themselves, whatever zone each value
    // carries.
    for (const Case& c : cases)
        EXPECT_EQ(renewedPaidUntil(c.expiry, now).microsecondsSinceEpoch(), c.expected.microsecondsSinceEpoch())
            << c.what;
    // The point's own renewal cost of 70 wins over its monthly cost, which is 50 here by default.
    EXPECT_EQ(pointRenewalPrice(pointWith(1, 70)), 70);
    EXPECT_EQ(pointRenewalPrice(pointWith(1, std::nullopt, 50)), 50) << "the monthly cost stands in";
}

TEST(PointRules, NumberAndDateTexts)
{
    EXPECT_EQ(formatCoordinate(55.75), QStringLiteral("55.7500"));
    // The value rounds to zero at four decimals but keeps its minus sign, so the text is not
    // normalised to "0.0000".
    EXPECT_EQ(formatCoordinate(-0.00004), QStringLiteral("-0.0000"));
    EXPECT_EQ(formatLatLng(52.5221, 13.4135), QStringLiteral("52.5221, 13.4135"));
    EXPECT_EQ(formatRating(4), QStringLiteral("4.0"));
    EXPECT_EQ(formatRating(4.56), QStringLiteral("4.6"));
    // Local time (the tests run in a fixed zone with daylight saving): day, month, year, time.
    const DateTime t = DateTime::fromQDateTime(QDateTime(QDate(2026, 7, 4), QTime(8, 5), Qt::LocalTime));
    EXPECT_EQ(formatPointDateTime(t), QStringLiteral("04.07.2026 08:05"));
    // Same instant, but the value now carries UTC. A formatter that printed the value's own zone
    // would show another hour wherever local time is not UTC.
    EXPECT_EQ(formatPointDateTime(t.toUtc()), QStringLiteral("04.07.2026 08:05")) << "shown in local time";
}

TEST(PointRules, OwnerAndVisitorSeeTheirOwnControls)
{
    const Point point = pointWith(5);
    struct Case {
        const char* who;
        std::optional<qint64> viewer;
        bool activeEvent;
        // The flags are positional. Reading down the table, the first needs both the owner and an
        // active event, the second and fifth follow ownership alone, and the third and fourth are
        // their opposite. A viewer not known yet gets the visitor's set, so owner controls never
        // appear before ownership is established.
        PointControls expected;
    } cases[] = {
        {"owner", 5, false, {false, true, false, false, true}},
        {"owner with an active event", 5, true, {true, true, false, false, true}},
        {"visitor", 6, true, {false, false, true, true, false}},
        {"viewer not known yet", std::nullopt, true, {false, false, true, true, false}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pointControls(c.viewer, point, c.activeEvent), c.expected) << c.who;
}

TEST(PointRules, OnlyWebAddressesAndDialableNumbersLeaveTheClient)
{
    const std::pair<const char*, const char*> sites[] = {
        {"https://coffee.example", "https://coffee.example"},
        {"http://coffee.example/menu?x=1", "http://coffee.example/menu?x=1"},
        {"  HTTPS://Coffee.example  ", "https://coffee.example"},
        {"javascript:alert(1)", nullptr},
        {"file:///etc/passwd", nullptr},
        {"ftp://coffee.example", nullptr},
        {"coffee.example", nullptr},
        {"tel:+4930123", nullptr},
        {"https://", nullptr},
        {"", nullptr},
    };
    for (const auto& [text, expected] : sites) {
        const auto url = websiteLink(QString::fromUtf8(text));
        // A missing link turns into an empty QUrl here, so it is reported as a text mismatch
        // instead of reading an empty optional.
        if (expected)
            EXPECT_EQ(url.value_or(QUrl()).toString(), QString::fromUtf8(expected)) << text;
        else
            EXPECT_FALSE(url.has_value()) << text;
    }
    // Spaces are removed while brackets, dashes and dots stay. A plus is accepted only in front
    // and only with digits after it. The text is judged as a whole: a number followed by an
    // address gives no link, not a link to its leading digits.
    const std::pair<const char*, const char*> phones[] = {
        {"+49 30 1234567", "tel:+49301234567"},
        {"(030) 123-45.67", "tel:(030)123-45.67"},
        {"+49 30 1234567; https://evil.example", nullptr},
        {"javascript:alert(1)", nullptr},
        {"1+2", nullptr},
        {"+", nullptr},
        {"", nullptr},
    };
    for (const auto& [text, expected] : phones) {
        const auto url = phoneLink(QString::fromUtf8(text));
        if (expected) {
            // The next checks dereference the optional, so the test has to stop here when it is
            // empty.
            ASSERT_TRUE(url.has_value()) << text;
            EXPECT_EQ(url->scheme(), QStringLiteral("tel"));
            EXPECT_EQ(url->toString(), QString::fromUtf8(expected)) << text;
        } else {
            EXPECT_FALSE(url.has_value()) << text;
        }
    }
}

TEST(PointRules, DirectionsAndShareLinks)
{
    // The name holds characters with a meaning in a URL: a raw "&" would start a new parameter and
    // a raw "#" would end the query.
    const QUrl route = directionsLink(52.5221, 13.4135, QStringLiteral("Café & Co #1"));
    EXPECT_EQ(route.scheme(), QStringLiteral("https"));
    // QUrl's default output decodes some escapes for reading, so the fully encoded form is
    // requested to see what is really sent.
    EXPECT_EQ(QString::fromLatin1(route.query(QUrl::FullyEncoded).toLatin1()),
              QStringLiteral("api=1&destination=52.5221,13.4135&destination_place_id=Caf%C3%A9%20%26%20Co%20%231"));
    EXPECT_EQ(pointShareLink(QStringLiteral("https://zelmo.example"), QStringLiteral("coffeecorner")),
              QStringLiteral("https://zelmo.example/coffeecorner"));
}

TEST(PointRules, ColoursFallBackAndContrastFollowsLuminance)
{
    EXPECT_EQ(pointColor(QStringLiteral("#795548")), QColor(0x79, 0x55, 0x48));
    // "brown" is a name QColor itself understands, so the rule has to check for the hex form
    // before handing text to QColor.
    for (const char* bad : {"", "brown", "#12", "#GGGGGG", "rgb(1,2,3)"})
        EXPECT_EQ(pointColor(QString::fromLatin1(bad)), QColor(0xFF, 0x57, 0x22)) << bad;
    EXPECT_EQ(contrastColor(QColor(Qt::white)), QColor(Qt::black));
    EXPECT_EQ(contrastColor(QColor(0xFF, 0xEB, 0x3B)), QColor(Qt::black));  // yellow
    // Measured as sRGB relative luminance, the yellow above is about 0.81 and this orange about
    // 0.28, so the two rows bracket the point where the text colour changes.
    EXPECT_EQ(contrastColor(QColor(0xFF, 0x57, 0x22)), QColor(Qt::white));
    EXPECT_EQ(contrastColor(QColor(0x79, 0x55, 0x48)), QColor(Qt::white));
}

TEST(PointRules, FavouriteAnswerReadOverTheCurrentValues)
{
    // Read at the data layer, then applied over what the page shows.
    const auto after = [](const Json& answer, FavoriteState current) {
        // Reading the answer needs no knowledge of the page; the current state enters only in the
        // second step, which fills whatever the answer left out.
        return favoriteAfterToggle(favoriteToggleFromJson(answer), current);
    };
    const FavoriteState current{false, 3};
    EXPECT_EQ(after(Json{{"is_favorited", true}, {"favorites_count", 4}}, current), (FavoriteState{true, 4}));
    // The count is not guessed along with the flag: it stays at 3 although the flag turns on.
    EXPECT_EQ(after(Json::object(), current), (FavoriteState{true, 3})) << "missing flag flips";
    // An explicit null is treated like an absent flag, so true flips to false.
    EXPECT_EQ(after(Json{{"is_favorited", nullptr}}, FavoriteState{true, 3}), (FavoriteState{false, 3}));
    // A fractional count is cut, not rounded: 9.7 becomes 9.
    EXPECT_EQ(after(Json{{"favorites_count", 9.7}}, current), (FavoriteState{true, 9}));
    EXPECT_EQ(after(Json{{"is_favorited", "yes"}, {"favorites_count", "4"}}, current), (FavoriteState{true, 3}))
        << "values of the wrong kind count as missing";
    EXPECT_EQ(after(Json::array(), current), (FavoriteState{true, 3}));
}

TEST(PointRules, CategoryTable)
{
    // Grey serves two groups: categories with an icon but no colour of their own, such as
    // "clinic", and text the table does not know.
    const QColor grey(0x9E, 0x9E, 0x9E);
    struct Case {
        const char* category;
        uint icon;
        QColor color;
    } cases[] = {
        {"shop", 0xe59c, QColor(0x21, 0x96, 0xF3)},
        {"cafe", 0xe38d, QColor(0xFF, 0x98, 0x00)},
        {"restaurant", 0xe38d, QColor(0xFF, 0x98, 0x00)},
        {"autoshop", 0xe394, QColor(0x4C, 0xAF, 0x50)},
        {"barbershop", 0xe191, QColor(0x9C, 0x27, 0xB0)},
        {"pharmacy", 0xe39e, QColor(0xF4, 0x43, 0x36)},
        {"clinic", 0xe396, grey},
        {"school", 0xe559, grey},
        {"park", 0xe478, grey},
        {"gym", 0xe28d, grey},
        {"cinema", 0xe40d, grey},
        {"hotel", 0xe322, grey},
        {"bank", 0xe040, grey},
        {"post_office", 0xe3a3, grey},
        {"library", 0xe399, grey},
        {"museum", 0xe414, grey},
        {"theater", 0xe655, grey},
        {"market", 0xe395, grey},
        {"service", 0xe116, grey},
        {"custom", 0xe60a, grey},
        {"Cafe", 0xe60a, grey},
        {"", 0xe60a, grey},
    };
    // Matching is exact, including case: "Cafe" and the empty text both end up with the icon and
    // colour of "custom".
    for (const Case& c : cases) {
        const PointCategoryStyle s = pointCategoryStyle(QString::fromLatin1(c.category));
        EXPECT_EQ(s.icon, c.icon) << c.category;
        EXPECT_EQ(s.color, c.color) << c.category;
    }
}
