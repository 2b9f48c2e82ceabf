#pragma once

#include <QWidget>

namespace zelmo {

// A one-pixel line between blocks, in the theme's outline-variant colour. Painted, so it follows
// a theme change without a style sheet.
class Divider : public QWidget {
public:
    explicit Divider(Qt::Orientation orientation, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace zelmo
