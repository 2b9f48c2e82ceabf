/*
 * Shows the notification bloc's state as a spinner, an error, an empty page or a list, and turns
 * clicks, swipes and taps into bloc events. The page does not edit the list itself: an event goes
 * to the bloc, and when the bloc's state changes the subscription made in the constructor calls
 * render(), which refills the model. Report decisions first go through the approveReport function,
 * and the notification is dropped only once that has succeeded. The widgets must be built before
 * the subscription and the first render, because render() reaches them through member pointers.
 */
#include "presentation/pages/notifications/notifications_page.h"

#include "core/async/detached.h"
#include "core/async/guard.h"
#include "core/navigation/back_navigation.h"
#include "core/theme/material_icons.h"
#include "core/theme/theme.h"
#include "core/theme/tokens.h"
#include "domain/repositories/notification_repository.h"
#include "texts/l10n/app_localizations.h"
#include "presentation/bloc/notification/notification_bloc.h"
#include "presentation/bloc/wallet/wallet_bloc.h"
#include "presentation/layout/create_bottom_sheet.h"
#include "presentation/pages/notifications/notification_list.h"
#include "presentation/widgets/busy_spinner.h"
#include "presentation/widgets/form_parts.h"
#include "presentation/widgets/overlay_host.h"
#include "presentation/widgets/shared_dialogs.h"
#include "presentation/widgets/wallet_balance_badge.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace zelmo {

namespace {

// Returns a pointer into the state's own list, so it holds only until the bloc's state changes.
// Callers copy what they need before they add an event or suspend. Null when no list is loaded or
// the id is no longer in it.
const AppNotification* findById(const NotificationState& state, qint64 id)
{
    if (const auto* loaded = std::get_if<NotificationLoaded>(&state))
        for (const AppNotification& n : loaded->notifications)
            if (n.id() == id)
                return &n;
    return nullptr;
}

SnackBar plainSnackBar(QString text)
{
    SnackBar bar;
    bar.text = std::move(text);
    return bar;
}

}  // namespace

std::function<QCoro::Task<>(QString, qint64, bool)> NotificationsPage::Dependencies::approveOver(
    std::shared_ptr<NotificationRepository> notifications)
{
    // The lambda holds the shared pointer, so the repository lives as long as the function does.
    // It is not a coroutine itself: it hands the repository's task straight to the caller, who
    // awaits it.
    return [notifications](QString chatId, qint64 reportId, bool ban) {
        return notifications->approveReport(std::move(chatId), reportId, ban);
    };
}

NotificationsPage::NotificationsPage(PageContext context, Dependencies deps, QWidget* parent)
    : LoadStatePage(parent), m_context(std::move(context)), m_deps(std::move(deps))
{
    setObjectName(QStringLiteral("notificationsPage"));
    // A function given by the caller wins. The default is bound to this page, so it can only be
    // filled in once the page exists.
    if (!m_deps.confirmAbsorbed)
        m_deps.confirmAbsorbed = absorbedChatDialog(this, m_context);

    // The top bar's actions all lead somewhere, so without a navigator none is added; the balance
    // badge needs a wallet bloc as well.
    if (m_context.navigator) {
        topBar()->addAction(new DesktopCreateButton(m_context.navigator, topBar()));
        topBar()->addAction(new DesktopMapButton(m_context.navigator, topBar()));
        if (m_deps.wallet)
            topBar()->addAction(new WalletBalanceBadge(m_deps.wallet, m_context.navigator, topBar()));
    }

    m_error = new LoadErrorView(MaterialIcons::errorOutline, 48, Spacing::md);
    m_error->textLabel()->setObjectName(QStringLiteral("notificationsErrorText"));
    m_error->textLabel()->setMaximumWidth(360);
    body()->useErrorView(m_error);
    connect(this, &LoadStatePage::retryRequested, this, [this] { m_deps.bloc->add(LoadNotificationsEvent{}); });
    m_loadedPage = buildLoaded();
    m_emptyPage = buildEmptyPage();
    setContent(m_loadedPage, m_emptyPage);

    // Subscribed before the load is requested, so no change that follows the request is missed.
    // The lambda holds `this`, which is why the destructor has to cancel it.
    m_subscription = m_deps.bloc->listen([this](const NotificationState&) { render(); });
    // Opening the page always asks for a fresh list; a shown list stays until it arrives.
    m_deps.bloc->add(LoadNotificationsEvent{});
    retranslate();
    // Draws the state the bloc already holds, without waiting for it to report a change.
    render();
}

