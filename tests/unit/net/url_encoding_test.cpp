/*
 * Pins the exact text produced by the URL helpers: percent-encoding of single components, assembly
 * of query strings, and the decimal form of doubles. Each test compares literal inputs with
 * literal outputs, so a change in a single character fails.
 */
#include "data/datasources/url_encoding.h"

#include <gtest/gtest.h>

using namespace zelmo;

TEST(UrlEncoding, ComponentsKeepOrdinaryIdsAndEncodeEverythingElse)
{
    // Spaces become %20 rather than a plus, a slash is escaped so an id cannot add path segments,
    // and "%41" turns into "%2541" because existing escapes are not recognised. Non-ASCII text is
    // escaped per UTF-8 byte.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("12345"), QStringLiteral("12345")},
        {QStringLiteral("alice_01.test-x"), QStringLiteral("alice_01.test-x")},
        {QStringLiteral("-_.!~*'()"), QStringLiteral("-_.!~*'()")},
        {QStringLiteral("a b+c&d#e"), QStringLiteral("a%20b%2Bc%26d%23e")},
        {QStringLiteral("../admin/x?y=1"), QStringLiteral("..%2Fadmin%2Fx%3Fy%3D1")},
        {QStringLiteral("%41"), QStringLiteral("%2541")},
        {QString::fromUtf8("\xF0\x9F\x91\x8D"), QStringLiteral("%F0%9F%91%8D")},
        {QString::fromUtf8("\xC3\xA9"), QStringLiteral("%C3%A9")},
        {QString(), QString()},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(encodeUrlComponent(in), out) << in.toStdString();
}

TEST(UrlEncoding, QueryKeepsOrderAndEncodesKeysAndValues)
{
    EXPECT_EQ(encodeQuery({{QStringLiteral("year"), QStringLiteral("2026")},
                           {QStringLiteral("month"), QStringLiteral("1")},
                           {QStringLiteral("q"), QStringLiteral("c++ & co #1")}}),
              QStringLiteral("year=2026&month=1&q=c%2B%2B%20%26%20co%20%231"));
}

TEST(UrlEncoding, DecimalTextIsShortestRoundTripWithOneDecimalForWholeNumbers)
{
    // Plain digits last up to 1e20, while 1e21 switches to an exponent and gets no ".0". Negative
    // zero keeps its sign.
    const std::pair<double, const char*> cases[] = {
        {37, "37.0"},
        {55.7558, "55.7558"},
        {-122.4194, "-122.4194"},
        {0.1 + 0.2, "0.30000000000000004"},
        {0, "0.0"},
        {-0.0, "-0.0"},
        {1e21, "1e+21"},
        {1.5e-7, "1.5e-7"},
        {123456789, "123456789.0"},
        {1e20, "100000000000000000000.0"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(decimalText(value), QString::fromLatin1(text)) << text;
}
