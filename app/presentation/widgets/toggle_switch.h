#pragma once

#include <QAbstractButton>

namespace zelmo {

// An on/off switch in the theme's primary colour (checkable; Space toggles it).
class ToggleSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit ToggleSwitch(QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace zelmo
