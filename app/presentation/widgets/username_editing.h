#pragma once

#include <QCoro/QCoroTask>
#include <QDate>
#include <QList>
#include <QString>
#include <QWidget>

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <optional>

class QLineEdit;
class QVBoxLayout;

namespace zelmo {

using Json = nlohmann::ordered_json;
class AppRouter;

// Username changes of chats, points and profiles: the change dialog, the reserved-names list and
// the texts they show.

// The failure's text without a leading "Exception: ".
QString withoutExceptionPrefix(const QString& text);
// The text a refused username shows under the field: known server texts (any letter case)
// become their localized texts; others stay as they are.
QString usernameErrorText(const QString& message);
// Only the characters a username may hold: [A-Za-z0-9_].
QString usernameCharactersOnly(const QString& text);

// Shows "@" inside the field, before its text.
void addAtPrefix(QLineEdit* field);

// One released username that can be taken back until a date.
struct UsernameHistoryEntry {
    QString username;
    std::optional<QDate> until;  // local date of "expires_at" when it parses
};
QList<UsernameHistoryEntry> usernameHistoryEntries(const QList<Json>& history);
// "Until dd.MM.yyyy", or nothing without a date.
std::optional<QString> usernameUntilText(const UsernameHistoryEntry& entry);

// Asks for a new username and runs `change` with it (the trimmed text; nothing is sent when it
// is empty). `change` returns the username the server now holds. Yields that username after a
// success; nothing when the user cancelled, or when the failure was missing funds or an
// unconfirmed e-mail (the dialog then closes and opens the shared dialog for it). Other
// failures stay in the dialog under the field.
QCoro::Task<std::optional<QString>> showUsernameChangeDialog(QWidget* context, AppRouter* router,
                                                             std::function<QCoro::Task<QString>(QString)> change);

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

}  // namespace zelmo
