#pragma once

#include <QColor>
#include <QToolButton>

namespace zelmo {

// A round tool button painted in its own fills: the chat's send button, the way back to the newest
// message, the quick reactions and the map's floating buttons. The icon (or, without one, the text)
// sits in the middle; the keyboard ring follows the theme's focus mark.
class RoundButton : public QToolButton {
public:
    struct Look {
        QColor fill;          // transparent when invalid
        QColor hoverFill;     // invalid: the fill
        QColor disabledFill;  // invalid: the fill
        QColor ring;          // the keyboard focus ring; invalid: the theme's
    };

    explicit RoundButton(QWidget* parent = nullptr);
    // A fixed-size disc in `fill`, `hoverFill` under the pointer.
    RoundButton(int diameter, const QColor& fill, const QColor& hoverFill, QWidget* parent = nullptr);

    void setLook(const Look& look);
    const Look& look() const { return m_look; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QColor currentFill() const;
    QColor ringColour() const;

    Look m_look;
};

}  // namespace zelmo
