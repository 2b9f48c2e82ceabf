#pragma once

#include "core/stream/subscription.h"
#include "domain/entities/user.h"
#include "presentation/pages/page_context.h"
#include "presentation/widgets/scroll_form_page.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>

class QLabel;

namespace zelmo {

class AuthBloc;
class AuthTextField;
class BusyButton;
class PageTopBar;
class SettingsRepository;
struct CallFailure;
struct SnackBar;

// The signed-in account: whether its e-mail is confirmed (check, resend), a new e-mail, a new
// password.
class AccountSettingsPage : public ScrollFormPage {
    Q_OBJECT
public:
    struct Dependencies {
        // Shared ownership: the page's copy in m_deps keeps the bloc alive at least as long as the
        // page.
        std::shared_ptr<AuthBloc> auth;
        std::function<QCoro::Task<>()> resendVerificationEmail;
        // The new address comes first, the password second. Both are QString, so swapped arguments
        // would still compile.
        std::function<QCoro::Task<User>(QString newEmail, QString currentPassword)> changeEmail;
        // Old password first, then the new one; here too the compiler can't catch a swap.
        std::function<QCoro::Task<>(QString oldPassword, QString newPassword)> changePassword;
        std::chrono::milliseconds checkPause{800};  // how long "Check" gives the refresh
        // The calls answered by the settings repository.
        static Dependencies over(std::shared_ptr<AuthBloc> auth, std::shared_ptr<SettingsRepository> settings);
    };

    AccountSettingsPage(PageContext context, Dependencies deps, QWidget* parent = nullptr);
    ~AccountSettingsPage() override;

    QCoro::Task<> checkVerification();
    QCoro::Task<> resend();
    QCoro::Task<> saveEmail();
    QCoro::Task<> savePassword();

    // For tests and screenshots.
    QString statusText() const;
    BusyButton* checkButton() const { return m_check; }
    BusyButton* resendButton() const { return m_resend; }
    BusyButton* saveEmailButton() const { return m_saveEmail; }
    BusyButton* savePasswordButton() const { return m_savePassword; }
    AuthTextField* newEmailField() const { return m_newEmail; }
    AuthTextField* emailPasswordField() const { return m_emailPassword; }
    AuthTextField* currentPasswordField() const { return m_currentPassword; }
    AuthTextField* newPasswordField() const { return m_newPassword; }
    AuthTextField* confirmPasswordField() const { return m_confirmPassword; }

protected:
    void changeEvent(QEvent* event) override;

private:
    QWidget* buildEmailCard();
    QWidget* buildEmailForm();
    QWidget* buildPasswordForm();
    void renderUser();
    void retranslate();
    void snack(SnackBar bar);
    static SnackBar failureBar(const CallFailure& failure);

    PageContext m_context;
    Dependencies m_deps;
    // The getters above return these raw pointers as they are, so a getter gives null until its
    // widget has been assigned.
    PageTopBar* m_bar = nullptr;
    QLabel* m_address = nullptr;
    QLabel* m_statusIcon = nullptr;
    QLabel* m_status = nullptr;
    QWidget* m_verifyRow = nullptr;
    BusyButton* m_check = nullptr;
    BusyButton* m_resend = nullptr;
    QLabel* m_emailHeading = nullptr;
    AuthTextField* m_newEmail = nullptr;
    AuthTextField* m_emailPassword = nullptr;
    BusyButton* m_saveEmail = nullptr;
    QLabel* m_passwordHeading = nullptr;
    AuthTextField* m_currentPassword = nullptr;
    AuthTextField* m_newPassword = nullptr;
    AuthTextField* m_confirmPassword = nullptr;
    BusyButton* m_savePassword = nullptr;
    // Members are destroyed in reverse order, so as the last one this goes first, while m_deps
    // still holds the bloc and before the QWidget base deletes the child widgets.
    Subscription m_authSubscription;
};

}  // namespace zelmo
