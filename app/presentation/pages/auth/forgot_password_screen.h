#pragma once

#include "presentation/pages/auth/auth_screen.h"

#include "core/async/scheduler.h"

#include <memory>

class QLabel;
class QPushButton;

namespace zelmo {

class AuthTextField;

// The password-reset page ("/auth/forgot-password").
class ForgotPasswordScreen : public AuthScreen {
    Q_OBJECT
public:
    // The context's scheduler times the leave after success (tests step it).
    ForgotPasswordScreen(PageContext context, std::shared_ptr<AuthBloc> bloc, QWidget* parent = nullptr);
    ~ForgotPasswordScreen() override;

    AuthTextField* emailField() const { return m_email; }
    QPushButton* sendButton() const { return m_send; }
    QPushButton* signInButton() const { return m_signIn; }

    // How long the page stays after the reset link was sent.
    static constexpr int kLeaveAfterSuccessMs = 2000;

protected:
    void react(const AuthState& state) override;
    void retranslate() override;

private:
    void submit();

    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    AuthTextField* m_email = nullptr;
    QPushButton* m_send = nullptr;
    QPushButton* m_signIn = nullptr;
    std::shared_ptr<Scheduler> m_scheduler;
    std::unique_ptr<Scheduler::Handle> m_leave;  // cancelled with the page
};

}  // namespace zelmo
