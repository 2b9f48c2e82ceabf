#pragma once

#include <QWidget>

class QLineEdit;
class QToolButton;

namespace zelmo {

// The plain input line under the messages: a text field and a send button (the full composer
// takes its place later). Enter sends.
class ChatInputBar : public QWidget {
    Q_OBJECT
public:
    explicit ChatInputBar(QWidget* parent = nullptr);
    QLineEdit* field() const { return m_field; }
    QToolButton* sendButton() const { return m_send; }
    void setSendEnabled(bool enabled);

Q_SIGNALS:
    void edited(const QString& text);
    void sendRequested(const QString& text);

private:
    QLineEdit* m_field;
    QToolButton* m_send;
};

}  // namespace zelmo
