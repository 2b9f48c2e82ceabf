#pragma once

#include "core/async/scheduler.h"

#include <QColor>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <optional>

class QPainter;

namespace zelmo {

// How a spinner's arc is drawn.
struct SpinnerLook {
    qreal stroke = 0;             // the pen's width; 0: a ninth of the side, at least 2
    qreal inset = 0;              // from the box's edge to the middle of the pen; 0: half the pen plus 1
    std::optional<QColor> color;  // none: the palette's highlight
};

// The spinner turns 6 degrees every 16 ms.
inline constexpr int kSpinnerStepMs = 16;
inline constexpr int kSpinnerStepDegrees = 6;

// Paints a spinner's arc (three quarters of a circle, round caps) inside `box`, turned by
// `angle` degrees, in `color`.
void paintBusyArc(QPainter& painter, const QRectF& box, const SpinnerLook& look, const QColor& color, int angle);

// A turning arc while something runs; it turns only while shown and lets clicks through.
class BusySpinner : public QWidget {
    Q_OBJECT
public:
    explicit BusySpinner(int size = 36, QWidget* parent = nullptr);
    BusySpinner(int size, SpinnerLook look, QWidget* parent = nullptr);
    void setColor(const QColor& color);
    int angle() const { return m_angle; }  // degrees turned so far, modulo 360

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    SpinnerLook m_look;
    int m_angle = 0;
    std::shared_ptr<Scheduler> m_frames;           // Scheduler::animations() while shown
    std::unique_ptr<Scheduler::Handle> m_turning;  // the frame ticks while shown
};

// A thin bar with a moving segment, for work under a field.
class LinearBusyBar : public QWidget {
    Q_OBJECT
public:
    explicit LinearBusyBar(QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    int m_phase = 0;
    std::shared_ptr<Scheduler> m_frames;
    std::unique_ptr<Scheduler::Handle> m_moving;
};

// A page holding only the content, centred both ways.
QWidget* centredPage(QWidget* content, QWidget* parent = nullptr);

}  // namespace zelmo
