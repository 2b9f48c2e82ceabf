/*
 * Checks the lenient conversions from JSON values to dates, integers, text and ids, and the
 * helpers for hex colours and emoji. Each conversion draws its own line between values it adapts
 * and values it refuses. Text that cannot be read raises FormatException, while a JSON type that a
 * conversion does not support raises UnimplementedError. The date cases run under a fixed clock,
 * because one input is answered with the current time.
 */
#include "core/errors/value_errors.h"
#include "core/time/clock.h"
#include "core/utils/color_utils.h"
#include "core/utils/data_converters.h"

#include <gtest/gtest.h>

using namespace zelmo;

namespace {
// The last argument is microseconds, so a result that was cut to milliseconds would not compare
// equal.
const DateTime kNow = DateTime::utc(2024, 6, 1, 12, 0, 0, 0, 123);
}

TEST(CastToDateTime, TextIntegersAndFailures)
{
    ScopedFixedClock clock(kNow);
    // The first instant of year 1 stands for "no date" and is replaced by the current time, in
    // local form.
    EXPECT_EQ(DataConverters::castToDateTime(Json("0001-01-01T00:00:00Z")), kNow.toLocal());
    const DateTime utcText = DataConverters::castToDateTime(Json("2024-05-01T10:00:00Z"));
    EXPECT_FALSE(utcText.isUtc());
    EXPECT_EQ(utcText, DateTime::utc(2024, 5, 1, 10).toLocal());
    // 10:00 UTC is 12:00 only where local time is two hours ahead on that day, so this line
    // depends on the time zone of the test run.
    EXPECT_EQ(utcText.hour(), 12);
    EXPECT_EQ(DataConverters::castToDateTime(Json("2024-05-01 10:00")), DateTime::local(2024, 5, 1, 10));
    EXPECT_EQ(DataConverters::castToDateTime(Json("2024-05-01")), DateTime::local(2024, 5, 1));
    EXPECT_EQ(DataConverters::castToDateTime(Json(0)), DateTime::fromMillisecondsSinceEpoch(0));
    // Integers are milliseconds since the epoch: 1000 is one second, or 1000000 microseconds.
    EXPECT_EQ(DataConverters::castToDateTime(Json(1000)).microsecondsSinceEpoch(), 1000000);
    EXPECT_THROW(DataConverters::castToDateTime(Json("tomorrow")), FormatException);
    // One millisecond past the largest instant a DateTime can hold.
    EXPECT_THROW(DataConverters::castToDateTime(Json(8640000000000001)), RangeError);

    struct Bad {
        Json value;
        const char* text;
    };
    const Bad bad[] = {{Json(nullptr), "CastToDateTime failure null"},
                       {Json(1.5), "CastToDateTime failure 1.5"},
                       {Json(true), "CastToDateTime failure true"},
                       {Json::parse("[1]"), "CastToDateTime failure [1]"}};
    for (const Bad& b : bad) {
        try {
            DataConverters::castToDateTime(b.value);
            // Reached only when nothing was thrown. An exception of another type leaves the loop
            // and fails the test as well.
            ADD_FAILURE() << b.text;
        } catch (const UnimplementedError& e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(b.text));
        }
    }
}

TEST(CastToInt, Table)
{
    struct Case {
        Json value;
        qint64 expected;
    };
    // Numbers lose their fraction towards zero, so -7.9 gives -7 and not -8. Null, arrays and
    // objects count as 0, text may have blanks around it, and 1e300 is held at the largest qint64.
    const Case cases[] = {{Json("-12"), -12},  {Json(" 42 "), 42}, {Json("+7"), 7},
                          {Json(4.2), 4},      {Json(-7.9), -7},   {Json(true), 1},
                          {Json(false), 0},    {Json(nullptr), 0}, {Json::array(), 0},
                          {Json::object(), 0}, {Json(812), 812},   {Json(1e300), std::numeric_limits<qint64>::max()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(json::displayText(c.value).toStdString());
        EXPECT_EQ(DataConverters::castToInt(c.value), c.expected);
    }
    // Text is treated more strictly than numbers: 4.2 as a number gives 4, but as text it throws.
    // Twenty nines do not fit a qint64 and throw too, instead of being held at the limit.
    for (const char* bad : {"4.2", "4x", "", " ", "0x10", "99999999999999999999", "- 1", "+"})
        EXPECT_THROW(DataConverters::castToInt(Json(bad)), FormatException) << bad;
}

TEST(CastToString, Table)
{
    EXPECT_EQ(DataConverters::castToString(Json(812)), QStringLiteral("812"));
    EXPECT_EQ(DataConverters::castToString(Json(8.5)), QStringLiteral("8.5"));
    // The ".0" of a floating-point value is kept here, while castToId below turns the same 12.0
    // into "12".
    EXPECT_EQ(DataConverters::castToString(Json(12.0)), QStringLiteral("12.0"));
    EXPECT_EQ(DataConverters::castToString(Json(false)), QStringLiteral("false"));
    EXPECT_EQ(DataConverters::castToString(Json("local-1")), QStringLiteral("local-1"));
    try {
        DataConverters::castToString(Json(nullptr));
        ADD_FAILURE();
    } catch (const UnimplementedError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("CastToString failure"));
        EXPECT_EQ(e.toString(), QStringLiteral("UnimplementedError: CastToString failure"));
    }
}

