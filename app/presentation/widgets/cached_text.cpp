/*
 * Draws text through a process-wide cache of pixmaps. A call builds a key from what shapes the
 * picture, renders the text into a transparent pixmap on a miss, then blits it at the box's
 * corner. The box's position is left out of the key, so one picture serves the same text anywhere.
 */
#include "presentation/widgets/cached_text.h"

#include <QCache>
#include <QColor>
#include <QFont>
#include <QPainter>
#include <QPixmap>
#include <QRectF>

#include <cmath>

namespace zelmo {

void drawCachedText(QPainter& painter, const QRectF& box, int flags, const QString& text, const QFont& font,
                    const QColor& color)
{
    if (text.isEmpty() || box.isEmpty())
        return;
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // A few thousand emoji of avatar and chip size fit in a few MB.
    static QCache<QString, QPixmap> pictures(8LL * 1024 * 1024);
    const QString key = text + QLatin1Char('|') + font.key() + QLatin1Char('|') + QString::number(box.width()) +
                        QLatin1Char('x') + QString::number(box.height()) + QLatin1Char('|') + QString::number(flags) +
                        QLatin1Char('|') + QString::number(color.rgba(), 16) + QLatin1Char('|') + QString::number(dpr);
    QPixmap* picture = pictures.object(key);
    if (!picture) {
        // Device pixels, rounded up so a fractional box is not cut: 20.5 wide at ratio 1.5 is
        // 30.75, so 31 pixels.
        const QSize pixels(int(std::ceil(box.width() * dpr)), int(std::ceil(box.height() * dpr)));
        auto* fresh = new QPixmap(pixels);
        fresh->setDevicePixelRatio(dpr);
        fresh->fill(Qt::transparent);
        {
            // The inner scope ends this painter before the pixmap is cached and drawn.
            QPainter p(fresh);
            p.setRenderHints(painter.renderHints());
            p.setFont(font);
            p.setPen(color);
            p.drawText(QRectF(QPointF(0, 0), box.size()), flags, text);
        }
        // Counted as four bytes per pixel, to match the cache's limit in bytes.
        const qsizetype cost = std::max<qsizetype>(1, qsizetype(pixels.width()) * pixels.height() * 4);
        // The cache owns `fresh` from here on, and a refused insert has already deleted it, so it
        // must not be used or freed below.
        if (!pictures.insert(key, fresh, cost)) {
            // Larger than the whole cache (a huge box): draw directly.
            painter.save();
            painter.setFont(font);
            painter.setPen(color);
            painter.drawText(box, flags, text);
            painter.restore();
            return;
        }
        picture = pictures.object(key);
    }
    painter.drawPixmap(box.topLeft(), *picture);
}

}  // namespace zelmo
