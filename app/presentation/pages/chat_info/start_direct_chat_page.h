#pragma once

#include "core/async/scheduler.h"
#include "domain/entities/chat.h"
#include "domain/entities/user_listing.h"
#include "core/navigation/app_navigator.h"
#include "presentation/pages/page_context.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QStackedWidget;

namespace zelmo {

class ChatActionsRepository;
class LinearBusyBar;
class PersonListView;
class PersonRowModel;

// The search behind the direct-chat page: 300 ms after the last change it asks the server for
// the trimmed text (under 2 characters clears the list without a request). Only the newest
// search may change the results, so a slower older answer never overwrites a newer one.
class UserSearchController : public QObject {
    Q_OBJECT
public:
    using Search = std::function<QCoro::Task<QList<FoundUser>>(QString query)>;
    using StartChat = std::function<QCoro::Task<Chat>(qint64 userId)>;

    // An empty scheduler waits on QTimer.
    UserSearchController(Search search, StartChat startChat, std::shared_ptr<Scheduler> scheduler = {},
                         QObject* parent = nullptr);

    // Every edit of the field: restarts the quiet period.
    void onChanged(const QString& text);
    // Enter in the field: searches now.
    void searchNow(const QString& text);
    QCoro::Task<> runSearch(QString text);
    // Starts (or opens) the direct chat with the user; the chat, or nothing when it failed, in
    // which case failureText holds why.
    QCoro::Task<std::optional<Chat>> start(FoundUser user);

    bool isLoading() const { return m_loading; }
    const std::optional<QString>& error() const { return m_error; }
    const QList<FoundUser>& results() const { return m_results; }
    const QString& failureText() const { return m_failureText; }
    bool debouncing() const { return m_debounce != nullptr; }

Q_SIGNALS:
    void changed();

private:
    Search m_search;
    StartChat m_startChat;
    std::shared_ptr<Scheduler> m_scheduler;
    std::unique_ptr<Scheduler::Handle> m_debounce;
    QString m_pending;
    quint64 m_generation = 0;
    bool m_loading = false;
    std::optional<QString> m_error;
    QList<FoundUser> m_results;
    QString m_failureText;
};

// Finds a user by name and opens the direct chat with them.
class StartDirectChatPage : public QWidget {
    Q_OBJECT
public:
    struct Dependencies {
        UserSearchController::Search search;
        UserSearchController::StartChat startChat;
        // Through the chat actions repository.
        static Dependencies over(std::shared_ptr<ChatActionsRepository> actions);
    };

    // The context's scheduler times the search's pause.
    StartDirectChatPage(PageContext context, Dependencies deps, QWidget* parent = nullptr);

    UserSearchController* controller() const { return m_controller; }
    QLineEdit* field() const { return m_field; }
    PersonListView* list() const { return m_list; }
    QString emptyText() const;

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildSearchField();
    QLabel* buildErrorLine();
    QStackedWidget* buildResults();
    void redraw();
    void retranslate();
    QCoro::Task<> start(int row);

    UserSearchController* m_controller = nullptr;
    PageContext m_context;
    std::shared_ptr<AppNavigator> m_nav;
    class PageTopBar* m_bar = nullptr;
    QLineEdit* m_field = nullptr;
    LinearBusyBar* m_busy = nullptr;
    QLabel* m_error = nullptr;
    QStackedWidget* m_body = nullptr;
    QLabel* m_empty = nullptr;
    PersonRowModel* m_model = nullptr;
    PersonListView* m_list = nullptr;
};

}  // namespace zelmo
