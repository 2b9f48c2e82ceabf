/*
 * Turns failures into the text a user reads, and recognises the server answers that need their own
 * handling. An exception enters through failureText(), or through currentFailureText() inside a
 * catch block, and is sorted by its dynamic type: refused requests go on to requestFailureText(),
 * the rest are settled on the spot. The later functions work on text already produced and compare
 * it with fixed English phrases. A server reason therefore has to pass through unchanged, or those
 * comparisons stop matching. Nothing is kept between calls apart from one constant prefix.
 */
#include "presentation/failure_text.h"

#include "core/errors/app_exception.h"
#include "core/errors/value_errors.h"
#include "data/datasources/request_failure.h"
#include "data/local/sqlite/sql_error.h"
#include "texts/l10n/app_localizations.h"

namespace zelmo {

namespace {

QString requestFailureText(const RequestFailure& failure)
{
    const AppLocalizations l10n = AppLocalizations::current();
    // A reason from the server wins over the kind of failure: a 403 carrying "You cannot write in
    // this chat" returns exactly that text, which writeRefusalOf() can still match. A 404 without
    // a reason reaches the switch and, as badStatus, gives the sentence with the status number.
    if (auto reason = failure.serverReason()) {
        // The server names a missing point in English; the user reads it in their own language.
        if (failure.statusCode() == 404 && *reason == QLatin1String("Point not found"))
            return l10n.pointNotFound();
        return *reason;
    }
    switch (failure.kind()) {
    case RequestFailure::Kind::connectionError: return l10n.failureNoConnection();
    case RequestFailure::Kind::timeout: return l10n.failureTimedOut();
    case RequestFailure::Kind::badStatus: return l10n.failureServerStatus(failure.statusCode());
    case RequestFailure::Kind::cancelled:
    case RequestFailure::Kind::other: break;
    }
    return l10n.failureUnexpected();
}

}  // namespace

QString withoutExceptionPrefix(const QString& text)
{
    // One prefix at most is removed, and case matters: "Exception: Exception: x" becomes
    // "Exception: x".
    static const QString prefix = QStringLiteral("Exception: ");
    return text.startsWith(prefix) ? text.mid(prefix.size()) : text;
}

QString failureText(const std::exception& e)
{
    if (const auto* failure = dynamic_cast<const RequestFailure*>(&e))
        return requestFailureText(*failure);
    // The store's own texts name SQL statements: the user gets a sentence instead.
    if (const auto* store = dynamic_cast<const sql::SqlError*>(&e)) {
        return store->isDiskFull() ? AppLocalizations::current().storageFull()
                                   : AppLocalizations::current().failureUnexpected();
    }
    // An answer the client could not read, or a fault of its own: nothing the user can act on.
    if (dynamic_cast<const TypeError*>(&e) || dynamic_cast<const FormatException*>(&e) ||
        !dynamic_cast<const AppException*>(&e))
        return AppLocalizations::current().failureUnexpected();
    // The static cast holds because everything that is not an AppException has returned above.
    const auto& app = static_cast<const AppException&>(e);
    return app.message().isEmpty() ? AppLocalizations::current().failureUnexpected() : app.message();
}

QString currentFailureText()
{
    try {
        // A bare throw raises the exception being handled again, which recovers its type without a
        // parameter. With no exception being handled it ends the program through std::terminate.
        throw;
    } catch (const std::exception& e) {
        return failureText(e);
    } catch (...) {
        return AppLocalizations::current().failureUnexpected();
    }
}

bool isStorageFullFailure()
{
    try {
        throw;
    } catch (const sql::SqlError& e) {
        return e.isDiskFull();
    } catch (...) {
        return false;
    }
}

bool isInsufficientFundsError(const QString& text)
{
    // Matched in lower case and anywhere in the text, so capitals or words around the phrase do
    // not matter.
    const QString lower = text.toLower();
    return lower.contains(QLatin1String("insufficient funds")) || lower.contains(QLatin1String("insufficient vantles"));
}

bool isEmailNotVerifiedError(const QString& text)
{
    return text.contains(QLatin1String("email_not_verified"));
}

WriteRefusal writeRefusalOf(const QString& text)
{
    // The whole text must be equal, case included: with a leading "Exception: " still on it the
    // result is none, and sendFailureText() then returns the text as it came.
    if (text == QLatin1String("You are banned in this chat"))
        return WriteRefusal::banned;
    if (text == QLatin1String("You are temporarily banned in this chat"))
        return WriteRefusal::temporarilyBanned;
    if (text == QLatin1String("You cannot write in this chat"))
        return WriteRefusal::viewer;
    if (text == QLatin1String("Only the owner can write in this chat"))
        return WriteRefusal::ownerOnly;
    return WriteRefusal::none;
}

QString sendFailureText(const QString& text)
{
    const AppLocalizations l10n = AppLocalizations::current();
    switch (writeRefusalOf(text)) {
    case WriteRefusal::banned:
    case WriteRefusal::temporarilyBanned: return l10n.bannedFromChat();
    case WriteRefusal::viewer: return l10n.readOnlyViewer();
    case WriteRefusal::ownerOnly: return l10n.readOnlyOwnerOnly();
    case WriteRefusal::none: break;
    }
    return text;
}

}  // namespace zelmo
