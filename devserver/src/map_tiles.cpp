/*
 * Draws labelled 256-pixel map tiles and checks tile addresses against the tile grid.
 * parseTilePath turns three path segments into integers and accepts them when they lie inside the
 * grid of their zoom. renderTilePng paints a background, grid lines and a label into a QImage and
 * returns the PNG bytes. The label goes through drawText, which copies bitmaps from glyph pixel by
 * pixel, so no font is needed.
 */
#include "map_tiles.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QString>

namespace zelmo::devserver {

namespace {

// 5 × 7 glyphs (one row per byte, bit 4 = left) for the characters of "z/x/y".
const unsigned char* glyph(char c)
{
    static const unsigned char digits[10][7] = {
        {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}, {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E},
        {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}, {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E},
        {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}, {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E},
        {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}, {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08},
        {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}, {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}};
    static const unsigned char slash[7] = {0x01, 0x01, 0x02, 0x04, 0x08, 0x10, 0x10};
    if (c >= '0' && c <= '9')
        return digits[c - '0'];
    // Whatever is not a digit comes out as a slash, so the result is never null.
    return slash;
}

void drawText(QImage& img, const QByteArray& text, int left, int top, int scale, QRgb color)
{
    int x0 = left;
    for (char c : text) {
        const unsigned char* rows = glyph(c);
        for (int row = 0; row < 7; ++row)
            for (int col = 0; col < 5; ++col)
                if (rows[row] & (0x10 >> col))
                    for (int dy = 0; dy < scale; ++dy)
                        for (int dx = 0; dx < scale; ++dx) {
                            const int px = x0 + col * scale + dx, py = top + row * scale + dy;
                            // Text that runs past an edge is cut off, since setPixel needs
                            // coordinates inside the image.
                            if (px >= 0 && py >= 0 && px < img.width() && py < img.height())
                                img.setPixel(px, py, color);
                        }
        // Five columns and one blank: at scale 2 the next character starts 12 pixels further
        // right.
        x0 += 6 * scale;
    }
}

}  // namespace

QByteArray renderTilePng(int z, int x, int y)
{
    QImage img(256, 256, QImage::Format_RGB32);
    // A faint checkerboard so moving the map is visible at a glance.
    img.fill(((x + y) % 2) ? QColor(0xF2, 0xEF, 0xE9) : QColor(0xEA, 0xE6, 0xDD));
    {
        // The block ends the painter before drawText writes to the same image.
        QPainter p(&img);
        p.setPen(QColor(0xD8, 0xD2, 0xC6));
        for (int i = 64; i < 256; i += 64) {
            p.drawLine(i, 0, i, 255);
            p.drawLine(0, i, 255, i);
        }
        p.setPen(QColor(0xA8, 0xB8, 0xC8));
        // Width 255, because a one-pixel outline covers pixels 0 to 255.
        p.drawRect(0, 0, 255, 255);
    }
    const QByteArray label = QByteArray::number(z) + '/' + QByteArray::number(x) + '/' + QByteArray::number(y);
    drawText(img, label, 8, 8, 2, qRgb(0x55, 0x60, 0x70));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "PNG");
    return png;
}

bool parseTilePath(const QString& z, const QString& x, const QString& yPng, int* tz, int* tx, int* ty)
{
    if (!yPng.endsWith(QLatin1String(".png")))
        return false;
    bool okZ = false, okX = false, okY = false;
    *tz = z.toInt(&okZ);
    *tx = x.toInt(&okX);
    *ty = yPng.chopped(4).toInt(&okY);
    if (!okZ || !okX || !okY || *tz < 0 || *tz > 22)
        return false;
    // The limit of 22 keeps the shift inside an int. Zoom 0 allows only 0/0/0; zoom 3 allows 0 to
    // 7 on both axes.
    const int n = 1 << *tz;
    return *tx >= 0 && *ty >= 0 && *tx < n && *ty < n;
}

}  // namespace zelmo::devserver
