#pragma once

#include <QColor>
#include <QFrame>
#include <QLabel>
#include <QMargins>

namespace zelmo {

// Boxes painted from a fill, a border and a corner radius, for one-off looks no theme role draws:
// veils and chips over maps, tinted cards and badges. Painting them keeps style sheets of their
// own off these widgets, so the application's sheet and palette still reach their contents.

// A rounded box behind a widget's contents. A border takes one pixel inside the box, as a
// style-sheet border does, so the contents sit where they would with one.
class PaintedBox : public QFrame {
public:
    explicit PaintedBox(const QColor& fill, int radius = 0, QWidget* parent = nullptr);

    void setFill(const QColor& fill);
    void setBorder(const QColor& border);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_fill;
    QColor m_border;
    int m_radius;
};

// A label on a rounded fill: chips and status badges. The padding is room between the fill's edge
// and the text; the inset is clear room around the fill.
class PillLabel : public QLabel {
public:
    PillLabel(const QColor& fill, int radius, const QMargins& padding, QWidget* parent = nullptr);

    void setFill(const QColor& fill);
    void setTextColor(const QColor& color);
    void setInset(int inset);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_fill;
    int m_radius;
    QMargins m_padding;
    int m_inset = 0;
};


}  // namespace zelmo
