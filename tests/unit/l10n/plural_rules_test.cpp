/*
 * Checks that a count selects the right plural form for the current locale, and that category
 * names are parsed strictly. Each table row sets the locale, builds forms whose text is their own
 * category name, and compares the text selected for each count. The current locale is shared by
 * the process, so the fixture resets it around each test.
 */
#include "core/intl/locale_names.h"
#include "core/intl/plural_rules.h"
#include "intl_state.h"

#include <gtest/gtest.h>

#include <map>

using namespace zelmo;
using intl::PluralCategory;

namespace {

// Forms named after their category, so a selection reads as the form it picked.
intl::PluralForms formsNamed(std::initializer_list<PluralCategory> categories)
{
    static const std::map<PluralCategory, const char*> names = {
        {PluralCategory::zero, "zero"}, {PluralCategory::one, "one"},   {PluralCategory::two, "two"},
        {PluralCategory::few, "few"},   {PluralCategory::many, "many"}, {PluralCategory::other, "other"}};
    // Categories that are not listed stay unset. The rows rely on this to show which form is used
    // when the rule's own category has no text.
    intl::PluralForms forms;
    for (PluralCategory c : categories)
        forms.form(c) = QString::fromUtf8(names.at(c));
    return forms;
}

// The forms list does not own its elements. They live as long as the table that is
// brace-initialised with them, so a copy of a case must not outlive that table.
struct PluralCase {
    const char* locale;
    std::initializer_list<PluralCategory> forms;
    // Keys are unique: if a count is written twice in a row, one entry is silently dropped.
    std::map<qint64, const char*> expected;
};

}  // namespace

class PluralSelection : public zelmo::test::IntlStateTest {};

TEST_F(PluralSelection, PicksFormsByCldrRulesOfTheCurrentLocale)
{
    using C = PluralCategory;
    // Russian goes by the last digits: 21 and 101 are one, but 11 and 111 are many; 22 is few, but
    // 12 is many. Polish differs at 21, which is many. Arabic looks at the last two digits: 103 is
    // few like 3, 111 is many like 11, and 100 to 102 are other. The "xx" row has no rules, yet 1
    // still gives one through the exact form, while 2 has no exact form there and ends at other.
    const PluralCase cases[] = {
        {"ru",
         {C::one, C::few, C::many, C::other},
         {{1, "one"},
          {21, "one"},
          {101, "one"},
          {2, "few"},
          {3, "few"},
          {4, "few"},
          {22, "few"},
          {104, "few"},
          {0, "many"},
          {5, "many"},
          {11, "many"},
          {12, "many"},
          {14, "many"},
          {25, "many"},
          {111, "many"}}},
        {"en", {C::one, C::other}, {{1, "one"}, {0, "other"}, {2, "other"}, {11, "other"}, {21, "other"}}},
        {"ar",
         {C::zero, C::one, C::two, C::few, C::many, C::other},
         {{0, "zero"},
          {1, "one"},
          {2, "two"},
          {3, "few"},
          {10, "few"},
          {11, "many"},
          {99, "many"},
          {100, "other"},
          {101, "other"},
          {102, "other"},
          {103, "few"},
          {111, "many"}}},
        {"pl",
         {C::one, C::few, C::many, C::other},
         {{1, "one"}, {2, "few"}, {4, "few"}, {22, "few"}, {0, "many"}, {5, "many"}, {12, "many"}, {21, "many"}}},
        {"ja", {C::other}, {{0, "other"}, {1, "other"}, {2, "other"}, {100, "other"}}},
        // Category two (he) without a two or few form, many (it) without a many form: other.
        {"he", {C::one, C::other}, {{1, "one"}, {2, "other"}, {0, "other"}, {10, "other"}}},
        {"it", {C::one, C::other}, {{1, "one"}, {1000000, "other"}, {0, "other"}, {2, "other"}}},
        {"hi", {C::one, C::other}, {{0, "one"}, {1, "one"}, {2, "other"}, {5, "other"}}},
        // Locale names reach their language's rules; one without rules is always other.
        {"pt_BR", {C::one, C::other}, {{0, "one"}, {1, "one"}, {2, "other"}}},
        {"iw", {C::one, C::two, C::other}, {{2, "two"}, {3, "other"}}},
        {"xx", {C::one, C::few, C::many, C::other}, {{1, "one"}, {2, "other"}, {5, "other"}}},
        // Exact 0/1/2 forms win over the category when they exist (en has no zero category).
        {"en", {C::zero, C::one, C::other}, {{0, "zero"}, {1, "one"}, {2, "other"}}},
    };
    for (const PluralCase& c : cases) {
        // selectPluralForm takes no locale and reads the current one, so this must come before the
        // selections of the row.
        intl::setCurrentLocale(QString::fromUtf8(c.locale));
        const intl::PluralForms forms = formsNamed(c.forms);
        for (const auto& [count, expected] : c.expected)
            EXPECT_EQ(intl::selectPluralForm(count, forms), QString::fromUtf8(expected))
                << c.locale << " count " << count;
    }
}

TEST_F(PluralSelection, CategoryNamesRoundTrip)
{
    EXPECT_EQ(intl::pluralCategoryFromName(u"few"), PluralCategory::few);
    EXPECT_EQ(intl::pluralCategoryFromName(u"other"), PluralCategory::other);
    // Matching is case-sensitive, and an unknown or empty name gives no value instead of falling
    // back to other.
    EXPECT_FALSE(intl::pluralCategoryFromName(u"Other").has_value());
    EXPECT_FALSE(intl::pluralCategoryFromName(u"").has_value());
}
