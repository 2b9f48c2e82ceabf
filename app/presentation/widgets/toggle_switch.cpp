#include "presentation/widgets/toggle_switch.h"

#include "core/theme/color_scheme.h"
#include "presentation/pages/chats/chat_list_view.h"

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
    const ColorScheme& s = schemeFor(this);
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    const bool on = isChecked();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    QColor trackColor = on ? s.primary : s.surfaceVariant;
    QColor knob = on ? s.onPrimary : s.outline;
    if (!isEnabled()) {
        trackColor.setAlphaF(0.38);
        knob.setAlphaF(0.38);
    }
    p.setPen(on ? Qt::NoPen : QPen(s.outline, 2));
    p.setBrush(trackColor);
    p.drawRoundedRect(track.adjusted(1, 1, -1, -1), track.height() / 2, track.height() / 2);
    const qreal d = on ? track.height() - 8 : track.height() - 14;
    const bool right = on != rtl;
    const qreal cx = right ? track.right() - track.height() / 2 : track.left() + track.height() / 2;
    p.setPen(Qt::NoPen);
    p.setBrush(knob);
    p.drawEllipse(QPointF(cx, track.center().y()), d / 2, d / 2);
    if (hasFocus()) {
        p.setPen(QPen(s.primary, 1.5, Qt::DashLine));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), height() / 2.0, height() / 2.0);
    }
}

}  // namespace zelmo
