#pragma once

#include "core/theme/tokens.h"

#include <QImage>
#include <QString>
#include <QWidget>

namespace zelmo {

// The layer behind a chat: a wash of the chat's colour and its background pattern, tinted with
// the chat colour (white in the dark theme) and drawn faintly.
class ChatBackground : public QWidget {
    Q_OBJECT
public:
    explicit ChatBackground(QWidget* parent = nullptr);

    // The chat's colour text (unreadable: the default chat colour) and background number (0 or less: pattern 1).
    void setChat(const QString& color, qint64 background);
    int patternNumber() const { return m_pattern; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QString m_color = QString(ChatColors::defaultText);
    int m_pattern = 1;
    QImage m_picture;  // the composed layer for m_pictureKey
    QString m_pictureKey;
};

}  // namespace zelmo
