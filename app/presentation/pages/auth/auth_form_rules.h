#pragma once

#include <QString>

#include <optional>

namespace zelmo {

// The sign-in, registration and password-reset forms' rules. Each validator gives the message to
// show under its field, or nothing when the text is valid. Nothing is trimmed.
namespace AuthFormRules {

std::optional<QString> validateEmail(const QString& text);
std::optional<QString> validatePassword(const QString& text);
std::optional<QString> validateName(const QString& text);
std::optional<QString> validateConfirmation(const QString& text, const QString& password);

// The whole-text e-mail pattern: letters, digits, "_", "-" and "." before the "@"; dot-separated
// domain parts of letters, digits, "_" and "-"; a last part of 2 to 4 such characters.
bool isEmailShaped(const QString& text);

// The form's horizontal padding for the width available: centred 480 wide above 600, else 24.
double horizontalPadding(double width);
inline constexpr int verticalPadding = 32;

}  // namespace AuthFormRules

}  // namespace zelmo
