#pragma once

#include "core/time/date_time.h"

#include <memory>

namespace zelmo {

// Source of "now" for everything that reads the current time, replaceable in tests.
class Clock {
public:
    virtual ~Clock() = default;
    virtual qint64 nowMicroseconds() const = 0;

    // The installed clock (the system clock unless one was installed).
    static const Clock& current();
    // Installs a clock; nullptr restores the system clock. UI thread only.
    static void install(std::shared_ptr<Clock> clock);
};

class SystemClock : public Clock {
public:
    qint64 nowMicroseconds() const override;
};

// A clock that stands still until moved.
class FixedClock : public Clock {
public:
    explicit FixedClock(DateTime at) : m_us(at.microsecondsSinceEpoch()) {}
    qint64 nowMicroseconds() const override { return m_us; }
    void set(DateTime at) { m_us = at.microsecondsSinceEpoch(); }
    void advanceMicroseconds(qint64 us) { m_us += us; }

private:
    qint64 m_us;
};

// Milliseconds from an arbitrary start that never step and keep counting while the machine
// sleeps: how long ago something was measured, whatever the device's clock and a suspend did
// meanwhile. Replaceable in tests.
class SteadyClock {
public:
    virtual ~SteadyClock() = default;
    virtual qint64 nowMilliseconds() const = 0;

    // The installed source (the system's unless one was installed).
    static const SteadyClock& current();
    // Installs a source; nullptr restores the system's. UI thread only.
    static void install(std::shared_ptr<SteadyClock> clock);
};

class SystemSteadyClock : public SteadyClock {
public:
    qint64 nowMilliseconds() const override;
};

// A steady source that moves only when told to (a test steps over a sleep).
class ManualSteadyClock : public SteadyClock {
public:
    qint64 nowMilliseconds() const override { return m_ms; }
    void advanceMilliseconds(qint64 ms) { m_ms += ms; }

private:
    qint64 m_ms = 1'000'000;
};

// Installs a fixed clock for a scope, then restores the system clock.
class ScopedFixedClock {
public:
    explicit ScopedFixedClock(DateTime at);
    ~ScopedFixedClock();
    ScopedFixedClock(const ScopedFixedClock&) = delete;
    ScopedFixedClock& operator=(const ScopedFixedClock&) = delete;
    FixedClock& clock() { return *m_clock; }

private:
    std::shared_ptr<FixedClock> m_clock;
};

}  // namespace zelmo
