#pragma once

#include <QColor>
#include <QTimer>
#include <QWidget>

namespace zelmo {

// A small turning arc that stands in for a busy control's content. It turns only while shown.
class BusyArc : public QWidget {
    Q_OBJECT
public:
    BusyArc(int side, QColor color, double stroke, QWidget* parent = nullptr);
    void setColor(const QColor& color);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_color;
    double m_stroke;
    int m_angle = 0;
    QTimer m_timer;
};

}  // namespace zelmo
