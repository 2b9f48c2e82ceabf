/*
 * Builds the four-field registration form and sends its contents, with the optional referral
 * token, to the bloc. submit() validates all fields before it adds the event, and react() opens
 * the chats once the new user is authenticated or shows the error and leaves the form as it is for
 * another try.
 */
#include "presentation/pages/auth/register_screen.h"

#include "core/navigation/app_navigator.h"
#include "core/navigation/routes.h"

#include "core/navigation/app_router.h"
#include "core/theme/material_icons.h"
#include "core/theme/tokens.h"
#include "texts/l10n/app_localizations.h"
#include "presentation/pages/auth/auth_form_parts.h"
#include "presentation/pages/auth/auth_form_rules.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace zelmo {

RegisterScreen::RegisterScreen(PageContext context, std::shared_ptr<AuthBloc> bloc,
                               std::optional<QString> referralToken, QWidget* parent)
    : AuthScreen(std::move(context), std::move(bloc), parent), m_referralToken(std::move(referralToken))
{
    addHeader(m_title, m_subtitle);
    m_name =
        addField(MaterialIcons::person, false, AuthFormRules::validateName, QStringLiteral("nameField"), Spacing::lg);
    m_email =
        addField(MaterialIcons::email, false, AuthFormRules::validateEmail, QStringLiteral("emailField"), Spacing::lg);
    m_password = addField(MaterialIcons::lock, true, AuthFormRules::validatePassword, QStringLiteral("passwordField"),
                          Spacing::lg);
    // The validator captures this pointer, not the text, so each check compares the confirmation
    // with what the password field holds at that moment. The password field must therefore be made
    // first.
    AuthTextField* password = m_password;
    m_confirmation = addField(
        MaterialIcons::lockOutline, true,
        [password](const QString& text) { return AuthFormRules::validateConfirmation(text, password->text()); },
        QStringLiteral("confirmationField"), Spacing::xxl);
    m_signUp = addMainButton(QStringLiteral("signUpButton"), Spacing::lg);
    m_signIn = addTextButton(0);

    connect(m_signUp, &QPushButton::clicked, this, &RegisterScreen::submit);
    submitOnEnter({m_name, m_email, m_password, m_confirmation}, m_signUp);
    connect(m_signIn, &QPushButton::clicked, this, [this] { goBack(); });
    // Left until the end because retranslate() uses every label, field and button without a null
    // check.
    start();
}

void RegisterScreen::submit()
{
    bool ok = m_name->validate();
    // validate() stands left of && so that it runs even when an earlier field failed. With an
    // empty name and a malformed address, both fields get checked and `ok` stays false.
    ok = m_email->validate() && ok;
    ok = m_password->validate() && ok;
    ok = m_confirmation->validate() && ok;
    // The token is passed without being moved out, so a second attempt after an error still
    // carries it.
    if (ok)
        m_bloc->add(RegisterRequested(m_email->text(), m_password->text(), m_name->text(), m_referralToken));
}

void RegisterScreen::react(const AuthState& state)
{
    // No separate sign-in follows a registration: the same state that ends a login leads to the
    // chats here.
    if (std::holds_alternative<Authenticated>(state)) {
        m_context.nav().goTo(routes::chats());
    } else if (const auto* error = std::get_if<AuthError>(&state)) {
        snackBar(error->message);
    }
}

void RegisterScreen::retranslate()
{
    const AppLocalizations texts = AppLocalizations::current();
    m_title->setText(texts.createAccount());
    m_subtitle->setText(texts.joinToday());
    m_name->setLabel(texts.fullName());
    m_email->setLabel(texts.emailLabel());
    m_password->setLabel(texts.passwordLabel());
    m_confirmation->setLabel(texts.confirmPassword());
    m_signUp->setText(texts.signUp());
    m_signIn->setText(texts.alreadyHaveAccount());
}

}  // namespace zelmo
