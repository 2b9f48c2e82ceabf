#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

namespace zelmo {

inline constexpr int kChatBackgroundCount = 6;  // 0 = none, 1..5 patterns

// Paints background pattern `index` (1..5) into `area`, in `tint`; 0 or an unknown index paints
// nothing. The patterns are drawn, so they scale to any size.
void paintChatBackgroundPattern(QPainter& painter, const QRectF& area, int index, const QColor& tint);

}  // namespace zelmo
