#pragma once

#include "domain/entities/chat_actions.h"
#include "domain/entities/message.h"
#include "presentation/pages/chat/composer_rules.h"
#include "presentation/pages/chat/emoji_grid.h"

#include <QPlainTextEdit>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace zelmo {

class BarSurface;
class RoundButton;

// The composer's text field: 1 to 4 lines, at most kComposerMaxLength units (typing and pasting
// beyond it is refused or trimmed); Enter sends, Shift+Enter breaks the line.
class ComposerTextEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit ComposerTextEdit(QWidget* parent = nullptr);
    QString text() const { return toPlainText(); }
    // Sets the text without counting as typing (no `edited`).
    void setTextSilently(const QString& text);
    // Replaces the selection (or inserts at the cursor) without counting as typing.
    void insertSilently(const QString& text);
    // Units of the limit taken by what the send adds (a reply's quote line).
    void setReserved(int units) { m_reserved = units; }
    int reserved() const { return m_reserved; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void edited(const QString& text);
    void submitted();
    void pressed();
    // A paste did not fit and went in cut (or not at all).
    void pasteCut();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;
    void mousePressEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    int room() const;
    void fitHeight();
    void followContentDirection();
    bool m_silent = false;
    int m_reserved = 0;
};

// The input: reply bar, emoji picker and the field with its counter, emoji toggle and send.
class ChatComposer : public QWidget {
    Q_OBJECT
public:
    explicit ChatComposer(QWidget* parent = nullptr);
    ComposerTextEdit* field() const { return m_field; }
    QToolButton* sendButton() const;
    QToolButton* emojiToggle() const { return m_emojiToggle; }
    QWidget* emojiPicker() const { return m_picker; }
    EmojiGrid* emojiGrid() const { return m_grid; }
    QWidget* replyBar() const { return m_replyBar; }
    QLabel* counter() const { return m_counter; }
    bool emojiPickerShown() const { return m_pickerShown; }
    void setEmojiPickerShown(bool shown);
    void setReply(const std::optional<Message>& message);
    void setSendEnabled(bool enabled);
    void retranslate();

Q_SIGNALS:
    void edited(const QString& text);
    void sendRequested(const QString& text);
    void replyClosed();
    // An emoji went in: the text changed without typing.
    void textSetSilently(const QString& text);

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildReplyBar();
    QWidget* buildInputPanel();
    void updateCounter();
    void placeCounter();
    void elideReply();
    void updateIcons();

    QWidget* m_replyBar;
    QLabel* m_replyAuthor;
    QLabel* m_replyPreview;
    QString m_replyText;  // the preview before eliding to the bar's width
    QString m_quote;      // the reply's quote line, sent before the text
    QToolButton* m_replyClose;
    EmojiPanel* m_picker;
    EmojiGrid* m_grid = nullptr;
    QWidget* m_panel;
    QToolButton* m_emojiToggle;
    ComposerTextEdit* m_field;
    RoundButton* m_send;
    QLabel* m_counter;
    bool m_pickerShown = false;
};

// The bar under the messages: banned notice, composer, join button, read-only notice or nothing.
class ChatBottomBar : public QWidget {
    Q_OBJECT
public:
    explicit ChatBottomBar(QWidget* parent = nullptr);
    ChatComposer* composer() const { return m_composer; }
    QPushButton* joinButton() const { return m_joinButton; }
    BottomBarKind kind() const { return m_kind; }
    QLabel* bannedText() const { return m_bannedText; }
    QLabel* banExpiry() const { return m_banExpiry; }
    void setActions(const ChatActions& actions, bool joining);
    void retranslate();

Q_SIGNALS:
    void joinRequested();

protected:
    void changeEvent(QEvent* event) override;

private:
    QWidget* buildBannedBar();
    QWidget* buildReadOnlyBar();
    QWidget* buildJoinBar();

    ChatActions m_actions;
    BottomBarKind m_kind = BottomBarKind::none;
    QStackedWidget* m_stack;
    BarSurface* m_banned;
    QLabel* m_bannedIcon;
    QLabel* m_bannedText;
    QLabel* m_banExpiry;
    BarSurface* m_readOnly;
    QLabel* m_readOnlyIcon;
    QLabel* m_readOnlyText;
    QWidget* m_join;
    QPushButton* m_joinButton;
    QWidget* m_joinSpinner;
    ChatComposer* m_composer;
    QWidget* m_none;
};

}  // namespace zelmo
