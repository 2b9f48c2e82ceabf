/*
 * Declares a form page that keeps a referral token beside its widgets and adds it to the
 * registration request. The accessors expose the widgets and the token without giving up
 * ownership, while the bloc's states and language changes arrive through the two protected
 * overrides.
 */
#pragma once

#include "presentation/pages/auth/auth_screen.h"

#include <optional>

class QLabel;
class QPushButton;

namespace zelmo {

class AuthTextField;

// The registration page ("/auth/register"), carrying the referral token of an invitation link.
class RegisterScreen : public AuthScreen {
    Q_OBJECT
public:
    RegisterScreen(PageContext context, std::shared_ptr<AuthBloc> bloc, std::optional<QString> referralToken,
                   QWidget* parent = nullptr);

    const std::optional<QString>& referralToken() const { return m_referralToken; }
    AuthTextField* nameField() const { return m_name; }
    AuthTextField* emailField() const { return m_email; }
    AuthTextField* passwordField() const { return m_password; }
    AuthTextField* confirmationField() const { return m_confirmation; }
    QPushButton* signUpButton() const { return m_signUp; }
    QPushButton* signInButton() const { return m_signIn; }

protected:
    void react(const AuthState& state) override;
    void retranslate() override;

private:
    void submit();

    // Set once by the constructor and kept for the page's lifetime; empty when the page was opened
    // without a token.
    std::optional<QString> m_referralToken;
    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    AuthTextField* m_name = nullptr;
    AuthTextField* m_email = nullptr;
    AuthTextField* m_password = nullptr;
    AuthTextField* m_confirmation = nullptr;
    QPushButton* m_signUp = nullptr;
    QPushButton* m_signIn = nullptr;
};

}  // namespace zelmo
