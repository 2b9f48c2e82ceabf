/*
 * Draws the map's cluster badges and the icon of the position button. clusterMarker wraps
 * paintClusterBadge in a closure that carries just a colour and a count, so a marker can be
 * painted after its PointCluster is gone. Diameter, colour and count text come from the cluster
 * helpers, and nothing here keeps state between calls.
 */
#include "presentation/pages/map/map_markers.h"

#include "core/theme/tokens.h"

#include <QPainter>
#include <QPixmap>
#include <QRadialGradient>

namespace zelmo {

namespace {
constexpr double kMarkerSide = 60;
constexpr double kShadowBlur = 8;
// With these values the picture is 60 + 2 × (8 + 2) = 80 wide.
constexpr double kShadowSpread = 2;
// The picture is larger than the marker so the shadow is not cut off.
constexpr double kPaintSide = kMarkerSide + 2 * (kShadowBlur + kShadowSpread);
}  // namespace

void paintClusterBadge(QPainter& p, const QRectF& box, const QColor& color, int count)
{
    const double d = clusterBadgeDiameter(count);
    const QPointF c = box.center();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);

    // Shadow: the circle grown by the spread, faded out over the blur radius.
    const double solid = d / 2 + kShadowSpread - kShadowBlur / 2;
    // For a 40 wide badge the shadow is solid up to radius 18 and gone at 26, so the fade starts
    // at stop 18 / 26, about 0.69.
    const double outer = d / 2 + kShadowSpread + kShadowBlur / 2;
    QRadialGradient shadow(c, outer);
    QColor s = color;
    s.setAlphaF(0.45);
    shadow.setColorAt(std::max(0.0, solid / outer), s);
    s.setAlphaF(0);
    shadow.setColorAt(1, s);
    p.setPen(Qt::NoPen);
    p.setBrush(shadow);
    p.drawEllipse(c, outer, outer);

    QColor fill = color;
    fill.setAlphaF(0.9);
    p.setBrush(fill);
    p.setPen(QPen(Qt::white, 2.5));
    // The pen is centred on the path, so pulling the radius in by half of 2.5 keeps the ring's
    // outer edge at d / 2.
    p.drawEllipse(c, d / 2 - 1.25, d / 2 - 1.25);

    QFont f = p.font();
    f.setPixelSize(FontSize::compact);
    f.setWeight(QFont::Bold);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRectF(c.x() - d / 2, c.y() - d / 2, d, d), Qt::AlignCenter, clusterBadgeText(count));
    p.restore();
}

MapMarker clusterMarker(const PointCluster& cluster, const QString& key)
{
    MapMarker m;
    m.position = {cluster.latitude, cluster.longitude};
    m.size = QSizeF(kPaintSide, kPaintSide);
    m.anchor = {0.5, 0.5};
    const double inset = (kPaintSide - kMarkerSide) / 2;
    // The clickable square starts 10 in from the picture's edge, (80 - 60) / 2, so the shadow
    // margin takes no clicks.
    m.hitBox = QRectF(inset, inset, kMarkerSide, kMarkerSide);
    const QColor color = clusterBadgeColor(cluster);
    const int count = cluster.count();
    m.paint = [color, count](QPainter& p, const QRectF& box) { paintClusterBadge(p, box, color, count); };
    m.key = key;
    // Names what the picture depends on, colour and count text, and leaves the position out.
    m.look = QStringLiteral("cluster|%1|%2").arg(color.name(QColor::HexArgb), clusterBadgeText(count));
    return m;
}

QIcon myLocationIcon(int size, const QColor& color)
{
    QIcon icon;
    for (const qreal dpr : {1.0, 2.0}) {
        // The pixmap has size × dpr real pixels, but with its ratio set the drawing below stays in
        // logical units from 0 to size.
        QPixmap pm(QSize(size, size) * dpr);
        pm.setDevicePixelRatio(dpr);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        const double s = size;
        const QPointF c(s / 2, s / 2);
        p.setPen(QPen(color, s / 12));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(c, s * 0.3, s * 0.3);
        p.drawLine(QPointF(c.x(), s * 0.06), QPointF(c.x(), s * 0.2));
        p.drawLine(QPointF(c.x(), s * 0.8), QPointF(c.x(), s * 0.94));
        p.drawLine(QPointF(s * 0.06, c.y()), QPointF(s * 0.2, c.y()));
        p.drawLine(QPointF(s * 0.8, c.y()), QPointF(s * 0.94, c.y()));
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(c, s * 0.14, s * 0.14);
        icon.addPixmap(pm);
    }
    return icon;
}

}  // namespace zelmo