NotificationsPage::~NotificationsPage()
{
    // The bloc is shared and can outlive the page. Cancelling here, while the widgets still exist,
    // keeps a later state change from calling render() on a destroyed page.
    m_subscription.cancel();
}

QWidget* NotificationsPage::buildLoaded()
{
    auto* page = new QWidget(this);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildActionRow(page));
    column->addWidget(buildList(page), 1);
    return page;
}

// "Read all" and "Delete all", side by side over the list.
QWidget* NotificationsPage::buildActionRow(QWidget* page)
{
    m_actionRow = new QWidget(page);
    auto* row = new QHBoxLayout(m_actionRow);
    row->setContentsMargins(Spacing::md, 6, Spacing::md, 6);
    row->setSpacing(Spacing::sm);
    m_markAll = new QPushButton(m_actionRow);
    m_markAll->setObjectName(QStringLiteral("markAllReadButton"));
    Theme::setVariant(m_markAll, Theme::ButtonVariant::outlined);
    m_markAll->setIconSize(QSize(16, 16));
    connect(m_markAll, &QPushButton::clicked, this, [this] { m_deps.bloc->add(MarkAllReadEvent{}); });
    m_deleteAll = new QPushButton(m_actionRow);
    m_deleteAll->setObjectName(QStringLiteral("deleteAllButton"));
    Theme::setVariant(m_deleteAll, Theme::ButtonVariant::destructiveOutlined);
    m_deleteAll->setIconSize(QSize(16, 16));
    m_deleteAll->setIcon(MaterialIcons::icon(MaterialIcons::deleteSweep, 16, AppColors::failure));
    connect(m_deleteAll, &QPushButton::clicked, this, &NotificationsPage::confirmDeleteAll);
    // Equal stretch splits the row into two halves. When render() hides "Read all", the other
    // button takes the whole width.
    for (QPushButton* b : {m_markAll, m_deleteAll}) {
        b->setMinimumHeight(36);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        row->addWidget(b, 1);
    }
    return m_actionRow;
}

// The bell and "no notifications", centred.
QWidget* NotificationsPage::buildEmptyPage()
{
    auto* empty = new QWidget;
    auto* emptyColumn = new QVBoxLayout(empty);
    emptyColumn->setSpacing(0);
    auto* emptyIcon = new QLabel(empty);
    emptyIcon->setAlignment(Qt::AlignCenter);
    emptyIcon->setPixmap(MaterialIcons::pixmap(MaterialIcons::notificationsNone, 64, AppColors::grey));
    emptyColumn->addWidget(emptyIcon);
    emptyColumn->addSpacing(Spacing::md);
    m_emptyText = centredLabel(empty, "noNotificationsText");
    QFont f = m_emptyText->font();
    f.setPixelSize(FontSize::title);
    m_emptyText->setFont(f);
    Theme::setColorRole(m_emptyText, Theme::ColorRole::grey);
    emptyColumn->addWidget(m_emptyText);
    return centredPage(empty, this);
}

// The notifications, with their taps, swipe actions and report decisions.
QWidget* NotificationsPage::buildList(QWidget* page)
{
    m_model = new NotificationListModel(this);
    m_list = new NotificationListView(*m_model, page);
    connect(m_list, &NotificationListView::tapped, this, &NotificationsPage::tap);
    connect(m_list, &NotificationListView::markReadRequested, this,
            [this](qint64 id) { m_deps.bloc->add(MarkOneReadEvent(id)); });
    connect(m_list, &NotificationListView::deleteRequested, this,
            [this](qint64 id) { m_deps.bloc->add(DeleteOneNotificationEvent(id)); });
    connect(m_list, &NotificationListView::reportActionRequested, this, [this](qint64 id, ReportAction action) {
        // A signal handler cannot await, so the coroutine is started detached, with a text that
        // names it.
        detached(reportAction(id, action), QStringLiteral("report decision"));
    });
    return m_list;
}

void NotificationsPage::render()
{
    // Read from the bloc rather than from the listener's argument, so the constructor can call
    // render() as well.
    const NotificationState& state = m_deps.bloc->state();
    if (const auto* error = std::get_if<NotificationError>(&state)) {
        showFailure(error->message);
        return;
    }
    const auto* loaded = std::get_if<NotificationLoaded>(&state);
    // Any state that is neither an error nor a loaded list counts as loading.
    if (!loaded) {
        showLoading();
        return;
    }
    // Filled before the page is switched, so the list never appears with old rows; an empty result
    // clears them too.
    m_model->setNotifications(loaded->notifications);
    const bool empty = loaded->notifications.isEmpty();
    m_actionRow->setVisible(!empty);
    m_markAll->setVisible(loaded->unreadCount > 0);
    showContent(empty);
}

