#pragma once

#include "core/time/date_time.h"
#include "domain/entities/message.h"

#include <QColor>
#include <QPointF>
#include <QList>
#include <QString>

#include <array>
#include <optional>

namespace zelmo {

class AppLocalizations;

// Where a message stands in its run (consecutive non-system messages of one sender) in a list
// ordered newest first: endsRun marks the newest (lowest) message of a run, startsRun the oldest.
struct RunFlags {
    bool endsRun = true;
    bool startsRun = true;
    bool operator==(const RunFlags&) const = default;
};
RunFlags runFlagsAt(const QList<Message>& newestFirst, qsizetype index);

// A reply's quote line: "> @author: quoted text\n" before the reply's own text.
struct ParsedReply {
    QString author;
    QString text;
    QString body;
    bool operator==(const ParsedReply&) const = default;
};
std::optional<ParsedReply> parseReply(const QString& content);
// The message's own text: the content without a leading quote line.
QString getMessageBody(const QString& content);

// The words the time label uses, in the current language.
struct TimeWords {
    QString yesterday;
    std::array<QString, 7> weekdays;  // Monday first
    static TimeWords from(const AppLocalizations& l10n);
};
// "09:05" today, "Yesterday 09:05", the weekday for 2 to 6 days back and for later dates,
// "2025-03-07 09:05" from 7 days back. Calendar days in local time.
QString formatMessageTime(const DateTime& time, const DateTime& now, const TimeWords& words);

// The signed-in user's own message (the sender's id is the user's).
bool isOwnMessage(const Message& message, std::optional<qint64> userId);
// A copy that exists only here (a send not yet confirmed, or failed): the server knows no such id.
bool isLocalCopy(const Message& message);
// The sender's name, else username, else id.
QString senderDisplayName(const Message& message);
// The signed-in user's copies that carry no sender card (made here before the card was read, or
// stored so) take `own`, so they show the user's avatar as the server's copies do.
QList<Message> withOwnCard(const QList<Message>& messages, const std::optional<MessageSender>& own);
// The sender's avatar colour, blue grey (AppColors::blueGrey600) when unset or unreadable.
QColor senderAvatarColor(const Message& message);
// The chat's colour, the default chat colour when the text is not a colour.
QColor chatColorOrDefault(const QString& text);
// The background pattern shown for a chat's background number (1 when none was chosen).
int backgroundPatternNumber(qint64 background);

// The centre of the 0.01-degree cell holding an event (rounded up, then half a cell back).
QPointF eventSquareCentre(double lat, double lng);
// A square (by its centre) is the event's own square when both coordinates lie within 0.001 of
// the event square's centre.
bool isEventSquare(double squareLat, double squareLng, QPointF eventCentre);

}  // namespace zelmo
