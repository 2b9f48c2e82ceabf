/*
 * Finds users by typed text and opens a direct chat with the chosen one. Edits go from the field
 * to the controller, wait out a pause and become a search; Enter skips the pause. The controller
 * owns the results, the loading flag and the error, and emits changed, on which the page redraws
 * itself from that state. Choosing a row asks the controller for the chat, and the page then
 * navigates or shows a snack bar. Both classes may be destroyed while a request is pending, so
 * their coroutines take a guard first and check it before touching members again.
 */
#include "presentation/pages/chat_info/start_direct_chat_page.h"

#include "core/async/detached.h"
#include "core/async/guard.h"
#include "core/errors/app_exception.h"
#include "core/navigation/app_navigator.h"
#include "core/navigation/routes.h"
#include "core/navigation/back_navigation.h"
#include "core/theme/material_icons.h"
#include "core/theme/theme.h"
#include "domain/repositories/chat_actions_repository.h"
#include "texts/l10n/app_localizations.h"
#include "presentation/pages/chat_info/chat_info_rules.h"
#include "presentation/pages/chat_info/person_rows.h"
#include "presentation/pages/chats/chat_list_rules.h"
#include "presentation/pages/chats/chats_navigator.h"
#include "presentation/widgets/busy_spinner.h"
#include "presentation/failure_text.h"
#include "presentation/widgets/overlay_host.h"

#include <QEvent>
#include <QShowEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace zelmo {

namespace {

// Holds the repository until the answer is in.
QCoro::Task<QList<FoundUser>> searchWith(std::shared_ptr<ChatActionsRepository> actions, QString query)
{
    co_return co_await actions->searchUsers(query);
}

// The parameters are taken by value so that they live in the coroutine's frame while the request
// is suspended.
QCoro::Task<Chat> startWith(std::shared_ptr<ChatActionsRepository> actions, qint64 userId)
{
    co_return co_await actions->startDirectChat(userId);
}

}  // namespace

UserSearchController::UserSearchController(Search search, StartChat startChat, std::shared_ptr<Scheduler> scheduler,
                                           QObject* parent)
    : QObject(parent), m_search(std::move(search)), m_startChat(std::move(startChat)),
      m_scheduler(scheduler ? std::move(scheduler) : Scheduler::qtTimers())
{
}

void UserSearchController::onChanged(const QString& text)
{
    // Kept in a member so that the pause, when it ends, searches the latest text.
    m_pending = text;
    // Replacing the handle cancels the previous pause.
    m_debounce = m_scheduler->singleShot(std::chrono::milliseconds(300), [this] {
        // Cleared before the search begins, so debouncing() is true only during the pause.
        m_debounce.reset();
        detached(runSearch(m_pending), QStringLiteral("user search"));
    });
}

void UserSearchController::searchNow(const QString& text)
{
    // Without this, a pause still running would search again shortly after Enter.
    m_debounce.reset();
    detached(runSearch(text), QStringLiteral("user search"));
}

QCoro::Task<> UserSearchController::runSearch(QString text)
{
    auto alive = guard(this);
    // Every call takes a new number, the short-text case included. If "an" gets 1 and "ann" gets
    // 2, a late answer for "an" finds 1 != 2 and is dropped; clearing the field discards a pending
    // answer in the same way.
    const quint64 generation = ++m_generation;
    // Length is judged after trimming: " a " counts as one character and clears the list without a
    // request.
    const QString query = text.trimmed();
    if (query.size() < 2) {
        m_results.clear();
        m_error.reset();
        m_loading = false;
        Q_EMIT changed();
        co_return;
    }
    // The previous results stay in place while the new ones load; only the error is cleared.
    m_loading = true;
    m_error.reset();
    Q_EMIT changed();
    // A copy in this frame, so the callable survives if the controller goes away during the wait.
    auto search = m_search;
    try {
        QList<FoundUser> found = co_await search(query);
        if (!alive || generation != m_generation)
            co_return;
        m_results = std::move(found);
    } catch (...) {
        const QString failure = currentFailureText();
        if (!alive || generation != m_generation)
            co_return;
        // A failure leaves the earlier results alone, so the page can show the error line above
        // them.
        m_error = failure;
    }
    // Only the newest search gets here; an outdated one returns earlier and leaves the flag to its
    // successor.
    m_loading = false;
    Q_EMIT changed();
}