QString NotificationsPage::mode() const
{
    // The body's current widget only tells the empty page from the list, so the spinner and the
    // error are ruled out first.
    if (isLoading())
        return QStringLiteral("spinner");
    if (body()->isShowingError())
        return QStringLiteral("error");
    return body()->currentWidget() == m_emptyPage ? QStringLiteral("empty") : QStringLiteral("list");
}

QPushButton* NotificationsPage::retryButton() const
{
    return m_error->retryButton();
}

QString NotificationsPage::errorText() const
{
    return m_error->message();
}

void NotificationsPage::tap(qint64 id)
{
    const AppNotification* found = findById(m_deps.bloc->state(), id);
    if (!found)
        return;
    // Copied because the event below can replace the state, and with it the list that `found`
    // points into.
    const AppNotification n = *found;
    // Marked read even when nothing opens.
    if (!n.isRead())
        m_deps.bloc->add(MarkOneReadEvent(n.id()));
    openNotificationTarget(m_context.navigator, m_deps.confirmAbsorbed, n);
}

QCoro::Task<> NotificationsPage::reportAction(qint64 id, ReportAction action)
{
    // A notification that has gone, or that carries no chat id or report id, has nothing to decide
    // on and is passed over.
    const AppNotification* found = findById(m_deps.bloc->state(), id);
    if (!found || !found->chatId() || !found->reportId())
        co_return;
    if (action == ReportAction::ignore) {
        // Only this list forgets it; the server hears nothing about the report.
        m_deps.bloc->add(DeleteOneNotificationEvent(id));
        co_return;
    }
    // These values are taken out before the wait: the bloc's state may change meanwhile and leave
    // `found` dangling.
    const QString chatId = QString::number(*found->chatId());
    const qint64 reportId = *found->reportId();
    const bool ban = action == ReportAction::removeAndBan;
    // The page can be closed while the decision is on its way; `alive` is then false and no member
    // may be touched.
    auto alive = guard(this);
    auto bloc = m_deps.bloc;
    bool ok = true;
    try {
        co_await m_deps.approveReport(chatId, reportId, ban);
    } catch (...) {
        // Only noted here, so that the one check of `alive` below covers success and failure
        // alike.
        ok = false;
    }
    if (!alive)
        co_return;
    const AppLocalizations l10n = AppLocalizations::current();
    OverlayHost* host = m_context.overlay(this);
    if (ok) {
        // Removed only after success: a failed decision leaves the notification in the list, where
        // it can be tried again.
        bloc->add(DeleteOneNotificationEvent(id));
        if (host)
            host->showSnackBar(plainSnackBar(ban ? l10n.reportActionDeleteBan() : l10n.reportActionDelete()));
    } else if (host) {
        host->showSnackBar(plainSnackBar(l10n.failedToSendMessage()));
    }
}

void NotificationsPage::confirmDeleteAll()
{
    OverlayHost* host = m_context.overlay(this);
    // With no host there is nowhere to ask, so nothing is deleted.
    if (!host)
        return;
    const AppLocalizations l10n = AppLocalizations::current();
    auto* dialog = new AlertDialogContent(l10n.deleteAllConfirmTitle(), l10n.deleteAllConfirmMessage());
    dialog->setObjectName(QStringLiteral("deleteAllDialog"));
    dialog->addAction(l10n.cancel(), false, [dialog] { OverlayHost::close(dialog); });
    // The button holds the bloc itself, not the page, so the deletion does not depend on the page
    // still being there.
    QPushButton* remove = dialog->addAction(l10n.delete_(), false, [dialog, bloc = m_deps.bloc] {
        OverlayHost::close(dialog);
        bloc->add(DeleteAllNotificationsEvent{});
    });
    Theme::setColorRole(remove, Theme::ColorRole::failure);
    detached(host->showDialog(dialog), QStringLiteral("delete all notifications dialog"));
}

void NotificationsPage::retranslate()
{
    const AppLocalizations l10n = AppLocalizations::current();
    topBar()->setTitle(l10n.notificationsTitle());
    m_emptyText->setText(l10n.noNotifications());
    m_markAll->setText(l10n.markAllRead());
    // This icon takes its colour from the palette, so it is made again here, also after a palette
    // change. The delete icon has a fixed colour and is set once, when the row is built.
    m_markAll->setIcon(MaterialIcons::icon(MaterialIcons::doneAll, 16, QPalette::ButtonText));
    m_deleteAll->setText(l10n.deleteAllNotifications());
}

void NotificationsPage::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange)
        retranslate();
    LoadStatePage::changeEvent(event);
}

}  // namespace zelmo
