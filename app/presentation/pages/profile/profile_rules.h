#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace zelmo {

class AppLocalizations;

// The rules of the profile editor, free of widgets.
namespace ProfileRules {

inline constexpr int kMinNameLength = 2;
inline constexpr int kMaxBioLength = 500;  // UTF-16 code units

// The message under the name field, or nothing when the trimmed name is acceptable.
std::optional<QString> nameError(const QString& text, const AppLocalizations& l10n);
// The message under the bio field: more than 500 code units is too long.
std::optional<QString> bioError(const QString& text, const AppLocalizations& l10n);

// The language the editor starts with. A UI still in English follows the user's stored language
// (when it is one of the UI languages): the UI switches to it at once.
struct OpeningLanguage {
    QString language;
    bool switchUi = false;
};
OpeningLanguage openingLanguage(const QString& currentUi, const QString& stored);

// The language menu's codes: Russian, English, then the rest ordered by their own names.
const QStringList& languageMenuCodes();
// A language's name in itself; an unknown code is shown as itself.
QString languageName(const QString& code);

}  // namespace ProfileRules

}  // namespace zelmo
