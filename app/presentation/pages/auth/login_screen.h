#pragma once

#include "presentation/pages/auth/auth_screen.h"

class QLabel;
class QPushButton;

namespace zelmo {

class AuthTextField;
class PackageInfo;

// The sign-in page ("/login").
class LoginScreen : public AuthScreen {
    Q_OBJECT
public:
    // `package` names the version under the form (none: no version).
    LoginScreen(PageContext context, std::shared_ptr<AuthBloc> bloc, std::shared_ptr<PackageInfo> package,
                QWidget* parent = nullptr);

    AuthTextField* emailField() const { return m_email; }
    AuthTextField* passwordField() const { return m_password; }
    QPushButton* signInButton() const { return m_signIn; }
    QPushButton* forgotPasswordButton() const { return m_forgot; }
    QPushButton* registerButton() const { return m_register; }
    // Shown with the progress indicator: gives up the sign-in.
    QPushButton* cancelButton() const { return m_cancel; }
    QLabel* footer() const { return m_footer; }

    // The lock end as the snack bar shows it: local time, "HH:mm".
    static QString lockTimeText(const DateTime& lockedUntil);
    // The footer line: the site label, " · v" and the version (empty until known).
    static QString footerText(const QString& version);

protected:
    void react(const AuthState& state) override;
    void retranslate() override;

private:
    void addFooter();
    void submit();

    AuthTextField* m_email = nullptr;
    AuthTextField* m_password = nullptr;
    QLabel* m_welcome = nullptr;
    QLabel* m_subtitle = nullptr;
    QPushButton* m_signIn = nullptr;
    QPushButton* m_forgot = nullptr;
    QPushButton* m_register = nullptr;
    QPushButton* m_cancel = nullptr;
    QLabel* m_footer = nullptr;
    std::shared_ptr<PackageInfo> m_package;
};

}  // namespace zelmo
