/*
 * Checks the JSON helpers that make display text, read integers, doubles and strings, look up
 * fields and convert nested number lists. Values are built directly or parsed from literals, go
 * through one helper, and are compared with an exact result or an exception type. A value of the
 * wrong kind is expected as TypeError and malformed text as FormatException, so the two stay
 * distinguishable. The tests share no state and can run in any order.
 */
#include "core/errors/value_errors.h"
#include "core/json/json.h"
#include "core/json/json_fields.h"

#include <gtest/gtest.h>

#include <limits>

using namespace zelmo;

TEST(JsonText, PrintsValuesAsTheRuntimeDoes)
{
    struct Case {
        Json value;
        const char* text;
    };
    // Strings print without quotes, even inside lists, and whole doubles keep ".0". Plain digits
    // run up to 1e20 and down to 0.000001; 1e21 and 1e-7 switch to an exponent. The last row is
    // 2^64 - 1, which prints as the nearest double, hence the rounded digits.
    const Case cases[] = {
        {Json(nullptr), "null"},
        {Json(true), "true"},
        {Json(-812), "-812"},
        {Json(12.0), "12.0"},
        {Json(8.5), "8.5"},
        {Json(0.1), "0.1"},
        {Json(-0.0), "-0.0"},
        {Json(123456789.0), "123456789.0"},
        {Json(1e20), "100000000000000000000.0"},
        {Json(1e21), "1e+21"},
        {Json(1.5e300), "1.5e+300"},
        {Json(0.000001), "0.000001"},
        {Json(1e-7), "1e-7"},
        {Json(1.25e-7), "1.25e-7"},
        {Json("plain"), "plain"},
        {Json::parse(R"([1, "a", null, [2.5]])"), "[1, a, null, [2.5]]"},
        {Json::parse(R"({"a": 1, "b": {"c": false}})"), "{a: 1, b: {c: false}}"},
        {Json::parse("18446744073709551615"), "18446744073709552000.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(json::displayText(c.value), QString::fromUtf8(c.text));
    }
}

TEST(JsonText, DeepNestingIsElidedNotRecursedWithoutBound)
{
    // One call per level would mean 100000 nested calls and could exhaust the stack, so the text
    // has to stop early and mark the place with "[...]".
    std::string deep(100000, '[');
    deep += std::string(100000, ']');
    const Json v = Json::parse(deep);
    EXPECT_TRUE(json::displayText(v).contains(QStringLiteral("[...]")));
}

TEST(JsonRead, IntegersAreStrictAndTruncationSaturates)
{
    EXPECT_EQ(json::asInt(Json(7)), 7);
    // The kind decides, not the value: 3.0 is whole but still a decimal.
    EXPECT_THROW(json::asInt(Json(3.0)), TypeError);
    EXPECT_THROW(json::asInt(Json::parse("9223372036854775808")), TypeError);  // past 64 bits: a decimal
    EXPECT_EQ(json::asTruncatedInt(Json(2.9)), 2);
    EXPECT_EQ(json::asTruncatedInt(Json(-2.9)), -2);
    // Converting an out-of-range double to an integer is undefined in C++, so the range has to be
    // tested before the cast.
    EXPECT_EQ(json::asTruncatedInt(Json(1e300)), std::numeric_limits<qint64>::max());
    EXPECT_EQ(json::asTruncatedInt(Json(-1e300)), std::numeric_limits<qint64>::min());
    // This parses as an unsigned integer; a plain cast to qint64 would wrap it to -1.
    EXPECT_EQ(json::asTruncatedInt(Json::parse("18446744073709551615")), std::numeric_limits<qint64>::max());
    // NaN lies on neither side of the range, so there is no bound to saturate to.
    EXPECT_THROW(json::asTruncatedInt(Json(std::numeric_limits<double>::quiet_NaN())), UnsupportedError);
    EXPECT_THROW(json::asTruncatedInt(Json("1")), TypeError);
    EXPECT_DOUBLE_EQ(json::asDouble(Json(55)), 55.0);
}

TEST(JsonRead, MissingAndNullAreAlikeAndKindsAreChecked)
{
    const Json obj = Json::parse(R"({"n": null, "s": "x", "i": 3, "b": 1})");
    EXPECT_EQ(json::field(obj, "n"), nullptr);
    EXPECT_EQ(json::field(obj, "missing"), nullptr);
    EXPECT_EQ(json::intOr(obj, "n", 9), 9);
    EXPECT_EQ(json::stringOr(obj, "s", QStringLiteral("d")), QStringLiteral("x"));
    EXPECT_FALSE(json::optString(obj, "n").has_value());
    try {
        json::requireString(obj, "missing");
        ADD_FAILURE();
    } catch (const TypeError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("type 'Null' is not a subtype of type 'String' in type cast"));
    }
    try {
        // The default stands in for a missing or null field, not for one of the wrong kind: 1 is
        // not taken as true.
        json::boolOr(obj, "b", false);
        ADD_FAILURE();
    } catch (const TypeError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("type 'int' is not a subtype of type 'bool' in type cast"));
    }
    EXPECT_THROW(json::field(Json::array(), "x"), TypeError);
}

