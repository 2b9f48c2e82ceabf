#include "presentation/pages/settings/security_pages.h"

#include "core/async/detached.h"
#include "core/async/guard.h"
#include "core/di/service_locator.h"
#include "core/navigation/back_navigation.h"
#include "core/theme/material_icons.h"
#include "core/theme/theme.h"
#include "core/theme/tokens.h"
#include "domain/repositories/settings_repository.h"
#include "texts/l10n/app_localizations.h"
#include "presentation/pages/settings/settings_list.h"
#include "presentation/pages/settings/settings_rules.h"
#include "presentation/widgets/busy_spinner.h"
#include "presentation/widgets/overlay_host.h"
#include "presentation/widgets/shared_dialogs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace zelmo {

namespace {

const QColor& kRed = AppColors::failure;

void showPlain(QWidget* page, QString text)
{
    SnackBar bar;
    bar.text = std::move(text);
    if (OverlayHost* host = OverlayHost::of(page))
        host->showSnackBar(std::move(bar));
}

// A question with a cancel and a red confirming button; true only when that button answered.
QCoro::Task<bool> confirm(QWidget* context, QString title, QString text, QString yes)
{
    OverlayHost* host = OverlayHost::of(context);
    if (!host)
        co_return false;
    auto* dialog = new AlertDialogContent(title, text);
    // The title may carry a username: server text.
    for (QLabel* label : dialog->findChildren<QLabel*>())
        label->setTextFormat(Qt::PlainText);
    dialog->addAction(AppLocalizations::current().cancel(), false, [dialog] { OverlayHost::close(dialog, false); });
    QPushButton* confirmButton = dialog->addAction(yes, false, [dialog] { OverlayHost::close(dialog, true); });
    confirmButton->setObjectName(QStringLiteral("confirmButton"));
    Theme::setColorRole(confirmButton, Theme::ColorRole::failure);
    const std::any answer = co_await host->showDialog(dialog);
    const bool* yesAnswer = std::any_cast<bool>(&answer);
    co_return yesAnswer && *yesAnswer;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

LoadStateStack::LoadStateStack(QWidget* list, const QString& retryLabel, std::function<void()> onRetry, QWidget* parent)
    : QWidget(parent), m_list(list)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(this);
    column->addWidget(m_stack);
    m_loading = centredPage(new BusySpinner(36, SpinnerLook{.stroke = 4, .inset = 4}), m_stack);
    m_stack->addWidget(m_loading);
    m_error = buildErrorPage(retryLabel, std::move(onRetry));
    m_stack->addWidget(m_error);
    m_empty = buildEmptyPage();
    m_stack->addWidget(m_empty);
    m_stack->addWidget(m_list);
}

// The error icon, the failure's text and "Retry", centred.
QWidget* LoadStateStack::buildErrorPage(const QString& retryLabel, std::function<void()> onRetry)
{
    auto* error = new QWidget;
    auto* errorColumn = new QVBoxLayout(error);
    errorColumn->setContentsMargins(Spacing::xxl, Spacing::xxl, Spacing::xxl, Spacing::xxl);
    errorColumn->setSpacing(Spacing::md);
    auto* icon = new QLabel(error);
    icon->setAlignment(Qt::AlignCenter);
    icon->setPixmap(MaterialIcons::pixmap(MaterialIcons::errorOutline, 48, kRed));
    errorColumn->addWidget(icon);
    m_errorText = new QLabel(error);
    m_errorText->setObjectName(QStringLiteral("loadErrorText"));
    m_errorText->setTextFormat(Qt::PlainText);
    m_errorText->setWordWrap(true);
    m_errorText->setAlignment(Qt::AlignCenter);
    m_errorText->setMaximumWidth(420);
    errorColumn->addWidget(m_errorText, 0, Qt::AlignHCenter);
    m_retry = new QPushButton(retryLabel, error);
    m_retry->setObjectName(QStringLiteral("retryButton"));
    m_retry->setDefault(true);
    connect(m_retry, &QPushButton::clicked, this, [onRetry = std::move(onRetry)] { onRetry(); });
    errorColumn->addWidget(m_retry, 0, Qt::AlignHCenter);
    return centredPage(error, m_stack);
}

// The grey "nothing here" text, centred.
QWidget* LoadStateStack::buildEmptyPage()
{
    m_emptyText = new QLabel;
    m_emptyText->setObjectName(QStringLiteral("emptyText"));
    m_emptyText->setTextFormat(Qt::PlainText);
    m_emptyText->setWordWrap(true);
    m_emptyText->setAlignment(Qt::AlignCenter);
    m_emptyText->setMaximumWidth(420);
    m_emptyText->setContentsMargins(Spacing::xxl, 0, Spacing::xxl, 0);
    Theme::setColorRole(m_emptyText, Theme::ColorRole::grey);
    // The wrapping text gets the row's full width to measure its height in (a centred item
    // would be measured at another width and cut); the row centres it.
    auto* emptyRow = new QWidget;
    auto* emptyRowLayout = new QHBoxLayout(emptyRow);
    emptyRowLayout->setContentsMargins(0, 0, 0, 0);
    emptyRowLayout->addStretch();
    emptyRowLayout->addWidget(m_emptyText, 1);
    emptyRowLayout->addStretch();
    auto* empty = new QWidget(m_stack);
    auto* emptyColumn = new QVBoxLayout(empty);
    emptyColumn->addStretch();
    emptyColumn->addWidget(emptyRow);
    emptyColumn->addStretch();
    return empty;
}

void LoadStateStack::showLoading()
{
    m_stack->setCurrentWidget(m_loading);
}

void LoadStateStack::showError(const QString& text)
{
    m_errorText->setText(text);
    m_stack->setCurrentWidget(m_error);
}

void LoadStateStack::showEmpty(const QString& text)
{
    m_emptyText->setText(text);
    m_stack->setCurrentWidget(m_empty);
}

void LoadStateStack::showList()
{
    m_stack->setCurrentWidget(m_list);
}

QString LoadStateStack::mode() const
{
    QWidget* current = m_stack->currentWidget();
    return current == m_loading ? QStringLiteral("loading")
           : current == m_error ? QStringLiteral("error")
           : current == m_empty ? QStringLiteral("empty")
                                : QStringLiteral("list");
}

QString LoadStateStack::message() const
{
    return m_stack->currentWidget() == m_error ? m_errorText->text() : m_emptyText->text();
}

// ---------------------------------------------------------------------------------------------

SecuritySettingsPage::Dependencies SecuritySettingsPage::standardDependencies()
{
    Dependencies d;
    d.getSessions = [] { return sl().get<SettingsRepository>()->getSessions(); };
    d.revokeSession = [](qint64 id) { return sl().get<SettingsRepository>()->revokeSession(id); };
    d.revokeAllSessions = [] { return sl().get<SettingsRepository>()->revokeAllSessions(); };
    return d;
}

SecuritySettingsPage::SecuritySettingsPage(Dependencies deps, QWidget* parent) : QWidget(parent), m_deps(std::move(deps))
{
    setObjectName(QStringLiteral("securitySettingsPage"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_bar = new PageTopBar(QString(), this);
    m_endAll = new QPushButton(m_bar);
    m_endAll->setObjectName(QStringLiteral("endAllSessionsButton"));
    m_endAll->setFlat(true);
    Theme::setColorRole(m_endAll, Theme::ColorRole::failure);
    m_endAll->hide();
    connect(m_endAll, &QPushButton::clicked, this, [this] { detached(revokeAll(), QStringLiteral("end all sessions")); });
    m_bar->addAction(m_endAll);
    column->addWidget(m_bar);

    m_model = new SettingsListModel(this);
    m_list = new SettingsListView(*m_model);
    m_list->setObjectName(QStringLiteral("sessionsList"));
    m_list->setContentsMargins(0, Spacing::lg, 0, Spacing::lg);
    connect(m_list, &SettingsListView::actionRequested, this,
            [this](int row) { detached(revoke(row), QStringLiteral("end session")); });
    m_body = new LoadStateStack(m_list, QString(),
                                [this] { detached(load(), QStringLiteral("sessions")); }, this);
    column->addWidget(m_body, 1);
    retranslate();
    detached(load(), QStringLiteral("sessions"));
}

QCoro::Task<> SecuritySettingsPage::load()
{
    const quint64 generation = ++m_generation;
    m_loading = true;
    m_error.reset();
    render();
    auto alive = guard(this);
    CallResult<QList<DeviceSession>> result = co_await resultOf(m_deps.getSessions());
    if (!alive || generation != m_generation)
        co_return;
    m_loading = false;
    if (result.failure)
        m_error = result.failure->text();
    else
        m_sessions = std::move(*result.value);
    render();
}

QCoro::Task<> SecuritySettingsPage::revoke(int row)
{
    if (row < 0 || row >= m_sessions.size() || m_sessions[row].isCurrent || !m_sessions[row].id)
        co_return;
    const qint64 id = *m_sessions[row].id;
    co_await runThenReload(m_deps.revokeSession(id), AppLocalizations::current().securitySessionRevoked());
}

QCoro::Task<> SecuritySettingsPage::revokeAll()
{
    auto alive = guard(this);
    const AppLocalizations l10n = AppLocalizations::current();
    const bool yes = co_await confirm(this, l10n.endAllSessionsTitle(), l10n.endAllSessionsText(), l10n.securityRevokeAll());
    if (!alive || !yes)
        co_return;
    co_await runThenReload(m_deps.revokeAllSessions(), AppLocalizations::current().securityAllRevoked());
}

QCoro::Task<> SecuritySettingsPage::runThenReload(QCoro::Task<> call, QString done)
{
    auto alive = guard(this);
    const std::optional<CallFailure> failure = co_await failureOf(std::move(call));
    if (!alive)
        co_return;
    if (failure) {
        // The list stays as it was.
        showPlain(this, AppLocalizations::current().errorWithMessage(failure->text()));
        co_return;
    }
    co_await load();
    if (alive)
        showPlain(this, done);
}

void SecuritySettingsPage::retranslate()
{
    const AppLocalizations l10n = AppLocalizations::current();
    m_bar->setTitle(l10n.securitySettings());
    m_endAll->setText(l10n.securityRevokeAll());
    m_body->retryButton()->setText(l10n.retry());
    render();
}

void SecuritySettingsPage::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

void SecuritySettingsPage::render()
{
    const AppLocalizations l10n = AppLocalizations::current();
    bool anyOther = false;
    QList<SettingsRow> rows;
    for (const DeviceSession& s : std::as_const(m_sessions)) {
        const bool current = s.isCurrent;
        anyOther = anyOther || !current;
        SettingsRow row;
        row.leadingGlyph = sessionIcon(s);
        row.leadingHighlighted = current;
        row.title = sessionTitle(s);
        row.badge = current ? l10n.securityCurrentSession() : QString();
        row.lines = sessionSubtitleLines(s);
        if (!current) {
            row.actionGlyph = MaterialIcons::logout;
            row.actionTooltip = l10n.securityRevokeSession();
        }
        rows << row;
    }
    m_endAll->setVisible(anyOther && !m_loading && !m_error);
    if (m_loading)
        m_body->showLoading();
    else if (m_error)
        m_body->showError(*m_error);
    else if (m_sessions.isEmpty())
        m_body->showEmpty(l10n.noActiveSessions());
    else {
        m_model->setRows(rows);
        m_body->showList();
    }
}

// ---------------------------------------------------------------------------------------------

BlockedContactsPage::Dependencies BlockedContactsPage::standardDependencies()
{
    Dependencies d;
    d.listBlockedUsers = [] { return sl().get<SettingsRepository>()->listBlockedUsers(); };
    d.unblockUser = [](qint64 id) { return sl().get<SettingsRepository>()->unblockUser(id); };
    return d;
}

BlockedContactsPage::BlockedContactsPage(Dependencies deps, QWidget* parent) : QWidget(parent), m_deps(std::move(deps))
{
    setObjectName(QStringLiteral("blockedContactsPage"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_bar = new PageTopBar(QString(), this));
    m_model = new SettingsListModel(this);
    m_list = new SettingsListView(*m_model);
    m_list->setObjectName(QStringLiteral("blockedList"));
    connect(m_list, &SettingsListView::actionRequested, this,
            [this](int row) { detached(unblock(row), QStringLiteral("unblock")); });
    m_body = new LoadStateStack(m_list, QString(),
                                [this] { detached(load(), QStringLiteral("blocked users")); }, this);
    m_body->retryButton()->setFlat(true);
    m_body->retryButton()->setIcon(MaterialIcons::icon(MaterialIcons::refresh, 18, palette().color(QPalette::ButtonText)));
    column->addWidget(m_body, 1);
    auto* reload = new QShortcut(QKeySequence::Refresh, this);
    reload->setContext(Qt::WidgetWithChildrenShortcut);
    connect(reload, &QShortcut::activated, this, [this] { detached(load(), QStringLiteral("blocked users")); });
    retranslate();
    detached(load(), QStringLiteral("blocked users"));
}

QCoro::Task<> BlockedContactsPage::load()
{
    const quint64 generation = ++m_generation;
    // A reload of a shown list keeps it on screen until the answer.
    if (m_users.isEmpty() || m_error) {
        m_loading = true;
        m_error.reset();
        render();
    }
    auto alive = guard(this);
    CallResult<QList<User>> result = co_await resultOf(m_deps.listBlockedUsers());
    if (!alive || generation != m_generation)
        co_return;
    m_loading = false;
    m_error.reset();
    if (result.failure)
        m_error = result.failure->text();
    else
        m_users = std::move(*result.value);
    render();
}

QCoro::Task<> BlockedContactsPage::unblock(int row)
{
    if (row < 0 || row >= m_users.size())
        co_return;
    const User user = m_users[row];
    auto alive = guard(this);
    const AppLocalizations l10n = AppLocalizations::current();
    const bool yes = co_await confirm(this, l10n.unblockUserQuestion(blockedUserHandle(user)), l10n.unblockUserText(),
                                      l10n.unblockAction());
    if (!alive || !yes)
        co_return;
    const std::optional<CallFailure> failure = co_await failureOf(m_deps.unblockUser(user.id()));
    if (!alive)
        co_return;
    if (failure) {
        showPlain(this, AppLocalizations::current().unblockFailed(failure->text()));
        co_return;
    }
    co_await load();
}

void BlockedContactsPage::retranslate()
{
    const AppLocalizations l10n = AppLocalizations::current();
    m_bar->setTitle(l10n.blockedUsersTitle());
    m_body->retryButton()->setText(l10n.tryAgain());
    render();
}

void BlockedContactsPage::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

void BlockedContactsPage::render()
{
    const AppLocalizations l10n = AppLocalizations::current();
    if (m_loading) {
        m_body->showLoading();
        return;
    }
    if (m_error) {
        m_body->showError(l10n.loadingError(*m_error));
        return;
    }
    if (m_users.isEmpty()) {
        m_body->showEmpty(l10n.noBlockedUsers());
        return;
    }
    QList<SettingsRow> rows;
    for (const User& u : std::as_const(m_users)) {
        SettingsRow row;
        row.avatarColor = avatarBackground(u.avatarColor());
        row.avatarText = u.avatarEmoji().value_or(QString());
        row.title = blockedUserTitle(u);
        if (const auto subtitle = blockedUserSubtitle(u))
            row.lines << *subtitle;
        row.actionText = l10n.unblockAction();
        rows << row;
    }
    m_model->setRows(rows);
    m_body->showList();
}

}  // namespace zelmo
