#pragma once

#include "domain/entities/chat_actions.h"
#include "domain/entities/message.h"
#include "presentation/widgets/overlay_closer.h"

#include <QList>
#include <QWidget>

#include <optional>

class QPushButton;
class QRadioButton;
class QStackedWidget;

namespace zelmo {

class AppLocalizations;
class EmojiGrid;
struct ColorScheme;

enum class MessageOption { resend, reply, copy, pin, unpin, link, report, moderate, remove };

// The entries of a message's options sheet, in order, for the viewer's rights.
QList<MessageOption> visibleMessageOptions(const Message& message, const ChatActions& actions);

// The pinned list after pinning (new first, at most 3: the oldest drops) or unpinning, and the
// banner index after it (reset to 0 when it falls off the end).
struct PinnedList {
    QList<Message> messages;
    int index = 0;
};
PinnedList pinnedAfter(const PinnedList& current, const Message& message, bool pinned);

// The report reasons: code sent to the server, in the order shown.
const QStringList& reportReasonCodes();

// What the sheet was closed with: an entry, or an emoji to toggle.
struct MessageOptionChoice {
    std::optional<MessageOption> option;
    QString emoji;
};

// The options sheet's content: the quick reactions and "more", the entries, and the full emoji
// grid behind "more". Closes its overlay with a MessageOptionChoice.
class MessageOptionsSheet : public QWidget {
    Q_OBJECT
public:
    MessageOptionsSheet(const Message& message, const ChatActions& actions, QWidget* parent = nullptr);
    // Shown with it, the overlay yields what the content closed with.
    const OverlayCloser<MessageOptionChoice>& closer() const { return m_closer; }
    QPushButton* optionButton(MessageOption option) const;
    QList<MessageOption> options() const { return m_options; }
    bool showsAllEmoji() const;
    void showAllEmoji(bool shown);
    EmojiGrid* emojiGrid() const { return m_grid; }

Q_SIGNALS:
    void chosen(const MessageOptionChoice& choice);

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QWidget* buildReactionRow(const Message& message, const ChatActions& actions, const AppLocalizations& l10n,
                              QWidget* parent);
    QPushButton* buildOptionButton(MessageOption option, const ColorScheme& scheme, const AppLocalizations& l10n,
                                   QWidget* parent);
    QWidget* buildAllEmojiPage(const AppLocalizations& l10n);
    static void styleOptionButton(QPushButton* button, MessageOption option, const ColorScheme& scheme);
    void choose(MessageOptionChoice choice);
    const OverlayCloser<MessageOptionChoice> m_closer{this};
    QList<MessageOption> m_options;
    QList<QPair<MessageOption, QPushButton*>> m_buttons;
    QStackedWidget* m_pages;
    EmojiGrid* m_grid = nullptr;
};

// The report dialog: seven reasons as radio choices; "Report" is enabled once one is chosen.
// Closes its overlay with the chosen code (a QString) or nothing.
class ReportReasonDialog : public QWidget {
    Q_OBJECT
public:
    explicit ReportReasonDialog(QWidget* parent = nullptr);
    // Shown with it, the overlay yields what the content closed with.
    const OverlayCloser<QString>& closer() const { return m_closer; }
    QPushButton* reportButton() const { return m_report; }
    QPushButton* cancelButton() const { return m_cancel; }
    QList<QRadioButton*> reasons() const { return m_reasons; }
    std::optional<QString> selected() const { return m_selected; }

Q_SIGNALS:
    void reasonChosen(const QString& code);

private:
    const OverlayCloser<QString> m_closer{this};
    QList<QRadioButton*> m_reasons;
    QPushButton* m_report;
    QPushButton* m_cancel;
    std::optional<QString> m_selected;
};

}  // namespace zelmo

Q_DECLARE_METATYPE(zelmo::MessageOptionChoice)