TEST(JsonRead, NestedNumberListsBecomeDoubles)
{
    // Point lengths are not checked here: [1] stays a one-number point.
    const auto rings = json::readRings(Json::parse("[[[55, 37], [55.5, 37.25], [1]]]"));
    ASSERT_EQ(rings.size(), 1);
    ASSERT_EQ(rings[0].size(), 3);
    EXPECT_EQ(rings[0][0], (QList<double>{55.0, 37.0}));
    EXPECT_EQ(json::dump(json::writeRings(rings)), QByteArray("[[[55.0,37.0],[55.5,37.25],[1.0]]]"));
    EXPECT_THROW(json::readRings(Json::parse(R"([[["55", 37]]])")), TypeError);
    EXPECT_THROW(json::readRings(Json::parse(R"({"a": 1})")), TypeError);
}

TEST(JsonParse, MalformedTextIsAFormatException)
{
    EXPECT_THROW(json::parse(QByteArray("{not json")), FormatException);
    EXPECT_EQ(json::toQString(json::parse(QStringLiteral("\"Ёж 🏠\"")).get<std::string>()), QStringLiteral("Ёж 🏠"));
}

TEST(JsonRead, FieldsOfFindsEachKeyInOneWalk)
{
    static constexpr std::array<std::string_view, 3> kKeys{"a", "b", "c"};
    struct Case {
        const char* json;
        std::array<const char*, 3> expected;  // each value's dump, nullptr: none
    };
    // Results follow the order of kKeys, not of the object: {"c": 3, "zz": 0, "a": 1} gives 1,
    // none, 3. An unlisted key is skipped, and a key inside a nested object does not count.
    const Case cases[] = {
        {R"({"a": 1, "b": "x", "c": true})", {"1", "\"x\"", "true"}},
        {R"({"c": 3, "zz": 0, "a": 1})", {"1", nullptr, "3"}},
        {R"({"b": null, "a": 2})", {"2", nullptr, nullptr}},
        {R"({"c": [1], "b": {"a": 9}})", {nullptr, "{\"a\":9}", "[1]"}},
        {R"({})", {nullptr, nullptr, nullptr}},
    };
    for (const Case& c : cases) {
        const Json obj = Json::parse(c.json);
        const auto f = json::fieldsOf(obj, kKeys);
        for (std::size_t i = 0; i < kKeys.size(); ++i) {
            if (c.expected[i])
                EXPECT_TRUE(f[i] && f[i]->dump() == c.expected[i]) << c.json << " " << kKeys[i];
            else
                EXPECT_EQ(f[i], nullptr) << c.json << " " << kKeys[i];
        }
    }
    EXPECT_THROW(json::fieldsOf(Json::array(), kKeys), TypeError);
}
