/*
 * Checks the rules behind the forms for creating a chat, editing a chat and choosing a username,
 * without building a page. Each test passes plain values to a function and compares what comes
 * back: an error text, query bounds, a proposed square, a name problem or the data to save. Many
 * cases sit in tables whose input is printed on failure. Tests that compare translated texts use
 * the English fixture, which loads the locale before the test body runs.
 */
#include "core/errors/state_error.h"
#include "core/errors/value_errors.h"
#include "core/intl/locale_id.h"
#include "core/theme/tokens.h"
#include "domain/entities/chat.h"
#include "texts/l10n/app_localizations.h"
#include "presentation/bloc/chat_creation/chat_creation_bloc.h"
#include "presentation/pages/chat_creation/chat_create_rules.h"
#include "presentation/pages/chat_edit/edit_chat_rules.h"
#include "presentation/failure_text.h"
#include "presentation/widgets/username_editing.h"

#include <gtest/gtest.h>

using namespace zelmo;

namespace {

// The default corners are four, the count chatPointOf accepts; tests about choosing a square care
// only about the two flags.
SquareInfo square(bool occupied, bool central, QList<GeoPoint> vertices = {{1, 2}, {1, 3}, {2, 3}, {2, 2}})
{
    SquareInfo s;
    s.vertices = std::move(vertices);
    s.occupied = occupied;
    s.isCentral = central;
    return s;
}

// SetUp runs before each TEST_F body, so the English texts are loaded before any of them is
// compared.
struct English : ::testing::Test {
    void SetUp() override { AppLocalizations::load(LocaleId(QStringLiteral("en"))); }
};

}  // namespace