// The user is taken by value because a search may replace the results during the wait. A failed
// start fills failureText and not error(), so it does not appear in the search's error line.
QCoro::Task<std::optional<Chat>> UserSearchController::start(FoundUser user)
{
    auto alive = guard(this);
    m_failureText.clear();
    // An entry without a numeric id cannot start a chat: a failure the page reports.
    if (!user.id) {
        m_failureText = QStringLiteral("the user has no id");
        co_return std::nullopt;
    }
    m_loading = true;
    Q_EMIT changed();
    // Copied for the same reason as the search callable in runSearch.
    auto startChat = m_startChat;
    try {
        Chat chat = co_await startChat(*user.id);
        co_return chat;  // loading stays set while the page leaves
    } catch (...) {
        const QString failure = currentFailureText();
        if (alive) {
            m_failureText = failure;
            m_loading = false;
            Q_EMIT changed();
        }
    }
    // Reached after a failed request, whether or not the controller still exists.
    co_return std::nullopt;
}

StartDirectChatPage::Dependencies StartDirectChatPage::Dependencies::over(
    std::shared_ptr<ChatActionsRepository> actions)
{
    Dependencies d;
    // These lambdas are not coroutines themselves: each passes its captured pointer by value into
    // one, so a pending request no longer depends on the lambda.
    d.search = [actions](QString query) { return searchWith(actions, std::move(query)); };
    d.startChat = [actions](qint64 userId) { return startWith(actions, userId); };
    return d;
}

// m_nav is read from m_context and not from the moved-from parameter, so m_context has to stay
// declared before it.
StartDirectChatPage::StartDirectChatPage(PageContext context, Dependencies deps, QWidget* parent)
    : QWidget(parent), m_context(std::move(context)), m_nav(m_context.navigator)
{
    setObjectName(QStringLiteral("startDirectChatPage"));
    // Created before the connections below and parented to the page, which deletes it.
    m_controller =
        new UserSearchController(std::move(deps.search), std::move(deps.startChat), m_context.scheduler, this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_bar = new PageTopBar(QString(), this);
    column->addWidget(m_bar);
    column->addWidget(buildSearchField());
    m_busy = new LinearBusyBar(this);
    m_busy->hide();
    column->addWidget(m_busy);
    column->addWidget(buildErrorLine());
    column->addWidget(buildResults(), 1);

    // textEdited reports only the user's own edits, so setting the text from code starts no
    // search. textChanged covers both and refreshes the hint in the empty list.
    connect(m_field, &QLineEdit::textEdited, m_controller, &UserSearchController::onChanged);
    connect(m_field, &QLineEdit::textChanged, this, [this] { redraw(); });
    connect(m_field, &QLineEdit::returnPressed, this, [this] { m_controller->searchNow(m_field->text()); });
    connect(m_controller, &UserSearchController::changed, this, &StartDirectChatPage::redraw);
    connect(m_list, &PersonListView::rowActivated, this,
            [this](int row) { detached(start(row), QStringLiteral("start direct chat")); });
    // Giving focus to the page puts the cursor in the field.
    setFocusProxy(m_field);
    // Has to come last: it ends in redraw, which touches every widget built above.
    retranslate();
}

// The search field with its magnifier, inset from the page's edges.
QWidget* StartDirectChatPage::buildSearchField()
{
    auto* fieldBox = new QWidget(this);
    auto* fieldRow = new QVBoxLayout(fieldBox);
    fieldRow->setContentsMargins(Spacing::md, Spacing::md, Spacing::md, Spacing::md);
    m_field = new QLineEdit(fieldBox);
    m_field->setObjectName(QStringLiteral("userSearchField"));
    m_field->setClearButtonEnabled(true);
    m_field->setMinimumHeight(48);
    m_field->addAction(MaterialIcons::icon(MaterialIcons::search, 20, QPalette::PlaceholderText),
                       QLineEdit::LeadingPosition);
    fieldRow->addWidget(m_field);
    return fieldBox;
}

// The red line a failed search leaves, hidden until then.
QLabel* StartDirectChatPage::buildErrorLine()
{
    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("userSearchError"));
    // Failure texts are shown literally, even if they contain something that looks like markup.
    m_error->setTextFormat(Qt::PlainText);
    m_error->setWordWrap(true);
    m_error->setContentsMargins(Spacing::md, Spacing::md, Spacing::md, Spacing::md);
    Theme::setColorRole(m_error, Theme::ColorRole::failure);
    m_error->hide();
    return m_error;
}

