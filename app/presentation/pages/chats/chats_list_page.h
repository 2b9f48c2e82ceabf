#pragma once

#include "core/async/scheduler.h"
#include "core/stream/broadcast.h"
#include "core/navigation/app_navigator.h"
#include "presentation/pages/chats/points_loader.h"
#include "presentation/pages/chats/universal_search.h"
#include "presentation/pages/page_context.h"

#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QStackedWidget;
class QTabBar;
class QToolButton;

namespace zelmo {

class ChatListModel;
class ChatsListBloc;
class ListLoadView;
class LoadErrorView;
class PointStore;
class OpeningListView;
class PointListModel;
class RightPanelController;
class SearchResultsModel;
class UniversalSearchBar;
class WalletBloc;

// The signed-in user's home page: the chats (from the store, with the universal search above
// them) and, when the user owns or has favourited points, a second tab with those points.
class ChatsListPage : public QWidget {
    Q_OBJECT
public:
    struct Dependencies {
        std::shared_ptr<ChatsListBloc> bloc;  // loaded by the caller
        std::shared_ptr<WalletBloc> wallet;   // none: no balance badge
        PointStore* store = nullptr;          // favourites channel
        PointsLoader::Fetch myPoints, favoritePoints;
        UniversalSearchController::ServerSearch serverSearch;
        UniversalSearchController::LocalSearch localSearch;
        // The chat or point open beside the list in a wide window, whose row is marked (none: no row is).
        RightPanelController* pane = nullptr;
    };

    ChatsListPage(PageContext context, Dependencies deps, QWidget* parent = nullptr);
    ~ChatsListPage() override;

    // Makes every open chats page reload its points (after a point was created elsewhere).
    static void triggerPointsRefresh();
    static Broadcast<Unit>& pointsRefreshStream();

    // For tests and screenshots.
    OpeningListView* chatList() const { return m_chatList; }
    OpeningListView* pointList() const { return m_pointList; }
    OpeningListView* searchList() const { return m_searchList; }
    UniversalSearchBar* searchBar() const { return m_searchBar; }
    QTabBar* tabBar() const { return m_tabs; }
    QWidget* newDirectChatButton() const;
    ChatListModel* chatModel() const { return m_chatModel; }
    PointsLoader* points() const { return m_points; }
    UniversalSearchController* search() const { return m_search; }
    // The name of what the chats tab shows: "spinner", "empty", "list", "error", "searching",
    // "nothing", "results".
    QString chatsTabMode() const;
    QString errorText() const;
    QString nothingFoundText() const;
    QPushButton* retryButton() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildAppBar();
    QTabBar* buildTabBar();
    void followSources();
    QWidget* buildChatsTab();
    QWidget* buildEmptyPage();
    void buildChatList();
    void repaintAtDayTurn();
    void buildErrorView();
    void buildSearchList();
    QWidget* buildPointsTab();
    void showBlocState();
    QWidget* buildStorageFullNotice();
    void showSearch();
    void showPoints();
    void placeFab();
    void retranslate();
    void styleTexts();
    bool isWide() const;

    PageContext m_context;
    Dependencies m_deps;
    std::shared_ptr<AppNavigator> m_nav;
    QLabel* m_title = nullptr;
    QTabBar* m_tabs = nullptr;
    QStackedWidget* m_tabPages = nullptr;
    QLabel* m_storageFull = nullptr;  // said while the disk stays full
    UniversalSearchBar* m_searchBar = nullptr;
    QStackedWidget* m_chatsStack = nullptr;
    ListLoadView* m_chatsLoad = nullptr;  // the chats: loading, failure, empty or the list
    std::unique_ptr<Scheduler::Handle> m_dayTurn;
    QWidget* m_emptyPage = nullptr;
    QLabel* m_emptyTitle = nullptr;
    QLabel* m_emptySubtitle = nullptr;
    LoadErrorView* m_errorView = nullptr;
    QWidget* m_searchingPage = nullptr;
    QWidget* m_nothingPage = nullptr;
    QLabel* m_nothingText = nullptr;
    OpeningListView* m_chatList = nullptr;
    ChatListModel* m_chatModel = nullptr;
    OpeningListView* m_searchList = nullptr;
    SearchResultsModel* m_searchModel = nullptr;
    QStackedWidget* m_pointsStack = nullptr;
    QLabel* m_noPoints = nullptr;
    OpeningListView* m_pointList = nullptr;
    PointListModel* m_pointModel = nullptr;
    QToolButton* m_fab = nullptr;
    PointsLoader* m_points = nullptr;
    UniversalSearchController* m_search = nullptr;
    Subscription m_blocSubscription;
    Subscription m_noticeSubscription;
    Subscription m_storageFullSubscription;
    Subscription m_refreshSubscription;
    Subscription m_pointsSubscription;
    Subscription m_favoritesSubscription;
};

}  // namespace zelmo
