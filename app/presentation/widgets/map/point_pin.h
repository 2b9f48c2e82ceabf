#pragma once

#include "presentation/widgets/map/map_layers.h"

#include <QWidget>

namespace zelmo {

// The pin of a business point: `size` wide and 1.4 × `size` high, a round head in the point's
// colour with a soft shadow, a white ring and a tail, and the emoji in the head.
QSizeF pointPinSize(double size);
double pointPinEmojiPixelSize(double size);
// The point's colour; unreadable text gives the points' default orange (AppColors::deepOrange).
QColor pointPinColor(const QString& colorText);
void paintPointPin(QPainter& painter, const QRectF& box, const QColor& color, const QString& emoji);

// A map marker showing the pin at `position`, the position three quarters of the way down.
MapMarker pointPinMarker(const LatLng& position, const QString& emoji, const QString& colorText, double size,
                         const QString& key);

// The pin as a widget (lists, panels). Repainted only when its colour or emoji changes.
class PointMarkerWidget : public QWidget {
    Q_OBJECT
public:
    PointMarkerWidget(QString emoji, QString colorText, double size, QWidget* parent = nullptr);
    void setPoint(const QString& emoji, const QString& colorText);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_emoji;
    QColor m_color;
    double m_size;
    QImage m_picture;
};

}  // namespace zelmo
