#pragma once

#include <QHash>
#include <QPixmap>
#include <QStringList>
#include <QWidget>

class QPainter;
class QVariantAnimation;

namespace zelmo {

struct ColorScheme;

// A painted grid of emoji in round cells that wraps to the width it is given. The first
// `kCollapsedRows` rows are always shown; the rest open and close with a 300 ms animation from
// the "Show all" / "Collapse" row under the grid. Non-collapsible, it shows every row and no
// toggle (for a grid inside a scrolling dialog).
//
// Keyboard: arrows move the focus ring, Enter or Space picks the focused emoji (or toggles when
// the ring is on the toggle row).
class EmojiPicker : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCellSize = 44;
    static constexpr int kSpacing = 8;
    static constexpr int kCollapsedRows = 3;

    // Offers the shared avatar emoji list, nothing selected, collapsed.
    explicit EmojiPicker(QWidget* parent = nullptr);
    ~EmojiPicker() override;

    // Cells per row for a width: floor((width + spacing) / (cell + spacing)), kept in 1..999.
    static int perRow(int width, int cellSize = kCellSize, int spacing = kSpacing);
    // Emoji shown while collapsed for a width: perRow × kCollapsedRows (at most the list).
    static int collapsedCount(int width, int count, int cellSize = kCellSize, int spacing = kSpacing);

    void setEmojis(QStringList emojis);
    const QStringList& emojis() const { return m_emojis; }

    // The emoji drawn as selected (equal text); empty selects nothing. Emits nothing.
    void setSelectedEmoji(const QString& emoji);
    const QString& selectedEmoji() const { return m_selected; }

    void setCellMetrics(int cellSize, int spacing);
    void setEmojiPixelSize(int pixelSize);
    void setCollapsible(bool collapsible);
    bool isCollapsible() const { return m_collapsible; }

    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded, bool animated = true);
    // 0 collapsed … 1 open; moves while the animation runs.
    qreal openFactor() const { return m_factor; }

    // Layout at the current width, for tests and hit-testing.
    int columns() const;
    int shownCount() const;  // emoji that can be seen and tapped now
    QRect cellRect(int index) const;
    QRect toggleRect() const;              // empty when there is no toggle row
    int indexAt(const QPoint& pos) const;  // -1 outside a visible cell

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void emojiPicked(const QString& emoji);
    void expandedChanged(bool expanded);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    static constexpr int kToggleIndex = -2;

    int rowsFor(int count, int perRow) const;
    int blockHeight(int rows) const;
    int gridHeightFor(int width, qreal factor) const;
    bool hasToggle(int width) const;
    void paintToggle(QPainter& p, const ColorScheme& s, qreal dpr);
    void setFactor(qreal factor);
    void moveFocus(int delta);
    void activate(int index);
    const QPixmap& glyph(int index, qreal dpr);

    QStringList m_emojis;
    QString m_selected;
    int m_cell = kCellSize;
    int m_spacing = kSpacing;
    int m_emojiPx = 22;
    bool m_collapsible = true;
    bool m_expanded = false;
    qreal m_factor = 0;
    int m_hover = -1;
    int m_pressed = -1;
    int m_focus = -1;
    QVariantAnimation* m_animation = nullptr;
    QHash<int, QPixmap> m_glyphs;  // per list index, at m_glyphDpr
    qreal m_glyphDpr = 0;
};

}  // namespace zelmo