TEST(CastToId, TextOrIntegerOnly)
{
    EXPECT_EQ(DataConverters::castToId(Json(812)), QStringLiteral("812"));
    EXPECT_EQ(DataConverters::castToId(Json(-3)), QStringLiteral("-3"));
    // This is above the qint64 range, so unsigned ids must not pass through a signed integer.
    EXPECT_EQ(DataConverters::castToId(Json(18446744073709551615ULL)), QStringLiteral("18446744073709551615"));
    EXPECT_EQ(DataConverters::castToId(Json(12.0)), QStringLiteral("12"));
    EXPECT_EQ(DataConverters::castToId(Json("true")), QStringLiteral("true"));
    // These are parsed as JSON, so "true" is a boolean here and not the text accepted just above.
    // 9007199254740992.0 is 2 to the power 53, where a double can no longer tell every integer
    // from its neighbour.
    for (const char* bad : {"true", "1.5", "9007199254740992.0", "[1,2]", R"({"x":1})"})
        EXPECT_THROW(DataConverters::castToId(Json::parse(bad)), FormatException) << bad;
    EXPECT_THROW(DataConverters::castToId(Json()), UnimplementedError);
}

TEST(ColorHelpers, HexToColorAndBack)
{
    EXPECT_EQ(hexToColor(QStringLiteral("#007AFF")).rgba(), 0xFF007AFFu);
    // Six digits get an alpha of FF. With eight digits the first two are the alpha, as in
    // #80FF0000.
    EXPECT_EQ(hexToColor(QStringLiteral("007AFF")).rgba(), 0xFF007AFFu);
    EXPECT_EQ(hexToColor(QStringLiteral("#80FF0000")).rgba(), 0x80FF0000u);
    EXPECT_EQ(hexToColor(QStringLiteral("#FFF")).rgba(), 0x000FFFFFu);     // not expanded: alpha 0
    EXPECT_EQ(hexToColor(QStringLiteral("ab#cdef")).rgba(), 0xFFABCDEFu);  // the first "#" wherever it is
    EXPECT_EQ(hexToColor(QStringLiteral("#00ff00  ")).rgba(), 0xFF00FF00u);
    EXPECT_THROW(hexToColor(QStringLiteral("#GGGGGG")), FormatException);
    // Only one "#" is taken out. The second stays and is not a hex digit.
    EXPECT_THROW(hexToColor(QStringLiteral("##007AFF")), FormatException);
    EXPECT_EQ(colorToHex(QColor(0x0A, 0x64, 0xFF)), QStringLiteral("#0A64FF"));
    EXPECT_EQ(hexToColor(colorToHex(QColor(0x0A, 0x64, 0xFF))), QColor(0x0A, 0x64, 0xFF));
}

TEST(ColorHelpers, IsEmoji)
{
    EXPECT_FALSE(isEmoji(QStringLiteral("chat")));
    EXPECT_TRUE(isEmoji(QStringLiteral("🏠")));
    // The expected answers change at the end of ASCII: U+007F is refused, while Ё, a letter at
    // U+0401, is accepted.
    EXPECT_TRUE(isEmoji(QStringLiteral("Ё")));
    EXPECT_FALSE(isEmoji(QString()));
    EXPECT_FALSE(isEmoji(QStringLiteral("\x7F")));
}
