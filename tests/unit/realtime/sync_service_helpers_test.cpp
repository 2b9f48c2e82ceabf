/*
 * Checks how the sync service turns a message into preview text and a JSON value into an integer.
 * SyncServiceTestAccess gives the tests a way to both helpers, and each test walks a table of
 * inputs with the expected result. The tables hold mainly the edges: lengths around the cut,
 * surrogate pairs, and values that are not whole numbers.
 */
#include "support/sync_service_access.h"

#include "domain/entities/message.h"

#include <gtest/gtest.h>

namespace zelmo {
namespace {

Message messageOf(const char* type, const QString& content)
{
    Json j{{"id", "1"}, {"chat_id", "1"}, {"sender_id", 2}, {"type", type}, {"sent_at", 0}};
    j["content"] = json::str(content);
    return Message::fromJson(j);
}

TEST(SyncServicePreview, ByTypeAndCutAtHundredUnitsWithoutSplittingPairs)
{
    const QString hundred(100, QLatin1Char('a'));
    const QString emoji = QStringLiteral("😀");  // two UTF-16 units
    struct Case {
        const char* type;
        QString content;
        QString expected;
    };
    // A photo or a video shows its label and not the content "x". System text stays whole at 150
    // units, and text of exactly 100 units gets no ellipsis.
    const Case cases[] = {
        {"image", QStringLiteral("x"), QStringLiteral("📷 Photo")},
        {"video", QStringLiteral("x"), QStringLiteral("🎥 Video")},
        {"system", QString(150, QLatin1Char('s')), QString(150, QLatin1Char('s'))},
        {"text", hundred, hundred},
        {"text", QString(150, QLatin1Char('b')), QString(100, QLatin1Char('b')) + QChar(0x2026)},
        // The pair at units 100 and 101 (1-based) stays whole: 99 units and the ellipsis.
        {"text", QString(99, QLatin1Char('c')) + emoji + QStringLiteral("tail"),
         QString(99, QLatin1Char('c')) + QChar(0x2026)},
        {"text", QString(98, QLatin1Char('d')) + emoji + QStringLiteral("tail"),
         QString(98, QLatin1Char('d')) + emoji + QChar(0x2026)},
        // A reply is previewed by its own text, cut after the quote line is gone.
        {"text", QStringLiteral("> @carol: ") + QString(120, QLatin1Char('q')) + QStringLiteral("\nMine"),
         QStringLiteral("Mine")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SyncServiceTestAccess::messagePreview(messageOf(c.type, c.content)), c.expected)
            << c.type << " " << c.content.size();
}

TEST(SyncServiceParseInt, NumbersAndTexts)
{
    struct Case {
        Json value;
        std::optional<qint64> expected;
    };
    // A fraction is cut toward zero, so -12.9 gives -12, but the text "1.5" gives nothing. Twenty
    // nines do not fit in 64 bits, while the lowest qint64 still does.
    const Case cases[] = {
        {nullptr, std::nullopt},
        {12, 12},
        {-7, -7},
        {12.5, 12},
        {-12.9, -12},
        {"15", 15},
        {"-3", -3},
        {"x", std::nullopt},
        {"", std::nullopt},
        {"1.5", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"-9223372036854775808", std::numeric_limits<qint64>::min()},
        {true, std::nullopt},
        {Json::array({1}), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SyncServiceTestAccess::parseInt(c.value), c.expected) << c.value.dump();
}

}  // namespace
}  // namespace zelmo
