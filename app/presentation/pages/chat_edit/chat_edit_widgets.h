#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

namespace zelmo {

// A 96 px circle in the chosen colour with the chosen emoji, or a white chat icon without one.
class ChatAvatarPreview : public QWidget {
    Q_OBJECT
public:
    explicit ChatAvatarPreview(QWidget* parent = nullptr);
    void setLook(const QString& emoji, const QColor& color);
    QSize sizeHint() const override { return {96, 96}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_emoji;
    QColor m_color;
};

// A row of the six background tiles (0 = none); a click or Enter picks one.
class ChatBackgroundPicker : public QWidget {
    Q_OBJECT
public:
    explicit ChatBackgroundPicker(QWidget* parent = nullptr);
    void setSelected(int index);
    int selected() const { return m_selected; }
    void setTint(const QColor& color);
    QRect tileRect(int index) const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    void backgroundPicked(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    int m_selected = 0;
    int m_focus = 0;
    QColor m_tint;
};

// 130 px of the chosen background with an incoming and an outgoing sample message.
class ChatBackgroundPreview : public QWidget {
    Q_OBJECT
public:
    explicit ChatBackgroundPreview(QWidget* parent = nullptr);
    void setLook(int background, const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_background = 0;
    QColor m_color;
};

}  // namespace zelmo
