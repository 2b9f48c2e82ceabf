#pragma once

#include "core/navigation/app_navigator.h"
#include "core/stream/subscription.h"
#include "presentation/pages/notifications/notification_rules.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QStackedWidget;

namespace zelmo {

class AppRouter;
class NotificationBloc;
class NotificationListModel;
class NotificationListView;
class PageTopBar;
class WalletBloc;

// The signed-in user's notifications from the process-wide container: mark read and delete by
// swiping or all at once, moderate reported messages, open what each one concerns.
class NotificationsPage : public QWidget {
    Q_OBJECT
public:
    struct Dependencies {
        std::shared_ptr<NotificationBloc> bloc;
        std::shared_ptr<WalletBloc> wallet;  // none: no balance badge
        AppRouter* router = nullptr;         // for the app bar's buttons
        std::function<QCoro::Task<>(QString chatId, qint64 reportId, bool ban)> approveReport;
        std::shared_ptr<AppNavigator> navigator;  // default: the router and the right pane
        ConfirmAbsorbed confirmAbsorbed;          // default: the dialog over this page
    };
    // The process-wide containers and REST client.
    static Dependencies standardDependencies(AppRouter& router);

    explicit NotificationsPage(Dependencies deps, QWidget* parent = nullptr);
    ~NotificationsPage() override;

    // For tests and screenshots.
    NotificationListView* list() const { return m_list; }
    NotificationListModel* model() const { return m_model; }
    // "spinner", "error", "empty" or "list".
    QString mode() const;
    QPushButton* markAllButton() const { return m_markAll; }
    QPushButton* deleteAllButton() const { return m_deleteAll; }
    QPushButton* retryButton() const { return m_retry; }
    QString errorText() const;

    // What a tap and a moderation choice do (the list's signals lead here).
    void tap(qint64 id);
    QCoro::Task<> reportAction(qint64 id, ReportAction action);
    void confirmDeleteAll();

protected:
    void changeEvent(QEvent* event) override;

private:
    QWidget* buildLoaded();
    QWidget* buildActionRow(QWidget* page);
    QWidget* buildEmptyPage();
    QWidget* buildList();
    QWidget* buildError();
    void render();
    void retranslate();

    Dependencies m_deps;
    std::shared_ptr<AppNavigator> m_nav;
    PageTopBar* m_bar = nullptr;
    QStackedWidget* m_stack = nullptr;
    QWidget* m_spinnerPage = nullptr;
    QWidget* m_errorPage = nullptr;
    QLabel* m_errorText = nullptr;
    QPushButton* m_retry = nullptr;
    QWidget* m_loadedPage = nullptr;
    QWidget* m_actionRow = nullptr;
    QPushButton* m_markAll = nullptr;
    QPushButton* m_deleteAll = nullptr;
    QStackedWidget* m_content = nullptr;
    QWidget* m_emptyPage = nullptr;
    QLabel* m_emptyText = nullptr;
    NotificationListModel* m_model = nullptr;
    NotificationListView* m_list = nullptr;
    Subscription m_subscription;
};

}  // namespace zelmo
