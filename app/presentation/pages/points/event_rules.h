#pragma once

// The rules of a point's events, free of widgets: the creation form's checks and dates, the
// participation control a card shows, the QR sheet's countdown and token throttle, and the
// scanner's de-duplication.

#include "core/time/date_time.h"
#include "core/utils/text_rules.h"
#include "domain/entities/event.h"

#include <QColor>
#include <QList>
#include <QSet>
#include <QString>
#include <QTime>

#include <optional>

namespace zelmo {

// ---- creation form

// The message a field shows, or none when it is valid.
enum class EventFieldError { none, titleRequired, rewardInvalid, rewardTooLarge, maxRequired, maxLimit };
// The most a participant may be rewarded, as the server takes it.
inline constexpr qint64 kMaxEventReward = 10000;
EventFieldError validateEventTitle(const QString& text);
EventFieldError validateEventReward(const QString& text);           // an integer 0..kMaxEventReward
EventFieldError validateEventMaxParticipants(const QString& text);  // an integer 1..100
// reward × maximum participants, each 0 when not a number.
qint64 eventBankTotal(const QString& rewardText, const QString& maxText);

// What the pickers suggest: the start, else now + 1 h; the end, else (the start, else now) + 3 h.
DateTime suggestedEventStart(const std::optional<DateTime>& start, const DateTime& now);
DateTime suggestedEventEnd(const std::optional<DateTime>& end, const std::optional<DateTime>& start,
                           const DateTime& now);
// A new start moves an end that lies before it to one hour after it.
std::optional<DateTime> endAfterNewStart(const DateTime& start, const std::optional<DateTime>& end);

// A time of day typed as "H:mm", "HH:mm" or "HHmm" (surrounding spaces ignored); nullopt otherwise.
std::optional<QTime> parseTypedTime(const QString& text);

enum class EventDatesCheck { ok, selectDates, endBeforeStart, endInPast };
// Both times needed; the end may equal the start but not precede it, and must not be past.
EventDatesCheck checkEventDates(const std::optional<DateTime>& start, const std::optional<DateTime>& end,
                                const DateTime& now);

// ---- cards

// The one participation control an active event's card shows a visitor, in this precedence.
enum class EventParticipation { none, alreadyParticipated, full, joinChatFirst, getQr };
EventParticipation eventParticipation(const Event& event, bool viewerIsOwner);
// The owner may delete an event that is not completed.
bool canDeleteEvent(const Event& event, bool viewerIsOwner);

// The status as the clock reads it now: the server's word from the last load, moved on once the
// start ("active") or the end ("completed") has passed; it never moves back, and a status the
// client does not know stays as it is.
QString eventStatusAt(const Event& event, const DateTime& now);
// The events with their statuses as of now.
QList<Event> eventsAsOf(const QList<Event>& events, const DateTime& now);
// The first start or end after now at which one of the statuses moves on; none when none will.
std::optional<DateTime> nextEventStatusChange(const QList<Event>& events, const DateTime& now);

struct EventStatusStyle {
    const char* message;  // eventStatusActive, eventStatusUpcoming or eventStatusCompleted
    QColor color;
};
EventStatusStyle eventStatusStyle(const QString& status);

// "dd.MM HH:mm" in local time.
QString formatEventTime(const DateTime& time);

// ---- QR sheet

// Whole seconds from now until the expiry (truncated), clamped to 0..60; 0 without an expiry.
int qrSecondsLeft(const std::optional<DateTime>& expiry, const DateTime& now);
// The countdown turns red at 10 seconds and fewer.
bool qrCountdownUrgent(int secondsLeft);

// When the sheet may ask for a new token: never while a request runs, and not again within the
// minimum interval of the last request (a clock running ahead of the server's would otherwise
// see every fresh token as expired and ask once a second without end).
class QrTokenThrottle {
public:
    explicit QrTokenThrottle(qint64 minimumIntervalMs = 5000) : m_minimumMs(minimumIntervalMs) {}
    bool mayRequest(qint64 nowMs) const;
    // The time a request may start at or after now.
    qint64 nextAllowedMs(qint64 nowMs) const;
    void started(qint64 nowMs);
    void finished();
    bool inFlight() const { return m_inFlight; }

private:
    qint64 m_minimumMs;
    std::optional<qint64> m_lastStartMs;
    bool m_inFlight = false;
};

// ---- scanner

// The scanner hands back the first code it reads; later and repeated detections are ignored.
class ScannedCodeFilter {
public:
    // True only for the first non-empty code.
    bool accept(const QString& code);
    bool handled() const { return m_handled; }

private:
    bool m_handled = false;
};

}  // namespace zelmo
