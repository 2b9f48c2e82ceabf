/*
 * Picks the overlay host, clock and timers for a page: the context's own if set, else a fallback.
 */
#include "presentation/pages/page_context.h"

// The overlay host's header needs the whole QWidget.
#include <QWidget>

#include "core/async/scheduler.h"
#include "core/time/clock.h"
#include "presentation/widgets/overlay_host.h"

namespace zelmo {

OverlayHost* PageContext::overlay(const QWidget* page) const
{
    // A QPointer turns null when its host is destroyed, so that case falls back too.
    if (overlayHost)
        return overlayHost.data();
    return OverlayHost::of(page);
}

const Clock& PageContext::now() const
{
    return clock ? *clock : Clock::current();
}

std::shared_ptr<Scheduler> PageContext::timers() const
{
    return scheduler ? scheduler : Scheduler::qtTimers();
}

}  // namespace zelmo
