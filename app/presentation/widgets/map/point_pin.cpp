/*
 * Draws a pin from a blurred shadow, a ringed head, a tail and an emoji, all placed relative to
 * the box it is given. One routine serves both uses: a map marker calls it through a stored
 * closure, and the widget renders it into a picture it keeps. Shadows are blurred once and then
 * shared by pins of the same size and pixel ratio.
 */
#include "presentation/widgets/map/point_pin.h"

#include "core/theme/emoji_font.h"
#include "core/theme/tokens.h"
#include "core/utils/color_utils.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace zelmo {

namespace {

const QColor kDefaultPinColor = AppColors::deepOrange;
constexpr double kShadowSigma = 3.0;

// Separable box blur, three passes ≈ a Gaussian of `sigma`, on the alpha of a premultiplied image.
void blurAlpha(QImage& img, double sigma)
{
    // Sigma 3 gives sqrt(37) / 2 ≈ 3.04, so radius 3 and a window of 7 pixels.
    const int radius = std::max(1, int(std::lround(std::sqrt(12.0 * sigma * sigma / 3.0 + 1.0) / 2.0)));
    const int w = img.width(), h = img.height();
    std::vector<int> line(std::max(w, h)), out(std::max(w, h));
    auto pass = [&](bool horizontal) {
        const int lines = horizontal ? h : w, len = horizontal ? w : h;
        for (int l = 0; l < lines; ++l) {
            for (int i = 0; i < len; ++i) {
                const QRgb px = horizontal ? reinterpret_cast<const QRgb*>(img.constScanLine(l))[i]
                                           : reinterpret_cast<const QRgb*>(img.constScanLine(i))[l];
                line[i] = qAlpha(px);
            }
            int sum = 0;
            for (int i = -radius; i <= radius; ++i)
                sum += line[std::clamp(i, 0, len - 1)];
            for (int i = 0; i < len; ++i) {
                out[i] = sum / (2 * radius + 1);
                sum += line[std::min(i + radius + 1, len - 1)] - line[std::max(i - radius, 0)];
            }
            for (int i = 0; i < len; ++i) {
                QRgb* px = horizontal ? &reinterpret_cast<QRgb*>(img.scanLine(l))[i]
                                      : &reinterpret_cast<QRgb*>(img.scanLine(i))[l];
                *px = qRgba(0, 0, 0, out[i]);
            }
        }
    };
    for (int i = 0; i < 3; ++i) {
        pass(true);
        pass(false);
    }
}

// The blurred shadow circle of one pin size, made once per size and pixel ratio.
const QImage& shadowFor(double radius, double dpr)
{
    static QHash<QString, QImage> cache;
    const QString key = QString::number(radius) + QLatin1Char('@') + QString::number(dpr);
    auto it = cache.find(key);
    if (it != cache.end())
        return *it;
    // Three passes of radius 3 spread the circle by 9 pixels, just this margin. Radius 15 gives a
    // side of 48, or 96 pixels at ratio 2.
    const double margin = 3 * kShadowSigma;
    const double side = 2 * (radius + margin);
    QImage img(QSize(int(std::ceil(side * dpr)), int(std::ceil(side * dpr))), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(dpr, dpr);
        p.setPen(Qt::NoPen);
        p.setBrush(translucent(Qt::black, 64));  // black at 0.25
        p.drawEllipse(QPointF(side / 2, side / 2), radius, radius);
    }
    // The blur counts device pixels, so sigma is scaled too. The image gets its ratio only now,
    // because the painter above already scaled by it.
    blurAlpha(img, kShadowSigma * dpr);
    img.setDevicePixelRatio(dpr);
    // Use the reference before the next call: a later insert may move the stored images.
    return *cache.insert(key, img);
}

}  // namespace

QSizeF pointPinSize(double size)
{
    return {size, size * 1.4};
}

double pointPinEmojiPixelSize(double size)
{
    return size * 0.44;
}

QColor pointPinColor(const QString& colorText)
{
    return parseHexColor(colorText).value_or(kDefaultPinColor);
}

