/*
 * Runs two list pages that work the same way, one for sign-in sessions and one for blocked users.
 * load() begins a turn, awaits the server and stores either the list or the error text; render()
 * then turns that state into the loading, error, empty or list view. Row actions await their own
 * call and load the list again after success, so the rows shown come from the server and not from
 * a local edit. Since a page can be gone when an await returns, its coroutines check a guard or
 * their turn before they touch members again.
 */
#include "presentation/pages/settings/security_pages.h"

#include "core/async/detached.h"
#include "core/async/guard.h"
#include "core/navigation/back_navigation.h"
#include "core/theme/material_icons.h"
#include "core/theme/theme.h"
#include "core/theme/tokens.h"
#include "domain/repositories/settings_repository.h"
#include "texts/l10n/app_localizations.h"
#include "presentation/pages/settings/settings_list.h"
#include "presentation/pages/settings/settings_rules.h"
#include "presentation/widgets/overlay_host.h"
#include "presentation/widgets/shared_dialogs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace zelmo {

namespace {

// Without an overlay host the message is dropped.
void showPlain(OverlayHost* host, QString text)
{
    SnackBar bar;
    bar.text = std::move(text);
    if (host)
        host->showSnackBar(std::move(bar));
}

// A question with a cancel and a red confirming button; true only when that button answered.
QCoro::Task<bool> confirm(OverlayHost* host, QString title, QString text, QString yes)
{
    // With nowhere to ask, the answer is no, so the action behind the question doesn't run.
    if (!host)
        co_return false;
    // A QLabel guesses by default whether its text is rich text, so a name with tags in it would
    // be shown formatted. The loop turns that off for the labels the dialog has at this point.
    auto* dialog = new AlertDialogContent(title, text);
    // The title may carry a username: server text.
    for (QLabel* label : dialog->findChildren<QLabel*>())
        label->setTextFormat(Qt::PlainText);
    dialog->addAnswer(AppLocalizations::current().cancel(), false, false);
    QPushButton* confirmButton = dialog->addAnswer(yes, false, true);
    confirmButton->setObjectName(QStringLiteral("confirmButton"));
    Theme::setColorRole(confirmButton, Theme::ColorRole::failure);
    QCoro::Task<std::optional<bool>> shown = host->showDialog(dialog->answers());
    const std::optional<bool> answer = co_await std::move(shown);
    // An empty optional means that no answer was given, which counts as a cancel.
    co_return answer.value_or(false);
}

// The error icon, the failure's text and a retry button, centred.
LoadErrorView* settingsErrorView(bool filledRetry)
{
    auto* view = new LoadErrorView(MaterialIcons::errorOutline, 48, Spacing::md, nullptr, filledRetry);
    // Keeps a long failure text in a readable column on a wide window.
    view->textLabel()->setMaximumWidth(420);
    view->layout()->setContentsMargins(Spacing::xxl, Spacing::xxl, Spacing::xxl, Spacing::xxl);
    return view;
}

// The grey "nothing here" text, centred; `text` receives its label.
QWidget* settingsEmptyPage(QLabel*& text)
{
    // Set through the reference, so the page's own m_emptyText points at this label and render()
    // can change its text later.
    text = new QLabel;
    text->setObjectName(QStringLiteral("emptyText"));
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    text->setMaximumWidth(420);
    text->setContentsMargins(Spacing::xxl, 0, Spacing::xxl, 0);
    Theme::setColorRole(text, Theme::ColorRole::grey);
    // The wrapping text gets the row's full width to measure its height in (a centred item
    // would be measured at another width and cut); the row centres it.
    auto* row = new QWidget;
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->addStretch();
    rowLayout->addWidget(text, 1);
    rowLayout->addStretch();
    auto* empty = new QWidget;
    auto* column = new QVBoxLayout(empty);
    column->addStretch();
    column->addWidget(row);
    column->addStretch();
    return empty;
}

// Reads the mode from what the body shows, not from m_loading and m_error, so it reports what the
// user sees. Once loading and error are ruled out, a current widget other than the list means the
// empty page.
QString settingsPageMode(const LoadStatePage& page, const QWidget* list)
{
    if (page.body()->isLoading())
        return QStringLiteral("loading");
    if (page.body()->isShowingError())
        return QStringLiteral("error");
    return page.body()->currentWidget() == list ? QStringLiteral("list") : QStringLiteral("empty");
}

}  // namespace

