#pragma once

#include <QString>

class QColor;
class QFont;
class QPainter;
class QRectF;

namespace zelmo {

// Draws `text` like QPainter::drawText(box, flags, text) with `font` and `color`, from a picture
// kept per text, font, box size, flags, colour and pixel ratio. Meant for short texts repainted
// often, such as emoji: colour emoji glyphs are images the font engine decodes on every drawText.
void drawCachedText(QPainter& painter, const QRectF& box, int flags, const QString& text, const QFont& font,
                    const QColor& color);

}  // namespace zelmo
