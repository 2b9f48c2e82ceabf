/*
 * Runs the world map page: it loads chats and points for the visible area, draws them as squares
 * and pins, and handles search, selection, check-in and the way to the device position. Map events
 * lead through a delayed reload to the bloc, whose MapLoaded state comes back in onState, gets
 * filtered by the search text and is redrawn. Points are clustered for the zoom in m_currentZoom,
 * and the marker keys lead taps back to them. A selection is either a point or a chat with its
 * highlighted square, and it also decides where the floating buttons sit. Work that can outlast
 * the page goes through a guard and touches the page just while it lives.
 */
#include "presentation/pages/map/map_page.h"

#include "core/async/detached.h"
#include "core/navigation/app_navigator.h"
#include "core/navigation/route_arguments.h"
#include "core/navigation/routes.h"
#include "core/async/guard.h"
#include "core/layout/breakpoints.h"
#include "core/navigation/back_navigation.h"
#include "core/platform/location_service.h"
#include "core/theme/app_theme.h"
#include "core/theme/material_icons.h"
#include "core/theme/theme.h"
#include "data/datasources/socket_data_source.h"
#include "data/datasources/territory_notices.h"
#include "domain/usecases/checkin_usecase.h"
#include "texts/l10n/app_localizations.h"
#include "presentation/bloc/map/map_bloc.h"
#include "presentation/bloc/wallet/wallet_bloc.h"
#include "presentation/pages/chats/chats_navigator.h"
#include "presentation/pages/map/checkin_dialog.h"
#include "presentation/pages/map/map_checkin_flow.h"
#include "presentation/pages/map/map_info_panel.h"
#include "presentation/pages/map/map_markers.h"
#include "presentation/widgets/busy_spinner.h"
#include "presentation/widgets/map/map_view.h"
#include "presentation/widgets/round_button.h"
#include "presentation/widgets/map/point_pin.h"
#include "presentation/widgets/overlay_host.h"
#include "presentation/widgets/shared_dialogs.h"
#include "presentation/widgets/wallet_balance_badge.h"

#include <QAction>
#include <QEvent>
#include <QKeyEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace zelmo {

// The south-west corner also serves as the map's starting centre in buildMap, until onMapReady or
// the user moves the camera.
const GeoPoint MapPage::kDefaultSouthWest{40.7128, -74.006};
const GeoPoint MapPage::kDefaultNorthEast{40.7228, -73.996};

