#pragma once

class QObject;

namespace zelmo {

// For measuring how long the window does not answer: off unless ZELMO_STALL_PROBE is set, then a
// 10 ms timer whose lateness is the time the event loop was away. Each gap of at least the
// variable's value in ms (16 when it is no number) is logged under zelmo.stall as
// "event loop stalled N ms (on the CPU C ms, pre-empted P times, blocked B times, disk reads R,
// writes W)": what the window's thread did in the gap (on Linux). Blocked counts its own waits (the
// disk, a lock), the event loop's idle wait among them. The longest is logged when the parent goes.
void startStallProbeIfAsked(QObject* parent);

}  // namespace zelmo
