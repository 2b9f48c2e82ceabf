/*
 * Checks the rules behind the point editing form by calling its functions directly with typed text
 * and comparing exact results. Cost, website, query bounds and colour checks depend on their
 * arguments alone, while the refusal and deletion texts depend on the language last given to
 * AppLocalizations::load, so those tests load one first. The saving test follows one point from
 * Point::Data through PointEditValues to the PointUpdate that is sent. The tag chips test builds a
 * real widget and so needs a running QApplication.
 */
#include "core/intl/locale_id.h"
#include "domain/entities/point.h"
#include "texts/l10n/app_localizations.h"
#include "presentation/pages/point_edit/point_edit_page.h"
#include "presentation/pages/point_edit/point_tags_editor.h"
#include "presentation/pages/point_edit/point_form_rules.h"

#include <gtest/gtest.h>

using namespace zelmo;

TEST(PointFormRules, AddingTags)
{
    // One list is passed by reference through the whole test, so each call depends on the tags the
    // earlier ones left behind. The returned bool tells whether the list grew.
    QStringList tags;
    // Whitespace goes from inside the text as well as from its ends, and a "#" is put in front.
    EXPECT_TRUE(addPointTag(tags, QStringLiteral("  cof fee\t bar ")));
    EXPECT_EQ(tags, QStringList{QStringLiteral("#coffeebar")});
    EXPECT_FALSE(addPointTag(tags, QStringLiteral("coffee bar")));  // same tag again
    EXPECT_FALSE(addPointTag(tags, QStringLiteral("#coffeebar")));
    // Nothing is left once the whitespace is gone, and a bare "#" must not become a tag.
    EXPECT_FALSE(addPointTag(tags, QStringLiteral("   ")));
    EXPECT_TRUE(addPointTag(tags, QStringLiteral("#wifi")));
    EXPECT_EQ(tags.last(), QStringLiteral("#wifi"));  // one "#", not two
    // With "#coffeebar" and "#wifi" already in, these three bring the list to its limit of five.
    EXPECT_TRUE(addPointTag(tags, QStringLiteral("a")));
    EXPECT_TRUE(addPointTag(tags, QStringLiteral("b")));
    EXPECT_TRUE(addPointTag(tags, QStringLiteral("c")));
    // The text is new and valid, so only the count can refuse it.
    EXPECT_FALSE(addPointTag(tags, QStringLiteral("sixth")));
    EXPECT_EQ(tags.size(), 5);
}

TEST(PointFormRules, MonthlyCostAndBreakdown)
{
    // Base 3, commission 2, phone on and filled, website on but blank, two tags.
    EXPECT_EQ(pointMonthlyCost(3, 2, true, QStringLiteral("+49 1"), true, QStringLiteral("  "), 2), 8);
    // The same extras without base and commission: 1 for the phone, 0 for the blank website, 2 for
    // the tags. Adding 3 and 2 gives the 8 above.
    EXPECT_EQ(pointExtraCost(true, QStringLiteral("+49 1"), true, QStringLiteral("  "), 2), 3);
    // Text behind a switch that is off costs nothing, so only the base of 1 remains.
    EXPECT_EQ(pointMonthlyCost(1, 0, false, QStringLiteral("+49 1"), false, QStringLiteral("x.example"), 0), 1);
    EXPECT_EQ(pointExtraCost(false, QStringLiteral("+49 1"), true, QStringLiteral("x.example"), 0), 1);
}

