#pragma once

#include "core/async/scheduler.h"
#include "core/stream/broadcast.h"
#include "core/stream/subscription.h"
#include "domain/entities/chat.h"
#include "domain/entities/geo_point.h"
#include "domain/entities/point.h"
#include "presentation/pages/map/map_rules.h"
#include "presentation/pages/page_context.h"
#include "presentation/widgets/map/map_camera.h"
#include "presentation/widgets/map/map_tile_source.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLineEdit;
class QToolButton;

namespace zelmo {

class CheckinUsecase;
class LocationService;
class MapBloc;
class MapInfoPanel;
class MapView;
class PageTopBar;
class WalletBloc;
struct SocketEvent;
struct MapPageArguments;

// Where the world map last looked: a page built later (a tab switch, a width change, Back from a
// point) starts there instead of at the device's position.
struct MapCameraMemory {
    std::optional<LatLng> center;
    double zoom = 0;
};

// The world map: every loaded chat's squares in its colour, the points as pins (numbered
// clusters when zoomed out), a search over the points, check-in at the device's cell and the
// device's position, and a panel for the tapped point or chat.
class MapPage : public QWidget {
    Q_OBJECT
public:
    struct Dependencies {
        std::shared_ptr<MapBloc> bloc;              // owned by the page: closed with it
        std::shared_ptr<WalletBloc> wallet;         // none: no balance badge
        std::shared_ptr<LocationService> location;  // none: no position
        std::function<QCoro::Task<QList<Chat>>()> userChats;
        std::shared_ptr<CheckinUsecase> checkin;
        std::optional<MapTileSource> tiles;  // default: the client's tile layer
        // Territory changes heard live reload the squares; none: only camera moves reload.
        Broadcast<SocketEvent>* socketEvents = nullptr;
        // Shared by the pages of a session; none: every page starts at the device's position.
        std::shared_ptr<MapCameraMemory> camera;
    };
    struct Arguments {
        std::optional<GeoPoint> initialLocation;  // shown at zoom 16 when the map is ready
        std::optional<QString> initialTag;        // preset search text
    };

    // The area the map first loads, before it knows its own view.
    static const GeoPoint kDefaultSouthWest;
    static const GeoPoint kDefaultNorthEast;

    // The map route's arguments: the start position when both coordinates are set.
    static Arguments argumentsFrom(const MapPageArguments& at);

    // The context's scheduler times the pause before a reload.
    MapPage(PageContext context, Dependencies deps, Arguments args, QWidget* parent = nullptr);
    ~MapPage() override;

    // For tests and screenshots.
    MapView* map() const { return m_map; }
    QLineEdit* searchField() const { return m_search; }
    QToolButton* checkinButton() const { return m_checkinButton; }
    QToolButton* locationButton() const { return m_locationButton; }
    MapInfoPanel* infoPanel() const { return m_panel; }
    PageTopBar* topBar() const { return m_topBar; }
    bool isCheckingIn() const { return m_isCheckingIn; }
    double currentZoom() const { return m_currentZoom; }
    const QList<Point>& shownPoints() const { return m_points; }
    const QList<PointCluster>& clusters() const { return m_clusters; }
    const std::optional<Point>& selectedPoint() const { return m_selectedPoint; }
    const std::optional<Chat>& selectedChat() const { return m_selectedChat; }
    const std::optional<QVector<LatLng>>& highlightSquare() const { return m_highlightSquare; }
    const std::optional<QVector<LatLng>>& checkinSquare() const { return m_checkinSquare; }

    // The user's actions.
    void checkIn();
    void goToCurrentLocation();
    void tapMap(const LatLng& position);
    void tapMarker(const QString& key);
    void openSelected();

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildSearchRow();
    void buildMap();
    void buildFloatingButtons();
    void styleLocationButton();
    void onMapReady();
    void onMapEvent(const MapEvent& event);
    // The rectangle loads ask for: every square partly in view.
    LatLngBounds queryBounds() const;
    void loadMapData();
    void onState();
    void onSocketEvent(const SocketEvent& event);
    void applyFilter();
    void redrawPolygons();
    void redrawMarkers();
    void selectPoint(const Point& point);
    void selectChat(const Chat& chat, const LatLng& cellCenter);
    void clearSelection();
    void openChat(const Chat& chat);
    void openPoint(const Point& point);
    QCoro::Task<> centreOnCurrentLocation();
    void placeOverlays();
    void updateChrome();
    void retranslate();

    PageContext m_context;
    Dependencies m_deps;
    Arguments m_args;
    std::shared_ptr<Scheduler> m_timers;
    Subscription m_blocSubscription;
    Subscription m_socketSubscription;

    PageTopBar* m_topBar = nullptr;
    QLineEdit* m_search = nullptr;
    QWidget* m_mapArea = nullptr;
    MapView* m_map = nullptr;
    MapInfoPanel* m_panel = nullptr;
    QToolButton* m_checkinButton = nullptr;
    QToolButton* m_locationButton = nullptr;
    QWidget* m_checkinBusy = nullptr;

    bool m_mapReady = false;
    std::unique_ptr<Scheduler::Handle> m_pendingReload;  // the pause after the camera stops
    bool m_isCheckingIn = false;
    std::optional<QVector<LatLng>> m_checkinSquare;
    QString m_searchQuery;
    double m_currentZoom = 12.0;
    std::optional<Point> m_selectedPoint;
    std::optional<Chat> m_selectedChat;
    std::optional<QVector<LatLng>> m_highlightSquare;
    QList<Chat> m_chats;
    QList<Point> m_loadedPoints;  // the last loaded state's points, before the search filter
    QList<Point> m_points;
    QList<PointCluster> m_clusters;
};

}  // namespace zelmo