// The found users, or the hint to type more / "no users found" in their place.
QStackedWidget* StartDirectChatPage::buildResults()
{
    m_body = new QStackedWidget(this);
    m_empty = new QLabel(m_body);
    m_empty->setObjectName(QStringLiteral("userSearchEmpty"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setWordWrap(true);
    Theme::setTextRole(m_empty, Theme::TextRole::secondary);
    m_body->addWidget(m_empty);
    // Parented to the page because a view does not own its model.
    m_model = new PersonRowModel(this);
    m_list = new PersonListView(m_model, m_body);
    m_list->setObjectName(QStringLiteral("userSearchResults"));
    m_body->addWidget(m_list);
    return m_body;
}

QString StartDirectChatPage::emptyText() const
{
    const AppLocalizations l10n = AppLocalizations::current();
    return m_field->text().size() < 2 ? l10n.typeAtLeastTwoChars() : l10n.noUsersFound();
}

// Rebuilds everything from the controller's state, so it can run at any time and in any order.
// Rows are appended one for each result in the same order, which is why start can use a row number
// as an index into results().
void StartDirectChatPage::redraw()
{
    m_busy->setVisible(m_controller->isLoading());
    m_error->setVisible(m_controller->error().has_value());
    m_error->setText(m_controller->error().value_or(QString()));
    QList<PersonRow> rows;
    const QColor primary = palette().color(QPalette::Highlight);
    for (const FoundUser& u : m_controller->results()) {
        PersonRow row;
        row.title = userTileTitle(u.name, u.username);
        row.subtitle = userTileSubtitle(u.name, u.username);
        row.avatarColor = userAvatarColor(u.avatarColor, primary);
        row.avatarEmoji = u.avatarEmoji.value_or(QString());
        rows.append(std::move(row));
    }
    // This resets the model, so the list loses its current row on each redraw.
    m_model->setRows(std::move(rows));
    m_empty->setText(emptyText());
    m_body->setCurrentWidget(m_controller->results().isEmpty() ? static_cast<QWidget*>(m_empty) : m_list);
}

void StartDirectChatPage::retranslate()
{
    const AppLocalizations l10n = AppLocalizations::current();
    m_bar->setTitle(l10n.newDirectMessage());
    m_field->setPlaceholderText(l10n.findUserHint());
    redraw();
}

void StartDirectChatPage::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // A palette change takes the same path because the avatar colours are worked out from the
    // palette in redraw.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange)
        retranslate();
}

void StartDirectChatPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Opened to type a name: the field takes the keyboard (also in the right pane).
    if (!event->spontaneous())
        m_field->setFocus();
}

QCoro::Task<> StartDirectChatPage::start(int row)
{
    // While a search or an earlier start is loading, further taps are ignored, so a double click
    // starts one chat.
    if (row < 0 || row >= m_controller->results().size() || m_controller->isLoading())
        co_return;
    auto alive = guard(this);
    // A copy in this frame keeps the navigator alive across the wait.
    const std::shared_ptr<AppNavigator> nav = m_nav;
    const std::optional<Chat> chat = co_await m_controller->start(m_controller->results().at(row));
    if (!alive)
        co_return;
    // The controller has already stored the reason; the page stays open, so the user can try
    // again.
    if (!chat) {
        if (OverlayHost* host = m_context.overlay(this))
            host->showSnackBar(
                SnackBar::failure(AppLocalizations::current().failedToStartChat(m_controller->failureText())));
        co_return;
    }
    const QString key = chatNavigationKey(*chat);
    // Opened in the right pane, the page makes way for the chat there.
    if (nav->isWide())
        nav->replacePane(routes::chat(key, chat->name()), key);
    else
        nav->goTo(routes::chat(key, chat->name()));
}

}  // namespace zelmo