// ---------------------------------------------------------------------------------------------

SecuritySettingsPage::Dependencies SecuritySettingsPage::Dependencies::over(
    std::shared_ptr<SettingsRepository> settings)
{
    // Each lambda holds its own share of the repository, which therefore lives as long as a copy
    // of these dependencies does.
    Dependencies d;
    d.getSessions = [settings] { return settings->getSessions(); };
    d.revokeSession = [settings](qint64 id) { return settings->revokeSession(id); };
    d.revokeAllSessions = [settings] { return settings->revokeAllSessions(); };
    return d;
}

SecuritySettingsPage::SecuritySettingsPage(PageContext context, Dependencies deps, QWidget* parent)
    : LoadStatePage(parent), m_context(std::move(context)), m_deps(std::move(deps))
{
    setObjectName(QStringLiteral("securitySettingsPage"));
    m_endAll = new QPushButton(topBar());
    m_endAll->setObjectName(QStringLiteral("endAllSessionsButton"));
    m_endAll->setFlat(true);
    Theme::setColorRole(m_endAll, Theme::ColorRole::failure);
    // Stays hidden until render() finds a session other than the current one.
    m_endAll->hide();
    // A signal handler can't await, so the coroutine is handed to detached().
    connect(m_endAll, &QPushButton::clicked, this,
            [this] { detached(revokeAll(), QStringLiteral("end all sessions")); });
    topBar()->addAction(m_endAll);

    // The view takes the model by reference, so the model has to exist first.
    m_model = new SettingsListModel(this);
    m_list = new SettingsListView(*m_model);
    m_list->setObjectName(QStringLiteral("sessionsList"));
    m_list->setContentsMargins(0, Spacing::lg, 0, Spacing::lg);
    connect(m_list, &SettingsListView::actionRequested, this,
            [this](int row) { detached(revoke(row), QStringLiteral("end session")); });
    // settingsEmptyPage() also sets m_emptyText. This must happen before retranslate(), whose
    // render() writes to that label.
    setContent(m_list, settingsEmptyPage(m_emptyText));
    body()->useErrorView(settingsErrorView(true));
    connect(this, &LoadStatePage::retryRequested, this, [this] { detached(load(), QStringLiteral("sessions")); });
    // m_loading starts as true, so the render() in here opens the page on its loading view before
    // the first request is made.
    retranslate();
    detached(load(), QStringLiteral("sessions"));
}

QCoro::Task<> SecuritySettingsPage::load()
{
    // Begun before the await and tested after it: an answer whose turn no longer holds is dropped,
    // so it can't overwrite newer state.
    const LoadTurn turn = m_loads.begin(this);
    m_loading = true;
    m_error.reset();
    render();
    CallResult<QList<DeviceSession>> result = co_await resultOf(m_deps.getSessions());
    if (!turn)
        co_return;
    m_loading = false;
    // On failure m_sessions keeps the earlier list, but render() shows the error in its place.
    if (result.failure)
        m_error = result.failure->text();
    else
        m_sessions = std::move(*result.value);
    render();
}

// Ends one session without asking; revokeAll() asks first. The row may be stale or out of range,
// and the current session or one without an id is refused.
QCoro::Task<> SecuritySettingsPage::revoke(int row)
{
    if (row < 0 || row >= m_sessions.size() || m_sessions[row].isCurrent || !m_sessions[row].id)
        co_return;
    // Read out by value before the await, since a reload can replace m_sessions and shift its
    // rows.
    const qint64 id = *m_sessions[row].id;
    co_await runThenReload(m_deps.revokeSession(id), AppLocalizations::current().securitySessionRevoked());
}

