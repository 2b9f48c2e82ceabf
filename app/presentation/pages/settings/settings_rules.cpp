/*
 * Turns sign-in sessions, blocked users and failed requests into the texts, icons and colours
 * shown by the settings pages. The functions keep no state of their own, and each works through
 * fallbacks until something presentable is left, such as device name, then system, then a general
 * word. Failures meet in describeFailure, which joins the refusal test, the server's error text
 * and a readable message into one CallFailure. failureOf awaits a call and hands back such a value
 * in place of the exception, so its callers need no try block.
 */
#include "presentation/pages/settings/settings_rules.h"

#include "core/config/app_config.h"

#include "core/errors/app_exception.h"
#include "core/theme/material_icons.h"
#include "core/theme/tokens.h"
#include "core/time/date_time.h"
#include "core/utils/color_utils.h"
#include "data/datasources/request_failure.h"
#include "domain/entities/device_session.h"
#include "domain/entities/user.h"
#include "texts/intl/messages_all.h"
#include "texts/l10n/app_localizations.h"
#include "presentation/failure_text.h"

#include <QTimeZone>

#include <unicode/dtfmtsym.h>
#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <memory>

namespace zelmo {

namespace {

// Folds a missing text and an empty one into the same empty string, so that the session functions
// need a single isEmpty() test for both.
QString nonEmpty(const std::optional<QString>& text)
{
    return text.value_or(QString());
}

}  // namespace

QString sessionTitle(const DeviceSession& session)
{
    QString device = nonEmpty(session.deviceName);
    if (!device.isEmpty())
        return device;
    QString os = nonEmpty(session.os);
    if (!os.isEmpty())
        return os;
    return AppLocalizations::current().sessionDevice();
}

// Gives two to four lines: last activity and creation are added even without a date, where
// formatSessionDate supplies a dash, while the system and IP lines appear only when they have
// content.
QStringList sessionSubtitleLines(const DeviceSession& session)
{
    QStringList lines;
    const QString os = nonEmpty(session.os);
    const QString version = nonEmpty(session.appVersion);
    if (!os.isEmpty() || !version.isEmpty())
        lines << os + (version.isEmpty() ? QString() : QStringLiteral(" · ") + AppConfig::versionLabel(version));
    const QString ip = nonEmpty(session.lastIp);
    if (!ip.isEmpty())
        lines << QStringLiteral("IP: ") + ip;
    const AppLocalizations l10n = AppLocalizations::current();
    lines << l10n.securityLastActivity(formatSessionDate(session.lastSeenAt));
    lines << l10n.securityCreatedAt(formatSessionDate(session.createdAt));
    return lines;
}

QString formatSessionDate(const std::optional<QString>& isoText)
{
    if (!isoText)
        return QStringLiteral("—");
    const std::optional<DateTime> parsed = DateTime::tryParse(*isoText);
    if (!parsed)
        return *isoText;
    UErrorCode status = U_ZERO_ERROR;
    // Month names in the chosen language, also where the label around falls back to English; the
    // Gregorian calendar and Latin digits, as every other date of the application.
    const icu::Locale locale(
        (intl::textsLanguage() + QStringLiteral("@calendar=gregorian;numbers=latn")).toLatin1().constData());
    // The fixed pattern gives "05 Mar 2024, 14:07" in English. When ICU cannot build the format,
    // status reports a failure and the unformatted ISO text is shown.
    icu::SimpleDateFormat format(icu::UnicodeString(u"dd MMM yyyy, HH:mm"), locale, status);
    if (U_FAILURE(status))
        return *isoText;
    // Where the months are numbered ("12月"), the language's own order of the parts reads right.
    int32_t months = 0;
    // getShortMonths also writes the length of the array into months; the array stays owned by the
    // format's symbols. A first month such as "1月" starts with a digit and takes the branch below,
    // "Jan" does not.
    const icu::UnicodeString* shortMonths = format.getDateFormatSymbols()->getShortMonths(months);
    if (months > 0 && u_isdigit(shortMonths[0].char32At(0))) {
        std::unique_ptr<icu::DateTimePatternGenerator> generator(
            icu::DateTimePatternGenerator::createInstance(locale, status));
        // If the generator or its pattern fails, the fixed pattern stays in force and a date is
        // still shown.
        if (U_SUCCESS(status)) {
            // The letters only name the wanted fields; the generator chooses their order and
            // punctuation for the locale.
            const icu::UnicodeString best = generator->getBestPattern(icu::UnicodeString(u"yyyyMMMdHHmm"), status);
            if (U_SUCCESS(status))
                format.applyPattern(best);
        }
        status = U_ZERO_ERROR;
    }
    // Local time of this system, whatever ICU took as its default zone.
    const QByteArray zone = QTimeZone::systemTimeZoneId();
    // The format takes ownership of the new zone, so nothing is deleted here.
    format.adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zone.constData())));
    icu::UnicodeString out;
    format.format(UDate(parsed->millisecondsSinceEpoch()), out);
    // Both string types hold UTF-16, so the units are copied as they are. The length is passed
    // because the ICU buffer need not end in a zero.
    return QString(reinterpret_cast<const QChar*>(out.getBuffer()), out.length());
}

