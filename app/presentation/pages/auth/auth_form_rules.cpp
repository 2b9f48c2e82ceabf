/*
 * Checks form text and returns the first failing rule's message in the current UI language, or
 * nothing. Emptiness is tested before the narrower rule, so an empty field is reported as missing
 * rather than malformed. The layout's side padding rule sits here as well.
 */
#include "presentation/pages/auth/auth_form_rules.h"

#include "texts/l10n/app_localizations.h"

#include <QRegularExpression>

namespace zelmo::AuthFormRules {

namespace {

AppLocalizations texts()
{
    return AppLocalizations::current();
}

}  // namespace

bool isEmailShaped(const QString& text)
{
    // "[\w-\.]" written so that the range-looking "-" is a literal hyphen (same meaning), and \w
    // kept to ASCII letters, digits and "_" as the rule states.
    static const QRegularExpression pattern(
        QStringLiteral(R"(\A[A-Za-z0-9_\-.]+@([A-Za-z0-9_\-]+\.)+[A-Za-z0-9_\-]{2,4}\z)"));
    return pattern.match(text).hasMatch();
}

std::optional<QString> validateEmail(const QString& text)
{
    if (text.isEmpty())
        return texts().emailRequired();
    if (!isEmailShaped(text))
        return texts().emailInvalid();
    return std::nullopt;
}

std::optional<QString> validatePassword(const QString& text)
{
    if (text.isEmpty())
        return texts().passwordRequired();
    // size() counts UTF-16 units, so a character outside the basic plane counts as two.
    if (text.size() < 6)
        return texts().passwordTooShort();
    return std::nullopt;
}

std::optional<QString> validateName(const QString& text)
{
    if (text.isEmpty())
        return texts().nameRequired();
    if (text.size() < 2)
        return texts().nameTooShort();
    return std::nullopt;
}

std::optional<QString> validateConfirmation(const QString& text, const QString& password)
{
    if (text.isEmpty())
        return texts().confirmPasswordRequired();
    if (text != password)
        return texts().passwordsNoMatch();
    return std::nullopt;
}

double horizontalPadding(double width)
{
    // 700 gives 110 at each side; exactly 600 still gives 24.
    return width > 600 ? (width - 480) / 2 : 24;
}

}  // namespace zelmo::AuthFormRules
