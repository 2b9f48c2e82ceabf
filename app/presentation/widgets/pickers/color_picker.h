#pragma once

#include <QColor>
#include <QList>
#include <QWidget>

#include <optional>

namespace zelmo {

// A painted wrapping row of round colour swatches (36 px, 8 apart); the selected one has a
// 3 px border in the theme's outline or on-surface colour and a glow of its own colour.
// Selection compares the 32-bit colour value, so a colour outside the list marks nothing.
// Keyboard: arrows move the focus ring, Enter or Space picks.
// (The chat creation form's black-ringed swatches are ColorPickerWidget.)
class ColorPicker : public QWidget {
    Q_OBJECT
public:
    enum class BorderRole { outline, onSurface };

    static constexpr int kSwatch = 36;
    static constexpr int kSpacing = 8;

    // Offers the shared 22-colour palette, nothing selected.
    explicit ColorPicker(QWidget* parent = nullptr);

    void setColors(QList<QColor> colors);
    const QList<QColor>& colors() const { return m_colors; }

    void setBorderRole(BorderRole role);

    // Emits nothing.
    void setSelectedColor(std::optional<QColor> color);
    const std::optional<QColor>& selectedColor() const { return m_selected; }
    int selectedIndex() const;  // -1 when the selection is none of the colours

    int columns() const;
    QRect swatchRect(int index) const;
    int indexAt(const QPoint& pos) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void colorPicked(const QColor& color, int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    int inset() const;  // room for the glow around the swatches
    int columnsFor(int width) const;
    void pick(int index);

    QList<QColor> m_colors;
    std::optional<QColor> m_selected;
    BorderRole m_border = BorderRole::outline;
    int m_swatch = kSwatch;
    int m_pressed = -1;
    int m_focus = -1;
};

}  // namespace zelmo