TEST(ChatCreationRules, ErrorTextMapping)
{
    const QString funds = QStringLiteral("Insufficient VanTles. Please earn or buy more VanTles.");
    const QString occupied = QStringLiteral("This location is already occupied by another chat.");
    // Both "insufficient" and "Insufficient" match, but other spellings don't. A text without a
    // marker comes back unchanged, including its "Exception: " prefix.
    const struct {
        const char* error;
        QString expected;
    } cases[] = {
        {"Exception: insufficient funds", funds},
        {"Exception: Insufficient Vantles", funds},
        {"Exception: INSUFFICIENT", QStringLiteral("Exception: INSUFFICIENT")},  // the markers are case-exact
        {"Exception: square already occupied", occupied},
        {"Exception: Insufficient and already occupied", funds},  // funds first
        {"Exception: Already Occupied", QStringLiteral("Exception: Already Occupied")},
        {"Exception: boom", QStringLiteral("Exception: boom")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(chatCreationErrorText(QString::fromUtf8(c.error)), c.expected) << c.error;
}

TEST(ChatCreationRules, NearbyQueryWidensNarrowSpansAroundTheCentre)
{
    // The bounds are passed as north, south, east, west and come back as the north-east and
    // south-west corners. Each axis is judged on its own, so one can be widened while the other
    // keeps its visible bounds.
    const GeoPoint centre{52.5, 13.4};
    // Both spans wide: the visible bounds.
    auto [ne, sw] = nearbyChatsQueryBounds(52.6, 52.4, 13.6, 13.2, centre);
    EXPECT_EQ(ne, (GeoPoint{52.6, 13.6}));
    EXPECT_EQ(sw, (GeoPoint{52.4, 13.2}));
    // Latitude span 0.015 (< 0.02): centre ± 0.01; longitude exactly 0.02 stays.
    std::tie(ne, sw) = nearbyChatsQueryBounds(52.5075, 52.4925, 13.41, 13.39, centre);
    EXPECT_DOUBLE_EQ(ne.latitude, 52.51);
    EXPECT_DOUBLE_EQ(sw.latitude, 52.49);
    // Widening 13.4 by 0.01 each way gives these same two numbers, so a rounding error in the 0.02
    // span can't change the expected result.
    EXPECT_DOUBLE_EQ(ne.longitude, 13.41);
    EXPECT_DOUBLE_EQ(sw.longitude, 13.39);
    // Both narrow.
    std::tie(ne, sw) = nearbyChatsQueryBounds(52.501, 52.499, 13.401, 13.399, centre);
    // The span here is 0.002, so the visible 13.401 and 13.399 give way to 13.4 ± 0.01.
    EXPECT_DOUBLE_EQ(ne.longitude, 13.41);
    EXPECT_DOUBLE_EQ(sw.longitude, 13.39);
}

TEST(ChatCreationRules, ProposalAndCreateButton)
{
    // An empty list gives a result that tests false, so callers must check it before use. In the
    // cases below the occupied flag tells which square was picked.
    EXPECT_FALSE(proposedSquare({}));
    // No central square: the first one.
    EXPECT_TRUE(proposedSquare({square(true, false), square(false, false)})->occupied);
    // The first central one wins over earlier squares.
    EXPECT_FALSE(proposedSquare({square(true, false), square(false, true), square(true, true)})->occupied);

    // In both lists the central square comes second and is the one proposed. In takenCentre it is
    // occupied, and the free square before it doesn't make up for that.
    const QList<SquareInfo> freeCentre{square(true, false), square(false, true)};
    const QList<SquareInfo> takenCentre{square(false, false), square(true, true)};
    // Creation needs a non-empty name, a free proposed square and no loading in progress. A single
    // space counts as a name here, since nothing is trimmed.
    const struct {
        const char* name;
        QList<SquareInfo> squares;
        bool loading;
        bool enabled;
    } cases[] = {
        {"Cafe", freeCentre, false, true},   {"", freeCentre, false, false},    {"Cafe", {}, false, false},
        {"Cafe", takenCentre, false, false}, {"Cafe", freeCentre, true, false}, {" ", freeCentre, false, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(canCreateChat(QString::fromUtf8(c.name), c.squares, c.loading), c.enabled) << c.name;
}

TEST(ChatCreationRules, ChatPointIsTheMeanOfExactlyFourCorners)
{
    // Latitude: (52.52 + 52.52 + 52.53 + 52.53) / 4 = 52.525. Longitude: (13.41 + 13.42 + 13.42 +
    // 13.41) / 4 = 13.415.
    const GeoPoint p =
        chatPointOf(square(false, true, {{52.52, 13.41}, {52.52, 13.42}, {52.53, 13.42}, {52.53, 13.41}}));
    EXPECT_DOUBLE_EQ(p.latitude, 52.525);
    EXPECT_DOUBLE_EQ(p.longitude, 13.415);
    // Any other corner count is refused instead of dividing by 4 anyway.
    EXPECT_THROW(chatPointOf(square(false, true, {{1, 1}, {1, 2}, {2, 2}})), StateError);
    // A closed ring that repeats its first corner counts as five corners and is refused as well.
    EXPECT_THROW(chatPointOf(square(false, true, {{1, 1}, {1, 2}, {2, 2}, {2, 1}, {1, 1}})), StateError);
    EXPECT_THROW(chatPointOf(square(false, true, {})), StateError);
}

TEST(ChatCreationRules, SquareInfoReadsAnyNumberAsACoordinate)
{
    // Mixes whole and fractional JSON numbers within the pairs, latitude first, because a
    // coordinate such as 52 may arrive without a decimal point.
    const SquareInfo s = SquareInfo::fromJson(Json::parse(
        R"({"vertices": [[52, 13.41], [52.0, 13], [53, 14], [52.5, 13.5]], "occupied": false, "is_central": true})"));
    ASSERT_EQ(s.vertices.size(), 4);
    EXPECT_EQ(s.vertices.at(0), (GeoPoint{52, 13.41}));
    EXPECT_EQ(s.vertices.at(1), (GeoPoint{52, 13}));
    EXPECT_TRUE(s.isCentral);
    EXPECT_FALSE(s.occupied);
    // A number in quotes isn't converted; it throws.
    EXPECT_THROW(
        SquareInfo::fromJson(Json::parse(R"({"vertices": [["52", 13]], "occupied": false, "is_central": true})")),
        TypeError);
}

TEST(ChatCreationRules, NameLengthCountsUtf16UnitsAndDoesNotTrim)
{
    // The limit is 30 units, inclusive. This emoji takes two UTF-16 units, so 15 of them fill the
    // limit and 16 exceed it. Three spaces pass because the text is measured as typed.
    const struct {
        QString text;
        ChatNameProblem problem;
    } cases[] = {
        {QString(), ChatNameProblem::required},
        {QString(30, QLatin1Char('a')), ChatNameProblem::none},
        {QString(31, QLatin1Char('a')), ChatNameProblem::tooLong},
        {QStringLiteral("   "), ChatNameProblem::none},
        {QString::fromUtf8("😀").repeated(15), ChatNameProblem::none},     // 30 units
        {QString::fromUtf8("😀").repeated(16), ChatNameProblem::tooLong},  // 32 units
    };
    for (const auto& c : cases)
        EXPECT_EQ(chatCreationNameProblem(c.text), c.problem) << c.text.toStdString();
}

TEST_F(English, UsernameErrorsFilterAndPrefix)
{
    // Matching ignores case here, unlike the chat creation errors above. A message that fits no
    // known pattern is shown as it came.
    const struct {
        const char* message;
        const char* shown;
    } cases[] = {
        {"Username Already TAKEN", "This username is already taken"},
        {"this name is reserved and cannot be used", "This format is reserved"},
        {"Username may only contain letters", "Username must contain only Latin letters, digits and _"},
        {"Server exploded", "Server exploded"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(usernameErrorText(QString::fromUtf8(c.message)), QString::fromUtf8(c.shown)) << c.message;

    // Unwanted characters are removed, not replaced, so the words close up. Accented letters and ß
    // go too: only unaccented Latin letters, digits and _ remain.
    EXPECT_EQ(usernameCharactersOnly(QStringLiteral("my-new name_1")), QStringLiteral("mynewname_1"));
    EXPECT_EQ(usernameCharactersOnly(QString::fromUtf8("Café_ß9")), QStringLiteral("Caf_9"));
    // The prefix is cut only at the very start; further inside, as in the second case, it stays.
    EXPECT_EQ(withoutExceptionPrefix(QStringLiteral("Exception: taken")), QStringLiteral("taken"));
    EXPECT_EQ(withoutExceptionPrefix(QStringLiteral("Bad state: Exception: x")),
              QStringLiteral("Bad state: Exception: x"));
}

TEST_F(English, UsernameHistoryDates)
{
    // One entry with a readable date, one with none and one whose date can't be parsed.
    const QList<Json> history{
        Json::parse(R"({"username": "old_one", "expires_at": "2026-12-31T10:00:00"})"),
        Json::parse(R"({"username": "no_date"})"),
        Json::parse(R"({"username": "bad_date", "expires_at": "next week"})"),
    };
    // A missing or unreadable date doesn't drop the entry: all three remain in order, and only the
    // "Until" text is absent.
    const QList<UsernameHistoryEntry> entries = UsernameHistoryEntry::listFromJson(history);
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(usernameUntilText(entries.at(0)), QStringLiteral("Until 31.12.2026"));
    EXPECT_EQ(usernameUntilText(entries.at(1)), std::nullopt);
    EXPECT_EQ(usernameUntilText(entries.at(2)), std::nullopt);
    EXPECT_EQ(entries.at(2).username, QStringLiteral("bad_date"));
}

TEST(ChatEditRules, InitialValuesAndFallbacks)
{
    Chat::Data d;
    d.id = 7;
    d.name = QStringLiteral("Cafe");
    d.icon = QStringLiteral("chat");
    d.color = QStringLiteral("teal");
    d.pointCreationFee = 3;
    d.background = 4;
    d.autobanEnabled = true;
    const EditChatValues v = editChatInitialValues(Chat(d));
    EXPECT_EQ(v.emoji, QString());  // an icon name is no emoji
    // "teal" is a colour name QColor itself would accept, so this pins down that a stored name
    // falls back to the default while the "#1E88E5" form below is read.
    EXPECT_EQ(v.color, AppColors::defaultChat);
    EXPECT_EQ(v.fee, QStringLiteral("3"));
    // The description and username were not set on the chat, and the form gets empty text for
    // them. A null and an empty QString compare equal, so either would pass.
    EXPECT_EQ(v.description, QString());
    EXPECT_EQ(v.username, QString());
    EXPECT_EQ(v.background, 4);
    EXPECT_TRUE(v.autoban);

    // Changes the same data, so the second chat differs from the first only in icon, colour and
    // description.
    d.icon = QString::fromUtf8("☕");
    d.color = QStringLiteral("#1E88E5");
    d.description = QStringLiteral("Coffee");
    const EditChatValues w = editChatInitialValues(Chat(d));
    EXPECT_EQ(w.emoji, QString::fromUtf8("☕"));
    EXPECT_EQ(w.color, QColor(0x1E, 0x88, 0xE5));
    EXPECT_EQ(w.description, QStringLiteral("Coffee"));
}

TEST(ChatEditRules, NameFeeAndSaveBody)
{
    // Spaces alone count as a missing name when editing, whereas chatCreationNameProblem accepts
    // them.
    EXPECT_TRUE(editChatNameMissing(QStringLiteral("   ")));
    EXPECT_FALSE(editChatNameMissing(QStringLiteral(" a ")));
    // The fee is judged as typed text: it must be a whole number of zero or more, and spaces
    // around it are allowed. An empty field is invalid and isn't read as 0.
    const struct {
        const char* fee;
        bool valid;
    } fees[] = {{"", false}, {"0", true}, {"12", true}, {"-1", false}, {"abc", false}, {" 5 ", true}};
    for (const auto& f : fees)
        EXPECT_EQ(editChatFeeValid(QString::fromUtf8(f.fee)), f.valid) << f.fee;

    EditChatValues v;
    v.name = QStringLiteral("  Cafe  ");
    v.description = QStringLiteral(" Coffee\n");
    v.fee = QStringLiteral("0");
    v.color = QColor(0x43, 0xA0, 0x47);
    v.background = 2;
    // Turns the form's text into values to save: name and description lose outer whitespace,
    // including the newline, the fee text becomes a number, and the colour becomes uppercase hex,
    // so 0x43, 0xA0, 0x47 gives "#43A047".
    const ChatProfileUpdate u = chatProfileUpdate(v);
    EXPECT_EQ(u.name, QStringLiteral("Cafe"));
    EXPECT_EQ(u.description, QStringLiteral("Coffee"));
    EXPECT_EQ(u.color, QStringLiteral("#43A047"));
    EXPECT_EQ(u.icon, std::nullopt);  // no emoji chosen: no "icon" key
    EXPECT_EQ(u.fee, 0);
    EXPECT_EQ(u.background, 2);
    // Only the emoji changes, so the icon's move from nullopt to a value comes from it alone.
    v.emoji = QString::fromUtf8("🍕");
    EXPECT_EQ(chatProfileUpdate(v).icon, QString::fromUtf8("🍕"));
}
