#pragma once

#include <QColor>
#include <QRectF>
#include <QString>

class QPainter;

namespace zelmo {

inline constexpr int kChatBackgroundCount = 6;  // 0 = none, 1..5 patterns

// Pattern picture `number`'s resource path; pattern 1's when the number has no picture.
QString chatBackgroundPatternPath(int number);

// Paints pattern picture `number` into `area`, fitted with its proportions kept and centred,
// its own colours replaced by `tint`, at the painter's opacity. The picture is drawn once per
// number, size and pixel ratio and recoloured once per tint, so repainting costs one image draw. `cover` fills the
// whole area instead (the picture overflows the area's shorter side; clip to the area).
void paintChatBackgroundPattern(QPainter& painter, const QRectF& area, int number, const QColor& tint,
                                bool cover = false);

}  // namespace zelmo
