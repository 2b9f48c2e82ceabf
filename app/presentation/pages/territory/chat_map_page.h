#pragma once

#include "presentation/pages/page_context.h"
#include "presentation/widgets/load_state_page.h"
#include "core/stream/broadcast.h"
#include "core/stream/subscription.h"
#include "domain/entities/chat_actions.h"
#include "presentation/bloc/territory/territory_management_bloc.h"
#include "presentation/pages/territory/territory_rules.h"
#include "presentation/widgets/map/map_tile_source.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace zelmo {

class MapView;
class PageTopBar;
struct SocketEvent;

// One chat's territory on a map: its squares and the squares around them, a panel for the
// tapped square and, for the chat's owner, the actions the square allows (upgrade, claim,
// attack), each confirmed with its cost.
class ChatMapPage : public LoadStatePage {
    Q_OBJECT
public:
    struct Dependencies {
        TerritoryCalls calls;
        std::function<QCoro::Task<ChatWithActions>(QString chatRef)> chatInfo;
        std::optional<MapTileSource> tiles;  // default: the client's tile layer
        // Territory changes heard live reload the squares; none: the map follows only its own actions.
        Broadcast<SocketEvent>* socketEvents = nullptr;
    };

    ChatMapPage(PageContext context, Dependencies deps, QString chatId, QWidget* parent = nullptr);
    ~ChatMapPage() override;

    // For tests and screenshots.
    TerritoryManagementBloc& bloc() const { return *m_bloc; }
    MapView* map() const { return m_map; }
    std::optional<bool> isOwner() const { return m_isOwner; }
    // "spinner", "map" or "error".
    QString mode() const;
    QString errorText() const;
    QPushButton* retryButton() const;
    QWidget* infoPanel() const { return m_info; }
    QWidget* actionsPanel() const { return m_actions; }
    QPushButton* actionButton(TerritoryAction action) const;
    int insufficientFundsDialogs() const { return m_fundsDialogs; }

    void tapSquare(const TerritorySquare& square);
    void tapMap();
    // A tap on the map: the square under it, else the selection is cleared.
    void tapMapAt(const LatLng& position);

protected:
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QWidget* buildContent();
    QWidget* buildErrorPage();
    QCoro::Task<> loadRole();
    // Each delivered state in order (the funds dialog and the camera depend on the one before).
    void onState(const TerritoryManagementState& state);
    void showLoaded(const TerritoryManagementLoaded& state, bool refit);
    void rebuildBottom(const TerritoryManagementLoaded& state);
    QWidget* buildInfoPanel(const TerritorySquare& square, const QColor& chatColor);
    QWidget* buildActionsPanel(const TerritorySquare& square);
    QPushButton* actionTile(TerritoryAction action, const TerritorySquare& square, QWidget* panel);
    void confirm(TerritoryAction action, const TerritorySquare& square);
    QCoro::Task<> confirmTerritoryAction(TerritoryAction action, TerritorySquare square);
    void retranslate();
    void onSocketEvent(const SocketEvent& event);

    PageContext m_context;
    QString m_chatId;
    Dependencies m_deps;
    std::shared_ptr<TerritoryManagementBloc> m_bloc;
    Subscription m_subscription;
    Subscription m_socketSubscription;
    std::optional<bool> m_isOwner;
    bool m_wasLoaded = false;
    bool m_lastFunds = false;
    bool m_lastEmail = false;
    int m_fundsDialogs = 0;
    QString m_shownKey;  // the square whose panels are shown

    QWidget* m_content = nullptr;
    MapView* m_map = nullptr;
    QWidget* m_bottom = nullptr;
    QVBoxLayout* m_bottomLayout = nullptr;
    QLabel* m_hint = nullptr;
    QWidget* m_info = nullptr;
    QWidget* m_actions = nullptr;
    LoadErrorView* m_errorView = nullptr;
};

}  // namespace zelmo
