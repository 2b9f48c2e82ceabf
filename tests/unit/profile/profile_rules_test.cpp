/*
 * Checks the rules behind the profile pages as plain function calls: name and bio limits, the
 * language choice, username texts, the reservation date and where each menu item leads. No widget
 * is built. Most tests walk a table of cases, and expected messages come from the same
 * localization object as the real ones, so rewording a text does not break them. The menu test
 * also runs its targets through a router made from the app's own routes.
 */
#include "core/intl/locale_id.h"
#include "texts/l10n/app_localizations.h"
#include "presentation/pages/profile/profile_page.h"
#include "presentation/pages/profile/profile_rules.h"
#include "presentation/failure_text.h"
#include "presentation/widgets/username_editing.h"
#include "core/navigation/app_router.h"
#include "core/navigation/app_routes.h"

#include <gtest/gtest.h>

using namespace zelmo;

namespace {

// Besides returning the texts, load() sets the language for functions that take no localization
// argument, so calling this matters even where the result is not passed on.
AppLocalizations english()
{
    return AppLocalizations::load(LocaleId(QStringLiteral("en")));
}

}  // namespace

// No error is an empty optional, not an empty string. Length is measured after trimming: "  a  "
// is five characters long but counts as one, and a text of blanks alone is reported as missing
// rather than too short.
TEST(ProfileRules, NameNeedsTwoCharactersAfterTrimming)
{
    const AppLocalizations l10n = english();
    const struct {
        const char* text;
        std::optional<QString> error;
    } cases[] = {
        {"", l10n.nameRequired()},      {"   ", l10n.nameRequired()}, {"a", l10n.nameTooShort()},
        {"  a  ", l10n.nameTooShort()}, {"ab", std::nullopt},         {" ab ", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProfileRules::nameError(QString::fromUtf8(c.text), l10n), c.error) << c.text;
}

TEST(ProfileRules, BioCountsUtf16UnitsUpTo500)
{
    const AppLocalizations l10n = english();
    EXPECT_EQ(ProfileRules::bioError(QString(500, u'x'), l10n), std::nullopt);
    EXPECT_EQ(ProfileRules::bioError(QString(501, u'x'), l10n), l10n.bioTooLong());
    // An emoji is two units: 250 of them are 500 units, one more letter is too long.
    const QString emoji = QStringLiteral("😀").repeated(250);
    // Guards the two checks below: unless each emoji takes two units, 250 of them would not sit
    // exactly on the limit.
    ASSERT_EQ(emoji.size(), 500);
    EXPECT_EQ(ProfileRules::bioError(emoji, l10n), std::nullopt);
    EXPECT_EQ(ProfileRules::bioError(emoji + u'x', l10n), l10n.bioTooLong());
}

// English gives way to the stored language, while another UI language stays: en with de stored
// opens in de, ru with de stored stays ru. In these rows switchUi is true only where the opening
// language differs from the UI's.
TEST(ProfileRules, AnEnglishUiFollowsTheUsersStoredLanguage)
{
    const struct {
        const char *ui, *stored, *language;
        bool switchUi;
    } cases[] = {
        {"en", "de", "de", true},  {"en", "en", "en", false}, {"en", "xx", "en", false},  // not a UI language
        {"ru", "de", "ru", false},                                                        // a chosen UI language stays
        {"de", "en", "de", false},
    };
    for (const auto& c : cases) {
        const auto opening = ProfileRules::openingLanguage(QString::fromLatin1(c.ui), QString::fromLatin1(c.stored));
        EXPECT_EQ(opening.language, QString::fromLatin1(c.language)) << c.ui << " " << c.stored;
        EXPECT_EQ(opening.switchUi, c.switchUi) << c.ui << " " << c.stored;
    }
}

TEST(ProfileRules, LanguageMenuIsRussianEnglishThenByName)
{
    // After ru and en the order follows the languages' own names, not their codes: uz stands
    // between no and pl because it is listed as O'zbek. A new language has to be added here at its
    // place.
    EXPECT_EQ(ProfileRules::languageMenuCodes().join(u' '),
              QStringLiteral("ru en id ms da de es fr it nl no uz pl pt fi vi tr el he ar fa hi th zh ja"));
    EXPECT_EQ(ProfileRules::languageName(QStringLiteral("uz")), QStringLiteral("O'zbek"));
    // A code without a known name is shown as it is.
    EXPECT_EQ(ProfileRules::languageName(QStringLiteral("xx")), QStringLiteral("xx"));
}

TEST(ProfileRules, UsernameRefusalsAndInput)
{
    const AppLocalizations l10n = english();
    // Matching ignores case and looks for a known phrase in the refusal. A refusal that matches
    // nothing is passed through unchanged, as "Something odd" below.
    EXPECT_EQ(usernameErrorText(QStringLiteral("Username ALREADY Taken")), l10n.usernameTaken());
    EXPECT_EQ(usernameErrorText(QStringLiteral("This name is reserved and cannot be used")),
              l10n.usernameReservedFormat());
    EXPECT_EQ(usernameErrorText(QStringLiteral("Username may only contain letters")), l10n.usernameInvalidChars());
    EXPECT_EQ(usernameErrorText(QStringLiteral("Something odd")), QStringLiteral("Something odd"));

    // Just ASCII letters, digits and the underscore survive. Letters such as é and Ж are dropped,
    // not replaced by a similar one.
    EXPECT_EQ(usernameCharactersOnly(QStringLiteral("a.b c-d!é_9Ж")), QStringLiteral("abcd_9"));
    EXPECT_EQ(withoutExceptionPrefix(QStringLiteral("Exception: taken")), QStringLiteral("taken"));
    EXPECT_EQ(withoutExceptionPrefix(QStringLiteral("taken")), QStringLiteral("taken"));
}

// The expected day depends on the local time zone of the test process: Berlin is one hour ahead of
// UTC in March, so 23:30 becomes 00:30 on the next day. An unreadable time and a missing one both
// give no text.
TEST(ProfileRules, ReservationExpiryIsALocalDate)
{
    // Berlin: 23:30 UTC on 4 March is already 5 March.
    EXPECT_EQ(reservedUntilText(QStringLiteral("2026-03-04T23:30:00Z")), QStringLiteral("05.03.2026"));
    EXPECT_EQ(reservedUntilText(QStringLiteral("soon")), std::nullopt);
    EXPECT_EQ(reservedUntilText(std::nullopt), std::nullopt);
}

TEST(ProfileMenu, WideWindowsUseTheRightPaneNarrowOnesTheRouter)
{
    using Kind = ProfileMenuTarget::Kind;
    const struct {
        ProfileMenuItem item;
        const char* pageId;
        const char* narrow;
        Kind narrowKind;
    } cases[] = {
        {ProfileMenuItem::editProfile, "EditProfilePage", "/profile/edit", Kind::routerPush},
        {ProfileMenuItem::privacy, "PrivacySettingsPage", "/profile/privacy", Kind::routerPush},
        {ProfileMenuItem::notifications, "NotificationsSettingsPage", "/profile/notifications", Kind::routerPush},
        {ProfileMenuItem::security, "SecuritySettingsPage", "/profile/security", Kind::routerPush},
        {ProfileMenuItem::accountSettings, "AccountSettingsPage", "/profile/account", Kind::routerPush},
        {ProfileMenuItem::reputation, "ReputationPage", "/profile/reputation", Kind::routerPush},
        {ProfileMenuItem::wallet, "WalletScreen", "/wallet", Kind::go},
        {ProfileMenuItem::blocked, "BlockedContactsPage", "/profile/blocked", Kind::routerPush},
    };
    // Built from the app's route table, so a menu target whose path is not registered there fails
    // below.
    AppRouter router(appRoutes(), QStringLiteral("/chats"));
    for (const auto& c : cases) {
        const ProfileMenuTarget wide = profileMenuTarget(c.item, true);
        EXPECT_EQ(wide.kind, Kind::panePush) << c.pageId;
        EXPECT_EQ(wide.to.pageId, QString::fromLatin1(c.pageId));
        // The pane's page gets the state the router would give it.
        const Resolution r = router.resolve(wide.to.state.location);
        // Must stop the test on failure, since the next line reads the last element of the chain,
        // which has to exist.
        ASSERT_TRUE(r.matched) << c.pageId;
        EXPECT_EQ(r.chain.back()->pageId, wide.to.pageId);
        EXPECT_EQ(r.state.name, wide.to.state.name);
        const ProfileMenuTarget narrow = profileMenuTarget(c.item, false);
        EXPECT_EQ(narrow.kind, c.narrowKind) << c.pageId;
        EXPECT_EQ(narrow.to.location(), QString::fromLatin1(c.narrow));
        // The comparison is true for the edit row and false for the other seven, so an extra
        // reload fails as well as a missing one.
        EXPECT_EQ(narrow.reloadAfterPop, c.item == ProfileMenuItem::editProfile) << c.pageId;
        EXPECT_EQ(wide.reloadAfterPop, c.item == ProfileMenuItem::editProfile) << c.pageId;
    }
}
