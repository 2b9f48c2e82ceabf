/*
 * Runs an event delivery and logs any exception that escapes it instead of letting it travel
 * further.
 */
#include "core/errors/event_failure_guard.h"

#include <QDebug>
#include <QEvent>
#include <QObject>

#include <exception>

namespace zelmo {

namespace {
void logEscaped(const QObject* receiver, const QEvent* event, const char* what)
{
    // Both pointers may be null: the log then shows "none" for the receiver and -1 for the event
    // type.
    qCritical().noquote() << "An event handler failed and was stopped:" << what << "(receiver"
                          << (receiver ? receiver->metaObject()->className() : "none") << ", event"
                          << (event ? int(event->type()) : -1) << ")";
}
}  // namespace

bool deliverLoggingFailures(const std::function<bool()>& deliver, const QObject* receiver, const QEvent* event)
{
    try {
        return deliver();
    } catch (const std::exception& e) {
        logEscaped(receiver, event, e.what());
    } catch (...) {
        logEscaped(receiver, event, "unknown exception");
    }
    // After a failure the event is reported as not handled.
    return false;
}

}  // namespace zelmo
