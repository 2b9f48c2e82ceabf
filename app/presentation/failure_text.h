#pragma once

#include <QString>

#include <exception>

namespace zelmo {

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

// Server failure texts that have their own explanation (and dialog).
bool isInsufficientFundsError(const QString& text);
bool isEmailNotVerifiedError(const QString& text);
// Why the server refused a send that the user may not write in the chat: sending again would
// fail again.
enum class WriteRefusal { none, banned, temporarilyBanned, viewer, ownerOnly };
WriteRefusal writeRefusalOf(const QString& text);
// The text shown for a failed send: the client's own sentence in the user's language where it
// has one for the server's reason, else the reason as the server gave it.
QString sendFailureText(const QString& text);

}  // namespace zelmo
