#pragma once

#include "presentation/widgets/load_state_page.h"

#include <QAbstractButton>
#include <QColor>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QNetworkReply;
class QPainter;
class QPushButton;

namespace zelmo {

// A round avatar: a disc in the avatar's colour showing the emoji, else a picture, else a
// person icon.
class ProfileAvatarView : public QWidget {
    Q_OBJECT
public:
    struct Look {
        int radius = 50;
        int emojiPixelSize = 50;
        int iconSize = 50;
        std::optional<QColor> iconColor;  // none: the theme's secondary text colour
    };
    explicit ProfileAvatarView(Look look, QWidget* parent = nullptr);

    void setFill(const QColor& color);
    void setEmoji(const std::optional<QString>& emoji);
    // Loads the picture from an http(s) address; anything else shows no picture.
    void setPictureUrl(const std::optional<QString>& url);

    const QColor& fill() const { return m_fill; }
    const std::optional<QString>& emoji() const { return m_emoji; }
    bool showsPicture() const { return !m_picture.isNull(); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Look m_look;
    QColor m_fill;
    std::optional<QString> m_emoji;
    QString m_pictureUrl;
    QImage m_picture;
    QPointer<QNetworkReply> m_reply;
};

// A tappable card row of a menu: leading icon, title, a small chevron at the end. Enter, Return
// and Space press it like a click.
class MenuCardRow : public QAbstractButton {
    Q_OBJECT
public:
    MenuCardRow(uint icon, QWidget* parent = nullptr);
    void setTitle(const QString& title);
    QString title() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void restyle();
    void showTitle();
    uint m_icon;
    QLabel* m_lead = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_chevron = nullptr;
    bool m_hover = false;
};

// A section's heading label of a profile page.
QLabel* profileHeading(QWidget* parent, int pixelSize = 18);
// Aligns a label's text to the start of its layout direction, whatever script the text is in
// (built-in Russian texts stay at the right edge in a right-to-left layout).
void alignToStart(QLabel* label);

// A short list drawn in one widget inside a scrolling page: a 36-pixel leading picture, a
// semi-bold title, an optional description of at most two lines and a trailing text. A click, or
// Enter on the focused row, activates a row.
class ProfileRowList : public QWidget {
    Q_OBJECT
public:
    struct Row {
        std::function<void(class QPainter&, const QRectF& box)> paintLead;
        QString title;
        QString subtitle;  // none when empty
        QString trailing;
    };
    explicit ProfileRowList(QWidget* parent = nullptr);
    void setRows(std::vector<Row> rows);
    int count() const { return int(m_rows.size()); }
    QString titleAt(int index) const { return m_rows.at(size_t(index)).title; }
    QRect rowRect(int index) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

Q_SIGNALS:
    void rowActivated(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    std::vector<int> heightsFor(int width) const;
    int rowAt(int y) const;
    // Mirrors a box given from the left edge in right-to-left layouts.
    QRectF visual(const QRectF& box) const;
    void paintRow(QPainter& p, const Row& row, const QRect& box) const;
    // The trailing count, right-aligned; returns the width it takes (0 without one).
    qreal paintTrailing(QPainter& p, const Row& row, const QRect& box) const;
    void paintTexts(QPainter& p, const Row& row, const QRect& box, qreal trailingWidth) const;

    std::vector<Row> m_rows;
    std::vector<int> m_heights;
    int m_hover = -1;
    int m_focus = 0;
};

}  // namespace zelmo
