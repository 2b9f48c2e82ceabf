#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>

#include <optional>

namespace zelmo {

class MapView;

// The PNG of a map preview, taken once the view is laid out and every tile it shows has arrived
// or failed (waiting at most `timeoutMs`), rendered at `scale` × its size. Nothing when a tile
// failed or had not arrived, or the view went away: such a picture must not be kept.
QCoro::Task<std::optional<QByteArray>> captureMapSnapshot(MapView* view, int timeoutMs = 10000, double scale = 2.0);

}  // namespace zelmo
