#pragma once

#include "domain/entities/username_history.h"
#include "presentation/pages/page_context.h"
#include "presentation/widgets/overlay_closer.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace zelmo {

class AppNavigator;
class OverlayHost;
class BusyButton;

// Username changes of chats, points and profiles: the change dialog, the reserved-names list and
// the texts they show.

// The text a refused username shows under the field: known server texts (any letter case)
// become their localized texts; others stay as they are.
QString usernameErrorText(const QString& message);
// Only the characters a username may hold: [A-Za-z0-9_].
QString usernameCharactersOnly(const QString& text);

enum class AtPrefixDirection {
    leftToRight,    // "@name" in every language: the field is always laid out left to right
    followsLayout,  // the "@" stands at the field's leading edge, on the right in right-to-left
};
// Shows "@" inside the field, before its text.
void addAtPrefix(QLineEdit* field, AtPrefixDirection direction = AtPrefixDirection::leftToRight);

// The expiry as a local date, "dd.MM.yyyy"; nothing when it is missing or unreadable.
std::optional<QString> reservedUntilText(const std::optional<QString>& expiresAt);
// "Until dd.MM.yyyy", or nothing without a readable date.
std::optional<QString> usernameUntilText(const UsernameHistoryEntry& entry);

// The "Change Username" dialog: a field that keeps only the characters a username may hold
// (typed, pasted or set), the refusal under it, Cancel and Confirm (a spinner while the change
// runs). Confirm runs `change` with the trimmed text (nothing when it is empty); `change` yields
// the username the server now holds, and the dialog closes with it. Missing funds or an
// unconfirmed e-mail close the dialog and open the shared dialog for it; other refusals stay
// under the field.
class UsernameChangeDialog : public QWidget {
    Q_OBJECT
public:
    using Change = std::function<QCoro::Task<QString>(QString)>;
    // Shown with it, the overlay yields what the content closed with.
    const OverlayCloser<QString>& closer() const { return m_closer; }
    // The navigator leads to the wallet from the insufficient-funds dialog (none: no dialog); that
    // dialog and the unconfirmed e-mail's open on `host`. A paid change says its price under the
    // field (empty: free).
    UsernameChangeDialog(Change change, std::shared_ptr<AppNavigator> navigator, AtPrefixDirection prefix,
                         OverlayHost* host, QWidget* parent = nullptr, const QString& price = {});

    QLineEdit* field() const { return m_field; }
    QString errorText() const;
    QPushButton* confirmButton() const;
    QPushButton* cancelButton() const { return m_cancel; }
    bool isBusy() const { return m_busy; }
    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLineEdit* buildField(AtPrefixDirection prefix);
    QHBoxLayout* buildActions();
    void startConfirm();
    QCoro::Task<> runConfirm(QString value);
    void setBusy(bool busy);

    const OverlayCloser<QString> m_closer{this};
    Change m_change;
    std::shared_ptr<AppNavigator> m_navigator;
    QPointer<OverlayHost> m_host;
    QLineEdit* m_field;
    QLabel* m_error;
    QPushButton* m_cancel;
    BusyButton* m_confirm;
    bool m_busy = false;
};

// Shows the dialog on `host`. Yields the username the server now holds after a change; nothing
// when the user cancelled or the dialog gave way to a shared dialog.
QCoro::Task<std::optional<QString>> showUsernameChangeDialog(QPointer<OverlayHost> host,
                                                             std::shared_ptr<AppNavigator> navigator,
                                                             UsernameChangeDialog::Change change,
                                                             AtPrefixDirection prefix = AtPrefixDirection::leftToRight,
                                                             QString price = {});

// "Reserved usernames (30 days)" and one row per entry with its date and a restore button.
// Takes no space while empty.
class UsernameHistoryList : public QWidget {
    Q_OBJECT
public:
    explicit UsernameHistoryList(QWidget* parent = nullptr);
    void setEntries(QList<UsernameHistoryEntry> entries);
    const QList<UsernameHistoryEntry>& entries() const { return m_entries; }

Q_SIGNALS:
    void restoreRequested(const QString& username);

protected:
    void changeEvent(QEvent* event) override;

private:
    void rebuild();
    QList<UsernameHistoryEntry> m_entries;
    QVBoxLayout* m_rows;
};

// The username part of an editor: the read-only "@name" field, the change button, and the
// reserved names with their restore buttons. Changes and restores show their snack bars and
// reload the reserved names; the owner supplies the server calls.
class UsernameSection : public QWidget {
    Q_OBJECT
public:
    struct Calls {
        std::function<QCoro::Task<QString>(QString)> change;   // yields the username now held
        std::function<QCoro::Task<QString>(QString)> restore;  // the same, for a reserved name
        std::function<QCoro::Task<QList<UsernameHistoryEntry>>()> history;
    };
    // The context's navigator leads on from the dialogs; its overlay host shows them.
    UsernameSection(QString username, Calls calls, PageContext context, QWidget* parent = nullptr);

    QLineEdit* field() const { return m_field; }
    QPushButton* changeButton() const { return m_change; }
    UsernameHistoryList* historyList() const { return m_history; }
    void setHistory(QList<UsernameHistoryEntry> history);
    // Loads the reserved names; a failure keeps the list.
    QCoro::Task<> reloadHistory();

protected:
    void changeEvent(QEvent* event) override;

private:
    QCoro::Task<> runChange();
    QCoro::Task<> runRestore(QString username);
    void retranslate();

    Calls m_calls;
    PageContext m_context;
    QLineEdit* m_field;
    QPushButton* m_change;
    UsernameHistoryList* m_history;
};

}  // namespace zelmo
