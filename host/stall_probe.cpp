/*
 * Measures stalls from inside the event loop: a repeating timer can fire only when the loop is
 * free, so the time beyond its interval is time the loop was away. Each tick also replaces the
 * stored snapshot of the thread's resource use, and the log line shows the difference between the
 * two. The probe must be created on the thread it is to measure, as both the timer and the usage
 * figures belong to the current thread. The given parent owns it, and its destructor writes the
 * longest gap.
 */
#include "stall_probe.h"

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <utility>

#ifdef Q_OS_LINUX
#include <sys/resource.h>
#endif

namespace zelmo {

namespace {

Q_LOGGING_CATEGORY(lcStall, "zelmo.stall", QtInfoMsg)

constexpr int kTick = 10;

class StallProbe : public QObject {
public:
    StallProbe(int threshold, QObject* parent) : QObject(parent), m_threshold(threshold)
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(kTick);
        connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
        m_clock.start();
        m_last = 0;
        // The first snapshot is the baseline the first tick subtracts from.
        m_share = share();
        m_timer.start();
    }
    ~StallProbe() override { qCInfo(lcStall) << "longest event loop stall" << m_longest << "ms"; }

private:
    // What the window's thread had of the CPU: a stall it spent working, or one it spent waiting
    // (its turn given to others, the disk, a lock).
    struct Share {
        qint64 cpuUs = 0;
        qint64 preempted = 0;
        qint64 blocked = 0;
        qint64 diskReads = 0;
        qint64 diskWrites = 0;
    };
    static Share share()
    {
        Share s;
#ifdef Q_OS_LINUX
        rusage usage{};
        if (getrusage(RUSAGE_THREAD, &usage) == 0) {
            s.cpuUs = qint64(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000000 + usage.ru_utime.tv_usec +
                      usage.ru_stime.tv_usec;
            s.preempted = usage.ru_nivcsw;
            s.blocked = usage.ru_nvcsw;
            // A major page fault counts as a disk read, since the page had to be brought in from
            // storage.
            s.diskReads = usage.ru_majflt + usage.ru_inblock;
            s.diskWrites = usage.ru_oublock;
        }
#endif
        return s;
    }

    void tick()
    {
        const qint64 now = m_clock.elapsed();
        // With the last tick at 100 ms and this one at 145, the gap is 145 - 100 - 10 = 35 ms,
        // logged at a threshold of 16. A tick that comes early gives a negative gap, which cannot
        // lower m_longest.
        const qint64 gap = now - m_last - kTick;
        const Share was = std::exchange(m_share, share());
        m_last = now;
        m_longest = std::max(m_longest, gap);
        if (gap >= m_threshold)
            qCInfo(lcStall).nospace() << "event loop stalled " << gap << " ms (on the CPU "
                                      << (m_share.cpuUs - was.cpuUs) / 1000 << " ms, pre-empted "
                                      << m_share.preempted - was.preempted << " times, blocked "
                                      << m_share.blocked - was.blocked << " times, disk reads "
                                      << m_share.diskReads - was.diskReads << ", writes "
                                      << m_share.diskWrites - was.diskWrites << ")";
    }

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
    Share m_share;
    int m_threshold;
};

}  // namespace

void startStallProbeIfAsked(QObject* parent)
{
    if (!qEnvironmentVariableIsSet("ZELMO_STALL_PROBE"))
        return;
    bool isNumber = false;
    const int threshold = qEnvironmentVariableIntValue("ZELMO_STALL_PROBE", &isNumber);
    new StallProbe(isNumber ? threshold : 16, parent);
}

}  // namespace zelmo
