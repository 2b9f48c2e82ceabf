#include "presentation/widgets/chat_background.h"

#include <QCache>
#include <QFile>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QSvgRenderer>

namespace zelmo {

namespace {

QImage renderPattern(int number, const QSizeF& area, const QColor& tint, qreal dpr, bool cover)
{
    QSvgRenderer renderer(chatBackgroundPatternPath(number));
    QSizeF size = renderer.defaultSize();
    size.scale(area, cover ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
    QImage image((size * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return image;
    image.fill(Qt::transparent);
    QPainter p(&image);
    renderer.render(&p);
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(image.rect(), tint);
    p.end();
    image.setDevicePixelRatio(dpr);
    return image;
}

}  // namespace

QString chatBackgroundPatternPath(int number)
{
    const QString path = QStringLiteral(":/assets/backgrounds/bg%1.svg").arg(number);
    return QFile::exists(path) ? path : QStringLiteral(":/assets/backgrounds/bg1.svg");
}

void paintChatBackgroundPattern(QPainter& painter, const QRectF& area, int number, const QColor& tint, bool cover)
{
    if (area.isEmpty())
        return;
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // A whole window's picture is a few MB; the cache holds a handful of them.
    static QCache<QString, QImage> rendered(32LL * 1024 * 1024);
    const QString key = QStringLiteral("%1|%2x%3|%4|%5|%6")
                            .arg(number)
                            .arg(area.width())
                            .arg(area.height())
                            .arg(QString::number(tint.rgba(), 16))
                            .arg(dpr)
                            .arg(cover);
    const QImage* image = rendered.object(key);
    if (!image) {
        auto* fresh = new QImage(renderPattern(number, area.size(), tint, dpr, cover));
        const qsizetype cost = std::max<qsizetype>(1, fresh->sizeInBytes());
        if (!rendered.insert(key, fresh, cost))
            return;  // larger than the whole cache: the insert already dropped it
        image = rendered.object(key);
    }
    if (!image || image->isNull())
        return;
    const QSizeF drawn = QSizeF(image->size()) / dpr;
    painter.drawImage(QPointF(area.center().x() - drawn.width() / 2, area.center().y() - drawn.height() / 2), *image);
}

}  // namespace zelmo
