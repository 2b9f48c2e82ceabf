#pragma once

#include <QColor>
#include <QString>

#include <optional>

namespace zelmo {

// "#RRGGBB" → opaque colour; "#AARRGGBB" keeps its alpha; shorter texts are read as the low
// bits of 0xFF… (alpha 0). Raises FormatException for text that is no hexadecimal number.
QColor hexToColor(const QString& text);
// The same reading for colours from the server or the store, without throwing: nothing for
// empty or unreadable text, so each caller can pick its fallback (paint paths must not throw).
std::optional<QColor> parseHexColor(const QString& text);
// "#RRGGBB" in upper case (alpha dropped).
QString colorToHex(const QColor& color);
// True when any code point is above U+007F: an emoji icon rather than an icon name like "chat".
bool isEmoji(const QString& text);

}  // namespace zelmo
