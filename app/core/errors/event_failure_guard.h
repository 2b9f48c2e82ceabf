#pragma once

#include <functional>

class QEvent;
class QObject;

namespace zelmo {

// Runs one event delivery; an exception that escapes it (a slot, a click handler, a page
// builder) is logged with the receiver and event type instead of ending the program, and the
// event counts as not handled.
bool deliverLoggingFailures(const std::function<bool()>& deliver, const QObject* receiver, const QEvent* event);

}  // namespace zelmo
