/*
 * Pins down how the answer rules unwrap a server's JSON body, and which shapes they refuse with a
 * TypeFailure. One table runs each rule over the same seven bodies, with failures turned into a
 * marker value so that they compare like any other result. The other tests cover reading numbers
 * and list elements.
 */
#include "data/datasources/answer_rules.h"
#include "data/datasources/request_failure.h"

#include <gtest/gtest.h>

using namespace zelmo;

namespace {

// "fail" marks a type failure.
const Json kFail = "<type failure>";

// Only a TypeFailure becomes the marker; any other exception escapes and fails the test. The
// marker text differs from the "<html>" body, so a rule that returns the body is not mistaken for
// one that failed.
Json apply(Json (*rule)(const Json&), const Json& body)
{
    try {
        return rule(body);
    } catch (const TypeFailure&) {
        return kFail;
    }
}

}  // namespace

TEST(AnswerRules, EachRuleOverTheAnswerShapes)
{
    const Json null;
    const Json missing = Json::parse(R"({"x":1})");
    const Json dataNull = Json::parse(R"({"data":null})");
    const Json dataList = Json::parse(R"({"data":[{"a":1}]})");
    const Json dataObject = Json::parse(R"({"data":{"a":1}})");
    const Json bareList = Json::parse(R"([{"a":1}])");
    const Json text = "<html>";
    const Json list = Json::parse(R"([{"a":1}])");
    const Json empty = Json::array();
    const Json object = Json::parse(R"({"a":1})");

    struct Row {
        const char* name;
        Json (*rule)(const Json&);
        // null body, missing data, data null, data list, data object, bare list, text body
        Json expected[7];
    };
    // Neighbouring rules differ in few columns. For missing or null data, dataOrBody gives the
    // body itself and dataIfObject gives null. listLenient departs from listOrEmpty only in
    // reading a data object as an empty list, and areaList only in accepting a null body.
    const Row rows[] = {
        {"data", answer::data, {kFail, null, null, list, object, kFail, kFail}},
        {"dataOrBody", answer::dataOrBody, {null, missing, dataNull, list, object, bareList, text}},
        {"dataIfObject", answer::dataIfObject, {null, null, null, list, object, bareList, text}},
        {"listStrict", answer::listStrict, {kFail, kFail, kFail, list, kFail, kFail, kFail}},
        {"listOrEmpty", answer::listOrEmpty, {kFail, empty, empty, list, kFail, kFail, kFail}},
        {"listLenient", answer::listLenient, {kFail, empty, empty, list, empty, kFail, kFail}},
        {"bodyOrDataList", answer::bodyOrDataList, {empty, empty, empty, list, kFail, list, kFail}},
        {"bareList", answer::bareList, {kFail, kFail, kFail, kFail, kFail, list, kFail}},
        {"areaList", answer::areaList, {empty, empty, empty, list, kFail, kFail, kFail}},
    };
    const Json bodies[] = {null, missing, dataNull, dataList, dataObject, bareList, text};
    for (const Row& row : rows) {
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ(apply(row.rule, bodies[i]), row.expected[i]) << row.name << " body " << bodies[i].dump();
    }
}

// Truncation takes -12.7 to -12, where floor would give -13. Values beyond qint64, such as 1e300
// or the largest unsigned 64-bit number, are clamped to its maximum. The fallback replaces null
// only: a bool still throws.
TEST(AnswerRules, NumbersAreTruncatedTowardZeroAndOtherKindsFail)
{
    EXPECT_EQ(json::asTruncatedInt(Json(7.0)), 7);
    EXPECT_EQ(json::asTruncatedInt(Json(12.7)), 12);
    EXPECT_EQ(json::asTruncatedInt(Json(-12.7)), -12);
    EXPECT_EQ(json::asTruncatedInt(Json(42)), 42);
    EXPECT_EQ(json::asTruncatedInt(Json(1e300)), std::numeric_limits<qint64>::max());
    EXPECT_EQ(json::asTruncatedInt(Json(18446744073709551615ULL)), std::numeric_limits<qint64>::max());
    EXPECT_EQ(answer::truncatedNumberOr(Json(), 5), 5);
    EXPECT_THROW(json::asTruncatedInt(Json("7")), TypeFailure);
    EXPECT_THROW(answer::truncatedNumberOr(Json(true), 0), TypeFailure);
}

TEST(AnswerRules, ListElementsMustBeObjects)
{
    // An empty object counts as an element, while one element of another kind fails the whole
    // list.
    EXPECT_EQ(answer::objects(Json::parse(R"([{"a":1},{}])")).size(), 2);
    EXPECT_THROW(answer::objects(Json::parse(R"([{"a":1},2])")), TypeFailure);
    try {
        json::asObject(Json());
        FAIL();
    } catch (const TypeFailure& f) {
        EXPECT_TRUE(
            f.toString().startsWith(QStringLiteral("type 'Null' is not a subtype of type 'Map<String, dynamic>'")));
    }
}
