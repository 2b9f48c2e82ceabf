#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>
#include <QToolButton>

class QPainter;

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
    void paintFace(QPainter& p) const;

    Look m_look;
    // What the button shows and its picture, painted when it changes.
    struct Face {
        QSize size;
        qreal pixelRatio = 0;
        QColor fill;
        QColor ring;  // invalid without the focus ring
        qint64 icon = 0;
        QSize iconSize;
        bool enabled = true;
        QString text;
        QFont font;
        QColor textColour;
        bool operator==(const Face& o) const
        {
            return size == o.size && pixelRatio == o.pixelRatio && fill == o.fill && ring == o.ring && icon == o.icon &&
                   iconSize == o.iconSize && enabled == o.enabled && text == o.text && font == o.font &&
                   textColour == o.textColour;
        }
        QImage picture;
    };
    Face m_face;
};

}  // namespace zelmo
