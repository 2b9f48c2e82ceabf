/*
 * Draws a checkable button as a pill-shaped track with a round thumb. QAbstractButton holds the
 * on/off state and handles clicks and keys; the paint code reads that state, the palette, the
 * layout direction and the focus afresh each time, so nothing is cached.
 */
#include "presentation/widgets/toggle_switch.h"

#include <QPainter>

namespace zelmo {

ToggleSwitch::ToggleSwitch(QWidget* parent) : QAbstractButton(parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize ToggleSwitch::sizeHint() const
{
    return {52, 32};
}

void ToggleSwitch::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The outline pen is 2 wide and centred on the edge, so the 1 px inset keeps it inside the
    // widget. At 52x32 the track is 50x30 and the radius 15.
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    const qreal radius = track.height() / 2;
    const QColor on = palette().color(QPalette::Highlight);
    const QColor outline = palette().color(QPalette::PlaceholderText);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // "On" is the right end in left-to-right and the left end in right-to-left.
    const bool thumbAtEnd = isChecked() != rtl;
    QColor trackFill = isChecked() ? on : palette().color(QPalette::Base);
    if (!isEnabled())
        trackFill.setAlphaF(0.38);
    p.setPen(isChecked() ? Qt::NoPen : QPen(outline, 2));
    p.setBrush(trackFill);
    p.drawRoundedRect(track, radius, radius);
    // At full size the thumb is 22 across when on and 16 when off.
    const qreal thumb = isChecked() ? track.height() - 8 : track.height() - 14;
    const qreal cx = thumbAtEnd ? track.right() - radius : track.left() + radius;
    p.setPen(Qt::NoPen);
    p.setBrush(isChecked() ? palette().color(QPalette::HighlightedText) : outline);
    p.drawEllipse(QPointF(cx, track.center().y()), thumb / 2, thumb / 2);
    if (hasFocus()) {
        QColor ring = on;
        ring.setAlphaF(0.3);
        p.setPen(QPen(ring, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(track.adjusted(-0.5, -0.5, 0.5, 0.5), radius, radius);
    }
}

}  // namespace zelmo
