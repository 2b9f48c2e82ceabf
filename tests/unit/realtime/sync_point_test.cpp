/*
 * Drives a SyncPoint through scripted steps and checks its answer after each one. run() turns a
 * step into one call and the answer into a short word, while the device's clock and the failure
 * count seen at the last sync start are carried from step to step. The scripts cover when a
 * handshake or a first frame asks for a catch-up, when live events are held back, and how far the
 * stored point may move as live events finish.
 */
#include "data/sync/sync_point.h"

#include <gtest/gtest.h>

#include <vector>

using namespace zelmo;

namespace {

// One step against a SyncPoint and what it answers ("" when it answers nothing).
enum class Op {
    Handshake,   // a: its number -> "catch-up" or "-"
    Frame,       // -> "catch-up" or "-"
    SyncStart,   // a: handshakes so far; the failures then are the sync's start
    SyncEnd,     // -> "last", "last+catch-up" or "-"
    Holds,       // -> "held" or "free"
    ServerTime,  // a: the server's time, b: the device's when it came (seconds)
    Now,         // a: the device's clock (seconds)
    Stored,      // a: the point the sync stored (ms), -1 for none
    Begin,       // a: the message's time (ms), -1 for an event without one -> its number
    Finish,      // a: the event, b: 1 applied, 0 failed -> "point=<ms>" or "-"
    // Counts as a failure: a sync that was already running cannot release the point again by
    // storing its own.
    Hold,
    Reset,
};
// The meaning and unit of a and b depend on the op, as listed above. Each answer is compared, so
// leaving expect out demands an empty one.
struct Step {
    Op op;
    qint64 a = 0;
    qint64 b = 0;
    const char* expect = "";
};

// The zero of all times in the scripts, for the server and the device alike. It lets them use
// small offsets, negative ones too.
const DateTime kBase = DateTime::utc(2026, 12, 15, 12);

DateTime at(qint64 ms)
{
    return kBase.addMilliseconds(ms);
}

// now and failuresAtStart belong to the caller because they must last beyond one step: a clock set
// by Now is used by a later Finish.
QString run(SyncPoint& p, const Step& s, DateTime& now, quint64& failuresAtStart)
{
    switch (s.op) {
    case Op::Handshake: return p.onHandshake(quint64(s.a)) ? QStringLiteral("catch-up") : QStringLiteral("-");
    case Op::Frame: return p.onFrame() ? QStringLiteral("catch-up") : QStringLiteral("-");
    case Op::SyncStart:
        // The number says which handshakes this sync already covers. After a start with 2,
        // handshake 2 asks for nothing and handshake 3 asks for a catch-up.
        p.syncStarted(quint64(s.a));
        // Read at the start and handed back with the stored point. A failure that happens in
        // between makes the two counts differ, which shows that the sync did not cover it.
        failuresAtStart = p.failures();
        return {};
    case Op::SyncEnd: {
        const SyncPoint::SyncEnd end = p.syncEnded();
        // A "-" means that another sync still runs. The catch-up is looked at only for the last
        // one, so several requests end in a single catch-up.
        return !end.last ? QStringLiteral("-") : end.catchUp ? QStringLiteral("last+catch-up") : QStringLiteral("last");
    }
    case Op::Holds: return p.holdsEvents() ? QStringLiteral("held") : QStringLiteral("free");
    // Pairs the two clocks. With the server at 100 s when the device read 0 s, a device clock of 5
    // s puts the server at 105 s; less ten seconds, the point may reach 95 s and a message at 200
    // s gives point=95000. A device clock of -30 s leaves the estimate at 100 s, so the limit is
    // 90 s.
    case Op::ServerTime: p.noteServerTime(at(s.a * 1000), at(s.b * 1000)); return {};
    case Op::Now: now = at(s.a * 1000); return {};
    case Op::Stored: p.pointStored(s.a < 0 ? std::nullopt : std::optional(at(s.a)), failuresAtStart); return {};
    // Numbers count up from 0 in the order of beginning, and go on counting across syncs. Finish
    // uses them to name its event.
    case Op::Begin: return QString::number(p.beginLive(s.a < 0 ? std::nullopt : std::optional(at(s.a))));
    case Op::Finish: {
        // Events may finish out of order, but the point follows the unbroken run from the oldest.
        // With 0 at 60 s, 1 without a time and 2 at 70 s, finishing 2 moves nothing, finishing 0
        // gives 59999, and finishing 1 gives 69999, since 2 is already done.
        const std::optional<DateTime> moved = p.finishLive(quint64(s.a), s.b != 0, now);
        if (!moved)
            return QStringLiteral("-");
        // The time returned must also be the one the object now holds.
        EXPECT_EQ(p.point(), moved);
        return QStringLiteral("point=%1")
            .arg((moved->microsecondsSinceEpoch() - kBase.microsecondsSinceEpoch()) / 1000);
    }
    case Op::Hold: p.hold(); return {};
    case Op::Reset: p.reset(); return {};
    }
    // Reached by no listed op; it gives the function a return value on every path.
    return {};
}

}  // namespace

