/*
 * Pins how locale names become canonical names, short forms and catalogue codes, and how the
 * delegate and the message lookup use them. The plain tests call functions that need no set-up and
 * compare the results with tables or single values. The LoadLocale tests change the lookup and
 * current locale that the whole process shares, so they run on the fixture that resets both around
 * each test.
 */
#include "core/intl/locale_id.h"
#include "core/intl/locale_names.h"
#include "texts/intl/messages_all.h"
#include "texts/l10n/app_localizations.h"
#include "intl_state.h"

#include <gtest/gtest.h>

using namespace zelmo;

TEST(LocaleNames, CanonicalAndShortForms)
{
    struct Case {
        const char* name;
        const char* canonical;
        const char* shortForm;
    };
    // The canonical name changes the separator and the region's case but not a bare language: "DE"
    // stays "DE", while its short form is "de". A one-letter region as in "en_U" is left alone. A
    // long name without a separator is its own short form, except "invalid", which gives "in".
    const Case cases[] = {
        {"pt-br", "pt_BR", "pt"},
        {"pt_BR", "pt_BR", "pt"},
        {"en-gb", "en_GB", "en"},
        {"de", "de", "de"},
        {"DE", "DE", "de"},
        {"fil", "fil", "fil"},
        {"zh_Hant_TW", "zh_Hant_TW", "zh"},
        {"es-419", "es_419", "es"},
        {"C", "en_ISO", "C"},
        {"en_U", "en_U", "en"},
        {"abcdef", "abcdef", "abcdef"},
        {"invalid", "invalid", "in"},
        {"x", "x", "x"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        const QString name = QString::fromUtf8(c.name);
        EXPECT_EQ(intl::canonicalizedLocale(name), QString::fromUtf8(c.canonical)) << c.name;
        EXPECT_EQ(intl::shortLocale(name), QString::fromUtf8(c.shortForm)) << c.name;
    }
}

TEST(LocaleNames, RegistryResolvesNamesToCatalogueCodes)
{
    struct Case {
        const char* name;
        const char* code;  // nullptr: not supported
    };
    // Region and script are dropped to reach a catalogue, so "de_AT" gives "de". Other codes for a
    // language are mapped as well: "nb" to "no", "iw" to "he", "in" to "id". "fallback" must not
    // resolve as if it were a language.
    const Case cases[] = {
        {"de", "de"},         {"de_AT", "de"}, {"pt_BR", "pt"}, {"pt-br", "pt"}, {"en-gb", "en"}, {"en_US", "en"},
        {"ru_RU", "ru"},      {"nb", "no"},    {"nb_NO", "no"}, {"iw", "he"},    {"iw_IL", "he"}, {"in", "id"},
        {"zh_Hant_TW", "zh"}, {"xx", nullptr}, {"sr", nullptr}, {"EN", "en"},    {"", nullptr},   {"fallback", nullptr},
    };
    for (const Case& c : cases) {
        const auto code = intl::catalogueCodeFor(QString::fromUtf8(c.name));
        // The streamed text is evaluated only when the expectation fails, so code is not
        // dereferenced while it is empty.
        if (c.code)
            EXPECT_EQ(code, QString::fromUtf8(c.code)) << c.name;
        else
            EXPECT_FALSE(code.has_value()) << c.name << " -> " << code->toStdString();
    }
    // Adding or removing a catalogue changes this count and the delegate's list size in the next
    // test.
    EXPECT_EQ(intl::catalogueCodes().size(), 25u);
}

TEST(LocaleNames, DelegateSupportsTheTwentyFiveLanguagesByLanguageCode)
{
    const AppLocalizationDelegate delegate;
    const auto& supported = AppLocalizationDelegate::supportedLocales();
    // Fatal, because the index, first() and last() below need a filled list.
    ASSERT_EQ(supported.size(), 25);
    EXPECT_EQ(supported.first().toString(), "ru");
    EXPECT_EQ(supported[1].toString(), "ar");
    EXPECT_EQ(supported.last().toString(), "zh");

    EXPECT_TRUE(delegate.isSupported(LocaleId("de")));
    // The region plays no part: "de" alone decides.
    EXPECT_TRUE(delegate.isSupported(LocaleId("de", std::nullopt, QStringLiteral("AT"))));
    EXPECT_TRUE(delegate.isSupported(LocaleId("iw")));  // read as "he"
    EXPECT_TRUE(delegate.isSupported(LocaleId("zh", QStringLiteral("Hant"), QStringLiteral("TW"))));
    // Refused although the registry maps "nb" to "no": the delegate does not follow that alias.
    // "iw" passes above because LocaleId has already turned it into "he".
    EXPECT_FALSE(delegate.isSupported(LocaleId("nb")));
    EXPECT_FALSE(delegate.isSupported(LocaleId("sr")));
}

TEST(LocaleNames, LocaleIdReadsDeprecatedCodesAsCurrentOnes)
{
    EXPECT_EQ(LocaleId("iw").toString(), "he");
    EXPECT_EQ(LocaleId("in", std::nullopt, QStringLiteral("ID")).toString(), "id_ID");
    // Regions are rewritten too, here with the language left as it is.
    EXPECT_EQ(LocaleId("de", std::nullopt, QStringLiteral("DD")).toString(), "de_DE");
    EXPECT_EQ(LocaleId("zh", QStringLiteral("Hant"), QStringLiteral("TW")).toString(), "zh_Hant_TW");
}

using LoadLocale = zelmo::test::IntlStateTest;

TEST_F(LoadLocale, SetsTheCanonicalNameAsCurrentLocale)
{
    struct Case {
        LocaleId locale;
        const char* current;
    };
    // An empty region counts as none, so no trailing separator appears; a lower-case one is raised
    // to "BR".
    const Case cases[] = {
        {LocaleId("en"), "en"},
        {LocaleId("en", std::nullopt, QString()), "en"},
        {LocaleId("pt", std::nullopt, QStringLiteral("BR")), "pt_BR"},
        {LocaleId("pt", std::nullopt, QStringLiteral("br")), "pt_BR"},
        {LocaleId("xx"), "xx"},  // no catalogue: still current, texts fall back
    };
    // There is no reset between rows, so each load must replace the locale set by the row before.
    for (const Case& c : cases) {
        AppLocalizations::load(c.locale);
        EXPECT_EQ(intl::currentLocale(), QString::fromUtf8(c.current)) << c.locale.toString().toStdString();
    }
}

TEST_F(LoadLocale, CurrentLocaleDefaultsToEnUsAndInitialisesOnlyForKnownCodes)
{
    // The fixture has set an empty name, which reads back as the default.
    EXPECT_EQ(intl::currentLocale(), "en_US");
    EXPECT_FALSE(intl::initializeMessages(QStringLiteral("xx")));
    // A refused code must leave the lookup untouched, not half set up.
    EXPECT_FALSE(intl::messageLookup().isInitialised());

    // The messages are registered under the catalogue's code, so "en-gb" is found as "en".
    EXPECT_TRUE(intl::initializeMessages(QStringLiteral("en-gb")));
    EXPECT_TRUE(intl::messageLookup().localeExists(QStringLiteral("en")));
    EXPECT_TRUE(intl::initializeMessages(QStringLiteral("en")));  // already there: nothing new
    // A second language is added beside the first; both must be there afterwards.
    EXPECT_TRUE(intl::initializeMessages(QStringLiteral("ru")));
    EXPECT_TRUE(intl::messageLookup().localeExists(QStringLiteral("en")));
    EXPECT_TRUE(intl::messageLookup().localeExists(QStringLiteral("ru")));
}
