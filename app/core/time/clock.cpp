#include "core/time/clock.h"

#include <chrono>

namespace zelmo {

namespace {
std::shared_ptr<Clock>& installed()
{
    static std::shared_ptr<Clock> clock = std::make_shared<SystemClock>();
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

ScopedFixedClock::ScopedFixedClock(DateTime at) : m_clock(std::make_shared<FixedClock>(at))
{
    Clock::install(m_clock);
}

ScopedFixedClock::~ScopedFixedClock()
{
    Clock::install(nullptr);
}

}  // namespace zelmo
