#include "data/sync/sync_point.h"

#include <algorithm>
#include <utility>

namespace zelmo {

namespace {

constexpr qint64 kFirstSyncWindowMicroseconds = 48LL * 3600 * 1'000'000;
// A minute at the old end of two days is not worth a second answer: the request's own travel and
// a clock a few seconds off would ask for one each time.
constexpr qint64 kFirstWindowSlackMicroseconds = 60LL * 1'000'000;

}  // namespace

DateTime SyncPoint::justBefore(const DateTime& at)
{
    // What that millisecond already brought comes again with the next sync and is stored once.
    return at.addMilliseconds(-1).toUtc();
}

DateTime SyncPoint::syncStart(const std::optional<DateTime>& stored, const DateTime& now)
{
    return stored ? *stored : now.addMicroseconds(-kFirstSyncWindowMicroseconds);
}

bool SyncPoint::firstWindowShort(const DateTime& start, const DateTime& serverTime)
{
    return start.microsecondsSinceEpoch() >
           serverTime.microsecondsSinceEpoch() - kFirstSyncWindowMicroseconds + kFirstWindowSlackMicroseconds;
}

DateTime SyncPoint::afterSync(const DateTime& serverTime)
{
    return justBefore(serverTime);
}

QString SyncPoint::toStored(const DateTime& point)
{
    return point.toIso8601String();
}

std::optional<DateTime> SyncPoint::fromStored(const std::optional<QString>& stored)
{
    return stored ? DateTime::tryParse(*stored) : std::nullopt;
}

bool SyncPoint::onHandshake(quint64 handshake)
{
    m_registrationUnproven = true;
    if (handshake <= m_handshakesBeforeSync)
        return false;
    // A sync under way reads the server before the gap ends: one catch-up follows it.
    if (m_syncsRunning > 0) {
        m_catchUpDue = true;
        return false;
    }
    return true;
}

bool SyncPoint::onFrame()
{
    if (!std::exchange(m_registrationUnproven, false))
        return false;
    if (m_syncsRunning > 0) {
        m_catchUpDue = true;
        return false;
    }
    return true;
}

void SyncPoint::syncStarted(quint64 handshakes)
{
    ++m_syncsRunning;
    m_handshakesBeforeSync = handshakes;
}

SyncPoint::SyncEnd SyncPoint::syncEnded()
{
    if (--m_syncsRunning > 0)
        return {};
    return {true, std::exchange(m_catchUpDue, false)};
}

quint64 SyncPoint::beginLive(std::optional<DateTime> sentAt)
{
    m_liveEvents[m_nextLiveEvent].sentAt = sentAt;
    return m_nextLiveEvent++;
}

std::optional<DateTime> SyncPoint::finishLive(quint64 event, bool applied, const DateTime& now)
{
    if (!applied)
        hold();
    auto it = m_liveEvents.find(event);
    if (it == m_liveEvents.end())
        return std::nullopt;
    it->second.done = true;
    std::optional<DateTime> newest;
    while (!m_liveEvents.empty() && m_liveEvents.begin()->second.done) {
        if (const std::optional<DateTime>& at = m_liveEvents.begin()->second.sentAt;
            at && (!newest || at->isAfter(*newest)))
            newest = *at;
        m_liveEvents.erase(m_liveEvents.begin());
    }
    // Only after a sync of this session has stored its point, and not past an event that failed.
    const std::optional<DateTime> serverClock = serverNow(now);
    if (!newest || !m_point || !serverClock || m_failures != m_failuresAtPoint)
        return std::nullopt;
    // A message's own time may run ahead of the server's clock (or arrive out of order), so the
    // point never passes the server's time less a margin: what was sent meanwhile stays after it.
    DateTime next = justBefore(*newest);
    if (const DateTime bound = serverClock->addMicroseconds(-kServerTimeMarginMicroseconds).toUtc();
        next.isAfter(bound))
        next = bound;
    if (!next.isAfter(*m_point))
        return std::nullopt;
    m_point = next;
    return next;
}

void SyncPoint::pointStored(std::optional<DateTime> stored, quint64 failuresAtStart)
{
    m_point = stored;
    m_failuresAtPoint = failuresAtStart;
}

void SyncPoint::noteServerTime(const DateTime& serverTime, const DateTime& receivedAt)
{
    m_serverTimeAtSync = serverTime.toUtc();
    m_localMicrosAtSync = receivedAt.microsecondsSinceEpoch();
}

std::optional<DateTime> SyncPoint::serverNow(const DateTime& now) const
{
    if (!m_serverTimeAtSync)
        return std::nullopt;
    // A device clock set back meanwhile adds nothing rather than moving the estimate backwards.
    const qint64 elapsed = std::max<qint64>(0, now.microsecondsSinceEpoch() - m_localMicrosAtSync);
    return m_serverTimeAtSync->addMicroseconds(elapsed);
}

void SyncPoint::reset()
{
    m_catchUpDue = false;
    m_registrationUnproven = false;
    m_liveEvents.clear();
    m_point.reset();
    m_serverTimeAtSync.reset();
    m_failuresAtPoint = m_failures;
}

}  // namespace zelmo
