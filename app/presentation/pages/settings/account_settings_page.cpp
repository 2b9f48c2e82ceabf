/*
 * Shows the signed-in user's e-mail status and lets them check or resend the verification and
 * change the address or password. The user is not stored here: rendering reads the auth bloc's
 * state, and a subscription renders again when that state changes. Each action is a coroutine that
 * sets its button busy, waits, and reports through a snack bar. The page can be closed during a
 * wait, so a guard is taken beforehand and tested before members are touched again. Widgets are
 * built once without texts, which are filled in at construction and again on language or palette
 * changes.
 */
#include "presentation/pages/settings/account_settings_page.h"

#include "core/async/detached.h"
#include "core/async/guard.h"
#include "core/navigation/back_navigation.h"
#include "core/theme/color_scheme.h"
#include "core/theme/material_icons.h"
#include "core/theme/theme.h"
#include "core/theme/tokens.h"
#include "core/utils/text_direction.h"
#include "domain/repositories/settings_repository.h"
#include "texts/l10n/app_localizations.h"
#include "presentation/bloc/auth/auth_bloc.h"
#include "presentation/pages/auth/auth_form_parts.h"
#include "presentation/pages/auth/auth_form_rules.h"
#include "presentation/pages/settings/settings_rules.h"
#include "presentation/widgets/busy_button.h"
#include "presentation/widgets/overlay_host.h"

#include <QCoro/QCoroTimer>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zelmo {

namespace {

const QColor& kGreen = AppColors::success;
const QColor& kOrange = AppColors::warning;

// The account page asks less of a new e-mail than registration does (an "@" is enough), and of
// the current password only that it is there.
std::optional<QString> newEmailProblem(const QString& text)
{
    // Tested first, because empty text lacks an "@" too and would otherwise be called invalid
    // instead of missing.
    if (text.isEmpty())
        return AppLocalizations::current().emailRequired();
    if (!text.contains(QLatin1Char('@')))
        return AppLocalizations::current().emailInvalid();
    return std::nullopt;
}

std::optional<QString> currentPasswordProblem(const QString& text)
{
    if (text.isEmpty())
        return AppLocalizations::current().passwordRequired();
    return std::nullopt;
}

const User* signedInUser(const AuthState& state)
{
    // The result points into the given state and copies nothing, so it must not outlive that state
    // or be carried across a co_await. Null means that the state is not Authenticated.
    const auto* a = std::get_if<Authenticated>(&state);
    return a ? &a->user : nullptr;
}

QLabel* heading(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    Theme::setTextRole(label, Theme::TextRole::titleLarge);
    // An untranslated heading still starts at the interface's edge.
    alignWithInterface(label);
    return label;
}

// The page's buttons stand 40 px high, the height their rounded corners need.
BusyButton* settingsButton(BusyButton::Options options, const char* name, Theme::ButtonVariant variant, QWidget* parent)
{
    auto* button = new BusyButton(options, parent);
    button->setObjectName(QLatin1String(name));
    Theme::setVariant(button, variant);
    button->setMinimumHeight(40);
    return button;
}

}  // namespace

AccountSettingsPage::Dependencies AccountSettingsPage::Dependencies::over(std::shared_ptr<AuthBloc> auth,
                                                                          std::shared_ptr<SettingsRepository> settings)
{
    Dependencies d;
    d.auth = std::move(auth);
    // Each function captures its own copy of the shared pointer, so the repository lives as long
    // as one of them does. checkPause is not set here and keeps what its declaration gives it.
    d.resendVerificationEmail = [settings] { return settings->resendVerificationEmail(); };
    d.changeEmail = [settings](QString email, QString password) {
        return settings->changeEmail(std::move(email), std::move(password));
    };
    d.changePassword = [settings](QString oldPassword, QString newPassword) {
        return settings->changePassword(std::move(oldPassword), std::move(newPassword));
    };
    return d;
}

AccountSettingsPage::AccountSettingsPage(PageContext context, Dependencies deps, QWidget* parent)
    : ScrollFormPage(parent), m_context(std::move(context)), m_deps(std::move(deps))
{
    setObjectName(QStringLiteral("accountSettingsPage"));
    m_bar = topBar();
    QVBoxLayout* sections = form();
    sections->setSpacing(Spacing::xxl);
    sections->addWidget(buildEmailCard());
    sections->addWidget(buildEmailForm());
    sections->addWidget(buildPasswordForm());
    // Takes up the spare height, so that the sections stay together at the top of a tall window.
    sections->addStretch(1);

    // Subscribed only after the sections are built, since renderUser() writes to widgets which the
    // build methods create.
    m_authSubscription = m_deps.auth->listen([this](const AuthState&) { renderUser(); });
    // The build methods leave headings, labels and buttons without text; this gives them their
    // first one.
    retranslate();
    renderUser();
}

