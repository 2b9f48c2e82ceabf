#include "core/async/scheduler.h"

#include <QTimer>

namespace zelmo {

namespace {

class QtTimerHandle : public Scheduler::Handle {
public:
    QtTimerHandle(std::chrono::milliseconds delay, std::function<void()> callback) : m_timer(new QTimer)
    {
        m_timer->setSingleShot(true);
        m_timer->setTimerType(Qt::CoarseTimer);
        QObject::connect(m_timer, &QTimer::timeout, m_timer, std::move(callback));
        m_timer->start(delay);
    }
    ~QtTimerHandle() override
    {
        // The handle may be dropped inside the timer's own timeout: stop now, delete later.
        m_timer->stop();
        m_timer->disconnect();
        m_timer->deleteLater();
    }

private:
    QTimer* m_timer;
};

class QtScheduler : public Scheduler {
public:
    std::unique_ptr<Handle> singleShot(std::chrono::milliseconds delay, std::function<void()> callback) override
    {
        return std::make_unique<QtTimerHandle>(delay, std::move(callback));
    }
};

}  // namespace

std::shared_ptr<Scheduler> Scheduler::qtTimers()
{
    return std::make_shared<QtScheduler>();
}

}  // namespace zelmo
