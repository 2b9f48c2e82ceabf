/*
 * Keeps the process-wide hooks behind a mutex and calls whichever are set when a detached task
 * starts, fails or ends.
 */
#include "core/async/detached.h"

#include <mutex>

namespace zelmo::detail {

namespace {
std::mutex g_mutex;
DetachedHooks g_hooks;

// Returns a copy, so a hook runs with the mutex released and may itself call setDetachedHooks
// without deadlock.
DetachedHooks hooks()
{
    const std::lock_guard lock(g_mutex);
    return g_hooks;
}
}  // namespace

void logDetachedFailure(const QString& label, const QString& text, quint64 origin)
{
    qWarning().noquote() << "[" + label + "] failed:" << text;
    if (const auto failed = hooks().failed)
        failed(label, text, origin);
}

void setDetachedHooks(DetachedHooks hooks)
{
    const std::lock_guard lock(g_mutex);
    g_hooks = hooks;
}

quint64 detachedStarted()
{
    const auto started = hooks().started;
    return started ? started() : 0;
}

void detachedEnded(quint64 origin)
{
    if (const auto ended = hooks().ended)
        ended(origin);
}

}  // namespace zelmo::detail