AccountSettingsPage::~AccountSettingsPage()
{
    // The listener captures this page, so it must be cancelled before the widgets it writes to are
    // destroyed.
    m_authSubscription.cancel();
}

QWidget* AccountSettingsPage::buildEmailCard()
{
    auto* card = new QFrame(this);
    card->setObjectName(QStringLiteral("settingsCard"));
    Theme::setSurface(card, Theme::Surface::borderedCard);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(Spacing::lg, Spacing::lg, Spacing::lg, Spacing::lg);
    column->setSpacing(Spacing::md);
    auto* row = new QHBoxLayout;
    row->setSpacing(Spacing::md);
    auto* icon = new QLabel(card);
    icon->setObjectName(QStringLiteral("emailIcon"));
    row->addWidget(icon, 0, Qt::AlignTop);
    auto* text = new QVBoxLayout;
    text->setSpacing(Spacing::xxs);
    m_address = new QLabel(card);
    m_address->setObjectName(QStringLiteral("emailAddress"));
    // An address is data, so it is shown literally and not read as rich text.
    m_address->setTextFormat(Qt::PlainText);
    m_address->setWordWrap(true);
    alignWithInterface(m_address);  // a Latin address in a right-to-left window
    text->addWidget(m_address);
    auto* status = new QHBoxLayout;
    status->setSpacing(Spacing::xs);
    m_statusIcon = new QLabel(card);
    m_status = new QLabel(card);
    m_status->setObjectName(QStringLiteral("emailStatus"));
    m_status->setTextFormat(Qt::PlainText);
    Theme::setTextRole(m_status, Theme::TextRole::bodySmall);
    alignWithInterface(m_status);
    QFont f = m_status->font();
    f.setWeight(QFont::Medium);
    m_status->setFont(f);
    status->addWidget(m_statusIcon);
    status->addWidget(m_status, 1);
    text->addLayout(status);
    row->addLayout(text, 1);
    column->addLayout(row);

    // A widget and not just a layout, so that renderUser() can hide or show both buttons with one
    // call.
    m_verifyRow = new QWidget(card);
    auto* buttons = new QHBoxLayout(m_verifyRow);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(Spacing::sm);
    m_check = settingsButton({.spinnerSize = 14, .spinnerKeepsLabel = true}, "checkVerificationButton",
                             Theme::ButtonVariant::outlined, m_verifyRow);
    m_check->setLabelIconCode(MaterialIcons::refresh);
    m_resend = settingsButton({.spinnerSize = 14, .spinnerKeepsLabel = true}, "resendVerificationButton",
                              Theme::ButtonVariant::filled, m_verifyRow);
    m_resend->setLabelIconCode(MaterialIcons::send);
    buttons->addWidget(m_check, 1);
    buttons->addWidget(m_resend, 1);
    // A slot cannot await a coroutine, so the task is handed to detached() and the interface keeps
    // running during the wait.
    connect(m_check, &QPushButton::clicked, this, [this] { detached(checkVerification(), QStringLiteral("check")); });
    connect(m_resend, &QPushButton::clicked, this, [this] { detached(resend(), QStringLiteral("resend")); });
    column->addWidget(m_verifyRow);
    return card;
}

QWidget* AccountSettingsPage::buildEmailForm()
{
    auto* form = new QWidget(this);
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(Spacing::md);
    m_emailHeading = heading(form);
    column->addWidget(m_emailHeading);
    m_newEmail = new AuthTextField(MaterialIcons::email, false, &newEmailProblem, form);
    m_emailPassword = new AuthTextField(MaterialIcons::lock, true, &currentPasswordProblem, form);
    m_saveEmail = settingsButton({.spinnerSize = 20, .spinnerLook = {.stroke = 2}}, "saveEmailButton",
                                 Theme::ButtonVariant::filled, form);
    column->addWidget(m_newEmail);
    column->addWidget(m_emailPassword);
    column->addWidget(m_saveEmail);
    // Shared by the button and by Enter in either field. Enter bypasses the button, so the
    // isBusy() test at the start of saveEmail() is what stops a second request.
    const auto submit = [this] { detached(saveEmail(), QStringLiteral("change e-mail")); };
    connect(m_saveEmail, &QPushButton::clicked, this, submit);
    for (AuthTextField* field : {m_newEmail, m_emailPassword})
        connect(field->edit(), &QLineEdit::returnPressed, this, submit);
    return form;
}

