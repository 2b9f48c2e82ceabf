#pragma once

#include <QColor>
#include <QImage>
#include <QRect>

#include <algorithm>

namespace zelmo::test {

// How many pixels of a picture (within rows `top` to `bottom`) are the yellow of a colour emoji
// face and the red of a colour heart: a monochrome glyph has neither.
struct EmojiPixels {
    int yellow = 0;
    int red = 0;
};

inline EmojiPixels emojiPixels(const QImage& image, int top = 0, int bottom = -1)
{
    EmojiPixels count;
    const int last = bottom < 0 ? image.height() - 1 : std::min(image.height() - 1, bottom);
    for (int y = std::max(0, top); y <= last; ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            count.yellow += c.red() > 200 && c.green() > 140 && c.blue() < 90 ? 1 : 0;
            count.red += c.red() > 150 && c.green() < 90 && c.blue() < 110 ? 1 : 0;
        }
    }
    return count;
}

}  // namespace zelmo::test
