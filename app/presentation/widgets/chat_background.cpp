#include "presentation/widgets/chat_background.h"

#include <QCache>
#include <QFile>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QSvgRenderer>

namespace zelmo {

namespace {

// The picture in its own colours. Drawing it is most of a new chat colour's cost, so it is kept
// apart from the tints: a new tint only recolours a copy.
QImage renderPattern(int number, const QSizeF& area, qreal dpr, bool cover)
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
    return image;
}

QImage tintPattern(const QImage& drawn, const QColor& tint, qreal dpr)
{
    QImage image = drawn.copy();
    QPainter p(&image);
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(image.rect(), tint);
    p.end();
    image.setDevicePixelRatio(dpr);
    return image;
}

// The cached picture under `key` in `kept`, made by `make` when missing; null when it cannot be
// kept.
template <typename Make>
const QImage* keptPicture(QCache<QString, QImage>& kept, const QString& key, Make make)
{
    if (const QImage* image = kept.object(key))
        return image;
    auto* fresh = new QImage(make());
    const qsizetype cost = std::max<qsizetype>(1, fresh->sizeInBytes());
    if (!kept.insert(key, fresh, cost))
        return nullptr;  // larger than the whole cache: the insert already dropped it
    return kept.object(key);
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
    const QString drawnKey =
        QStringLiteral("%1|%2x%3|%4|%5").arg(number).arg(area.width()).arg(area.height()).arg(dpr).arg(cover);
    // A whole window's picture is a few MB: each cache holds a handful. The drawn pictures have a
    // cache of their own, so trying many tints never pushes them out.
    static QCache<QString, QImage> drawnPictures(24LL * 1024 * 1024);
    static QCache<QString, QImage> tintedPictures(32LL * 1024 * 1024);
    const QString tintKey = drawnKey + QLatin1Char('|') + QString::number(tint.rgba(), 16);
    const QImage* image = keptPicture(tintedPictures, tintKey, [&] {
        const QImage* drawn =
            keptPicture(drawnPictures, drawnKey, [&] { return renderPattern(number, area.size(), dpr, cover); });
        return drawn && !drawn->isNull() ? tintPattern(*drawn, tint, dpr) : QImage();
    });
    if (!image || image->isNull())
        return;
    const QSizeF drawn = QSizeF(image->size()) / dpr;
    painter.drawImage(QPointF(area.center().x() - drawn.width() / 2, area.center().y() - drawn.height() / 2), *image);
}

}  // namespace zelmo
