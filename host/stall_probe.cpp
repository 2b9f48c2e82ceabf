#include "stall_probe.h"

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QObject>
#include <QTimer>

#include <algorithm>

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
        m_timer.start();
    }
    ~StallProbe() override { qCInfo(lcStall) << "longest event loop stall" << m_longest << "ms"; }

private:
    void tick()
    {
        const qint64 now = m_clock.elapsed();
        const qint64 gap = now - m_last - kTick;
        m_last = now;
        m_longest = std::max(m_longest, gap);
        if (gap >= m_threshold)
            qCInfo(lcStall) << "event loop stalled" << gap << "ms";
    }

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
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
