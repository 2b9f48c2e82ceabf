#pragma once

#include <QLabel>

namespace zelmo {

// One line of plain text that ends in "…" where it does not fit, instead of being cut at the
// label's edge (at its left edge, in a right-to-left window). text() stays the whole text.
class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(const QString& text = QString(), QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace zelmo
