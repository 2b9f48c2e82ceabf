#pragma once

class QObject;

namespace zelmo {

// For measuring how long the window does not answer: off unless ZELMO_STALL_PROBE is set, then a
// 10 ms timer whose lateness is the time the event loop was away. Each gap of at least the
// variable's value in ms (16 when it is no number) is logged under zelmo.stall as
// "event loop stalled N ms", and the longest when the parent goes.
void startStallProbeIfAsked(QObject* parent);

}  // namespace zelmo
