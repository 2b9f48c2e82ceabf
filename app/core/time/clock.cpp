/*
 * Keeps two replaceable time sources, one for wall-clock microseconds and one for steady
 * milliseconds. Each sits in its own function-local slot, which current() reads and install()
 * overwrites without a lock. A reference from current() must not be kept across install(), which
 * may destroy the old source.
 */
#include "core/time/clock.h"

#include <QtGlobal>

#include <chrono>

#ifdef Q_OS_LINUX
#include <time.h>
#endif

namespace zelmo {

namespace {
std::shared_ptr<Clock>& installed()
{
    // Built on first use, so code running during static initialization still finds a clock.
    static std::shared_ptr<Clock> clock = std::make_shared<SystemClock>();
    return clock;
}

std::shared_ptr<SteadyClock>& installedSteady()
{
    static std::shared_ptr<SteadyClock> clock = std::make_shared<SystemSteadyClock>();
    return clock;
}
}  // namespace

const Clock& Clock::current()
{
    return *installed();
}

void Clock::install(std::shared_ptr<Clock> clock)
{
    installed() = clock ? std::move(clock) : std::make_shared<SystemClock>();
}

qint64 SystemClock::nowMicroseconds() const
{
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

const SteadyClock& SteadyClock::current()
{
    return *installedSteady();
}

void SteadyClock::install(std::shared_ptr<SteadyClock> clock)
{
    installedSteady() = clock ? std::move(clock) : std::make_shared<SystemSteadyClock>();
}

qint64 SystemSteadyClock::nowMilliseconds() const
{
#ifdef Q_OS_LINUX
    // The monotonic clock stops while the machine is suspended; the boot clock does not.
    timespec ts{};
    // If the boot clock cannot be read, control falls through to steady_clock below.
    if (clock_gettime(CLOCK_BOOTTIME, &ts) == 0)
        return qint64(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
#endif
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

ScopedFixedClock::ScopedFixedClock(DateTime at) : m_clock(std::make_shared<FixedClock>(at))
{
    Clock::install(m_clock);
}

ScopedFixedClock::~ScopedFixedClock()
{
    // Nested scopes do not stack: ending the inner one already brings back the system clock.
    Clock::install(nullptr);
}

}  // namespace zelmo
