#pragma once

#include "domain/entities/user_listing.h"
#include "core/navigation/app_navigator.h"
#include "presentation/pages/page_context.h"
#include "presentation/widgets/load_state_page.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QStackedWidget;

namespace zelmo {

class ChatActionsRepository;
class PageTopBar;
class PersonListView;
class PersonRowModel;
struct PersonRow;

// The row a leaderboard entry shows at a place (counted from 1).
PersonRow leaderboardRow(const LeaderboardEntry& entry, int place);

// A chat's score ranking; a ranked user with a username opens their profile.
class ChatLeaderboardPage : public LoadStatePage {
    Q_OBJECT
public:
    using Load = std::function<QCoro::Task<QList<LeaderboardEntry>>(QString chatId)>;
    struct Dependencies {
        Load load;
        // The load through the chat actions repository.
        static Load over(std::shared_ptr<ChatActionsRepository> people);
    };

    ChatLeaderboardPage(PageContext context, Dependencies deps, QString chatId, QWidget* parent = nullptr);

    // "loading", "error", "empty" or "list".
    QString bodyMode() const;
    const std::optional<QList<LeaderboardEntry>>& entries() const { return m_entries; }
    PersonListView* list() const { return m_list; }
    QPushButton* retryButton() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    QCoro::Task<> fetchContent();
    void openProfile(int row);
    void redraw();
    void retranslate();

    PageContext m_context;
    QString m_chatId;
    Load m_loader;
    std::optional<QList<LeaderboardEntry>> m_entries;
    std::optional<QString> m_error;

    LoadErrorView* m_errorView = nullptr;
    QLabel* m_empty = nullptr;
    PersonRowModel* m_model = nullptr;
    PersonListView* m_list = nullptr;
};

}  // namespace zelmo