TEST(SyncPoint, FollowsTheRulesOfCatchUpsHeldEventsAndTheLivePoint)
{
    struct Case {
        const char* rule;
        std::vector<Step> steps;
    };
    // A sync stored its point at 50 s, with the server's clock at 100 s when the device's read 0 s.
    const std::vector<Step> synced{
        {Op::ServerTime, 100, 0}, {Op::SyncStart, 0}, {Op::Stored, 50'000}, {Op::SyncEnd, 0, 0, "last"}};
    // Puts the four steps of a finished sync in front. They count in the step number of a failure
    // message, so step 4 is the first one written in the case itself.
    const auto after = [&synced](std::vector<Step> steps) {
        std::vector<Step> all = synced;
        all.insert(all.end(), steps.begin(), steps.end());
        return all;
    };
    // In the failure case, event 0 fails, so applying event 1 leaves the point where it was. A
    // sync begun afterwards stores 75 s and frees it, and event 2 at 80 s then gives 79999. In the
    // sign-out case the reset comes while a sync runs: its end must be a plain "last", although a
    // first frame had asked for a catch-up before.
    const Case cases[] = {
        {"a handshake completed after the last sync began is caught up on, one before it is not",
         {{Op::Handshake, 1, 0, "catch-up"},
          {Op::SyncStart, 2},
          {Op::SyncEnd, 0, 0, "last"},
          {Op::Handshake, 2, 0, "-"},
          {Op::Handshake, 3, 0, "catch-up"}}},
        {"handshakes while syncs run give one catch-up, after the last of them",
         {{Op::SyncStart, 0},
          {Op::SyncStart, 0},
          {Op::Handshake, 1, 0, "-"},
          {Op::Handshake, 2, 0, "-"},
          {Op::SyncEnd, 0, 0, "-"},
          {Op::SyncEnd, 0, 0, "last+catch-up"},
          {Op::SyncStart, 2},
          {Op::SyncEnd, 0, 0, "last"}}},
        {"the first frame after a handshake is caught up on, later frames are not",
         {{Op::Frame, 0, 0, "-"},
          {Op::Handshake, 1, 0, "catch-up"},
          {Op::SyncStart, 1},
          {Op::SyncEnd, 0, 0, "last"},
          {Op::Frame, 0, 0, "catch-up"},
          {Op::Frame, 0, 0, "-"}}},
        {"a first frame while a sync runs is caught up on after it",
         {{Op::Handshake, 1, 0, "catch-up"},
          {Op::SyncStart, 1},
          {Op::Frame, 0, 0, "-"},
          {Op::SyncEnd, 0, 0, "last+catch-up"},
          {Op::SyncStart, 1},
          {Op::Frame, 0, 0, "-"},
          {Op::SyncEnd, 0, 0, "last"}}},
        {"live events are held while any sync runs",
         {{Op::Holds, 0, 0, "free"},
          {Op::SyncStart, 0},
          {Op::SyncStart, 0},
          {Op::SyncEnd, 0, 0, "-"},
          {Op::Holds, 0, 0, "held"},
          {Op::SyncEnd, 0, 0, "last"},
          {Op::Holds, 0, 0, "free"}}},
        {"the point moves to a millisecond before a message once every earlier event is applied",
         after({{Op::Begin, 60'000, 0, "0"},
                {Op::Begin, -1, 0, "1"},
                {Op::Begin, 70'000, 0, "2"},
                {Op::Finish, 2, 1, "-"},
                {Op::Finish, 0, 1, "point=59999"},
                {Op::Finish, 1, 1, "point=69999"}})},
        {"the point never passes the server's estimated clock less ten seconds, nor goes back",
         after({{Op::Now, 5},
                {Op::Begin, 200'000, 0, "0"},
                {Op::Finish, 0, 1, "point=95000"},
                {Op::Begin, 80'000, 0, "1"},
                {Op::Finish, 1, 1, "-"}})},
        {"a device clock set back does not move the server's estimate back",
         after({{Op::Now, -30}, {Op::Begin, 200'000, 0, "0"}, {Op::Finish, 0, 1, "point=90000"}})},
        {"without a stored point, or a server time, the point does not move",
         {{Op::Begin, 60'000, 0, "0"},
          {Op::Finish, 0, 1, "-"},
          {Op::SyncStart, 0},
          {Op::Stored, 50'000},
          {Op::SyncEnd, 0, 0, "last"},
          {Op::Begin, 60'000, 0, "1"},
          {Op::Finish, 1, 1, "-"}}},
        {"after a failed event the point waits for a sync begun after it", after({{Op::Begin, 60'000, 0, "0"},
                                                                                  {Op::Finish, 0, 0, "-"},
                                                                                  {Op::Begin, 70'000, 0, "1"},
                                                                                  {Op::Finish, 1, 1, "-"},
                                                                                  {Op::SyncStart, 0},
                                                                                  {Op::Stored, 75'000},
                                                                                  {Op::SyncEnd, 0, 0, "last"},
                                                                                  {Op::Begin, 80'000, 0, "2"},
                                                                                  {Op::Finish, 2, 1, "point=79999"}})},
        {"a sync begun before a failure does not cover it", after({{Op::SyncStart, 0},
                                                                   {Op::Hold},
                                                                   {Op::Stored, 55'000},
                                                                   {Op::SyncEnd, 0, 0, "last"},
                                                                   {Op::Begin, 60'000, 0, "0"},
                                                                   {Op::Finish, 0, 1, "-"}})},
        {"sign-out forgets the point, the server's time and a catch-up asked for",
         after({{Op::Handshake, 1, 0, "catch-up"},
                {Op::SyncStart, 1},
                {Op::Frame, 0, 0, "-"},
                {Op::Reset},
                {Op::SyncEnd, 0, 0, "last"},
                {Op::Begin, 60'000, 0, "0"},
                {Op::Finish, 0, 1, "-"},
                {Op::Frame, 0, 0, "-"}})},
    };
    for (const Case& c : cases) {
        // Each case starts with a new object and with the device's clock at zero, so cases cannot
        // affect one another. Steps within a case do build on each other, so the first failing
        // step is the one to look at.
        SyncPoint point;
        DateTime now = kBase;
        quint64 failuresAtStart = 0;
        for (size_t i = 0; i < c.steps.size(); ++i)
            EXPECT_EQ(run(point, c.steps[i], now, failuresAtStart), QString::fromUtf8(c.steps[i].expect))
                << c.rule << ", step " << i;
    }
}
