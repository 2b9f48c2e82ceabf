#include "presentation/pages/auth/forgot_password_screen.h"

#include "core/navigation/app_router.h"
#include "core/theme/material_icons.h"
#include "generated/l10n/app_localizations.h"
#include "presentation/pages/auth/auth_form_parts.h"
#include "presentation/pages/auth/auth_form_rules.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace zelmo {

ForgotPasswordScreen::ForgotPasswordScreen(std::shared_ptr<AuthBloc> bloc, AppRouter& router, QWidget* parent)
    : AuthScreen(std::move(bloc), router, parent)
{
    QWidget* content = form()->widget();
    QVBoxLayout* column = form()->column();
    column->addWidget(new ZelmoLogo(content));
    column->addSpacing(24);
    m_title = AuthForm::title(content);
    column->addWidget(m_title);
    column->addSpacing(8);
    m_subtitle = AuthForm::subtitle(content);
    column->addWidget(m_subtitle);
    column->addSpacing(32);
    m_email = new AuthTextField(MaterialIcons::email, false, AuthFormRules::validateEmail, content);
    m_email->setObjectName(QStringLiteral("emailField"));
    column->addWidget(m_email);
    column->addSpacing(24);
    m_send = AuthForm::mainButton(content);
    m_send->setObjectName(QStringLiteral("sendResetLinkButton"));
    column->addWidget(m_send);
    column->addSpacing(16);
    m_signIn = AuthForm::textButton(content);
    column->addWidget(m_signIn, 0, Qt::AlignHCenter);

    connect(m_send, &QPushButton::clicked, this, &ForgotPasswordScreen::submit);
    connect(m_signIn, &QPushButton::clicked, this, [this] { goBack(); });
    start();
}

void ForgotPasswordScreen::submit()
{
    if (m_email->validate())
        m_bloc->add(PasswordResetRequestedEvent(m_email->text()));
}

void ForgotPasswordScreen::react(const AuthState& state)
{
    if (std::holds_alternative<PasswordResetRequested>(state)) {
        snackBar(AppLocalizations::of(this).resetLinkSent());
        // The timer dies with the page, so leaving earlier pops nothing more.
        QTimer::singleShot(kLeaveAfterSuccessMs, this, [this] {
            if (m_router && !m_router->stack().empty() && m_router->top().pageId == QStringLiteral("ForgotPasswordScreen"))
                goBack();
        });
    } else if (const auto* error = std::get_if<AuthError>(&state)) {
        snackBar(error->message);
    }
}

void ForgotPasswordScreen::retranslate()
{
    const AppLocalizations texts = AppLocalizations::of(this);
    m_title->setText(texts.resetPassword());
    m_subtitle->setText(texts.resetPasswordSubtitle());
    m_email->setLabel(texts.emailLabel());
    m_send->setText(texts.sendResetLink());
    m_signIn->setText(texts.rememberPassword());
}

}  // namespace zelmo
