/*
 * Builds a one-field form that asks for a password reset link and leaves by itself once the
 * request succeeds. A click on the main button or Enter leads to submit(), which hands the address
 * to the bloc only if the field validates. The outcome comes back as a state in react(), which
 * reports it and, on success, starts the delayed goBack() held by m_leave.
 */
#include "presentation/pages/auth/forgot_password_screen.h"

#include "core/theme/material_icons.h"
#include "core/theme/tokens.h"
#include "texts/l10n/app_localizations.h"
#include "presentation/pages/auth/auth_form_parts.h"
#include "presentation/pages/auth/auth_form_rules.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace zelmo {

// The context is copied into the base, not moved, because context.timers() still reads it
// afterwards to fill m_scheduler.
ForgotPasswordScreen::ForgotPasswordScreen(PageContext context, std::shared_ptr<AuthBloc> bloc, QWidget* parent)
    : AuthScreen(context, std::move(bloc), parent), m_scheduler(context.timers())
{
    addHeader(m_title, m_subtitle);
    m_email =
        addField(MaterialIcons::email, false, AuthFormRules::validateEmail, QStringLiteral("emailField"), Spacing::xxl);
    m_send = addMainButton(QStringLiteral("sendResetLinkButton"), Spacing::lg);
    m_signIn = addTextButton(0);

    connect(m_send, &QPushButton::clicked, this, &ForgotPasswordScreen::submit);
    submitOnEnter({m_email}, m_send);
    connect(m_signIn, &QPushButton::clicked, this, [this] { goBack(); });
    start();
}

ForgotPasswordScreen::~ForgotPasswordScreen() = default;

void ForgotPasswordScreen::submit()
{
    if (m_email->validate())
        m_bloc->add(PasswordResetRequestedEvent(m_email->text()));
}

void ForgotPasswordScreen::react(const AuthState& state)
{
    if (std::holds_alternative<PasswordResetRequested>(state)) {
        // Storing the handle keeps the wait tied to the page. A second success replaces it, so the
        // 2000 ms count again from the later one.
        snackBar(AppLocalizations::current().resetLinkSent());
        // The timer dies with the page, so leaving earlier pops nothing more.
        m_leave = m_scheduler->singleShot(std::chrono::milliseconds(kLeaveAfterSuccessMs), [this] {
            // Only while it is the page shown: one pushed over it stays.
            if (isVisibleTo(window()))
                goBack();
        });
    } else if (const auto* error = std::get_if<AuthError>(&state)) {
        snackBar(error->message);
    }
}

void ForgotPasswordScreen::retranslate()
{
    const AppLocalizations texts = AppLocalizations::current();
    m_title->setText(texts.resetPassword());
    m_subtitle->setText(texts.resetPasswordSubtitle());
    m_email->setLabel(texts.emailLabel());
    m_send->setText(texts.sendResetLink());
    m_signIn->setText(texts.rememberPassword());
}

}  // namespace zelmo