QCoro::Task<> SecuritySettingsPage::revokeAll()
{
    // Taken before the first await, so that it notices if the page is destroyed while the dialog
    // is open.
    auto alive = guard(this);
    const AppLocalizations l10n = AppLocalizations::current();
    const bool yes = co_await confirm(m_context.overlay(this), l10n.endAllSessionsTitle(), l10n.endAllSessionsText(),
                                      l10n.securityRevokeAll());
    if (!alive || !yes)
        co_return;
    // The texts are fetched again because the language may have changed while the dialog was open.
    co_await runThenReload(m_deps.revokeAllSessions(), AppLocalizations::current().securityAllRevoked());
}

// QCoro tasks start at once, so the request is already under way when it arrives here; this method
// waits for its end and handles the outcome.
QCoro::Task<> SecuritySettingsPage::runThenReload(QCoro::Task<> call, QString done)
{
    auto alive = guard(this);
    const std::optional<CallFailure> failure = co_await failureOf(std::move(call));
    if (!alive)
        co_return;
    if (failure) {
        // The list stays as it was.
        showPlain(m_context.overlay(this), AppLocalizations::current().errorWithMessage(failure->text()));
        co_return;
    }
    // load() records a failed reload in m_error and returns normally, so the message below still
    // appears then: the revocation itself did succeed. The guard is tested once more because this
    // await, too, can outlive the page.
    co_await load();
    if (alive)
        showPlain(m_context.overlay(this), done);
}

void SecuritySettingsPage::retranslate()
{
    const AppLocalizations l10n = AppLocalizations::current();
    topBar()->setTitle(l10n.securitySettings());
    m_endAll->setText(l10n.securityRevokeAll());
    // The rows hold translated strings such as the badge and the tooltip, so they have to be built
    // again as well.
    render();
}

QString SecuritySettingsPage::mode() const
{
    return settingsPageMode(*this, m_list);
}

QString SecuritySettingsPage::emptyText() const
{
    return m_emptyText->text();
}

void SecuritySettingsPage::changeEvent(QEvent* event)
{
    LoadStatePage::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

void SecuritySettingsPage::render()
{
    const AppLocalizations l10n = AppLocalizations::current();
    bool anyOther = false;
    // One row for each session, in the same order, because revoke() uses the view's row number as
    // an index into m_sessions. Filtering or sorting only the rows here would end the wrong
    // session.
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
        // Without a glyph or text the row's action rectangle is empty, so the view sends no
        // actionRequested for the current session.
        if (!current) {
            row.actionGlyph = MaterialIcons::logout;
            row.actionTooltip = l10n.securityRevokeSession();
        }
        rows << row;
    }
    // Offered only beside a loaded list with something to end: with just the current session
    // anyOther stays false and the button stays hidden.
    m_endAll->setVisible(anyOther && !m_loading && !m_error);
    m_emptyText->setText(l10n.noActiveSessions());
    if (m_loading)
        showLoading();
    else if (m_error)
        showFailure(*m_error);
    else {
        // Rows reach the model only in this branch, so behind the loading or error view it keeps
        // the previous ones.
        m_model->setRows(rows);
        showContent(m_sessions.isEmpty());
    }
}

// ---------------------------------------------------------------------------------------------

BlockedContactsPage::Dependencies BlockedContactsPage::Dependencies::over(std::shared_ptr<SettingsRepository> settings)
{
    Dependencies d;
    d.listBlockedUsers = [settings] { return settings->listBlockedUsers(); };
    d.unblockUser = [settings](qint64 id) { return settings->unblockUser(id); };
    return d;
}

