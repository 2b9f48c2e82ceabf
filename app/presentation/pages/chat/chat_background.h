#pragma once

#include "core/theme/tokens.h"

#include <QImage>
#include <QLoggingCategory>
#include <QString>
#include <QWidget>

class QPainter;

namespace zelmo {

// Off unless asked for (QT_LOGGING_RULES=zelmo.paint.chat.debug=true): a line per paint of the
// chat's layer, of the message list and of a row's kept picture, to count repaints.
Q_DECLARE_LOGGING_CATEGORY(lcChatPaint)

// The layer behind a chat: a wash of the chat's colour and its background pattern, tinted with
// the chat colour (white in the dark theme) and drawn faintly.
class ChatBackground : public QWidget {
    Q_OBJECT
public:
    explicit ChatBackground(QWidget* parent = nullptr);

    // The chat's colour text (unreadable: the default chat colour) and background number (0 or less: pattern 1).
    void setChat(const QString& color, qint64 background);
    int patternNumber() const { return m_pattern; }
    // Paints the part of the layer that lies under `area` of `widget` (a widget inside this one),
    // in the widget's coordinates: an opaque widget over the layer draws its own background so
    // that the layer does not repaint under it.
    void paintUnder(QPainter& p, const QWidget* widget, const QRect& area);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The composed layer for the current look and size.
    const QImage& picture();

    QString m_color = QString(ChatColors::defaultText);
    int m_pattern = 1;
    struct PictureKey {
        QString color;
        int pattern = 0;
        bool dark = false;
        QRgb window = 0;
        QSize size;
        qreal pixelRatio = 0;
        bool operator==(const PictureKey&) const = default;
    };
    QImage m_picture;  // the composed layer for m_pictureKey
    PictureKey m_pictureKey;
};

}  // namespace zelmo
