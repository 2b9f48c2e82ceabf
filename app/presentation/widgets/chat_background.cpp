#include "presentation/widgets/chat_background.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace zelmo {

void paintChatBackgroundPattern(QPainter& p, const QRectF& area, int index, const QColor& tint)
{
    if (index < 1 || index >= kChatBackgroundCount)
        return;
    p.save();
    p.setClipRect(area);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(tint, 1.5);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const qreal step = 16;
    switch (index) {
    case 1:  // dots
        p.setPen(Qt::NoPen);
        p.setBrush(tint);
        for (qreal y = area.top() + step / 2; y < area.bottom(); y += step) {
            const qreal shift = std::fmod((y - area.top()) / step, 2.0) >= 1 ? step / 2 : 0;
            for (qreal x = area.left() + step / 2 + shift; x < area.right(); x += step)
                p.drawEllipse(QPointF(x, y), 1.8, 1.8);
        }
        break;
    case 2:  // diagonal lines
        for (qreal x = area.left() - area.height(); x < area.right(); x += step)
            p.drawLine(QPointF(x, area.bottom()), QPointF(x + area.height(), area.top()));
        break;
    case 3:  // waves
        for (qreal y = area.top() + step / 2; y < area.bottom() + step; y += step) {
            QPainterPath wave;
            wave.moveTo(area.left(), y);
            for (qreal x = area.left(); x < area.right() + step; x += step)
                wave.quadTo(x + step / 4, y + (std::fmod((x - area.left()) / step, 2.0) >= 1 ? 4 : -4), x + step / 2, y);
            p.drawPath(wave);
        }
        break;
    case 4:  // grid
        for (qreal x = area.left(); x < area.right(); x += step * 1.25)
            p.drawLine(QPointF(x, area.top()), QPointF(x, area.bottom()));
        for (qreal y = area.top(); y < area.bottom(); y += step * 1.25)
            p.drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
        break;
    case 5:  // small crosses
        for (qreal y = area.top() + step / 2; y < area.bottom(); y += step * 1.5) {
            for (qreal x = area.left() + step / 2; x < area.right(); x += step * 1.5) {
                p.drawLine(QPointF(x - 3, y), QPointF(x + 3, y));
                p.drawLine(QPointF(x, y - 3), QPointF(x, y + 3));
            }
        }
        break;
    default:
        break;
    }
    p.restore();
}

}  // namespace zelmo
