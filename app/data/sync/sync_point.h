#pragma once

#include "core/time/date_time.h"

#include <QString>
#include <QtGlobal>

#include <chrono>
#include <map>
#include <optional>

namespace zelmo {

// Where the sync point may stand, and when the server must be read again: the rules of the
// sync service without its store, network or timers (the service asks, and does the I/O).
//
// - Every socket handshake completed after the last sync began is followed by a catch-up, and
//   so is the first frame after a handshake (the server has shown it took the registration
//   only then: what it stored for the user before may be in neither the stream nor a catch-up
//   answered earlier). A catch-up asked for while a sync runs comes once, after the last one.
// - Live events that arrive while a sync runs are held, and go out in arrival order after it.
// - The live point moves up to a message's time only once every event received up to it is
//   applied, never past the server's estimated clock less a margin, never before a sync stored
//   a point, and not at all after a live event failed until a sync began after the failure.
// - A point always stands a millisecond before the time it follows (a sync answer's or a
//   message's): the server may store another message within that same millisecond.
class SyncPoint {
public:
    // The live point stays this far behind the server's estimated clock: the estimate lags by a
    // request's travel, and a frame may still be on its way.
    static constexpr qint64 kServerTimeMarginMicroseconds = 10LL * 1'000'000;
    // A point moved by live events is written at most this often: a busy channel would
    // otherwise add a write to every message.
    static constexpr std::chrono::milliseconds kWriteInterval{1000};

    // Where a sync starts: the stored point, or without one (the store holds no chats yet) the
    // last two days before `now`.
    static DateTime syncStart(const std::optional<DateTime>& stored, const DateTime& now);
    // Whether a first sync that began at `start` left out more than a minute of the two days
    // before its answer's server time: `now` was a device clock ahead of the server's.
    static bool firstWindowShort(const DateTime& start, const DateTime& serverTime);
    // Where the point stands after a sync whose answer the server stamped `serverTime` was
    // applied in full.
    static DateTime afterSync(const DateTime& serverTime);
    // A point as the store keeps it, and back (none: none stored, or not a time).
    static QString toStored(const DateTime& point);
    static std::optional<DateTime> fromStored(const std::optional<QString>& stored);

    // A handshake (numbered from 1) completed: whether a catch-up starts now.
    bool onHandshake(quint64 handshake);
    // A frame arrived: whether a catch-up starts now (the first frame after a handshake).
    bool onFrame();
    // A sync begins, after `handshakes` handshakes of the socket.
    void syncStarted(quint64 handshakes);
    struct SyncEnd {
        bool last = false;     // no other sync runs: the held events go out
        bool catchUp = false;  // a catch-up was asked for meanwhile: it starts now
    };
    SyncEnd syncEnded();
    // Whether live events are held now.
    bool holdsEvents() const { return m_syncsRunning > 0; }
    int syncsRunning() const { return m_syncsRunning; }

    // A live event arrived (with its message's server time, when it is a message that has one):
    // its place in the order.
    quint64 beginLive(std::optional<DateTime> sentAt);
    // A live event was applied (or failed): the point it moves the live point to, if it moves.
    std::optional<DateTime> finishLive(quint64 event, bool applied, const DateTime& now);
    // Something live may be missing from the store: the point stays until a sync covers it.
    void hold() { ++m_failures; }
    // Failures so far; a sync that began at this count covers them once its point is stored.
    quint64 failures() const { return m_failures; }
    // A sync's stored point as read back (none: none stored), for a sync begun at `failuresAtStart`.
    void pointStored(std::optional<DateTime> stored, quint64 failuresAtStart);
    // The server's time of an answer and this device's clock when it came.
    void noteServerTime(const DateTime& serverTime, const DateTime& receivedAt);
    // The server's clock at the device's `now`, as estimated from the last answer; none before one.
    std::optional<DateTime> serverNow(const DateTime& now) const;
    std::optional<DateTime> point() const { return m_point; }

    // Sign-out: nothing of the session stays but the count of syncs still running.
    void reset();

private:
    // A millisecond back, in UTC.
    static DateTime justBefore(const DateTime& at);

    quint64 m_handshakesBeforeSync = 0;  // when the last sync began
    bool m_catchUpDue = false;
    bool m_registrationUnproven = false;
    int m_syncsRunning = 0;

    struct LiveEvent {
        bool done = false;
        std::optional<DateTime> sentAt;  // messages only
    };
    std::map<quint64, LiveEvent> m_liveEvents;  // by arrival, until every earlier one is done
    quint64 m_nextLiveEvent = 0;
    std::optional<DateTime> m_point;             // as last stored or moved
    std::optional<DateTime> m_serverTimeAtSync;  // the last answer's server time
    qint64 m_localMicrosAtSync = 0;              // this device's clock when that answer came
    quint64 m_failures = 0;
    quint64 m_failuresAtPoint = 0;  // failures already covered by the stored point
};

}  // namespace zelmo