// What a typed website becomes: the forms the stand-in case does not walk through.
TEST(PointFormRules, AWebsiteIsAnHttpAddressOrABareHost)
{
    const struct {
        const char* typed;
        std::optional<QString> saved;
    } cases[] = {
        {"", QString()},
        {"   ", QString()},
        {"HTTPS://Kiosk.Example", QStringLiteral("HTTPS://Kiosk.Example")},
        {"kiosk.example:8080/menu", QStringLiteral("https://kiosk.example:8080/menu")},
        {"www.kiosk.example?day=1#top", QStringLiteral("https://www.kiosk.example?day=1#top")},
        {"mailto:owner@kiosk.example", std::nullopt},
        {"data:text/html,hi", std::nullopt},
        {"https:kiosk.example", std::nullopt},
        {"localhost:3000", std::nullopt},
        {"kiosk", std::nullopt},
        {"https://kiosk.", std::nullopt},
        {"kiosk.example\tmenu", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(websiteAddress(QString::fromLatin1(c.typed)), c.saved) << c.typed;
    // What is no address is no extra either.
    EXPECT_EQ(pointExtraCost(false, {}, true, QStringLiteral("javascript:alert(1)"), 0), 0);
}

TEST(PointFormRules, SquareQueryWidening)
{
    // The arguments run north, south, east, west. The latitude span of 0.015 grows by 0.01 on each
    // side to 0.035, while the longitude span of 0.1 is wide enough to stay, so each axis is
    // judged by itself.
    const SquareQueryBounds narrow = pointSquaresQueryBounds(52.515, 52.5, 13.5, 13.4);
    EXPECT_NEAR(narrow.north - narrow.south, 0.035, 1e-9);
    EXPECT_NEAR(narrow.east - narrow.west, 0.1, 1e-9);
    // Both spans are 0.01 here, so both are widened: 0.01 + 2 × 0.01 = 0.03, with the south edge
    // moving from 52.5 to 52.49.
    const SquareQueryBounds both = pointSquaresQueryBounds(52.51, 52.5, 13.41, 13.40);
    EXPECT_NEAR(both.east - both.west, 0.03, 1e-9);
    EXPECT_NEAR(both.south, 52.49, 1e-9);
}

TEST(PointFormRules, RefusalTexts)
{
    // The expected sentences are English, so the language is set here rather than taken from
    // whichever test ran before.
    AppLocalizations::load(LocaleId(QStringLiteral("en")));
    // The reason need not equal a known sentence: "no permission for you" is enough for the
    // permission text, and the 120 is carried over from the reason into the shown text.
    const struct {
        const char* reason;
        const char* shown;
    } cases[] = {
        {"Point creation is not allowed here", "Point creation is not allowed in this chat"},
        {"no permission for you", "You don't have permission to create points in this chat"},
        {"reputation below 120", "Your reputation is too low to create points (need more than 120)"},
        {"Insufficient Vantles", "Insufficient Vantles"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pointRefusalText(QString::fromUtf8(c.reason)), QString::fromUtf8(c.shown)) << c.reason;
}

TEST(PointFormRules, ColourRoundTripAndFallback)
{
    // The hex text comes back in lower case, whatever case it was read in.
    EXPECT_EQ(pointColorToHex(pointColorOf(QStringLiteral("#FF5722"))), QStringLiteral("#ff5722"));
    EXPECT_EQ(pointColorToHex(QColor(0x01, 0x02, 0x03, 0x40)), QStringLiteral("#010203"));
    // Text that is no colour opens the editor with the fallback instead of failing.
    EXPECT_EQ(pointColorOf(QStringLiteral("orange")), QColor(0xFF, 0x57, 0x22));
    EXPECT_EQ(pointColorOf(QString()), QColor(0xFF, 0x57, 0x22));
}

TEST(PointFormRules, SavedUpdateTrimsTextsAndSendsSwitchedOffFieldsEmpty)
{
    // Website and emoji are left unset: the first makes its switch start off, the second comes out
    // as the pin emoji in the update.
    Point::Data d;
    d.id = 5;
    d.name = QStringLiteral("Cafe");
    d.phone = QStringLiteral("+49 30 1");
    d.color = QStringLiteral("not a colour");
    d.tags = {QStringLiteral("#coffee")};
    PointEditValues v = pointEditInitialValues(Point(d));
    EXPECT_TRUE(v.phoneEnabled);
    EXPECT_FALSE(v.websiteEnabled);
    EXPECT_EQ(v.color, QColor(0xFF, 0x57, 0x22));
    v.name = QStringLiteral("  Cafe Two ");
    v.phoneEnabled = false;  // hidden: the text is kept but not sent
    v.website = QStringLiteral(" https://cafe.example ");
    v.websiteEnabled = true;
    // Blank working hours trim to nothing, so the expected update sets none.
    v.workingHours = QStringLiteral("  ");
    v.color = QColor(0x12, 0xAB, 0xEF, 0x80);  // alpha is not sent
    PointUpdate expected;
    expected.name = QStringLiteral("Cafe Two");
    expected.emoji = QStringLiteral("📍");
    expected.color = QStringLiteral("#12abef");
    expected.website = QStringLiteral("https://cafe.example");
    expected.tags = {QStringLiteral("#coffee")};
    EXPECT_EQ(pointUpdate(v), expected);
}

TEST(PointTagChips, ShortTagsShowWholeAndOnlyARowWideTagIsCut)
{
    // Text widths change with the font, so whole short tags are checked at several sizes rather
    // than at one that happens to fit.
    for (int pixelSize : {11, 13, 14, 17}) {
        PointTagChips chips;
        QFont f = chips.font();
        f.setPixelSize(pixelSize);
        chips.setFont(f);
        // 120 wide letters exceed the 300 pixel row even at the smallest size.
        const QString long_ = QStringLiteral("#") + QString(120, u'w');
        chips.setTags({QStringLiteral("#a"), QStringLiteral("#ii"), QStringLiteral("#кофе"), long_});
        // The height is asked for only after font and tags are set, as the wrapping depends on
        // both.
        chips.resize(300, chips.heightForWidth(300));
        EXPECT_EQ(chips.shownText(0), QStringLiteral("#a")) << pixelSize;
        EXPECT_EQ(chips.shownText(1), QStringLiteral("#ii")) << pixelSize;
        EXPECT_EQ(chips.shownText(2), QStringLiteral("#кофе")) << pixelSize;
        EXPECT_TRUE(chips.shownText(3).endsWith(QChar(0x2026))) << pixelSize;
    }
}

TEST(PointFormRules, DeletionTextSaysOnlyWhatApplies)
{
    AppLocalizations::load(LocaleId(QStringLiteral("en")));
    // Taken after the load above, so the expected pieces are in the same language as the text
    // under test.
    const AppLocalizations l10n = AppLocalizations::current();
    const struct {
        const char* what;
        std::optional<PointDeletionTerms> terms;
        bool penalty;
        QString refund;
    } cases[] = {
        {"own chat, 50 in the banks", PointDeletionTerms{true, 50}, false, l10n.pointEventsRefundAmount(50)},
        {"another's chat, nothing in the banks", PointDeletionTerms{false, 0}, true, QString()},
        {"terms unknown: both as possible", std::nullopt, true, l10n.pointEventsRefunded()},
    };
    for (const auto& c : cases) {
        const QString text = pointDeletionText(c.terms);
        EXPECT_TRUE(text.startsWith(l10n.deletePointQuestion())) << c.what;
        EXPECT_EQ(text.contains(l10n.deletePointPenalty()), c.penalty) << c.what;
        EXPECT_TRUE(text.contains(l10n.deletePointNoRefund())) << c.what;
        // A case without a refund has no amount to look for, so the English wording itself must be
        // absent.
        EXPECT_TRUE(c.refund.isEmpty() ? !text.contains(QStringLiteral("will be refunded")) : text.contains(c.refund))
            << c.what;
    }
    // What the point cost is never refunded; only what is left in its events' banks comes back,
    // and the question says so in each language, the amount in its plural form.
    const struct {
        // Russian needs three plural forms, which 1, 3 and 9 select in turn; English needs only
        // two.
        const char* language;
        qint64 banks;
        QString text;
    } amounts[] = {
        {"en", 1,
         QStringLiteral("Delete this point? What you paid for the point is not refunded.\n\nIts events are "
                        "deleted as well; 1 Vantle left in their banks will be refunded.")},
        {"en", 9,
         QStringLiteral("Delete this point? What you paid for the point is not refunded.\n\nIts events are "
                        "deleted as well; 9 Vantles left in their banks will be refunded.")},
        {"ru", 1,
         QStringLiteral("Удалить точку? Оплата за точку не возвращается.\n\nЕё события тоже будут удалены; "
                        "остаток их банков будет возвращён: 1 вантл.")},
        {"ru", 3,
         QStringLiteral("Удалить точку? Оплата за точку не возвращается.\n\nЕё события тоже будут удалены; "
                        "остаток их банков будет возвращён: 3 вантла.")},
        {"ru", 9,
         QStringLiteral("Удалить точку? Оплата за точку не возвращается.\n\nЕё события тоже будут удалены; "
                        "остаток их банков будет возвращён: 9 вантлов.")},
    };
    for (const auto& a : amounts) {
        AppLocalizations::load(LocaleId(QString::fromLatin1(a.language)));
        EXPECT_EQ(pointDeletionText(PointDeletionTerms{true, a.banks}), a.text) << a.language << " " << a.banks;
    }
    // The loaded language outlives the test, so English is put back after the Russian rows.
    AppLocalizations::load(LocaleId(QStringLiteral("en")));
}
