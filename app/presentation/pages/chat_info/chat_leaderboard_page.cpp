/*
 * Loads one chat's ranking through an injected function and shows it as a list, an empty notice, a
 * failure or a loading state. fetchContent stores an outcome, either the entries or a failure
 * text, and redraw turns that into the visible page, so a language change can repeat the drawing
 * without loading again. List rows are built in the order of the stored entries, and openProfile
 * relies on this to find the entry for an activated row.
 */
#include "presentation/pages/chat_info/chat_leaderboard_page.h"

#include "core/utils/text_direction.h"
#include "core/async/detached.h"
#include "core/async/guard.h"
#include "core/errors/app_exception.h"
#include "core/navigation/app_routes.h"
#include "core/navigation/back_navigation.h"
#include "core/theme/material_icons.h"
#include "core/theme/theme.h"
#include "core/theme/tokens.h"
#include "domain/repositories/chat_actions_repository.h"
#include "texts/l10n/app_localizations.h"
#include "presentation/pages/chat_info/chat_info_rules.h"
#include "presentation/pages/chat_info/person_rows.h"
#include "core/navigation/app_navigator.h"
#include "core/navigation/routes.h"
#include "presentation/widgets/busy_spinner.h"
#include "presentation/failure_text.h"

#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QVariantMap>

namespace zelmo {

namespace {

// Holds the repository until the answer is in, whoever drops the page's loader meanwhile.
QCoro::Task<QList<LeaderboardEntry>> loadWith(std::shared_ptr<ChatActionsRepository> people, QString chatId)
{
    co_return co_await people->getChatLeaderboard(chatId);
}

}  // namespace

// Having a username decides three things together: the accented title, the handle as subtitle and
// whether the row reacts to a tap. openProfile checks the same condition, so the two have to
// change together.
PersonRow leaderboardRow(const LeaderboardEntry& entry, int place)
{
    PersonRow row;
    row.placeMark = placeMark(place);
    row.medal = isMedalPlace(place);
    row.avatarColor = leaderboardAvatarColor(entry.avatarColor);
    row.avatarEmoji = entry.avatarEmoji.value_or(QString());
    row.title = leaderboardName(entry.name, entry.username);
    row.titleAccent = entry.username.has_value();
    row.tappable = entry.username.has_value();
    if (entry.username)
        row.subtitle = usernameHandle(*entry.username);
    row.chip = QString::number(entry.score);
    return row;
}

ChatLeaderboardPage::Load ChatLeaderboardPage::Dependencies::over(std::shared_ptr<ChatActionsRepository> people)
{
    // The closure owns a share of the repository and hands a further one to each load, so a
    // pending request can outlive the closure itself.
    return [people](QString chatId) { return loadWith(people, std::move(chatId)); };
}

ChatLeaderboardPage::ChatLeaderboardPage(PageContext context, Dependencies deps, QString chatId, QWidget* parent)
    : LoadStatePage(parent), m_context(std::move(context)), m_chatId(std::move(chatId)), m_loader(std::move(deps.load))
{
    setObjectName(QStringLiteral("chatLeaderboardPage"));
    // The failure's text under an error sign, with Retry.
    m_errorView = new LoadErrorView(MaterialIcons::errorOutline, 48, Spacing::md, nullptr, false);
    m_errorView->layout()->setContentsMargins(Spacing::xxl, Spacing::xxl, Spacing::xxl, Spacing::xxl);
    body()->useErrorView(m_errorView);
    connect(this, &LoadStatePage::retryRequested, this,
            [this] { detached(fetchContent(), QStringLiteral("leaderboard")); });

    m_empty = new QLabel;
    m_empty->setObjectName(QStringLiteral("leaderboardEmpty"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setWordWrap(true);
    m_empty->setContentsMargins(Spacing::xxl, 0, Spacing::xxl, 0);

    m_model = new PersonRowModel(this);
    m_list = new PersonListView(m_model);
    m_list->setObjectName(QStringLiteral("leaderboardList"));
    m_list->setContentsMargins(0, Spacing::sm, 0, Spacing::sm);
    connect(m_list, &PersonListView::rowActivated, this, &ChatLeaderboardPage::openProfile);
    setContent(m_list, m_empty);

    // Must follow the creation of the widgets, since it writes to them. With neither entries nor
    // an error yet, its redraw shows the loading state.
    retranslate();
    detached(fetchContent(), QStringLiteral("leaderboard"));
}

QPushButton* ChatLeaderboardPage::retryButton() const
{
    return m_errorView->retryButton();
}

QString ChatLeaderboardPage::bodyMode() const
{
    QWidget* current = body()->currentWidget();
    if (body()->isShowingError())
        return QStringLiteral("error");
    if (current == m_empty)
        return QStringLiteral("empty");
    if (current == m_list)
        return QStringLiteral("list");
    // Whatever is neither the error view, the empty label nor the list counts as loading.
    return QStringLiteral("loading");
}

QCoro::Task<> ChatLeaderboardPage::fetchContent()
{
    auto alive = guard(this);
    // The coroutine calls its own copy of the loader, because the page and m_loader with it may be
    // destroyed while the answer is awaited.
    auto load = m_loader;
    try {
        QList<LeaderboardEntry> entries = co_await load(m_chatId);
        if (!alive)
            co_return;
        m_entries = std::move(entries);
        // Cleared because redraw looks at the error first: a failure left from an earlier try
        // would hide the new entries.
        m_error.reset();
    } catch (...) {
        const QString failure = currentFailureText();
        if (!alive)
            co_return;
        m_error = failure;
    }
    redraw();
}

// An unset m_entries means no answer has arrived yet, whereas an empty list is an answer with
// nobody ranked.
void ChatLeaderboardPage::redraw()
{
    if (m_error) {
        showFailure(*m_error);
    } else if (!m_entries) {
        showLoading();
    } else if (m_entries->isEmpty()) {
        showContent(true);
    } else {
        QList<PersonRow> rows;
        // The index counts from 0 and places from 1, so entry 0 gets place 1.
        for (int i = 0; i < m_entries->size(); ++i)
            rows.append(leaderboardRow(m_entries->at(i), i + 1));
        m_model->setRows(std::move(rows));
        showContent(false);
    }
}

void ChatLeaderboardPage::retranslate()
{
    const AppLocalizations l10n = AppLocalizations::current();
    topBar()->setTitle(l10n.leaderboard());
    m_errorView->setRetryText(l10n.retry());
    m_empty->setText(l10n.leaderboardEmpty());
    redraw();
}

void ChatLeaderboardPage::changeEvent(QEvent* event)
{
    LoadStatePage::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

void ChatLeaderboardPage::openProfile(int row)
{
    // Guards the at() call below, which requires an index inside the list.
    if (!m_entries || row < 0 || row >= m_entries->size())
        return;
    const LeaderboardEntry& entry = m_entries->at(row);
    if (!entry.username)
        return;
    UserProfileArguments user;
    user.username = *entry.username;
    user.name = entry.name;
    user.avatarEmoji = entry.avatarEmoji;
    user.avatarColor = entry.avatarColor;
    user.userId = entry.userId;
    detached(m_context.navigator->openOver(routes::userProfile(std::move(user))), QStringLiteral("user profile"));
}

}  // namespace zelmo
