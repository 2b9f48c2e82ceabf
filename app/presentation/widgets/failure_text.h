#pragma once

#include <QString>

#include <exception>

namespace zelmo {

// The text a screen shows for a failure: the server's own "error" text when a refused request
// carried one (so "Insufficient Vantles" and "email_not_verified" reach the user and the shared
// dialogs), else the exception's text, each without a leading "Exception: ".
QString failureText(const std::exception& e);
QString currentFailureText();  // call inside a catch block
// The text without a leading "Exception: ".
QString withoutExceptionPrefix(const QString& text);

}  // namespace zelmo
