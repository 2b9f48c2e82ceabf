#include "presentation/widgets/wheel_guard.h"

#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QPointer>
#include <QScrollBar>
#include <QWheelEvent>

namespace zelmo {

namespace {

QPointer<WheelGuard> g_guard;

bool takesWheelForValue(const QWidget* w)
{
    // A scroll bar is how its own area scrolls; it always takes the wheel.
    return qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
           (qobject_cast<const QAbstractSlider*>(w) && !qobject_cast<const QScrollBar*>(w));
}

// The value widget the watched widget is, or whose editor it is (a spin box's line edit).
QWidget* guardedWidget(QWidget* widget)
{
    if (!widget)
        return nullptr;
    if (takesWheelForValue(widget))
        return widget;
    QWidget* parent = widget->isWindow() ? nullptr : widget->parentWidget();
    return parent && takesWheelForValue(parent) ? parent : nullptr;
}

QAbstractScrollArea* enclosingScrollArea(QWidget* widget)
{
    for (QWidget* w = widget->parentWidget(); w && !w->isWindow(); w = w->parentWidget()) {
        if (auto* area = qobject_cast<QAbstractScrollArea*>(w))
            return area;
    }
    return nullptr;
}

}  // namespace

void WheelGuard::installOnce()
{
    auto* app = QCoreApplication::instance();
    if (!app || g_guard)
        return;
    g_guard = new WheelGuard(app);
    app->installEventFilter(g_guard);
}

QWidget* WheelGuard::scrollTargetFor(QWidget* widget)
{
    QWidget* value = guardedWidget(widget);
    if (!value || value->hasFocus())
        return nullptr;
    QAbstractScrollArea* area = enclosingScrollArea(value);
    return area ? area->viewport() : nullptr;
}

bool WheelGuard::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Polish) {
        // Turning the wheel over these must not give them the focus (and with it the wheel).
        if (QWidget* value = guardedWidget(qobject_cast<QWidget*>(watched));
            value == watched && value->focusPolicy() == Qt::WheelFocus)
            value->setFocusPolicy(Qt::StrongFocus);
        return false;
    }
    if (event->type() != QEvent::Wheel || !watched->isWidgetType())
        return false;
    QWidget* target = scrollTargetFor(static_cast<QWidget*>(watched));
    if (!target)
        return false;
    auto* wheel = static_cast<QWheelEvent*>(event);
    const QPointF position = target->mapFromGlobal(wheel->globalPosition());
    QWheelEvent copy(position, wheel->globalPosition(), wheel->pixelDelta(), wheel->angleDelta(), wheel->buttons(),
                     wheel->modifiers(), wheel->phase(), wheel->inverted(), wheel->source());
    QCoreApplication::sendEvent(target, &copy);
    wheel->accept();
    return true;
}

}  // namespace zelmo
