/*
 * Works out what a chat row shows from its message: run edges, quote parts, time label, sender
 * name and colours, plus the map square of an event. The functions keep no state between calls, so
 * they can be used in any order. Where neighbours matter, the list must be ordered newest first.
 * Text that does not parse gives an empty optional or a default colour, not an error.
 */
#include "presentation/pages/chat/message_rules.h"

#include <cmath>

#include "core/theme/theme.h"
#include "core/utils/color_utils.h"
#include "core/utils/text_rules.h"
#include "texts/l10n/app_localizations.h"

namespace zelmo {

namespace {

const QLatin1String kQuotePrefix("> @");

// Only the neighbour's type is tested, because runFlagsAt returns before this call when m itself
// is a system message.
bool breaksRun(const Message& m, const Message& neighbour)
{
    return neighbour.type() == MessageType::system || neighbour.senderId() != m.senderId();
}

}  // namespace

RunFlags runFlagsAt(const QList<Message>& newestFirst, qsizetype index)
{
    const Message& m = newestFirst.at(index);
    if (m.type() == MessageType::system)
        return {};
    RunFlags flags;
    // The bounds tests come first, so at() is not asked for a neighbour outside the list. With
    // senders 7, 7, 9, index 0 ends the run but does not start it, and index 1 starts it but does
    // not end it.
    flags.endsRun = index == 0 || breaksRun(m, newestFirst.at(index - 1));
    flags.startsRun = index + 1 >= newestFirst.size() || breaksRun(m, newestFirst.at(index + 1));
    return flags;
}

std::optional<ParsedReply> parseReply(const QString& content)
{
    if (!content.startsWith(kQuotePrefix))
        return std::nullopt;
    const qsizetype newline = content.indexOf(QLatin1Char('\n'));
    if (newline < 0)
        return std::nullopt;
    // Position 3 is just past the prefix. In "> @ann: hi" followed by a newline and "ok", the
    // newline is at 10, so the header is "ann: hi", the author "ann" and the text "hi".
    const QString header = content.mid(3, newline - 3);
    const qsizetype colon = header.indexOf(QLatin1String(": "));
    if (colon < 0)
        return std::nullopt;
    ParsedReply reply;
    reply.author = header.left(colon);
    reply.text = header.mid(colon + 2);
    QString body = content.mid(newline + 1);
    qsizetype start = 0;
    // Drops further line breaks as well as spaces, so a body of only white space becomes empty.
    while (start < body.size() && body.at(start).isSpace())
        ++start;
    reply.body = body.mid(start);
    return reply;
}

QString getMessageBody(const QString& content)
{
    return messageOwnText(content);
}

TimeWords TimeWords::from(const AppLocalizations& l10n)
{
    return {l10n.yesterday(),
            {l10n.dayMon(), l10n.dayTue(), l10n.dayWed(), l10n.dayThu(), l10n.dayFri(), l10n.daySat(), l10n.daySun()}};
}

namespace {
// The local wall-clock time written as UTC: one look-up of the zone's offset, then the date and
// the time are plain arithmetic (a local QDateTime asks the zone again for each field).
QDateTime wallClockOf(const DateTime& time)
{
    const DateTime local = time.toLocal();
    return QDateTime::fromMSecsSinceEpoch(local.millisecondsSinceEpoch() + local.timeZoneOffsetSeconds() * 1000,
                                          Qt::UTC);
}
}  // namespace

QString formatMessageTime(const DateTime& time, const DateTime& now, const TimeWords& words)
{
    const QDateTime local = wallClockOf(time);
    const QDate day = local.date();
    // Calendar days, not 24-hour spans: a daylight-saving day has 23 or 25 hours.
    const qint64 d = day.daysTo(wallClockOf(now).date());
    QString clock = twoDigits(local.time().hour()) + QLatin1Char(':') + twoDigits(local.time().minute());
    if (d == 0)
        return clock;
    if (d == 1)
        return words.yesterday + QLatin1Char(' ') + clock;
    // Negative differences land here too, so a later date gets its weekday. dayOfWeek() counts
    // from 1 for Monday, hence the minus 1.
    if (d < 7)
        return words.weekdays.at(size_t(day.dayOfWeek() - 1)) + QLatin1Char(' ') + clock;
    return QString::number(day.year()) + QLatin1Char('-') + twoDigits(day.month()) + QLatin1Char('-') +
           twoDigits(day.day()) + QLatin1Char(' ') + clock;
}

bool isOwnMessage(const Message& message, std::optional<qint64> userId)
{
    // Compared as numbers: equal numbers are exactly those that print the same text, and a row
    // is looked up on every frame.
    return userId && message.senderId() == *userId;
}

bool isLocalCopy(const Message& message)
{
    return message.id().startsWith(QLatin1String("local-"));
}

QString senderDisplayName(const Message& message)
{
    if (const auto& sender = message.sender()) {
        if (sender->name() && !sender->name()->isEmpty())
            return *sender->name();
        if (sender->username() && !sender->username()->isEmpty())
            return *sender->username();
    }
    return QString::number(message.senderId());
}

QList<Message> withOwnCard(const QList<Message>& messages, const std::optional<MessageSender>& own)
{
    if (!own)
        return messages;
    // Runs on every state of the open chat: the list is copied only when a message needs the card.
    QList<Message> out = messages;
    // at() reads without detaching; the first write through out[i] is what separates the copy from
    // messages.
    for (qsizetype i = 0; i < out.size(); ++i) {
        const Message& m = out.at(i);
        if (!m.sender() && m.senderId() == own->id() && m.type() != MessageType::system) {
            out[i] = m.copyWith({.sender = own});
        }
    }
    return out;
}

QColor senderAvatarColor(const Message& message)
{
    // Only red, green and blue are carried over, so the avatar colour is opaque whatever alpha was
    // parsed.
    if (const auto& sender = message.sender(); sender && sender->avatarColor()) {
        if (const auto color = parseHexColor(*sender->avatarColor()))
            return QColor(color->red(), color->green(), color->blue());
    }
    return AppColors::blueGrey600;
}

QColor chatColorOrDefault(const QString& text)
{
    return parseHexColor(text).value_or(AppColors::defaultChat);
}

int backgroundPatternNumber(qint64 background)
{
    // The cap is applied in 64 bits before narrowing, so a huge number gives 99 and does not wrap.
    return background <= 0 ? 1 : int(std::min<qint64>(background, 99));
}

// A latitude of 41.234 becomes 4123.4, rounds up to 4124 and gives 41.24 - 0.005 = 41.235, the
// middle of the cell from 41.23 to 41.24.
QPointF eventSquareCentre(double lat, double lng)
{
    // x is latitude, y longitude.
    return {std::ceil(lat * 100) / 100 - 0.005, std::ceil(lng * 100) / 100 - 0.005};
}

bool isEventSquare(double squareLat, double squareLng, QPointF eventCentre)
{
    // Neighbouring centres lie 0.01 apart, so this tolerance absorbs floating-point error without
    // matching the next cell.
    return std::abs(squareLat - eventCentre.x()) < 0.001 && std::abs(squareLng - eventCentre.y()) < 0.001;
}

}  // namespace zelmo
