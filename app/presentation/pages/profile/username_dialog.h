#pragma once

#include "domain/entities/user.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace zelmo {

// The content of the "Change Username" dialog: a field that takes only letters, digits and "_",
// the server's refusal under it, Cancel and Confirm (a spinner while the change runs).
class UsernameChangeDialog : public QWidget {
    Q_OBJECT
public:
    using Change = std::function<QCoro::Task<User>(QString)>;
    explicit UsernameChangeDialog(Change change, QWidget* parent = nullptr);

    // Called after the dialog closed itself: the changed user, or a refusal with its own dialog
    // (insufficient funds, unverified e-mail).
    std::function<void(const User&)> onChanged;
    std::function<void(const QString& message)> onRecognisedRefusal;

    QCoro::Task<> confirm();

    QLineEdit* field() const { return m_field; }
    QString errorText() const;
    QPushButton* confirmButton() const { return m_confirm; }
    QPushButton* cancelButton() const { return m_cancel; }
    bool isBusy() const { return m_busy; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void setBusy(bool busy);

    Change m_change;
    QLineEdit* m_field = nullptr;
    QLabel* m_error = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_confirm = nullptr;
    QWidget* m_spinner = nullptr;
    bool m_busy = false;
};

// A leading "@" inside a line edit.
void addLeadingAtPrefix(QLineEdit* field);

}  // namespace zelmo
