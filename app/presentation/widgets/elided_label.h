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

// Plain text wrapped at its spaces, and inside a word too long for the line, so a name without
// spaces still fits a narrow window. Lines are centred; the text reads in its own direction.
class BreakingLabel : public QLabel {
    Q_OBJECT
public:
    explicit BreakingLabel(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace zelmo
