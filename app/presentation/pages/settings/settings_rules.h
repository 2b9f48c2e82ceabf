#pragma once

#include <QCoro/QCoroTask>
#include <QColor>
#include <QString>
#include <QStringList>

#include <exception>
#include <optional>

namespace zelmo {

class AppLocalizations;
class User;
struct DeviceSession;

// ---- sign-in sessions

// The device's name, else its system, else a word for a device.
QString sessionTitle(const DeviceSession& session);
// The subtitle lines: "os · vX" (when either is there), "IP: …" (when there), last activity and
// creation time.
QStringList sessionSubtitleLines(const DeviceSession& session);
// An ISO-8601 time as "dd MMM yyyy, HH:mm" in the chosen language, local time; "—" when missing, the text
// itself when it cannot be read.
QString formatSessionDate(const std::optional<QString>& isoText);
// The documented icon of a session's system ("android", "ios", "web", "macos", "windows", other).
uint sessionIcon(const DeviceSession& session);

// ---- the answer to "resend the confirmation e-mail"

struct ResendOutcome {
    QString text;
    bool failure = false;      // red, else green
    bool refreshUser = false;  // the address turned out confirmed: reload the user
};
// Success (no error code), "rate_limited", "email_already_verified", or another refusal with its
// message ("Error" when it has none).
ResendOutcome resendOutcome(const AppLocalizations& l10n, const std::optional<QString>& errorCode,
                            const QString& refusalMessage);

// ---- failures

// The server's "error" text of a refused request; none for failures that are not refusals.
std::optional<QString> refusalErrorText(const std::exception& e);
// Whether the failure is the server answering with a refusal (an HTTP status).
bool isServerRefusal(const std::exception& e);
// What a snack bar says of a failure that is not a refusal (no connection, an unreadable answer).
QString failureMessage(const std::exception& e);

// A failed call as the pages tell it: refused by the server (with its "error" code when the
// answer had one) or failed without an answer; every failure is caught, none escapes a page.
struct CallFailure {
    bool refusal = false;
    std::optional<QString> errorCode;
    QString message;
    // The server's "error" text, else the failure's own message.
    QString text() const { return errorCode.value_or(message); }
};
CallFailure describeFailure(const std::exception& e);

// Awaits a call; the failure when it failed.
QCoro::Task<std::optional<CallFailure>> failureOf(QCoro::Task<> call);

template <typename T>
struct CallResult {
    std::optional<T> value;
    std::optional<CallFailure> failure;
};
template <typename T>
QCoro::Task<CallResult<T>> resultOf(QCoro::Task<T> call)
{
    CallResult<T> result;
    try {
        result.value = co_await std::move(call);
    } catch (const std::exception& e) {
        result.failure = describeFailure(e);
    } catch (...) {
        result.failure = CallFailure{false, std::nullopt, QStringLiteral("Unknown error")};
    }
    co_return result;
}

// ---- blocked users

QString blockedUserTitle(const User& user);
std::optional<QString> blockedUserSubtitle(const User& user);
// The username, else the id: the name the unblock dialog asks about.
QString blockedUserHandle(const User& user);
// Six hexadecimal digits, with or without "#", as an opaque colour; grey otherwise.
QColor avatarBackground(const std::optional<QString>& text);

}  // namespace zelmo
