#pragma once

#include <QTimer>
#include <QWidget>

namespace zelmo {

// A turning arc in the palette's highlight colour (or a given colour); it runs only while shown.
class BusyIndicator : public QWidget {
    Q_OBJECT
public:
    explicit BusyIndicator(int size = 36, QWidget* parent = nullptr);
    void setColor(const QColor& color);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QTimer m_timer;
    int m_angle = 0;
    QColor m_color;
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
    QTimer m_timer;
    int m_phase = 0;
};

}  // namespace zelmo