BlockedContactsPage::BlockedContactsPage(PageContext context, Dependencies deps, QWidget* parent)
    : LoadStatePage(parent), m_context(std::move(context)), m_deps(std::move(deps))
{
    setObjectName(QStringLiteral("blockedContactsPage"));
    m_model = new SettingsListModel(this);
    m_list = new SettingsListView(*m_model);
    m_list->setObjectName(QStringLiteral("blockedList"));
    connect(m_list, &SettingsListView::actionRequested, this,
            [this](int row) { detached(unblock(row), QStringLiteral("unblock")); });
    setContent(m_list, settingsEmptyPage(m_emptyText));
    LoadErrorView* error = settingsErrorView(false);
    error->retryButton()->setIcon(MaterialIcons::icon(MaterialIcons::refresh, 18, QPalette::ButtonText));
    body()->useErrorView(error);
    connect(this, &LoadStatePage::retryRequested, this, [this] { detached(load(), QStringLiteral("blocked users")); });
    auto* reload = new QShortcut(QKeySequence::Refresh, this);
    // F5 works while the focus is on this page or a widget inside it, not from elsewhere in the
    // window.
    reload->setContext(Qt::WidgetWithChildrenShortcut);
    connect(reload, &QShortcut::activated, this, [this] { detached(load(), QStringLiteral("blocked users")); });
    retranslate();
    detached(load(), QStringLiteral("blocked users"));
}

QCoro::Task<> BlockedContactsPage::load()
{
    const LoadTurn turn = m_loads.begin(this);
    // A reload of a shown list keeps it on screen until the answer.
    if (m_users.isEmpty() || m_error) {
        // Reached on the first load, after an error and when the list is empty: there are no rows
        // on screen worth keeping.
        m_loading = true;
        m_error.reset();
        render();
    }
    CallResult<QList<User>> result = co_await resultOf(m_deps.listBlockedUsers());
    if (!turn)
        co_return;
    m_loading = false;
    m_error.reset();
    // A failed reload puts the error view in place of a shown list. m_users keeps its rows, and
    // the set m_error makes the next load() go through the loading view.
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
    // A copy, not a reference: F5 can replace m_users while the question is open, and the user
    // unblocked must be the one the question named.
    const User user = m_users[row];
    auto alive = guard(this);
    const AppLocalizations l10n = AppLocalizations::current();
    const bool yes = co_await confirm(m_context.overlay(this), l10n.unblockUserQuestion(blockedUserHandle(user)),
                                      l10n.unblockUserText(), l10n.unblockAction());
    if (!alive || !yes)
        co_return;
    const std::optional<CallFailure> failure = co_await failureOf(m_deps.unblockUser(user.id()));
    if (!alive)
        co_return;
    if (failure) {
        showPlain(m_context.overlay(this), AppLocalizations::current().unblockFailed(failure->text()));
        co_return;
    }
    // Success shows no message; the reloaded list is the answer.
    co_await load();
}

void BlockedContactsPage::retranslate()
{
    const AppLocalizations l10n = AppLocalizations::current();
    topBar()->setTitle(l10n.blockedUsersTitle());
    // This page's retry reads "Try again".
    body()->setRetryText(l10n.tryAgain());
    render();
}

QString BlockedContactsPage::mode() const
{
    return settingsPageMode(*this, m_list);
}

QString BlockedContactsPage::emptyText() const
{
    return m_emptyText->text();
}

void BlockedContactsPage::changeEvent(QEvent* event)
{
    // The base class goes first, so the retry text that retranslate() sets is the one that stays.
    LoadStatePage::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

void BlockedContactsPage::render()
{
    const AppLocalizations l10n = AppLocalizations::current();
    m_emptyText->setText(l10n.noBlockedUsers());
    // Both early returns leave the model's old rows untouched.
    if (m_loading) {
        showLoading();
        return;
    }
    if (m_error) {
        // Puts the failure into a sentence of this page, where the sessions page shows the bare
        // failure text.
        showFailure(l10n.loadingError(*m_error));
        return;
    }
    // Same order as m_users, since unblock() indexes that list with the row number.
    QList<SettingsRow> rows;
    for (const User& u : std::as_const(m_users)) {
        SettingsRow row;
        // A valid colour makes the delegate draw an avatar circle. With no emoji the text is empty
        // and a person icon is drawn in the circle instead.
        row.avatarColor = avatarBackground(u.avatarColor());
        row.avatarText = u.avatarEmoji().value_or(QString());
        row.title = blockedUserTitle(u);
        if (const auto subtitle = blockedUserSubtitle(u))
            row.lines << *subtitle;
        row.actionText = l10n.unblockAction();
        rows << row;
    }
    m_model->setRows(rows);
    showContent(m_users.isEmpty());
}

}  // namespace zelmo
