#pragma once

#include <QString>

#include <exception>
#include <memory>

class QWidget;

namespace zelmo {

class AppNavigator;
class AppRouter;

// The one reader of failures for every screen.
//
// The text a screen shows for a failure: the server's own "error" text when a refused request
// carried one (so "Insufficient Vantles" and "email_not_verified" reach the user and the shared
// dialogs); a plain sentence in the user's language when no answer came (no connection, time-out)
// or the answer gave no reason; the message of the client's own failures. Never a type name or a
// wrapper prefix such as "Exception: ".
QString failureText(const std::exception& e);
QString currentFailureText();  // call inside a catch block
// Whether the local store failed because its disk is full (a sentence, never SQL, is shown for
// it); call inside a catch block.
bool isStorageFullFailure();
// The text without a leading "Exception: ".
QString withoutExceptionPrefix(const QString& text);

// Opens the insufficient-funds dialog (needs a router for its top-up) or the unverified-e-mail
// dialog when the failure text calls for one. True when a dialog opened: the caller then shows
// nothing else and keeps what the user typed.
bool openFailureDialog(QWidget* context, AppRouter* router, const QString& text);
bool openFailureDialog(QWidget* context, std::shared_ptr<AppNavigator> navigator, const QString& text);

}  // namespace zelmo
