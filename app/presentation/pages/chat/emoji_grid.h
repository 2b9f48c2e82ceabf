#pragma once

#include <QScrollArea>
#include <QWidget>

namespace zelmo {

// The grid of the 80 emoji, painted (10 a row, square cells, 4 px gaps, 8 px padding). Given the
// focus, the arrows move a current emoji, Enter or Space picks it, and the keyboard's ring is
// drawn round it.
class EmojiGrid : public QWidget {
    Q_OBJECT
public:
    explicit EmojiGrid(QWidget* parent = nullptr);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    // The emoji under a point, or -1.
    int indexAt(QPointF point) const;
    QRectF cellRect(int index) const;
    // The emoji the keyboard is on, or -1.
    int currentIndex() const { return m_current; }

Q_SIGNALS:
    void emojiChosen(const QString& emoji);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    qreal cellSize() const;
    void setCurrent(int index);
    int m_hover = -1;
    int m_current = -1;
};

// A scroll area holding an EmojiGrid; its fill, when given, is painted behind the grid and the
// scroll bar (the theme leaves scroll areas transparent).
class EmojiPanel : public QScrollArea {
public:
    using QScrollArea::QScrollArea;

    void setFill(const QColor& fill);

protected:
    bool event(QEvent* event) override;

private:
    QColor m_fill;
};

// An EmojiPanel of the given height.
EmojiPanel* makeEmojiPanel(EmojiGrid** grid, int height, QWidget* parent);

}  // namespace zelmo
