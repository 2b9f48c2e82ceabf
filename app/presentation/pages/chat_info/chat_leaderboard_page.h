#pragma once

#include "domain/entities/user_listing.h"
#include "presentation/pages/chat_info/page_navigator.h"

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
class ChatActionsRepository;
class PageTopBar;
class PersonListView;
class PersonRowModel;
struct PersonRow;

// The row a leaderboard entry shows at a place (counted from 1).
PersonRow leaderboardRow(const LeaderboardEntry& entry, int place);

// A chat's score ranking; a ranked user with a username opens their profile.
class ChatLeaderboardPage : public QWidget {
    Q_OBJECT
public:
    using Load = std::function<QCoro::Task<QList<LeaderboardEntry>>(QString chatId)>;
    struct Dependencies {
        Load load;
        std::shared_ptr<AppNavigator> navigator;
        static Dependencies standard();  // the shared chat repository
        static Load standardLoad(std::shared_ptr<ChatActionsRepository> people);
    };

    ChatLeaderboardPage(QString chatId, Dependencies deps, AppRouter& router, QWidget* parent = nullptr);

    // "loading", "error", "empty" or "list".
    QString bodyMode() const;
    const std::optional<QList<LeaderboardEntry>>& entries() const { return m_entries; }
    PersonListView* list() const { return m_list; }
    QPushButton* retryButton() const { return m_retry; }

protected:
    void changeEvent(QEvent* event) override;

private:
    QWidget* buildErrorPage();
    QCoro::Task<> fetchContent();
    void openProfile(int row);
    void redraw();
    void retranslate();

    QString m_chatId;
    Load m_loader;
    std::shared_ptr<AppNavigator> m_nav;
    std::optional<QList<LeaderboardEntry>> m_entries;
    std::optional<QString> m_error;

    PageTopBar* m_bar = nullptr;
    QStackedWidget* m_body = nullptr;
    QWidget* m_loadingPage = nullptr;
    QWidget* m_errorPage = nullptr;
    QLabel* m_errorText = nullptr;
    QPushButton* m_retry = nullptr;
    QLabel* m_empty = nullptr;
    PersonRowModel* m_model = nullptr;
    PersonListView* m_list = nullptr;
};

}  // namespace zelmo
