#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QNetworkReply;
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
    uint m_icon;
    QLabel* m_lead = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_chevron = nullptr;
    bool m_hover = false;
};

// A section's heading label of a profile page.
QLabel* profileHeading(QWidget* parent, int pixelSize = 18);

// The error view of a loading page, centred: a red error icon, the message and a retry button,
// `gap` pixels apart.
class LoadErrorView : public QWidget {
    Q_OBJECT
public:
    LoadErrorView(uint icon, int iconSize, int gap, QWidget* parent = nullptr);
    void setMessage(const QString& message);
    void setRetryText(const QString& text);
    QString message() const;
    QPushButton* retryButton() const { return m_retry; }

Q_SIGNALS:
    void retryRequested();

private:
    QLabel* m_text = nullptr;
    QPushButton* m_retry = nullptr;
};

}  // namespace zelmo
