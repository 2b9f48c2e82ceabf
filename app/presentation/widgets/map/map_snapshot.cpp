#include "presentation/widgets/map/map_snapshot.h"

#include "presentation/widgets/map/map_view.h"

#include "core/async/completer.h"
#include "core/async/scheduler.h"

#include <QBuffer>
#include <QDeadlineTimer>
#include <QPointer>

#include <algorithm>
#include <memory>

namespace zelmo {

namespace {

// Until the view sends the signal, the time is up or the view goes: a view destroyed while a
// snapshot waits must not leave the wait suspended for good.
QCoro::Task<> untilSignalOrGone(MapView* view, void (MapView::*signal)(), qint64 timeoutMs)
{
    auto woken = std::make_shared<Completer<bool>>();
    const QMetaObject::Connection sent = QObject::connect(view, signal, [woken] { woken->complete(true); });
    const QMetaObject::Connection gone =
        QObject::connect(view, &QObject::destroyed, [woken] { woken->complete(false); });
    const std::shared_ptr<Scheduler> timers = Scheduler::qtTimers();
    std::unique_ptr<Scheduler::Handle> timeout;
    if (timeoutMs >= 0)  // a negative time waits without a limit
        timeout = timers->singleShot(std::chrono::milliseconds(timeoutMs), [woken] { woken->complete(false); });
    auto wait = woken->future();
    co_await wait;
    QObject::disconnect(sent);
    QObject::disconnect(gone);
}

}  // namespace

QCoro::Task<std::optional<QByteArray>> captureMapSnapshot(MapView* view, int timeoutMs, double scale)
{
    QPointer<MapView> guard(view);
    QDeadlineTimer deadline(timeoutMs);
    // Awaitables are held in locals: g++ 12 mishandles owning temporaries inside co_await.
    if (guard && !guard->isReady()) {
        auto ready = untilSignalOrGone(guard.data(), &MapView::ready, deadline.remainingTime());
        co_await ready;
    }
    if (!guard || !guard->isReady())
        co_return std::nullopt;
    if (!guard->tilesSettled()) {
        auto settled =
            untilSignalOrGone(guard.data(), &MapView::tilesSettledNow, std::max<qint64>(0, deadline.remainingTime()));
        co_await settled;
    }
    if (!guard || !guard->tilesComplete())
        co_return std::nullopt;
    const QImage image = guard->renderToImage(scale);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG") || png.isEmpty())
        co_return std::nullopt;
    co_return png;
}

}  // namespace zelmo
