#pragma once

#include <QColor>
#include <QTimer>
#include <QWidget>

#include <optional>

namespace zelmo {

// A turning arc of the given size (the stroke is a tenth of it, at least 2 pixels); it only
// runs while shown. The palette's highlight colour unless one is set.
class BusyIndicator : public QWidget {
    Q_OBJECT
public:
    explicit BusyIndicator(int size, QWidget* parent = nullptr);
    void setColor(const QColor& color);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QTimer m_timer;
    int m_angle = 0;
    std::optional<QColor> m_color;
};

}  // namespace zelmo
