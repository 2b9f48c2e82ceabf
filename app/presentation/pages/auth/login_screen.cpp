/*
 * Builds the sign-in form and turns its outcome into navigation or a message. submit() checks both
 * fields and sends the credentials to the bloc, and react() then opens the chats, or explains a
 * refusal, a locked account or an error in a snack bar. The cancel button is shared state between
 * the two: submit() shows it and react() hides it as soon as the bloc is no longer loading. The
 * constructor also looks at the bloc's present state, since a sign-in may have finished before the
 * page existed.
 */
#include "presentation/pages/auth/login_screen.h"

#include "core/async/detached.h"
#include "core/config/app_config.h"
#include "core/navigation/app_navigator.h"
#include "core/navigation/routes.h"
#include "core/platform/package_info.h"
#include "core/theme/app_theme.h"
#include "core/theme/material_icons.h"
#include "core/theme/theme.h"
#include "texts/l10n/app_localizations.h"
#include "presentation/pages/auth/auth_form_parts.h"
#include "presentation/pages/auth/auth_form_rules.h"

#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace zelmo {

LoginScreen::LoginScreen(PageContext context, std::shared_ptr<AuthBloc> bloc, std::shared_ptr<PackageInfo> package,
                         QWidget* parent)
    : AuthScreen(std::move(context), std::move(bloc), parent), m_package(std::move(package))
{
    setObjectName(QStringLiteral("pageSurface"));
    addHeader(m_welcome, m_subtitle);
    m_email =
        addField(MaterialIcons::email, false, AuthFormRules::validateEmail, QStringLiteral("emailField"), Spacing::lg);
    m_password = addField(MaterialIcons::lock, true, AuthFormRules::validatePassword, QStringLiteral("passwordField"),
                          Spacing::xxl);
    m_signIn = addMainButton(QStringLiteral("signInButton"), Spacing::lg);
    m_forgot = addTextButton(Spacing::sm);
    m_register = addTextButton(Spacing::xxl);
    addFooter();
    m_cancel = addLoadingCancel();
    m_cancel->hide();  // only for a sign-in sent from this page

    connect(m_signIn, &QPushButton::clicked, this, &LoginScreen::submit);
    // Only tells the bloc; the button itself disappears in react(), when a state other than
    // AuthLoading arrives.
    connect(m_cancel, &QPushButton::clicked, this, [this] { m_bloc->add(LoginCancelled{}); });
    submitOnEnter({m_email, m_password}, m_signIn);
    connect(m_forgot, &QPushButton::clicked, this, [this] {
        detached(m_context.nav().pushTo(routes::forgotPassword()), QStringLiteral("push forgot-password"));
    });
    connect(m_register, &QPushButton::clicked, this,
            [this] { detached(m_context.nav().pushTo(routes::registerAccount()), QStringLiteral("push register")); });

    // Comes after all the widgets are made, because retranslate() and react() use them without
    // null checks.
    start();
    // A sign-in restored before this page listened must not leave the user on it.
    if (std::holds_alternative<Authenticated>(m_bloc->state())) {
        // Queued so that the navigation runs from the event loop, after this constructor has
        // returned. With `this` as the context object, Qt drops the call if the page is destroyed
        // first.
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Checked again because the state may have changed between queuing and running.
                if (std::holds_alternative<Authenticated>(m_bloc->state()))
                    m_context.nav().goTo(routes::chats());
            },
            Qt::QueuedConnection);
    }
}

// The grey line under the form: the server and, once known, the version.
void LoginScreen::addFooter()
{
    QWidget* content = form()->widget();
    m_footer = new QLabel(content);
    m_footer->setTextFormat(Qt::PlainText);
    m_footer->setAlignment(Qt::AlignCenter);
    QFont small = m_footer->font();
    small.setPointSize(12);
    m_footer->setFont(small);
    Theme::setColorRole(m_footer, Theme::ColorRole::grey);
    form()->column()->addWidget(m_footer);
    // Gives the label its text without a version first, so the line is never blank while the
    // queued call waits.
    m_footer->setText(footerText(QString()));
    // The version is known once the package information answers; it is there at once here.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Without package information the text set above simply stays.
            if (m_package)
                m_footer->setText(footerText(m_package->version()));
        },
        Qt::QueuedConnection);
}

QString LoginScreen::lockTimeText(const DateTime& lockedUntil)
{
    // The lock end is converted before its hour and minute are read: 07:05 UTC becomes "09:05" for
    // a user at UTC+2, each part padded with zeros to two digits.
    const DateTime local = lockedUntil.toLocal();
    return QStringLiteral("%1:%2")
        .arg(local.hour(), 2, 10, QLatin1Char('0'))
        .arg(local.minute(), 2, 10, QLatin1Char('0'));
}

QString LoginScreen::footerText(const QString& version)
{
    // QUrl finds no host in an address without a scheme, such as a bare domain name, so the fixed
    // name below takes over then.
    QString site = QUrl(AppConfig::productUrl()).host();
    if (site.isEmpty())
        site = QStringLiteral("Zelmo");
    return site + QStringLiteral(" · ") + AppConfig::versionLabel(version);
}

void LoginScreen::submit()
{
    // Every field shows its message; nothing is sent unless all are valid.
    const bool emailOk = m_email->validate();
    // Validated in a statement of its own: joined to the e-mail check by &&, it would be skipped
    // whenever the address is wrong.
    const bool passwordOk = m_password->validate();
    if (emailOk && passwordOk) {
        // Shown before the event goes out, so that an answer arriving during add() can still hide
        // it.
        m_cancel->show();
        m_bloc->add(LoginRequested(m_email->text(), m_password->text()));
    }
}

void LoginScreen::react(const AuthState& state)
{
    const AppLocalizations texts = AppLocalizations::current();
    // Covers states without a branch below as well, so the button goes away however the attempt
    // ends.
    if (!std::holds_alternative<AuthLoading>(state))
        m_cancel->hide();
    if (std::holds_alternative<Authenticated>(state)) {
        m_context.nav().goTo(routes::chats());
    } else if (std::holds_alternative<AuthInvalidCredentials>(state)) {
        snackBar(texts.invalidCredentials());
    } else if (const auto* locked = std::get_if<AuthAccountLocked>(&state)) {
        snackBar(texts.accountLockedUntil(lockTimeText(locked->lockedUntil)), std::chrono::seconds(5));
    } else if (const auto* error = std::get_if<AuthError>(&state)) {
        snackBar(error->message);
    }
}

// The footer is left out here, since its text comes from AppConfig and the package version and not
// from the localizations.
void LoginScreen::retranslate()
{
    const AppLocalizations texts = AppLocalizations::current();
    m_welcome->setText(texts.loginWelcome());
    m_subtitle->setText(texts.loginSubtitle());
    m_email->setLabel(texts.emailLabel());
    m_password->setLabel(texts.passwordLabel());
    m_signIn->setText(texts.signIn());
    m_forgot->setText(texts.forgotPassword());
    m_register->setText(texts.noAccount());
    m_cancel->setText(texts.cancel());
}

}  // namespace zelmo
