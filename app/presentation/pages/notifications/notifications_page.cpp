#include "presentation/pages/notifications/notifications_page.h"

#include "core/async/detached.h"
#include "core/async/guard.h"
#include "core/di/service_locator.h"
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
#include <QStackedWidget>
#include <QVBoxLayout>

namespace zelmo {

namespace {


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

NotificationsPage::Dependencies NotificationsPage::standardDependencies(AppRouter& router)
{
    Dependencies d;
    d.router = &router;
    d.bloc = sl().get<NotificationBloc>();
    if (sl().isRegistered<WalletBloc>())
        d.wallet = sl().get<WalletBloc>();
    d.approveReport = [](QString chatId, qint64 reportId, bool ban) {
        return sl().get<NotificationRepository>()->approveReport(std::move(chatId), reportId, ban);
    };
    return d;
}

NotificationsPage::NotificationsPage(Dependencies deps, QWidget* parent) : QWidget(parent), m_deps(std::move(deps))
{
    setObjectName(QStringLiteral("notificationsPage"));
    m_nav = m_deps.navigator ? m_deps.navigator : standardNavigator(*m_deps.router, this);
    if (!m_deps.confirmAbsorbed)
        m_deps.confirmAbsorbed = absorbedChatDialog(this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_bar = new PageTopBar(QString(), this);
    if (m_deps.router) {
        m_bar->addAction(new DesktopCreateButton(*m_deps.router, m_bar));
        m_bar->addAction(new DesktopMapButton(m_bar));
        if (m_deps.wallet)
            m_bar->addAction(new WalletBalanceBadge(m_deps.wallet, *m_deps.router, m_bar));
    }
    column->addWidget(m_bar);

    m_stack = new QStackedWidget(this);
    m_spinnerPage = centredPage(new BusySpinner(36, SpinnerLook{.stroke = 4, .inset = 4}), m_stack);
    m_stack->addWidget(m_spinnerPage);
    m_errorPage = buildError();
    m_stack->addWidget(m_errorPage);
    m_loadedPage = buildLoaded();
    m_stack->addWidget(m_loadedPage);
    column->addWidget(m_stack, 1);

    m_subscription = m_deps.bloc->listen([this](const NotificationState&) { render(); });
    // Opening the page always asks for a fresh list; a shown list stays until it arrives.
    m_deps.bloc->add(LoadNotificationsEvent{});
    retranslate();
    render();
}

NotificationsPage::~NotificationsPage()
{
    m_subscription.cancel();
}

QWidget* NotificationsPage::buildError()
{
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setSpacing(0);
    auto* icon = new QLabel(box);
    icon->setAlignment(Qt::AlignCenter);
    icon->setPixmap(MaterialIcons::pixmap(MaterialIcons::errorOutline, 48, AppColors::failure));
    column->addWidget(icon);
    column->addSpacing(Spacing::md);
    m_errorText = centredLabel(box, "notificationsErrorText");
    m_errorText->setMaximumWidth(360);
    column->addWidget(m_errorText);
    column->addSpacing(Spacing::md);
    m_retry = new QPushButton(box);
    m_retry->setObjectName(QStringLiteral("retryButton"));
    Theme::setVariant(m_retry, Theme::ButtonVariant::filled);
    m_retry->setDefault(true);
    connect(m_retry, &QPushButton::clicked, this, [this] { m_deps.bloc->add(LoadNotificationsEvent{}); });
    column->addWidget(m_retry, 0, Qt::AlignHCenter);
    return centredPage(box, m_stack);
}

QWidget* NotificationsPage::buildLoaded()
{
    auto* page = new QWidget(m_stack);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildActionRow(page));
    m_content = new QStackedWidget(page);
    m_emptyPage = buildEmptyPage();
    m_content->addWidget(m_emptyPage);
    m_content->addWidget(buildList());
    column->addWidget(m_content, 1);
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
    return centredPage(empty, m_content);
}

// The notifications, with their taps, swipe actions and report decisions.
QWidget* NotificationsPage::buildList()
{
    m_model = new NotificationListModel(this);
    m_list = new NotificationListView(*m_model, m_content);
    connect(m_list, &NotificationListView::tapped, this, &NotificationsPage::tap);
    connect(m_list, &NotificationListView::markReadRequested, this,
            [this](qint64 id) { m_deps.bloc->add(MarkOneReadEvent(id)); });
    connect(m_list, &NotificationListView::deleteRequested, this,
            [this](qint64 id) { m_deps.bloc->add(DeleteOneNotificationEvent(id)); });
    connect(m_list, &NotificationListView::reportActionRequested, this, [this](qint64 id, ReportAction action) {
        detached(reportAction(id, action), QStringLiteral("report decision"));
    });
    return m_list;
}

void NotificationsPage::render()
{
    const NotificationState& state = m_deps.bloc->state();
    if (const auto* error = std::get_if<NotificationError>(&state)) {
        m_errorText->setText(error->message);
        m_stack->setCurrentWidget(m_errorPage);
        return;
    }
    const auto* loaded = std::get_if<NotificationLoaded>(&state);
    if (!loaded) {
        m_stack->setCurrentWidget(m_spinnerPage);
        return;
    }
    m_model->setNotifications(loaded->notifications);
    const bool empty = loaded->notifications.isEmpty();
    m_actionRow->setVisible(!empty);
    m_markAll->setVisible(loaded->unreadCount > 0);
    m_content->setCurrentWidget(empty ? m_emptyPage : static_cast<QWidget*>(m_list));
    m_stack->setCurrentWidget(m_loadedPage);
}

QString NotificationsPage::mode() const
{
    if (m_stack->currentWidget() == m_spinnerPage)
        return QStringLiteral("spinner");
    if (m_stack->currentWidget() == m_errorPage)
        return QStringLiteral("error");
    return m_content->currentWidget() == m_emptyPage ? QStringLiteral("empty") : QStringLiteral("list");
}

QString NotificationsPage::errorText() const
{
    return m_errorText->text();
}

void NotificationsPage::tap(qint64 id)
{
    const AppNotification* found = findById(m_deps.bloc->state(), id);
    if (!found)
        return;
    const AppNotification n = *found;
    // Marked read even when nothing opens.
    if (!n.isRead())
        m_deps.bloc->add(MarkOneReadEvent(n.id()));
    openNotificationTarget(m_nav, m_deps.confirmAbsorbed, n);
}

QCoro::Task<> NotificationsPage::reportAction(qint64 id, ReportAction action)
{
    const AppNotification* found = findById(m_deps.bloc->state(), id);
    if (!found || !found->chatId() || !found->reportId())
        co_return;
    if (action == ReportAction::ignore) {
        // Only this list forgets it; the server hears nothing about the report.
        m_deps.bloc->add(DeleteOneNotificationEvent(id));
        co_return;
    }
    const QString chatId = QString::number(*found->chatId());
    const qint64 reportId = *found->reportId();
    const bool ban = action == ReportAction::removeAndBan;
    auto alive = guard(this);
    auto bloc = m_deps.bloc;
    bool ok = true;
    try {
        co_await m_deps.approveReport(chatId, reportId, ban);
    } catch (...) {
        ok = false;
    }
    if (!alive)
        co_return;
    const AppLocalizations l10n = AppLocalizations::current();
    OverlayHost* host = OverlayHost::of(this);
    if (ok) {
        bloc->add(DeleteOneNotificationEvent(id));
        if (host)
            host->showSnackBar(plainSnackBar(ban ? l10n.reportActionDeleteBan() : l10n.reportActionDelete()));
    } else if (host) {
        host->showSnackBar(plainSnackBar(l10n.failedToSendMessage()));
    }
}

void NotificationsPage::confirmDeleteAll()
{
    OverlayHost* host = OverlayHost::of(this);
    if (!host)
        return;
    const AppLocalizations l10n = AppLocalizations::current();
    auto* dialog = new AlertDialogContent(l10n.deleteAllConfirmTitle(), l10n.deleteAllConfirmMessage());
    dialog->setObjectName(QStringLiteral("deleteAllDialog"));
    dialog->addAction(l10n.cancel(), false, [dialog] { OverlayHost::close(dialog); });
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
    m_bar->setTitle(l10n.notificationsTitle());
    m_retry->setText(l10n.retry());
    m_emptyText->setText(l10n.noNotifications());
    m_markAll->setText(l10n.markAllRead());
    m_markAll->setIcon(MaterialIcons::icon(MaterialIcons::doneAll, 16, palette().color(QPalette::ButtonText)));
    m_deleteAll->setText(l10n.deleteAllNotifications());
}

void NotificationsPage::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange)
        retranslate();
    QWidget::changeEvent(event);
}

}  // namespace zelmo