QWidget* AccountSettingsPage::buildPasswordForm()
{
    auto* form = new QWidget(this);
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(Spacing::md);
    m_passwordHeading = heading(form);
    column->addWidget(m_passwordHeading);
    m_currentPassword = new AuthTextField(MaterialIcons::lock, true, &currentPasswordProblem, form);
    // A new password and its confirmation follow the registration form's rules.
    m_newPassword = new AuthTextField(MaterialIcons::lock, true, &AuthFormRules::validatePassword, form);
    // Captures the page and not the password's text, so the confirmation is compared with what the
    // new password field holds at the moment of the check.
    m_confirmPassword = new AuthTextField(
        MaterialIcons::lock, true,
        [this](const QString& text) { return AuthFormRules::validateConfirmation(text, m_newPassword->text()); }, form);
    m_savePassword = settingsButton({.spinnerSize = 20, .spinnerLook = {.stroke = 2}}, "savePasswordButton",
                                    Theme::ButtonVariant::filled, form);
    column->addWidget(m_currentPassword);
    column->addWidget(m_newPassword);
    column->addWidget(m_confirmPassword);
    column->addWidget(m_savePassword);
    // As in the e-mail form, Enter in a field starts the same coroutine as the button, and
    // savePassword() itself turns away a second start.
    const auto submit = [this] { detached(savePassword(), QStringLiteral("change password")); };
    connect(m_savePassword, &QPushButton::clicked, this, submit);
    for (AuthTextField* field : {m_currentPassword, m_newPassword, m_confirmPassword})
        connect(field->edit(), &QLineEdit::returnPressed, this, submit);
    return form;
}

void AccountSettingsPage::renderUser()
{
    const AppLocalizations l10n = AppLocalizations::current();
    // Read afresh on each call. This method runs on every auth state change and at the end of
    // retranslate(), so it sets everything that depends on the user and relies on no earlier call.
    const User* user = signedInUser(m_deps.auth->state());
    m_address->setText(user ? user->email() : QString());
    // Also false when nobody is signed in: the address is then empty, the status shows the warning
    // and the verification buttons are visible.
    const bool verified = user && user->emailVerified();
    m_statusIcon->setPixmap(MaterialIcons::pixmap(verified ? MaterialIcons::checkCircle : MaterialIcons::errorOutline,
                                                  14, verified ? kGreen : kOrange));
    m_status->setText(verified ? l10n.emailVerifiedLabel() : l10n.emailNotVerified());
    Theme::setColorRole(m_status, verified ? Theme::ColorRole::success : Theme::ColorRole::warning);
    m_verifyRow->setVisible(!verified);
}

QString AccountSettingsPage::statusText() const
{
    return m_status->text();
}

void AccountSettingsPage::snack(SnackBar bar)
{
    // Without an overlay host the message is dropped, so callers need no check of their own.
    if (OverlayHost* host = m_context.overlay(this))
        host->showSnackBar(std::move(bar));
}

QCoro::Task<> AccountSettingsPage::checkVerification()
{
    // Has to be taken while the page surely exists, which is before the first co_await; afterwards
    // it tells whether the page is still there.
    auto alive = guard(this);
    m_check->setBusy(true);
    m_deps.auth->add(RefreshUserEvent{});
    // The refresh is not awaited: the pause gives it time to land.
    co_await QCoro::sleepFor(m_deps.checkPause);
    if (!alive)
        co_return;
    // Looked up after the pause, as the refresh may have replaced the state in the meantime.
    const User* user = signedInUser(m_deps.auth->state());
    // No message means that the address is still unverified or that the refresh has not finished.
    // A refresh that lands later still updates the card through the subscription, but without a
    // snack bar.
    if (user && user->emailVerified())
        snack(SnackBar::success(AppLocalizations::current().emailVerifiedLabel()));
    m_check->setBusy(false);
}

QCoro::Task<> AccountSettingsPage::resend()
{
    auto alive = guard(this);
    m_resend->setBusy(true);
    // The failure comes back as a value instead of an exception; an empty optional means that the
    // call succeeded.
    const std::optional<CallFailure> failure = co_await failureOf(m_deps.resendVerificationEmail());
    if (!alive)
        co_return;
    // Done before the branches below, so that no early return leaves the button busy.
    m_resend->setBusy(false);
    // A failure that is not a refusal carries no verdict from the server, so it is kept away from
    // resendOutcome(), which works from the server's code and text.
    if (failure && !failure->refusal) {
        // No answer at all (no connection, an unreadable answer): said, not thrown on.
        snack(SnackBar::failure(failure->message));
        co_return;
    }
    const ResendOutcome outcome =
        failure ? resendOutcome(AppLocalizations::current(), failure->errorCode.value_or(QString()), failure->text())
                : resendOutcome(AppLocalizations::current(), std::nullopt, QString());
    snack(outcome.failure ? SnackBar::failure(outcome.text) : SnackBar::success(outcome.text));
    // Tested separately from the failure flag, so a refusal can ask for a fresh user just as a
    // success can.
    if (outcome.refreshUser)
        m_deps.auth->add(RefreshUserEvent{});
}

