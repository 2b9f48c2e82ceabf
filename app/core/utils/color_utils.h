#pragma once

#include <QColor>
#include <QString>

#include <optional>

namespace zelmo {

// "#RRGGBB" → opaque colour; "#AARRGGBB" keeps its alpha; shorter texts are read as the low
// bits of 0xFF… (alpha 0). Raises FormatException for text that is no hexadecimal number.
QColor hexToColor(const QString& text);
// The one reader for colours from the server or the store: "#RRGGBB" (opaque) or "#AARRGGBB",
// the "#" optional; anything else is no colour. Never throws, so paint paths can use it.
std::optional<QColor> parseHexColor(const QString& text);
// "#RRGGBB" in upper case (alpha dropped).
QString colorToHex(const QColor& color);
// The colour with its alpha replaced by `alpha` (0 to 1).
QColor withAlpha(QColor color, qreal alpha);
// True when any code point is above U+007F: an emoji icon rather than an icon name like "chat".
bool isEmoji(const QString& text);

}  // namespace zelmo
