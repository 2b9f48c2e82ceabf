#pragma once

#include <QColor>
#include <QWidget>

namespace zelmo {

// A Material icon centred in a filled circle (the leading badge of sheet entries, help tiles
// and headers). Painted, so the fill can be any colour without a style sheet of its own.
class IconBadge : public QWidget {
    Q_OBJECT
public:
    IconBadge(uint icon, int iconSize, const QColor& iconColor, const QColor& fill, int diameter,
              QWidget* parent = nullptr);

    void setFill(const QColor& fill);
    QColor fill() const { return m_fill; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    uint m_icon;
    int m_iconSize;
    QColor m_iconColor;
    QColor m_fill;
};

}  // namespace zelmo
