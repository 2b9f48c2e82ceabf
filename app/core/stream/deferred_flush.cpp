#include "core/stream/deferred_flush.h"

#include <QCoreApplication>
#include <QTimer>

namespace zelmo {

namespace {
int s_pending = 0;
}

DeferredFlush::DeferredFlush(std::function<void()> flush, std::chrono::milliseconds interval)
    : m_flush(std::move(flush)), m_interval(interval)
{
}

DeferredFlush::~DeferredFlush()
{
    setPending(false);
    delete m_timer.data();
}

int DeferredFlush::pendingCount() { return s_pending; }

void DeferredFlush::setPending(bool pending)
{
    if (pending != m_pending)
        s_pending += pending ? 1 : -1;
    m_pending = pending;
}

void DeferredFlush::request()
{
    if (m_pending && m_timer)
        return;
    if (!m_timer) {
        m_timer = new QTimer(QCoreApplication::instance());
        m_timer->setSingleShot(true);
        m_timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(m_timer.data(), &QTimer::timeout, [this] { run(); });
    }
    std::chrono::milliseconds delay{0};
    if (m_hasRun) {
        const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - m_lastRun);
        if (since < m_interval)
            delay = m_interval - since;
    }
    setPending(true);
    m_timer->start(delay);
}

void DeferredFlush::cancel()
{
    if (m_timer)
        m_timer->stop();
    setPending(false);
}

void DeferredFlush::run()
{
    setPending(false);
    m_hasRun = true;
    m_lastRun = std::chrono::steady_clock::now();
    m_flush();
}

}  // namespace zelmo
