#include "core/stream/deferred_flush.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <vector>

namespace zelmo {

namespace {
int s_pending = 0;
// Flushes and batches running now, and the flushes asked to run at once meanwhile: they run as
// the outermost one returns, in the same loop turn, rather than each taking a turn of its own (a
// store write made by one flush is then published before the loop sleeps again).
int s_running = 0;
std::vector<DeferredFlush*> s_ready;
}  // namespace

DeferredFlush::DeferredFlush(std::function<void()> flush, std::chrono::milliseconds interval)
    : m_flush(std::move(flush)), m_interval(interval)
{
}

DeferredFlush::~DeferredFlush()
{
    std::erase(s_ready, this);
    setPending(false);
    delete m_timer.data();
}

int DeferredFlush::pendingCount()
{
    return s_pending;
}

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
        const auto since =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - m_lastRun);
        if (since < m_interval)
            delay = m_interval - since;
    }
    setPending(true);
    m_timer->start(delay);
    if (delay.count() == 0 && s_running > 0 && std::find(s_ready.begin(), s_ready.end(), this) == s_ready.end())
        s_ready.push_back(this);
}

void DeferredFlush::cancel()
{
    std::erase(s_ready, this);
    if (m_timer)
        m_timer->stop();
    setPending(false);
}

DeferredFlush::Batch::Batch()
{
    ++s_running;
}

DeferredFlush::Batch::~Batch()
{
    if (--s_running > 0)
        return;  // the outermost one runs those that became ready
    while (!s_ready.empty()) {
        DeferredFlush* next = s_ready.front();
        s_ready.erase(s_ready.begin());
        // One cancelled, or already run by its timer in an event loop the flush ran, is skipped.
        if (next->m_pending && next->m_timer) {
            next->m_timer->stop();
            next->run();
        }
    }
}

void DeferredFlush::run()
{
    setPending(false);
    m_hasRun = true;
    m_lastRun = std::chrono::steady_clock::now();
    const Batch running;
    m_flush();
}

}  // namespace zelmo
