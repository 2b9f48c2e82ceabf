#include "presentation/pages/chat_info/chat_leaderboard_page.h"

#include "core/async/detached.h"
#include "core/async/guard.h"
#include "core/di/service_locator.h"
#include "core/errors/app_exception.h"
#include "core/navigation/app_router.h"
#include "core/navigation/app_routes.h"
#include "core/navigation/back_navigation.h"
#include "core/theme/material_icons.h"
#include "core/theme/theme.h"
#include "core/theme/tokens.h"
#include "domain/repositories/chat_actions_repository.h"
#include "texts/l10n/app_localizations.h"
#include "presentation/pages/chat_info/chat_info_rules.h"
#include "presentation/pages/chat_info/person_rows.h"
#include "presentation/pages/chats/chats_navigator.h"
#include "presentation/widgets/busy_spinner.h"
#include "presentation/widgets/failure_text.h"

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
        row.subtitle = QLatin1Char('@') + *entry.username;
    row.chip = QString::number(entry.score);
    return row;
}

ChatLeaderboardPage::Dependencies ChatLeaderboardPage::Dependencies::standard()
{
    Dependencies d;
    d.load = standardLoad(sl().get<ChatActionsRepository>());
    return d;
}

ChatLeaderboardPage::Load
ChatLeaderboardPage::Dependencies::standardLoad(std::shared_ptr<ChatActionsRepository> people)
{
    return [people](QString chatId) { return loadWith(people, std::move(chatId)); };
}

ChatLeaderboardPage::ChatLeaderboardPage(QString chatId, Dependencies deps, AppRouter& router, QWidget* parent)
    : QWidget(parent), m_chatId(std::move(chatId)), m_loader(std::move(deps.load))
{
    setObjectName(QStringLiteral("chatLeaderboardPage"));
    m_nav = deps.navigator ? deps.navigator : standardNavigator(router, this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_bar = new PageTopBar(QString(), this);
    column->addWidget(m_bar);
    m_body = new QStackedWidget(this);

    m_loadingPage = new QWidget(m_body);
    auto* loading = new QVBoxLayout(m_loadingPage);
    loading->addStretch();
    loading->addWidget(new BusySpinner(36, m_loadingPage), 0, Qt::AlignCenter);
    loading->addStretch();
    m_body->addWidget(m_loadingPage);

    m_body->addWidget(buildErrorPage());

    m_empty = new QLabel(m_body);
    m_empty->setObjectName(QStringLiteral("leaderboardEmpty"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setWordWrap(true);
    m_empty->setContentsMargins(Spacing::xxl, 0, Spacing::xxl, 0);
    m_body->addWidget(m_empty);

    m_model = new PersonRowModel(this);
    m_list = new PersonListView(m_model, m_body);
    m_list->setObjectName(QStringLiteral("leaderboardList"));
    m_list->setContentsMargins(0, Spacing::sm, 0, Spacing::sm);
    connect(m_list, &PersonListView::rowActivated, this, &ChatLeaderboardPage::openProfile);
    m_body->addWidget(m_list);
    column->addWidget(m_body, 1);

    retranslate();
    detached(fetchContent(), QStringLiteral("leaderboard"));
}

// The failure's text under an error sign, with Retry.
QWidget* ChatLeaderboardPage::buildErrorPage()
{
    m_errorPage = new QWidget(m_body);
    auto* error = new QVBoxLayout(m_errorPage);
    error->setContentsMargins(Spacing::xxl, Spacing::xxl, Spacing::xxl, Spacing::xxl);
    error->addStretch();
    auto* icon = new QLabel(m_errorPage);
    icon->setPixmap(MaterialIcons::pixmap(MaterialIcons::errorOutline, 48, AppColors::failure, false, devicePixelRatioF()));
    error->addWidget(icon, 0, Qt::AlignCenter);
    error->addSpacing(Spacing::md);
    m_errorText = new QLabel(m_errorPage);
    m_errorText->setObjectName(QStringLiteral("leaderboardError"));
    m_errorText->setTextFormat(Qt::PlainText);
    m_errorText->setWordWrap(true);
    m_errorText->setAlignment(Qt::AlignCenter);
    error->addWidget(m_errorText);
    error->addSpacing(Spacing::md);
    m_retry = new QPushButton(m_errorPage);
    m_retry->setObjectName(QStringLiteral("retryButton"));
    Theme::setVariant(m_retry, Theme::ButtonVariant::text);
    m_retry->setAutoDefault(true);
    connect(m_retry, &QPushButton::clicked, this, [this] { detached(fetchContent(), QStringLiteral("leaderboard")); });
    error->addWidget(m_retry, 0, Qt::AlignCenter);
    error->addStretch();
    return m_errorPage;
}

QString ChatLeaderboardPage::bodyMode() const
{
    QWidget* current = m_body->currentWidget();
    if (current == m_errorPage)
        return QStringLiteral("error");
    if (current == m_empty)
        return QStringLiteral("empty");
    if (current == m_list)
        return QStringLiteral("list");
    return QStringLiteral("loading");
}

QCoro::Task<> ChatLeaderboardPage::fetchContent()
{
    auto alive = guard(this);
    auto load = m_loader;
    try {
        QList<LeaderboardEntry> entries = co_await load(m_chatId);
        if (!alive)
            co_return;
        m_entries = std::move(entries);
        m_error.reset();
    } catch (...) {
        const QString failure = currentFailureText();
        if (!alive)
            co_return;
        m_error = failure;
    }
    redraw();
}

void ChatLeaderboardPage::redraw()
{
    if (m_error) {
        m_errorText->setText(*m_error);
        m_body->setCurrentWidget(m_errorPage);
    } else if (!m_entries) {
        m_body->setCurrentWidget(m_loadingPage);
    } else if (m_entries->isEmpty()) {
        m_body->setCurrentWidget(m_empty);
    } else {
        QList<PersonRow> rows;
        for (int i = 0; i < m_entries->size(); ++i)
            rows.append(leaderboardRow(m_entries->at(i), i + 1));
        m_model->setRows(std::move(rows));
        m_body->setCurrentWidget(m_list);
    }
}

void ChatLeaderboardPage::retranslate()
{
    const AppLocalizations l10n = AppLocalizations::current();
    m_bar->setTitle(l10n.leaderboard());
    m_retry->setText(l10n.retry());
    m_empty->setText(l10n.leaderboardEmpty());
    redraw();
}

void ChatLeaderboardPage::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

void ChatLeaderboardPage::openProfile(int row)
{
    if (!m_entries || row < 0 || row >= m_entries->size())
        return;
    const LeaderboardEntry& entry = m_entries->at(row);
    if (!entry.username)
        return;
    QVariantMap extra;
    extra.insert(QStringLiteral("name"), entry.name ? QVariant(*entry.name) : QVariant());
    extra.insert(QStringLiteral("avatarEmoji"), entry.avatarEmoji ? QVariant(*entry.avatarEmoji) : QVariant());
    extra.insert(QStringLiteral("avatarColor"), entry.avatarColor ? QVariant(*entry.avatarColor) : QVariant());
    extra.insert(QStringLiteral("userId"), entry.userId ? QVariant(*entry.userId) : QVariant());
    RouteState state = userRouteState(*entry.username);
    state.extra = extra;
    detached(openOver(m_nav, Pages::userProfile, std::move(state)), QStringLiteral("user profile"));
}

}  // namespace zelmo
