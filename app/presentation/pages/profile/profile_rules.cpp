/*
 * Checks the editor's name and bio, picks the language it opens with and supplies the names and
 * order of the language menu. The functions depend only on their arguments, the supported
 * languages and tables built once on first use. The menu order relies on languageName, so changing
 * a name in the table can move its entry.
 */
#include "presentation/pages/profile/profile_rules.h"

#include "core/locale/locale_service.h"
#include "texts/l10n/app_localizations.h"

#include <QHash>

#include <algorithm>

namespace zelmo::ProfileRules {

std::optional<QString> nameError(const QString& text, const AppLocalizations& l10n)
{
    // Only the trimmed text counts: "   " is reported as missing and " A " as too short. Lengths
    // are UTF-16 code units, so one emoji stored as a surrogate pair already reaches the minimum
    // of 2.
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return l10n.nameRequired();
    if (trimmed.size() < kMinNameLength)
        return l10n.nameTooShort();
    return std::nullopt;
}

std::optional<QString> bioError(const QString& text, const AppLocalizations& l10n)
{
    // Unlike the name, the bio is measured untrimmed, so trailing spaces count: 500 units pass and
    // 501 fail.
    if (text.size() > kMaxBioLength)
        return l10n.bioTooLong();
    return std::nullopt;
}

OpeningLanguage openingLanguage(const QString& currentUi, const QString& stored)
{
    const QString english = QStringLiteral("en");
    // With the UI in "en" and a supported "de" stored, the result is {"de", true}. A UI already in
    // "fr" stays {"fr", false} whatever is stored, so a language other than English is not
    // overridden.
    if (currentUi == english && stored != english && LocaleService::isSupported(stored))
        return {stored, true};
    return {currentUi, false};
}

namespace {

const QHash<QString, QString>& names()
{
    static const QHash<QString, QString> table{
        {QStringLiteral("en"), QStringLiteral("English")},
        {QStringLiteral("ru"), QStringLiteral("Русский")},
        {QStringLiteral("zh"), QStringLiteral("中文")},
        {QStringLiteral("es"), QStringLiteral("Español")},
        {QStringLiteral("fr"), QStringLiteral("Français")},
        {QStringLiteral("de"), QStringLiteral("Deutsch")},
        {QStringLiteral("tr"), QStringLiteral("Türkçe")},
        {QStringLiteral("uz"), QStringLiteral("O'zbek")},
        {QStringLiteral("it"), QStringLiteral("Italiano")},
        {QStringLiteral("el"), QStringLiteral("Ελληνικά")},
        {QStringLiteral("pt"), QStringLiteral("Português")},
        {QStringLiteral("ar"), QStringLiteral("العربية")},
        {QStringLiteral("fa"), QStringLiteral("فارسی")},
        {QStringLiteral("he"), QStringLiteral("עברית")},
        {QStringLiteral("ja"), QStringLiteral("日本語")},
        {QStringLiteral("th"), QStringLiteral("ภาษาไทย")},
        {QStringLiteral("vi"), QStringLiteral("Tiếng Việt")},
        {QStringLiteral("id"), QStringLiteral("Bahasa Indonesia")},
        {QStringLiteral("ms"), QStringLiteral("Bahasa Melayu")},
        {QStringLiteral("hi"), QStringLiteral("हिन्दी")},
        {QStringLiteral("pl"), QStringLiteral("Polski")},
        {QStringLiteral("fi"), QStringLiteral("Suomi")},
        {QStringLiteral("da"), QStringLiteral("Dansk")},
        {QStringLiteral("nl"), QStringLiteral("Nederlands")},
        {QStringLiteral("no"), QStringLiteral("Norsk")},
    };
    return table;
}

}  // namespace

QString languageName(const QString& code)
{
    // The second argument is the fallback, so a code without an entry comes back unchanged instead
    // of as an empty string.
    return names().value(code, code);
}

const QStringList& languageMenuCodes()
{
    static const QStringList codes = [] {
        QStringList rest;
        for (const QString& code : LocaleService::supportedCodes()) {
            // These two are put in front by hand below, so leaving them in would list them twice.
            if (code != QLatin1String("ru") && code != QLatin1String("en"))
                rest << code;
        }
        // Plain code-unit order of the names, not a locale's collation.
        std::sort(rest.begin(), rest.end(),
                  [](const QString& a, const QString& b) { return languageName(a) < languageName(b); });
        return QStringList{QStringLiteral("ru"), QStringLiteral("en")} + rest;
    }();
    return codes;
}

}  // namespace zelmo::ProfileRules
