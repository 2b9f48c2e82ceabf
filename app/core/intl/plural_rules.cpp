/*
 * Chooses the plural form of a message with the help of ICU's plural rules. selectPluralForm()
 * tries the exact counts first, then asks pluralCategory() for the category under the current
 * locale. That goes through rulesFor(), which matches the locale name against ICU's list and keeps
 * the rules of the last name in a static cache.
 */
#include "core/intl/plural_rules.h"

#include "core/intl/locale_names.h"

#include <QSet>

#include <unicode/locid.h>
#include <unicode/plurrule.h>
#include <unicode/strenum.h>

#include <memory>

namespace zelmo::intl {

namespace {

const QSet<QString>& localesWithRules()
{
    // Filled on first use and kept for the life of the process. When ICU reports an error, the
    // names gathered up to then remain, possibly none.
    static const QSet<QString> names = [] {
        QSet<QString> out;
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::StringEnumeration> e(icu::PluralRules::getAvailableLocales(status));
        if (U_FAILURE(status) || !e)
            return out;
        while (const char* name = e->next(nullptr, status)) {
            if (U_FAILURE(status))
                break;
            out.insert(QString::fromLatin1(name));
        }
        return out;
    }();
    return names;
}

// Rules of the last locale asked for: the locale changes rarely, counts are shown often.
struct CachedRules {
    QString locale;
    std::unique_ptr<icu::PluralRules> rules;  // null: no rules, every count is Other
};

const icu::PluralRules* rulesFor(const QString& localeName)
{
    static CachedRules cache;
    // Tells an unused cache from one filled for an empty locale name, which would compare equal.
    static bool filled = false;
    if (filled && cache.locale == localeName)
        return cache.rules.get();
    cache.locale = localeName;
    // Cleared before the search, so a failure leaves null for this locale instead of the previous
    // locale's rules. The null is cached as well. A returned pointer is valid only until a call
    // with another name.
    cache.rules.reset();
    filled = true;
    const auto verified = verifiedLocale(localeName, [](const QString& c) { return localesWithRules().contains(c); });
    if (verified) {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::PluralRules> rules(
            icu::PluralRules::forLocale(icu::Locale(verified->toLatin1().constData()), status));
        if (U_SUCCESS(status))
            cache.rules = std::move(rules);
    }
    return cache.rules.get();
}

}  // namespace

std::optional<PluralCategory> pluralCategoryFromName(QStringView name)
{
    static const std::pair<const char16_t*, PluralCategory> names[] = {
        {u"zero", PluralCategory::zero}, {u"one", PluralCategory::one},   {u"two", PluralCategory::two},
        {u"few", PluralCategory::few},   {u"many", PluralCategory::many}, {u"other", PluralCategory::other}};
    for (const auto& [word, category] : names) {
        if (name == QStringView(word))
            return category;
    }
    return std::nullopt;
}

PluralCategory pluralCategory(qint64 count, const QString& localeName)
{
    const icu::PluralRules* rules = rulesFor(localeName);
    if (!rules)
        return PluralCategory::other;
    std::string keyword;
    rules->select(static_cast<double>(count)).toUTF8String(keyword);
    // ICU answers with a keyword such as "few"; one outside the six known names counts as Other.
    return pluralCategoryFromName(QString::fromStdString(keyword)).value_or(PluralCategory::other);
}

const QString& selectPluralForm(qint64 count, const PluralForms& forms)
{
    using C = PluralCategory;
    const QString& other = *forms.form(C::other);
    // The explicit reference return type avoids a copy; the result refers into forms and must not
    // outlive it.
    auto formOr = [&](C c) -> const QString& { return forms.form(c) ? *forms.form(c) : other; };

    // Exact counts come before the rules because a language may lack the category: English puts 0
    // under Other, so its zero form would otherwise not be shown.
    if (count == 0 && forms.form(C::zero))
        return *forms.form(C::zero);
    if (count == 1 && forms.form(C::one))
        return *forms.form(C::one);
    if (count == 2 && forms.form(C::two))
        return *forms.form(C::two);

    // Here the category covers more than the number it is named after: in Russian 21 falls under
    // One and takes that form.
    switch (pluralCategory(count, currentLocale())) {
    case C::zero: return formOr(C::zero);
    case C::one: return formOr(C::one);
    // A missing Two form falls back to Few before Other. In Slovenian 102 has the category Two, so
    // a message with only Few and Other shows Few.
    case C::two: return forms.form(C::two) ? *forms.form(C::two) : formOr(C::few);
    case C::few: return formOr(C::few);
    case C::many: return formOr(C::many);
    case C::other: break;
    }
    return other;
}

}  // namespace zelmo::intl