namespace {

constexpr int kDebounceMs = 500;
// Zoom changes up to this size do not recompute the clusters.
constexpr double kZoomStep = 0.05;
constexpr double kInitialLocationZoom = 16;
constexpr double kDevicePositionZoom = 15;
constexpr int kRoundButton = 56;
constexpr int kEdge = 20;

// The map and what floats over it; its children are placed by hand.
class MapArea : public QWidget {
public:
    using QWidget::QWidget;
    // Set by the page after construction; while empty, a resize does nothing.
    std::function<void()> onResize;

protected:
    void resizeEvent(QResizeEvent*) override
    {
        if (onResize)
            onResize();
    }
};

// Where a chat opens: its username, else its id.
QString chatReference(const Chat& chat)
{
    // An empty username counts as none, so a chat with id 42 and username "" opens as "42".
    if (chat.username() && !chat.username()->isEmpty())
        return *chat.username();
    return QString::number(chat.id());
}

// "Join chat?": true when the user chose to join; false when cancelled, dismissed or no host.
QCoro::Task<bool> showJoinChatDialog(QPointer<OverlayHost> host, Chat chat)
{
    if (!host)
        co_return false;
    const AppLocalizations l10n = AppLocalizations::current();
    auto* dialog = new AlertDialogContent(l10n.checkinJoinChatTitle(), l10n.checkinJoinChatMessage(chat.name()));
    dialog->setObjectName(QStringLiteral("joinChatDialog"));
    dialog->addAnswer(l10n.cancel(), false, false);
    QPushButton* join = dialog->addAnswer(l10n.joinChat(), true, true);
    Theme::setVariant(join, Theme::ButtonVariant::filled);
    // Enter joins, as the filled button does.
    auto* enter = new QAction(dialog);
    enter->setShortcuts({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
    // The shortcut works just while the focus is in the dialog or one of its children, so Enter
    // elsewhere in the window does not join.
    enter->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(enter, &QAction::triggered, dialog, [closer = dialog->answers()] { closer.close(true); });
    // An action's shortcut has no effect until the action is added to a widget.
    dialog->QWidget::addAction(enter);
    QCoro::Task<std::optional<bool>> shown = host->showDialog(dialog->answers());
    const std::optional<bool> ok = co_await std::move(shown);
    co_return ok.value_or(false);
}

QToolButton* roundButton(QWidget* parent, const char* name, const QColor& background, const QIcon& icon)
{
    auto* b = new RoundButton(kRoundButton, background, background.darker(110), parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setIconSize(QSize(24, 24));
    b->setIcon(icon);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

}  // namespace

MapPage::Arguments MapPage::argumentsFrom(const MapPageArguments& at)
{
    // The location counts only when both coordinates are present; a lone latitude or longitude is
    // dropped and the page starts as if none was given.
    Arguments args;
    if (at.latitude && at.longitude)
        args.initialLocation = GeoPoint{*at.latitude, *at.longitude};
    args.initialTag = at.tag;
    return args;
}

MapPage::MapPage(PageContext context, Dependencies deps, Arguments args, QWidget* parent)
    : QWidget(parent), m_context(std::move(context)), m_deps(std::move(deps)), m_args(std::move(args)),
      m_timers(m_context.timers())
{
    setObjectName(QStringLiteral("mapPage"));
    m_searchQuery = m_args.initialTag.value_or(QString());

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_topBar = new PageTopBar(QString(), this);
    m_topBar->setObjectName(QStringLiteral("mapTopBar"));
    if (m_deps.wallet && m_context.navigator)
        m_topBar->addAction(new WalletBalanceBadge(m_deps.wallet, m_context.navigator, m_topBar));
    column->addWidget(m_topBar);
    column->addWidget(buildSearchRow());

    auto* area = new MapArea(this);
    area->setObjectName(QStringLiteral("mapArea"));
    // A resize ends in placeOverlays, which uses the map, the panel and both buttons without null
    // checks, so they must all exist before the first resize arrives.
    area->onResize = [this] { placeOverlays(); };
    m_mapArea = area;
    column->addWidget(m_mapArea, 1);
    buildMap();

    m_panel = new MapInfoPanel(m_mapArea);
    // Opening a point keeps it selected, while opening a chat clears the selection first.
    connect(m_panel, &MapInfoPanel::openPointRequested, this, [this](const Point& p) { openPoint(p); });
    connect(m_panel, &MapInfoPanel::openChatRequested, this, [this](const Chat& c) {
        clearSelection();
        openChat(c);
    });
    buildFloatingButtons();

    auto alive = guard(this);
    // The callback holds a guard instead of a bare pointer, so a state that arrives after the page
    // is gone is ignored.
    m_blocSubscription = m_deps.bloc->listen([alive](const MapState&) {
        if (alive)
            alive.get()->onState();
    });

    if (m_deps.socketEvents)
        m_socketSubscription = m_deps.socketEvents->listen([alive](const SocketEvent& event) {
            if (alive)
                alive.get()->onSocketEvent(event);
        });

    retranslate();
    updateChrome();
    // Reads the state the bloc already holds, so data loaded earlier is drawn without waiting for
    // the next change. It has to come after the map and the panel are built, as onState draws into
    // both.
    onState();
}

// The search over the points; the pins follow what is typed.
QWidget* MapPage::buildSearchRow()
{
    auto* searchRow = new QWidget(this);
    auto* searchLayout = new QHBoxLayout(searchRow);
    searchLayout->setContentsMargins(Spacing::md, Spacing::xs, Spacing::md, Spacing::xs);
    m_search = new QLineEdit(searchRow);
    m_search->setObjectName(QStringLiteral("mapSearch"));
    m_search->setClearButtonEnabled(true);
    m_search->setMinimumHeight(40);
    m_search->addAction(MaterialIcons::icon(MaterialIcons::search, 20, QPalette::PlaceholderText),
                        QLineEdit::LeadingPosition);
    // Set before the handler is connected and with signals on: the field's clear button follows
    // its text through them, also for a tag's text.
    m_search->setText(m_searchQuery);
    // Connecting this late also matters because applyFilter ends in m_map, and buildSearchRow runs
    // before buildMap.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_searchQuery = text;
        // The pins follow the query at once, not only after the next load.
        applyFilter();
    });
    searchLayout->addWidget(m_search);
    return searchRow;
}

// The map itself and the events the page follows.
void MapPage::buildMap()
{
    MapOptions options;
    options.initialCenter = {kDefaultSouthWest.latitude, kDefaultSouthWest.longitude};
    options.initialZoom = 12;
    options.minZoom = 10;
    options.maxZoom = 19;
    options.background = AppColors::greyLight;
    m_map = new MapView(options, m_mapArea);
    // A window colour with a lightness below 128, the middle of the 0 to 255 range, counts as
    // dark. A tile source passed in with the dependencies takes precedence over this choice.
    const bool dark = palette().color(QPalette::Window).lightness() < 128;
    m_map->setTileSource(m_deps.tiles ? *m_deps.tiles : buildMapTileLayer(dark));
    // Starts at the map's own zoom, so markers drawn before the map is ready are clustered for
    // what it shows.
    m_currentZoom = options.initialZoom;

    connect(m_map, &MapView::ready, this, &MapPage::onMapReady);
    connect(m_map, &MapView::mapEvent, this, &MapPage::onMapEvent);
    connect(m_map, &MapView::mapTapped, this, &MapPage::tapMap);
    connect(m_map, &MapView::markerTapped, this, &MapPage::tapMarker);
}

// Check-in (busy while it runs) and my position, floating over the map.
void MapPage::buildFloatingButtons()
{
    m_checkinButton = roundButton(m_mapArea, "mapCheckinButton", AppColors::success,
                                  MaterialIcons::icon(MaterialIcons::locationOn, 24, Qt::white));
    auto* busy = new BusySpinner(24, SpinnerLook{.stroke = 2.5, .color = QColor(Qt::white)}, m_checkinButton);
    busy->hide();
    // The layout keeps the spinner in the middle of the button; updateChrome swaps it with the
    // icon while a check-in runs.
    auto* centre = new QHBoxLayout(m_checkinButton);
    centre->setContentsMargins(0, 0, 0, 0);
    centre->addWidget(busy, 0, Qt::AlignCenter);
    m_checkinBusy = busy;
    connect(m_checkinButton, &QToolButton::clicked, this, &MapPage::checkIn);

    // The icon stays empty here because styleLocationButton draws it in the theme's colour right
    // after.
    m_locationButton = roundButton(m_mapArea, "mapLocationButton", palette().color(QPalette::Base), QIcon());
    styleLocationButton();
    connect(m_locationButton, &QToolButton::clicked, this, &MapPage::goToCurrentLocation);
}

// The way to one's own position in the surface and primary colours of the theme of the moment.
void MapPage::styleLocationButton()
{
    const QColor base = palette().color(QPalette::Base);
    // The cast is unchecked and relies on roundButton having created this button as a RoundButton.
    auto* button = static_cast<RoundButton*>(m_locationButton);
    button->setLook({base, base.darker(110), {}, {}});
    button->setIcon(myLocationIcon(24, palette().color(QPalette::Highlight)));
}

MapPage::~MapPage()
{
    // The timer and both subscriptions go before the bloc closes, so neither a late reload nor a
    // state change reaches a page that is being destroyed.
    m_pendingReload.reset();
    m_socketSubscription.cancel();
    m_blocSubscription.cancel();
    // The page owns its container.
    if (m_deps.bloc)
        m_deps.bloc->close();
}

void MapPage::onMapReady()
{
    // A repeated ready signal must not throw the user back to the starting position.
    if (m_mapReady)
        return;
    // Set before the camera moves below, because onMapEvent stores the camera in the shared memory
    // only once this flag is true.
    m_mapReady = true;
    m_currentZoom = m_map->camera().zoom;
    // A location from the arguments wins over the remembered camera, and that one wins over the
    // device position. The first two move before loading, because the load asks for the area
    // visible at that moment. The last loads at once, since finding the device may take long or be
    // refused.
    if (m_args.initialLocation) {
        m_map->controller()->move({m_args.initialLocation->latitude, m_args.initialLocation->longitude},
                                  kInitialLocationZoom);
        loadMapData();
    } else if (m_deps.camera && m_deps.camera->center) {
        m_map->controller()->move(*m_deps.camera->center, m_deps.camera->zoom);
        loadMapData();
    } else {
        loadMapData();
        goToCurrentLocation();
    }
}

void MapPage::onMapEvent(const MapEvent& event)
{
    // Before it is ready the map shows its built-in start, not where the player looked.
    if (m_mapReady && m_deps.camera)
        *m_deps.camera = MapCameraMemory{event.camera.center, event.camera.zoom};
    // The comparison is with the zoom of the last clustering, not with the previous event, so
    // small steps add up: from 12, a change to 12.03 does nothing and a further one to 12.06
    // redraws.
    if (std::abs(event.camera.zoom - m_currentZoom) > kZoomStep) {
        m_currentZoom = event.camera.zoom;
        redrawMarkers();
    }
    if (reloadsAfter(event))
        m_pendingReload = m_timers->singleShot(std::chrono::milliseconds(kDebounceMs), [this] {
            if (m_mapReady)
                loadMapData();
        });
}

LatLngBounds MapPage::queryBounds() const
{
    // Full loads and territory reloads both take their area from here, so they ask by the same
    // rule.
    return mapgrid::squareQueryBounds(m_map->controller()->visibleBounds());
}

void MapPage::loadMapData()
{
    // Nothing is returned here; the answer arrives as a new bloc state in onState.
    const LatLngBounds b = queryBounds();
    m_deps.bloc->add(LoadMapDataEvent(GeoPoint{b.southWest.latitude, b.southWest.longitude},
                                      GeoPoint{b.northEast.latitude, b.northEast.longitude}));
}

void MapPage::onSocketEvent(const SocketEvent& event)
{
    // Skipping the event loses nothing, as onMapReady starts a full load on each of its paths.
    if (!m_mapReady)
        return;
    if (const std::optional<TerritoryChange> change = territoryChangeIn(event)) {
        const LatLngBounds b = queryBounds();
        m_deps.bloc->add(ReloadMapTerritoryEvent(GeoPoint{b.southWest.latitude, b.southWest.longitude},
                                                 GeoPoint{b.northEast.latitude, b.northEast.longitude}, change->chatIds,
                                                 change->square()));
    }
}

void MapPage::onState()
{
    // Any other state leaves the chats and points drawn last on the map.
    const auto* loaded = std::get_if<MapLoaded>(&m_deps.bloc->state());
    if (!loaded)
        return;
    // Replaced before the selection is checked, because clearSelection redraws the polygons and
    // should draw the new chats.
    m_chats = loaded->chats;
    // A picked chat follows its newest copy; its panel closes when it or the picked square left it.
    if (m_selectedChat && m_highlightSquare) {
        const QVector<LatLng>& cell = *m_highlightSquare;  // south-west, north-west, north-east, south-east
        // Halfway between opposite corners: (40.00, -74.00) and (40.02, -73.98) give (40.01,
        // -73.99). The middle lies well away from the edges shared with neighbouring squares, so
        // the lookup finds the chat that holds exactly this square now. A different owner closes
        // the panel.
        const LatLng centre{(cell[0].latitude + cell[2].latitude) / 2, (cell[0].longitude + cell[2].longitude) / 2};
        const auto found = findChatAt(m_chats, centre);
        if (found && found->chat.id() == m_selectedChat->id())
            m_selectedChat = found->chat;
        else
            clearSelection();
    }
    m_loadedPoints = loaded->points;
    // A picked point follows its newest copy; its panel closes when the point is gone.
    if (m_selectedPoint) {
        // Looked up among all loaded points, not the filtered ones, so a picked point that the
        // search hides stays selected.
        const qint64 id = m_selectedPoint->id();
        const auto found =
            std::find_if(m_loadedPoints.cbegin(), m_loadedPoints.cend(), [id](const Point& p) { return p.id() == id; });
        if (found == m_loadedPoints.cend()) {
            clearSelection();
        } else {
            m_selectedPoint = *found;
            m_panel->showPoint(*found);
        }
    }
    m_points = filterPoints(m_loadedPoints, m_searchQuery);
    redrawPolygons();
    redrawMarkers();
}

void MapPage::applyFilter()
{
    // Filters the points already loaded, without a new request. The polygons do not depend on the
    // query and stay as they are.
    m_points = filterPoints(m_loadedPoints, m_searchQuery);
    redrawMarkers();
}

void MapPage::redrawPolygons()
{
    QVector<MapPolygon> polygons;
    for (const Chat& chat : std::as_const(m_chats)) {
        const QColor color = chatSquareColor(chat.color());
        for (const ChatSquare& sq : chat.squares()) {
            // A square without vertices has nothing to draw.
            if (!sq.vertices() || sq.vertices()->isEmpty())
                continue;
            MapPolygon poly;
            for (const QList<double>& v : *sq.vertices())
                if (v.size() >= 2)
                    poly.points.append({v.at(0), v.at(1)});
            // Counted after the broken vertices were dropped, since fewer than three points
            // enclose no area.
            if (poly.points.size() < 3)
                continue;
            poly.fill = QColor(color.red(), color.green(), color.blue(), qRound(0.3 * 255));
            poly.border = color;
            poly.borderWidth = 2;
            polygons.append(std::move(poly));
        }
    }
    if (m_highlightSquare) {
        const QColor color = m_selectedChat ? chatSquareColor(m_selectedChat->color()) : AppColors::yellow500;
        MapPolygon poly;
        poly.points = *m_highlightSquare;
        // The picked square is filled more strongly than the others, 0.55 × 255 rounded to 140,
        // and has a border of 3 instead of 2.
        poly.fill = QColor(color.red(), color.green(), color.blue(), qRound(0.55 * 255));
        poly.border = color;
        poly.borderWidth = 3;
        polygons.append(std::move(poly));
    }
    if (m_checkinSquare) {
        MapPolygon poly;
        poly.points = *m_checkinSquare;
        poly.fill = translucent(AppColors::yellow500, qRound(0.35 * 255));
        poly.border = AppColors::yellow500;
        poly.borderWidth = 3;
        polygons.append(std::move(poly));
    }
    m_map->setPolygons(std::move(polygons));
}

void MapPage::redrawMarkers()
{
    // Cluster keys are indexes into m_clusters, so the clusters and the markers have to be
    // replaced together. Point keys carry the point's id and therefore stay the same from one
    // redraw to the next.
    m_clusters = computeClusters(m_points, m_currentZoom);
    QVector<MapMarker> markers;
    markers.reserve(m_clusters.size());
    for (int i = 0; i < m_clusters.size(); ++i) {
        const PointCluster& c = m_clusters.at(i);
        if (c.isCluster())
            markers.append(clusterMarker(c, QStringLiteral("cluster:%1").arg(i)));
        else
            markers.append(pointPinMarker({c.latitude, c.longitude}, c.points.first().emoji(), c.points.first().color(),
                                          40, QStringLiteral("point:%1").arg(c.points.first().id())));
    }
    m_map->setMarkers(std::move(markers));
}

void MapPage::tapMarker(const QString& key)
{
    if (key.startsWith(QLatin1String("point:"))) {
        // The prefix "point:" has 6 characters, so "point:57" gives id 57.
        const qint64 id = key.mid(6).toLongLong();
        for (const Point& p : std::as_const(m_points))
            if (p.id() == id)
                return selectPoint(p);
        // A point that is no longer among the filtered ones leaves the selection unchanged.
        return;
    }
    if (key.startsWith(QLatin1String("cluster:"))) {
        const int index = key.mid(8).toInt();
        // The index is checked because the list may have become shorter since the tapped marker
        // was made. A valid one zooms to the cluster's points and selects nothing.
        if (index >= 0 && index < m_clusters.size())
            m_map->controller()->fitBounds(clusterFitBounds(m_clusters.at(index)), QMarginsF(50, 50, 50, 50));
    }
}

void MapPage::tapMap(const LatLng& position)
{
    // Without loaded data no square can be hit, so the tap just clears the selection, as a tap
    // outside the chats' squares does.
    const auto* loaded = std::get_if<MapLoaded>(&m_deps.bloc->state());
    if (loaded) {
        if (const auto found = findChatAt(loaded->chats, position))
            return selectChat(found->chat, found->cellCenter);
    }
    clearSelection();
}

void MapPage::selectPoint(const Point& point)
{
    m_selectedPoint = point;
    m_selectedChat.reset();
    // Reset before redrawPolygons, otherwise the square of a chat picked earlier would stay
    // highlighted.
    m_highlightSquare.reset();
    m_panel->showPoint(point);
    redrawPolygons();
    placeOverlays();
}

void MapPage::selectChat(const Chat& chat, const LatLng& cellCenter)
{
    m_selectedChat = chat;
    // onState takes corners 0 and 2 of this polygon as opposite ones to find the cell's centre
    // again, so the corner order matters.
    m_highlightSquare = mapgrid::cellPolygon(cellCenter);
    m_selectedPoint.reset();
    m_panel->showChat(chat);
    redrawPolygons();
    placeOverlays();
}

void MapPage::clearSelection()
{
    // Noted before the resets. Taps on empty map come through here too, and with nothing selected
    // the polygons need no rebuilding.
    const bool had = m_selectedPoint || m_selectedChat || m_highlightSquare;
    m_selectedPoint.reset();
    m_selectedChat.reset();
    m_highlightSquare.reset();
    m_panel->clearSelection();
    if (had)
        redrawPolygons();
    placeOverlays();
}

void MapPage::openSelected()
{
    if (m_selectedPoint) {
        openPoint(*m_selectedPoint);
    } else if (m_selectedChat) {
        // A copy, because clearSelection empties m_selectedChat before the chat is opened.
        const Chat chat = *m_selectedChat;
        clearSelection();
        openChat(chat);
    }
}

void MapPage::openChat(const Chat& chat)
{
    const QString ref = chatReference(chat);
    AppNavigator& nav = m_context.nav();
    // A wide window swaps the content of its pane and keeps the map beside it; a narrow one
    // navigates to the chat.
    if (nav.isWide())
        nav.replacePane(routes::chat(ref, chat.name()), ref);
    else
        nav.goTo(routes::chat(ref, chat.name()));
}

void MapPage::openPoint(const Point& point)
{
    // A narrow window pushes the point over the map, so going back returns to the map rather
    // than to the route table's first tab; in the right pane it goes over the map there, so the
    // map also comes along when the window narrows.
    AppNavigator& nav = m_context.nav();
    if (!nav.isWide() || nav.isInPane(this)) {
        Destination to = routes::pointDetails(point.id());
        // The label is built first because the destination is moved away in the next call.
        const QString label = QStringLiteral("push ") + to.location();
        detached(nav.pushOver(this, std::move(to)), label);
        return;
    }
    openPointRow(nav, point);
}

void MapPage::checkIn()
{
    // One check-in at a time: the flag stays set until the flow calls finished.
    if (m_isCheckingIn)
        return;
    m_isCheckingIn = true;
    updateChrome();

    auto alive = guard(this);
    // A weak pointer, so a running check-in does not keep the bloc alive; once the bloc is gone,
    // the flow sees an empty chat list.
    std::weak_ptr<MapBloc> weakBloc = m_deps.bloc;
    MapCheckinEffects fx;
    fx.location = m_deps.location;
    fx.loadedChats = [weakBloc] {
        auto bloc = weakBloc.lock();
        const auto* loaded = bloc ? std::get_if<MapLoaded>(&bloc->state()) : nullptr;
        return loaded ? loaded->chats : QList<Chat>();
    };
    fx.userChats = m_deps.userChats;
    // These copies let the effects below work without reading members of a page that may be gone
    // by then.
    auto usecase = m_deps.checkin;
    std::shared_ptr<AppNavigator> navigator = m_context.navigator;
    const PageContext context = m_context;
    // The overlay host of the page while it lives (none after).
    auto overlay = [alive, context]() -> OverlayHost* { return alive ? context.overlay(alive.get()) : nullptr; };
    fx.checkinDialog = [overlay, usecase, navigator](QList<Chat> chats, double lat, double lng) {
        return showCheckinDialog(overlay(), std::move(chats), lat, lng, usecase, navigator);
    };
    fx.joinDialog = [overlay](Chat chat) { return showJoinChatDialog(overlay(), chat); };
    fx.openChat = [alive](const Chat& chat) {
        if (alive)
            alive.get()->openChat(chat);
    };
    fx.showSnackBar = [overlay](SnackBar bar) {
        if (OverlayHost* host = overlay())
            host->showSnackBar(std::move(bar));
    };
    // An empty value takes the check-in square off the map again.
    fx.setCheckinCell = [alive](std::optional<QVector<LatLng>> cell) {
        if (!alive)
            return;
        alive.get()->m_checkinSquare = std::move(cell);
        alive.get()->redrawPolygons();
    };
    fx.pageAlive = [alive] { return bool(alive); };
    // Only this effect clears the flag and re-enables the button, so the flow has to call it on
    // each way out, also after a cancel or an error.
    fx.finished = [alive] {
        if (!alive)
            return;
        alive.get()->m_isCheckingIn = false;
        alive.get()->updateChrome();
    };
    detached(runMapCheckin(std::move(fx)), QStringLiteral("map check-in"));
}

void MapPage::goToCurrentLocation()
{
    detached(centreOnCurrentLocation(), QStringLiteral("map: device position"));
}

QCoro::Task<> MapPage::centreOnCurrentLocation()
{
    auto alive = guard(this);
    // Copied before the first wait, so the steps below need no member of the page until the camera
    // moves.
    auto location = m_deps.location;
    if (!location)
        co_return;
    // Opening the settings ends the attempt; the user has to press the button again afterwards.
    if (!co_await location->isServiceEnabled()) {
        co_await location->openLocationSettings();
        co_return;
    }
    LocationPermission permission = co_await location->checkPermission();
    // Asks once when permission is missing; a second refusal ends the attempt silently.
    if (permission == LocationPermission::denied)
        permission = co_await location->requestPermission();
    if (permission == LocationPermission::denied)
        co_return;
    // Checked after the request, because the request itself can end in a permanent refusal, which
    // only the app settings can undo.
    if (permission == LocationPermission::deniedForever) {
        co_await location->openAppSettings();
        co_return;
    }
    const Position position = co_await location->currentPosition();
    // The page may have closed during any of the waits above, and the map would be gone with it.
    if (!alive)
        co_return;
    m_map->controller()->move({position.latitude, position.longitude}, kDevicePositionZoom);
}

void MapPage::placeOverlays()
{
    const QSize area = m_mapArea->size();
    m_map->setGeometry(QRect(QPoint(0, 0), area));
    const bool selected = m_selectedPoint || m_selectedChat;
    const int x = area.width() - kEdge - kRoundButton;
    // In an area 600 high the check-in button starts at 600 - 84 - 56 = 460 and the position
    // button at 524, which leaves a gap of 8. With a selection both move up by 80, to 380 and 444,
    // to make room for the panel.
    m_checkinButton->move(x, area.height() - (selected ? 164 : 84) - kRoundButton);
    m_locationButton->move(x, area.height() - (selected ? 100 : 20) - kRoundButton);
    m_checkinButton->raise();
    m_locationButton->raise();
    m_panel->place();
    // Raised last, so the panel lies over the buttons wherever they overlap while it slides.
    m_panel->raise();
}

void MapPage::updateChrome()
{
    // Depends on the window around the page, so this runs again on show and on resize.
    m_topBar->setVisible(!isWideWindow(this));
    m_checkinButton->setEnabled(!m_isCheckingIn);
    // The icon is removed while busy, as it would show behind the spinner in the same place.
    m_checkinButton->setIcon(m_isCheckingIn ? QIcon() : MaterialIcons::icon(MaterialIcons::locationOn, 24, Qt::white));
    m_checkinBusy->setVisible(m_isCheckingIn);
}

void MapPage::retranslate()
{
    // The texts are set here rather than where the widgets are built, so a language change can set
    // them again.
    const AppLocalizations l10n = AppLocalizations::current();
    m_topBar->setTitle(l10n.navMap());
    m_search->setPlaceholderText(l10n.mapSearchHint());
    m_checkinButton->setToolTip(l10n.checkinButton());
    m_checkinButton->setAccessibleName(l10n.checkinButton());
}

bool MapPage::event(QEvent* event)
{
    // Esc closes the bottom sheet first; without one it is the window's way back.
    if (closesSheet(event, m_selectedPoint || m_selectedChat)) {
        // closesSheet can claim more than the key press itself. Those other events are only
        // consumed, and the selection is cleared once, on the press.
        if (event->type() == QEvent::KeyPress)
            clearSelection();
        return true;
    }
    return QWidget::event(event);
}

void MapPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    updateChrome();
}

void MapPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    updateChrome();
}

void MapPage::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    // The palette can change before buildFloatingButtons has created the button. The icon is
    // painted in a fixed colour, so it has to be drawn again for the new palette.
    if (event->type() == QEvent::PaletteChange && m_locationButton)
        styleLocationButton();
    QWidget::changeEvent(event);
}

}  // namespace zelmo