void paintPointPin(QPainter& p, const QRectF& box, const QColor& color, const QString& emoji)
{
    const double r = box.width() / 2;
    const double h = box.height();
    const double dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    p.save();
    p.translate(box.topLeft());
    p.setRenderHint(QPainter::Antialiasing);

    const QImage& shadow = shadowFor(r - 1, dpr);
    const double side = shadow.width() / dpr;
    p.drawImage(QPointF(r - side / 2, r + 2 - side / 2), shadow);

    p.setPen(Qt::NoPen);
    p.setBrush(color);
    // The head stops one unit short of the box so that the 2-wide ring, centred on its rim, just
    // reaches the edge.
    p.drawEllipse(QPointF(r, r), r - 1, r - 1);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(translucent(Qt::white, 153), 2.0));  // white at 0.6
    p.drawEllipse(QPointF(r, r), r - 1, r - 1);

    // At width 40 the tail runs from (11, 33) and (29, 33) to the tip at (20, 56). Its upper
    // corners lie inside the head, and filling it last covers the ring where the two join.
    QPainterPath tail;
    tail.moveTo(0.55 * r, 1.65 * r);
    tail.lineTo(r, h);
    tail.lineTo(1.45 * r, 1.65 * r);
    tail.closeSubpath();
    p.fillPath(tail, color);

    if (!emoji.isEmpty()) {
        p.setFont(emojiFontFor(p.font(), int(std::lround(pointPinEmojiPixelSize(box.width()))), emoji));
        p.setPen(Qt::black);
        // Centred in the box less the padding under the text, which puts it in the head.
        const QRectF textArea(0, 0, box.width(), h - box.width() * 0.35);
        // A 40 × 56 pin leaves an area 42 high, so the emoji centres at 21, next to the head's
        // centre at 20.
        p.drawText(textArea, Qt::AlignCenter, emoji);
    }
    p.restore();
}

MapMarker pointPinMarker(const LatLng& position, const QString& emoji, const QString& colorText, double size,
                         const QString& key)
{
    MapMarker m;
    m.position = position;
    m.size = pointPinSize(size);
    // On a 40 × 56 pin the position falls at y = 42, just under the head and above the tail's tip.
    m.anchor = {0.5, 0.75};
    const QColor color = pointPinColor(colorText);
    // Colour and emoji are captured by value, so the marker can be painted after the caller's
    // strings are gone.
    m.paint = [color, emoji](QPainter& p, const QRectF& box) { paintPointPin(p, box, color, emoji); };
    m.key = key;
    // Built from the parsed colour, so unreadable text and the default orange give the same look.
    m.look = QStringLiteral("pin|") + color.name() + QLatin1Char('|') + emoji;
    return m;
}

PointMarkerWidget::PointMarkerWidget(QString emoji, QString colorText, double size, QWidget* parent)
    : QWidget(parent), m_emoji(std::move(emoji)), m_color(pointPinColor(colorText)), m_size(size)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(sizeHint());
}

void PointMarkerWidget::setPoint(const QString& emoji, const QString& colorText)
{
    const QColor color = pointPinColor(colorText);
    // Comparing parsed colours means another spelling of the same colour keeps the picture.
    if (color == m_color && emoji == m_emoji)
        return;
    m_color = color;
    m_emoji = emoji;
    // Without this, the next paint would show the old picture again.
    m_picture = {};
    update();
}

QSize PointMarkerWidget::sizeHint() const
{
    return pointPinSize(m_size).toSize();
}

void PointMarkerWidget::paintEvent(QPaintEvent*)
{
    const double dpr = devicePixelRatioF();
    // A changed pixel ratio, as on moving to another screen, also calls for a new picture.
    if (m_picture.isNull() || m_picture.devicePixelRatio() != dpr) {
        m_picture = QImage((pointPinSize(m_size) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
        // Set before the painter opens, so the pin is drawn in logical units and picks the shadow
        // for this ratio. Size 40 at ratio 1.5 fills 60 × 84 pixels.
        m_picture.setDevicePixelRatio(dpr);
        m_picture.fill(Qt::transparent);
        QPainter pp(&m_picture);
        paintPointPin(pp, QRectF(QPointF(0, 0), pointPinSize(m_size)), m_color, m_emoji);
    }
    QPainter p(this);
    p.drawImage(QPointF(0, 0), m_picture);
}

}  // namespace zelmo
