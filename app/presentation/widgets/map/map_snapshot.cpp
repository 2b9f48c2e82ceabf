#include "presentation/widgets/map/map_snapshot.h"

#include "presentation/widgets/map/map_view.h"

#include <QBuffer>
#include <QCoro/QCoroSignal>
#include <QDeadlineTimer>
#include <QPointer>

#include <chrono>

namespace zelmo {

QCoro::Task<std::optional<QByteArray>> captureMapSnapshot(MapView* view, int timeoutMs, double scale)
{
    QPointer<MapView> guard(view);
    QDeadlineTimer deadline(timeoutMs);
    // Awaitables are held in locals: g++ 12 mishandles owning temporaries inside co_await.
    if (guard && !guard->isReady()) {
        auto ready = qCoro(guard.data(), &MapView::ready, std::chrono::milliseconds(deadline.remainingTime()));
        co_await ready;
    }
    if (!guard || !guard->isReady())
        co_return std::nullopt;
    if (!guard->tilesSettled()) {
        auto settled = qCoro(guard.data(), &MapView::tilesSettledNow,
                             std::chrono::milliseconds(std::max<qint64>(0, deadline.remainingTime())));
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
