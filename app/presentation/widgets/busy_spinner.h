#pragma once

#include <QTimer>
#include <QWidget>

namespace zelmo {

// A turning arc in the theme's highlight colour while something loads; it only runs while shown.
class BusySpinner : public QWidget {
    Q_OBJECT
public:
    explicit BusySpinner(int size = 36, QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QTimer m_timer;
    int m_angle = 0;
};

// A page holding only the content, centred both ways.
QWidget* centredPage(QWidget* content, QWidget* parent = nullptr);

}  // namespace zelmo