// A refusal says the server's "error" text (or "Error"); a failure without an answer its own.
SnackBar AccountSettingsPage::failureBar(const CallFailure& failure)
{
    return SnackBar::failure(failure.refusal ? failure.errorCode.value_or(QStringLiteral("Error")) : failure.message);
}

QCoro::Task<> AccountSettingsPage::saveEmail()
{
    if (m_saveEmail->isBusy())
        co_return;
    // Every field is checked, so each shows its own error.
    const bool emailValid = m_newEmail->validate();
    const bool passwordValid = m_emailPassword->validate();
    // The results are combined only here: chaining the calls themselves with || would stop at the
    // first invalid field and leave the other without its error.
    if (!emailValid || !passwordValid)
        co_return;
    auto alive = guard(this);
    m_saveEmail->setBusy(true);
    const CallResult<User> result =
        co_await resultOf(m_deps.changeEmail(m_newEmail->text().trimmed(), m_emailPassword->text()));
    if (!alive)
        co_return;
    m_saveEmail->setBusy(false);
    // On failure the fields keep their content, so the user can correct it and try again.
    if (result.failure) {
        snack(failureBar(*result.failure));
        co_return;
    }
    // The user in the result is not used: the card shows only what the auth state holds, so the
    // bloc is asked to refresh it.
    m_deps.auth->add(RefreshUserEvent{});
    m_newEmail->edit()->clear();
    m_emailPassword->edit()->clear();
    snack(SnackBar::success(AppLocalizations::current().changeEmailSuccess()));
}

QCoro::Task<> AccountSettingsPage::savePassword()
{
    if (m_savePassword->isBusy())
        co_return;
    // Every field is checked, so each shows its own error.
    const bool currentValid = m_currentPassword->validate();
    const bool newValid = m_newPassword->validate();
    const bool confirmValid = m_confirmPassword->validate();
    // Reached only after all three checks have run, for the same reason as in saveEmail().
    if (!currentValid || !newValid || !confirmValid)
        co_return;
    auto alive = guard(this);
    m_savePassword->setBusy(true);
    const std::optional<CallFailure> failure =
        co_await failureOf(m_deps.changePassword(m_currentPassword->text(), m_newPassword->text()));
    if (!alive)
        co_return;
    m_savePassword->setBusy(false);
    if (failure) {
        snack(failureBar(*failure));
        co_return;
    }
    // The session is kept: the user stays signed in.
    for (AuthTextField* field : {m_currentPassword, m_newPassword, m_confirmPassword})
        field->edit()->clear();
    // Unlike after an e-mail change, no refresh is requested: nothing shown on this page depends
    // on the password.
    snack(SnackBar::success(AppLocalizations::current().changePasswordSuccess()));
}

void AccountSettingsPage::retranslate()
{
    const AppLocalizations l10n = AppLocalizations::current();
    m_bar->setTitle(l10n.accountSettings());
    // The colour is painted into the pixmap, so a new palette needs a new pixmap. The label is
    // found by its object name because buildEmailCard() keeps no member for it.
    if (auto* icon = findChild<QLabel*>(QStringLiteral("emailIcon")))
        icon->setPixmap(MaterialIcons::pixmap(MaterialIcons::email, 20, palette().color(QPalette::WindowText)));
    m_check->setLabel(l10n.checkVerification());
    m_resend->setLabel(l10n.resendVerification());
    m_emailHeading->setText(l10n.changeEmail());
    m_newEmail->setLabel(l10n.newEmailLabel());
    m_emailPassword->setLabel(l10n.currentPasswordLabel());
    m_saveEmail->setLabel(l10n.save());
    m_passwordHeading->setText(l10n.changePassword());
    m_currentPassword->setLabel(l10n.currentPasswordLabel());
    m_newPassword->setLabel(l10n.newPasswordLabel());
    m_confirmPassword->setLabel(l10n.confirmPassword());
    m_savePassword->setLabel(l10n.save());
    // The status text depends on the language as well as on the user, so it is set there and not a
    // second time here.
    renderUser();
}

void AccountSettingsPage::changeEvent(QEvent* event)
{
    // A palette change counts as well, because the e-mail icon is painted in the palette's text
    // colour.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange)
        retranslate();
    QWidget::changeEvent(event);
}

}  // namespace zelmo
