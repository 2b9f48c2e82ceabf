#pragma once

#include <QString>

#include <array>
#include <optional>

namespace zelmo::intl {

enum class PluralCategory { zero, one, two, few, many, other };

// The forms of a plural message by category; Other is always present.
struct PluralForms {
    std::array<std::optional<QString>, 6> byCategory;

    const std::optional<QString>& form(PluralCategory c) const { return byCategory[static_cast<int>(c)]; }
    std::optional<QString>& form(PluralCategory c) { return byCategory[static_cast<int>(c)]; }
};

// "zero", "one", … "other"; none for any other word.
std::optional<PluralCategory> pluralCategoryFromName(QStringView name);

// The CLDR category of the count under the locale's rules. The locale name is matched like a
// catalogue's (canonical form, language part, aliases); a locale without rules gives Other.
PluralCategory pluralCategory(qint64 count, const QString& localeName);

// The form to show for the count under the current locale: an exact 0, 1 or 2 takes its own
// form when there is one, otherwise the category decides, falling back to Other.
const QString& selectPluralForm(qint64 count, const PluralForms& forms);

}  // namespace zelmo::intl
