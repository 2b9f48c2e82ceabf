#pragma once

#include "core/stream/subscription.h"
#include "presentation/pages/notifications/notification_rules.h"
#include "presentation/pages/page_context.h"
#include "presentation/widgets/load_state_page.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;

namespace zelmo {

class NotificationBloc;
class NotificationListModel;
class NotificationListView;
class NotificationRepository;
class WalletBloc;

// The signed-in user's notifications from the process-wide container: mark read and delete by
// swiping or all at once, moderate reported messages, open what each one concerns.
class NotificationsPage : public LoadStatePage {
    Q_OBJECT
public:
    struct Dependencies {
        std::shared_ptr<NotificationBloc> bloc;
        std::shared_ptr<WalletBloc> wallet;  // none: no balance badge
        std::function<QCoro::Task<>(QString chatId, qint64 reportId, bool ban)> approveReport;
        ConfirmAbsorbed confirmAbsorbed;  // default: the dialog over this page
        // The report decisions go to the notification repository.
        static std::function<QCoro::Task<>(QString, qint64, bool)> approveOver(
            std::shared_ptr<NotificationRepository> notifications);
    };

    NotificationsPage(PageContext context, Dependencies deps, QWidget* parent = nullptr);
    ~NotificationsPage() override;

    // For tests and screenshots.
    NotificationListView* list() const { return m_list; }
    NotificationListModel* model() const { return m_model; }
    // "spinner", "error", "empty" or "list".
    QString mode() const;
    QPushButton* markAllButton() const { return m_markAll; }
    QPushButton* deleteAllButton() const { return m_deleteAll; }
    QPushButton* retryButton() const;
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
    QWidget* buildList(QWidget* page);
    void render();
    void retranslate();

    PageContext m_context;
    Dependencies m_deps;
    LoadErrorView* m_error = nullptr;
    QWidget* m_loadedPage = nullptr;
    QWidget* m_actionRow = nullptr;
    QPushButton* m_markAll = nullptr;
    QPushButton* m_deleteAll = nullptr;
    QWidget* m_emptyPage = nullptr;
    QLabel* m_emptyText = nullptr;
    NotificationListModel* m_model = nullptr;
    NotificationListView* m_list = nullptr;
    Subscription m_subscription;
};

}  // namespace zelmo