// The comparison ignores case, so "Android" and "android" give the same icon; a missing or unknown
// system falls through to the general devices icon.
uint sessionIcon(const DeviceSession& session)
{
    const QString os = nonEmpty(session.os).toLower();
    if (os == QLatin1String("android"))
        return MaterialIcons::android;
    if (os == QLatin1String("ios"))
        return MaterialIcons::phoneIphone;
    if (os == QLatin1String("web"))
        return MaterialIcons::language;
    if (os == QLatin1String("macos"))
        return MaterialIcons::laptopMac;
    if (os == QLatin1String("windows"))
        return MaterialIcons::laptopWindows;
    return MaterialIcons::devices;
}

ResendOutcome resendOutcome(const AppLocalizations& l10n, const std::optional<QString>& errorCode,
                            const QString& refusalMessage)
{
    if (!errorCode)
        return {l10n.resendVerificationSuccess(), false, false};
    if (*errorCode == QLatin1String("rate_limited"))
        return {l10n.resendVerificationRateLimit(), true, false};
    // An address already confirmed is no failure to the user, but the cached user is out of date,
    // hence the refresh flag.
    if (*errorCode == QLatin1String("email_already_verified"))
        return {l10n.emailAlreadyVerified(), false, true};
    return {refusalMessage.isEmpty() ? QStringLiteral("Error") : refusalMessage, true, false};
}

bool isServerRefusal(const std::exception& e)
{
    // Casting the pointer gives null for another exception type, where casting the reference would
    // throw.
    const auto* failure = dynamic_cast<const RequestFailure*>(&e);
    return failure && failure->kind() == RequestFailure::Kind::badStatus && failure->response();
}

std::optional<QString> refusalErrorText(const std::exception& e)
{
    if (!isServerRefusal(e))
        return std::nullopt;
    // The static_cast relies on the check above having proved the type; keep the two together.
    return static_cast<const RequestFailure&>(e).serverReason();
}

QString failureMessage(const std::exception& e)
{
    return failureText(e);
}

CallFailure describeFailure(const std::exception& e)
{
    return CallFailure{isServerRefusal(e), refusalErrorText(e), failureMessage(e)};
}

// The task is taken by value, so this coroutine's frame owns it for as long as the wait lasts. An
// empty result means success.
QCoro::Task<std::optional<CallFailure>> failureOf(QCoro::Task<> call)
{
    try {
        co_await std::move(call);
    } catch (const std::exception& e) {
        co_return describeFailure(e);
    } catch (...) {
        // What does not derive from std::exception cannot be passed to describeFailure, so it
        // counts as no refusal and carries no error code.
        co_return CallFailure{false, std::nullopt, currentFailureText()};
    }
    co_return std::nullopt;
}

QString blockedUserTitle(const User& user)
{
    if (user.name() && !user.name()->isEmpty())
        return *user.name();
    // With neither name nor username the id stands in: user 42 is titled "@42".
    return QStringLiteral("@") + blockedUserHandle(user);
}

std::optional<QString> blockedUserSubtitle(const User& user)
{
    if (user.username() && !user.username()->isEmpty())
        return QStringLiteral("@") + *user.username();
    return std::nullopt;
}

QString blockedUserHandle(const User& user)
{
    if (user.username() && !user.username()->isEmpty())
        return *user.username();
    return QString::number(user.id());
}

// Surrounding blanks and one leading "#" are dropped before the length test, so " #1A2B3C " is
// read as 1A2B3C. Three-digit and eight-digit forms fail that test and give grey.
QColor avatarBackground(const std::optional<QString>& text)
{
    const QColor& grey = AppColors::grey;
    if (!text)
        return grey;
    QString hex = text->trimmed();
    if (hex.startsWith(QLatin1Char('#')))
        hex.remove(0, 1);
    if (hex.size() != 6)
        return grey;
    const std::optional<QColor> c = parseHexColor(hex);
    return c ? *c : grey;
}

}  // namespace zelmo
