/*
 * Holds the rules for events apart from any widget: checks and suggestions for the create form,
 * the status of an event at a given time, and limits on token requests and scanned codes. The time
 * is passed in and never read from the clock here, so the same input gives the same answer.
 * eventStatusAt() is the base of the status rules: eventsAsOf() applies it to a list, and
 * nextEventStatusChange() tells when that list will next be out of date. Only the two small
 * classes at the end keep state between calls.
 */
#include "presentation/pages/points/event_rules.h"

#include "core/theme/tokens.h"
#include "core/utils/text_rules.h"

#include <QRegularExpression>

#include <limits>

namespace zelmo {

EventFieldError validateEventTitle(const QString& text)
{
    return text.trimmed().isEmpty() ? EventFieldError::titleRequired : EventFieldError::none;
}

EventFieldError validateEventReward(const QString& text)
{
    // Digits beyond what a number holds are still a number, and too large.
    static const QRegularExpression digits(QStringLiteral("^\\d+$"));
    // The length test comes first because 18 digits always fit a qint64, while longer ones may not
    // and toLongLong() would then return 0.
    if (digits.match(text).hasMatch() && (text.size() > 18 || text.toLongLong() > kMaxEventReward))
        return EventFieldError::rewardTooLarge;
    const auto v = parseWholeNumber(text);
    return !v || *v < 0 ? EventFieldError::rewardInvalid : EventFieldError::none;
}

// Empty, unreadable and 0 all count as missing. 1 to 100 pass; 101 is over the limit.
EventFieldError validateEventMaxParticipants(const QString& text)
{
    const auto v = parseWholeNumber(text);
    if (!v || *v < 1)
        return EventFieldError::maxRequired;
    return *v > 100 ? EventFieldError::maxLimit : EventFieldError::none;
}

// Text that is not a number counts as 0 and gives no bank; 50 for 20 participants gives 1000. The
// overflow test divides instead of multiplying, and runs only once max is known to be above 0.
qint64 eventBankTotal(const QString& rewardText, const QString& maxText)
{
    const qint64 reward = parseWholeNumber(rewardText).value_or(0);
    const qint64 max = parseWholeNumber(maxText).value_or(0);
    // The form only shows the bank for values it accepts; keep the product in range anyway.
    if (reward <= 0 || max <= 0 || reward > std::numeric_limits<qint64>::max() / max)
        return 0;
    return reward * max;
}

DateTime suggestedEventStart(const std::optional<DateTime>& start, const DateTime& now)
{
    return start ? *start : now.addSeconds(3600);
}

DateTime suggestedEventEnd(const std::optional<DateTime>& end, const std::optional<DateTime>& start,
                           const DateTime& now)
{
    if (end)
        return *end;
    return (start ? *start : now).addSeconds(3LL * 3600);
}

// With an end of 17:00, a new start at 18:00 moves the end to 19:00. An end equal to the start is
// kept.
std::optional<DateTime> endAfterNewStart(const DateTime& start, const std::optional<DateTime>& end)
{
    if (end && end->isBefore(start))
        return start.addSeconds(3600);
    return end;
}

// Missing dates are tested first because the later tests dereference both. An end equal to the
// start passes, and so does a start in the past as long as the end is not.
EventDatesCheck checkEventDates(const std::optional<DateTime>& start, const std::optional<DateTime>& end,
                                const DateTime& now)
{
    if (!start || !end)
        return EventDatesCheck::selectDates;
    if (end->isBefore(*start))
        return EventDatesCheck::endBeforeStart;
    if (end->isBefore(now))
        return EventDatesCheck::endInPast;
    return EventDatesCheck::ok;
}

// The order decides which reason is given: someone who has already taken part in a full event gets
// alreadyParticipated, not full. It reads the status the event carries, not the time.
EventParticipation eventParticipation(const Event& event, bool viewerIsOwner)
{
    if (event.status() != QLatin1String("active") || viewerIsOwner)
        return EventParticipation::none;
    if (event.hasParticipated())
        return EventParticipation::alreadyParticipated;
    if (event.participantsCount() >= event.maxParticipants())
        return EventParticipation::full;
    if (!event.isChatMember())
        return EventParticipation::joinChatFirst;
    return EventParticipation::getQr;
}

bool canDeleteEvent(const Event& event, bool viewerIsOwner)
{
    return viewerIsOwner && event.status() != QLatin1String("completed");
}

// An upcoming event from 18:00 to 20:00 becomes active at 18:00 sharp and completed at 20:00
// sharp. The end is tested first, so one whose whole period has passed goes straight to completed.
// Other statuses are returned unchanged.
QString eventStatusAt(const Event& event, const DateTime& now)
{
    const QString& status = event.status();
    const bool upcoming = status == QLatin1String("upcoming");
    if (!upcoming && status != QLatin1String("active"))
        return status;
    if (!now.isBefore(event.endsAt()))
        return QStringLiteral("completed");
    if (upcoming && !now.isBefore(event.startsAt()))
        return QStringLiteral("active");
    return status;
}

QList<Event> eventsAsOf(const QList<Event>& events, const DateTime& now)
{
    QList<Event> out;
    out.reserve(events.size());
    for (const Event& e : events) {
        Event::Data data = e.data();
        data.status = eventStatusAt(e, now);
        out.append(Event(std::move(data)));
    }
    return out;
}

// Only times strictly after now count, so a change due at this very moment is not returned again.
// With one event active until 17:30 and another starting at 18:00, the answer at 17:00 is 17:30;
// nullopt means no change lies ahead.
std::optional<DateTime> nextEventStatusChange(const QList<Event>& events, const DateTime& now)
{
    std::optional<DateTime> next;
    const auto consider = [&](const DateTime& at) {
        if (at.isAfter(now) && (!next || at.isBefore(*next)))
            next = at;
    };
    for (const Event& e : events) {
        const QString status = eventStatusAt(e, now);
        if (status == QLatin1String("upcoming"))
            consider(e.startsAt());
        if (status == QLatin1String("upcoming") || status == QLatin1String("active"))
            consider(e.endsAt());
    }
    return next;
}

EventStatusStyle eventStatusStyle(const QString& status)
{
    if (status == QLatin1String("active"))
        return {"eventStatusActive", AppColors::success};
    if (status == QLatin1String("upcoming"))
        return {"eventStatusUpcoming", AppColors::warning};
    // Any other status gets the completed look too.
    return {"eventStatusCompleted", AppColors::grey};
}

QString formatEventTime(const DateTime& time)
{
    const DateTime t = time.toLocal();
    return twoDigits(t.day()) + u'.' + twoDigits(t.month()) + u' ' + twoDigits(t.hour()) + u':' + twoDigits(t.minute());
}

// 9.9 seconds left gives 9, an expiry that has passed gives 0, and 90 seconds is capped at 60.
int qrSecondsLeft(const std::optional<DateTime>& expiry, const DateTime& now)
{
    if (!expiry)
        return 0;
    const qint64 seconds = expiry->differenceMicroseconds(now) / 1'000'000;  // truncated toward zero
    return int(std::clamp<qint64>(seconds, 0, 60));
}

bool qrCountdownUrgent(int secondsLeft)
{
    return secondsLeft <= 10;
}

// The colon is optional and the last two digits are the minutes, so "930" reads as 9:30. "9" alone
// and "24:00" are refused.
std::optional<QTime> parseTypedTime(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("^([0-9]{1,2}):?([0-9]{2})$"));
    const QRegularExpressionMatch m = pattern.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    const int hour = m.captured(1).toInt(), minute = m.captured(2).toInt();
    if (hour > 23 || minute > 59)
        return std::nullopt;
    return QTime(hour, minute);
}

bool QrTokenThrottle::mayRequest(qint64 nowMs) const
{
    return !m_inFlight && nowMs >= nextAllowedMs(nowMs);
}

// The gap is counted from the start of the last request, not its end. With a start at 1000 and a
// minimum of 5000, asking at 3000 gives 6000 and asking at 7000 gives 7000.
qint64 QrTokenThrottle::nextAllowedMs(qint64 nowMs) const
{
    return m_lastStartMs ? std::max(nowMs, *m_lastStartMs + m_minimumMs) : nowMs;
}

// Must be followed by finished(), on failure as well, or mayRequest() keeps refusing.
void QrTokenThrottle::started(qint64 nowMs)
{
    m_inFlight = true;
    m_lastStartMs = nowMs;
}

void QrTokenThrottle::finished()
{
    m_inFlight = false;
}

// Lets one code through and refuses the rest while m_handled is set, even different ones. An empty
// code does not use up that one chance.
bool ScannedCodeFilter::accept(const QString& code)
{
    if (m_handled || code.isEmpty())
        return false;
    m_handled = true;
    return true;
}

}  // namespace zelmo
