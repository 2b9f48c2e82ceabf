#pragma once

#include <QBrush>
#include <QColor>
#include <QFrame>
#include <QLabel>
#include <QMargins>
#include <QPushButton>

class QPainter;

namespace zelmo {

// Boxes painted from a fill, a border and a corner radius, for one-off looks no theme surface
// carries: the invitation's blue and its gradient, veils and chips over maps, tinted cards and
// badges. Painting them keeps style sheets of their own off these widgets, so the application's
// sheet and palette still reach their contents.
struct BoxLook {
    QBrush fill = Qt::NoBrush;
    QColor border;  // none when invalid
    int radius = 0;
};

// Paints a box as a style sheet's background, 1-pixel border and radius would; a radius larger than
// half the box is cut to fit.
void paintBox(QWidget* widget, const BoxLook& look);
void paintBox(QPainter& p, const QRectF& box, const BoxLook& look);

// A push button's icon and text as one centred group inside `textRect`, laid out as the style
// lays out a push button's label.
void paintButtonFace(const QPushButton* button, QPainter& p, QRect textRect, const QFont& font, const QColor& color);

// A 1-pixel horizontal rule in the given colour.
QFrame* dividerLine(QWidget* parent, const QColor& color);

// A container drawn as a rounded box; its contents sit inside the border.
class RoundedBox : public QFrame {
    Q_OBJECT
public:
    explicit RoundedBox(QWidget* parent = nullptr) : QFrame(parent) {}
    RoundedBox(const BoxLook& look, QWidget* parent) : QFrame(parent) { setLook(look); }
    void setLook(const BoxLook& look);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    BoxLook m_look;
};

// A text drawn on a rounded box, inset by `padding` as a padded style-sheet label insets it.
class PaintedLabel : public QLabel {
    Q_OBJECT
public:
    explicit PaintedLabel(QWidget* parent = nullptr) : QLabel(parent) {}
    void setLook(const BoxLook& look, const QColor& text, int padding);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    BoxLook m_look;
};

// A chip or status badge: a label on a rounded fill with an exact padding between the fill's edge
// and the text, and a clear inset around the fill.
class PillLabel : public QLabel {
    Q_OBJECT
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

// A button drawn as a rounded box; its face is its icon and text (centred, as a push button
// lays them out) or a layout of child widgets.
class PaintedButton : public QPushButton {
    Q_OBJECT
public:
    explicit PaintedButton(QWidget* parent = nullptr) : QPushButton(parent) {}
    void setLook(const BoxLook& look, const QColor& hoverFill = {}, const QColor& disabledFill = {});
    // The text's colour and weight and the padding around icon and text.
    void setLabel(const QColor& color, QFont::Weight weight, int paddingX, int paddingY,
                  const QColor& disabledColor = {});

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont labelFont() const;
    // Drawn while the keyboard brought the focus here (AppTheme::hasKeyboardFocus).
    void paintFocusRing(QPainter& p, const BoxLook& look) const;

    BoxLook m_look;
    QColor m_hoverFill;
    QColor m_disabledFill;
    QColor m_textColor;
    QColor m_disabledTextColor;
    QFont::Weight m_weight = QFont::Normal;
    int m_paddingX = 0;
    int m_paddingY = 0;
};

}  // namespace zelmo
