// The world map against the stand-in server: alice's position lies in Old Town's square; the map
// shows the seeded squares and points over the server's tiles, clusters when zoomed out,
// selects a chat by its square, checks in (the usage line counts up) and, with the server
// gone, shows the last area from the store's cache. Screenshots go to artifacts/map_page.
#include "core/async/detached.h"
#include "core/intl/locale_id.h"
#include "core/locale/locale_service.h"
#include "core/navigation/app_navigator.h"
#include "core/navigation/app_router.h"
#include "core/navigation/app_routes.h"
#include "core/theme/app_theme.h"
#include "data/datasources/api_data_source.h"
#include "data/datasources/http_client.h"
#include "data/local/local_database.h"
#include "data/repositories/chat_repository_impl.h"
#include "data/repositories/checkin_repository_impl.h"
#include "data/repositories/map_repository_impl.h"
#include "domain/usecases/checkin_usecase.h"
#include "domain/usecases/get_chats_usecase.h"
#include "domain/usecases/get_map_data_usecase.h"
#include "texts/l10n/app_localizations.h"
#include "presentation/bloc/map/map_bloc.h"
#include "presentation/pages/map/checkin_dialog.h"
#include "presentation/pages/map/map_info_panel.h"
#include "presentation/pages/map/map_page.h"
#include "presentation/widgets/map/map_tile_loader.h"
#include "presentation/widgets/map/map_view.h"
#include "presentation/widgets/overlay_host.h"
#include "integration/realtime/realtime_fixture.h"
#include "support/await_task.h"
#include "support/event_loop.h"
#include "support/fake_location.h"
#include "support/request_settle.h"
#include "support/stand_in_server.h"

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace zelmo;
using zelmo::test::drainEvents;
using zelmo::test::waitUntil;

namespace {

// Keeps a window together with the widgets inside it. The window owns the host and the page as
// their parent, so both pointers are good only as long as this object lives. It has to stay the
// first member, since the host is built on it.
struct Shown {
    QWidget window;
    OverlayHost* host = new OverlayHost(&window);
    MapPage* page = nullptr;
};

class MapPageDevserverTest : public test::StandInServerTest {
protected:
    std::unique_ptr<LocalDatabase> dbOwned = LocalDatabase::create();
    // Bound to what dbOwned points at, so it has to be declared after it.
    LocalDatabase& db = *dbOwned;
    std::shared_ptr<ApiDataSource> api;
    AppRouter router{appRoutes(), QStringLiteral("/map")};

    void SetUp() override
    {
        TileLoader::clearMemoryCache();
        serveTiles();
        // The store has to be open before show() hands it to a bloc.
        test::awaitTask(db.init(platform.paths->databasesPath()));
        api = std::make_shared<ApiDataSource>(HttpClient::create(), platform.api());
        signIn(1);  // alice
        AppLocalizations::load(LocaleId(QStringLiteral("en")));
    }
    void TearDown() override
    {
        // A closed map container still stores the answers it asked for: the store stays until
        // they are in.
        test::settleRequests();
        // Theme, layout direction and language belong to the whole application. They are put back
        // here and not in the tests, because a failed ASSERT leaves a test body early while
        // TearDown still runs.
        AppTheme::apply(*qApp, AppTheme::light());
        QApplication::setLayoutDirection(Qt::LeftToRight);
        AppLocalizations::load(LocaleId(QStringLiteral("en")));
        drainEvents();
    }

    // Returns as soon as the window is shown, with the area and the tiles still loading; tests
    // wait for what they need. A position in args opens the map there, otherwise it goes to the
    // device's.
    std::unique_ptr<Shown> show(QSize size, MapPage::Arguments args = {}, bool dark = false)
    {
        MapPage::Dependencies d;
        d.bloc = std::make_shared<MapBloc>(
            std::make_shared<GetMapDataUsecase>(std::make_shared<MapRepositoryImpl>(api)), db);
        // The default area is asked for before the page exists, so the bloc may already be loading
        // when the page first looks at it.
        d.bloc->add(LoadMapDataEvent(MapPage::kDefaultSouthWest, MapPage::kDefaultNorthEast));
        d.location = std::make_shared<test::FakeLocation>(Position{52.5216, 13.4136, 5});
        auto chats = std::make_shared<GetChatsUsecase>(std::make_shared<ChatRepositoryImpl>(api));
        // The lambda holds the use case by shared pointer and so keeps it alive for as long as the
        // page can call it.
        d.userChats = [chats] { return chats->execute(); };
        d.checkin = std::make_shared<CheckinUsecase>(std::make_shared<CheckinRepositoryImpl>(api));
        d.tiles = buildMapTileLayer(dark);
        auto shown = std::make_unique<Shown>();
        // Styles this window only and leaves the application's theme alone, so a light and a dark
        // window can follow each other without a reset.
        AppTheme::applyTo(&shown->window, dark ? AppTheme::dark() : AppTheme::light());
        auto* layout = new QVBoxLayout(&shown->window);
        layout->setContentsMargins(0, 0, 0, 0);
        shown->page = new MapPage(PageContext{standardNavigator(router, &shown->window)}, std::move(d), std::move(args),
                                  &shown->window);
        layout->addWidget(shown->page);
        shown->window.resize(size);
        shown->window.show();
        return shown;
    }

    // Knows Old Town by its border colour alone. It turns true with the first such square, so it
    // doesn't tell whether all of them are there.
    static bool showsOldTown(MapPage* page)
    {
        for (const MapPolygon& p : page->map()->polygons())
            if (p.border == QColor(0x21, 0x96, 0xF3))
                return true;
        return false;
    }

    // Waits until the tiles have arrived or failed and have then finished fading in, so that a
    // screenshot doesn't catch them half transparent. Both waits run even if the first times out;
    // the result is true only if both ended in time.
    static bool settle(MapPage* page)
    {
        // Lets work already queued by a move or a load run before the tiles are first asked
        // whether they are settled.
        drainEvents();
        const bool settled = waitUntil([&] { return page->map()->tilesSettled(); }, 8000);
        const bool faded = waitUntil([&] { return !page->map()->tilesFading(); });
        drainEvents();  // painted as they end
        return settled && faded;
    }

    // A picture that can't be saved fails the test without ending it. A second one of the same
    // name replaces the first, so names carry the theme, width or language.
    static void keep(QWidget& w, const QString& name)
    {
        const QString dir = QStringLiteral(ZELMO_BINARY_DIR "/artifacts/map_page");
        QDir().mkpath(dir);
        drainEvents();
        EXPECT_TRUE(w.grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"))) << name.toStdString();
    }
};

}  // namespace

TEST_F(MapPageDevserverTest, SeededTerritoryShowsAroundTheDeviceAndClustersWhenZoomedOut)
{
    for (const bool dark : {false, true}) {
        for (const int width : {400, 800, 1280}) {
            SCOPED_TRACE(width);
            auto ui = show({width, 720}, {}, dark);
            MapPage* page = ui->page;
            // A point that stands alone counts as a cluster of one, so two clusters here mean two
            // separate pins. Squares and points are both waited for, since either may come first.
            ASSERT_TRUE(waitUntil([&] { return showsOldTown(page) && page->clusters().size() == 2; }, 10000))
                << "the device position at zoom 15 loads Old Town's squares and both points";
            EXPECT_NEAR(page->map()->camera().center.latitude, 52.5216, 1e-6);
            EXPECT_DOUBLE_EQ(page->currentZoom(), 15);
            ASSERT_TRUE(settle(page));
            keep(ui->window, QStringLiteral("map_%1_%2").arg(dark ? "dark" : "light").arg(width));
            // The clustered view is taken at one width per theme, which gives two more pictures
            // besides the six of the loop.
            if (width != 800)
                continue;
            page->map()->controller()->move({52.5219, 13.4157}, 12);
            // No wait after the move: the two points are loaded already, and the clusters have to
            // be worked out anew by the time move() returns.
            ASSERT_EQ(page->clusters().size(), 1);
            EXPECT_EQ(page->clusters().first().count(), 2);
            ASSERT_TRUE(settle(page));
            keep(ui->window, QStringLiteral("map_clustered_%1").arg(dark ? "dark" : "light"));
        }
    }
}

TEST_F(MapPageDevserverTest, ASquareSelectsItsChatAndCheckingInCountsTheDayUp)
{
    struct Look {
        const char* code;
        Qt::LayoutDirection direction;
    } looks[] = {{"en", Qt::LeftToRight}, {"ru", Qt::LeftToRight}, {"ar", Qt::RightToLeft}};
    // The check-ins stay on the server from one language to the next, so the dialog has to show 0,
    // 1 and then 2 of 5 used.
    int expectedCount = 0;
    for (const Look& look : looks) {
        SCOPED_TRACE(look.code);
        // Language and direction are set before the page is built, so its texts and layout start
        // out in them.
        AppLocalizations::load(LocaleId(QString::fromLatin1(look.code)));
        QApplication::setLayoutDirection(look.direction);
        auto ui = show({400, 720});
        MapPage* page = ui->page;
        ASSERT_TRUE(waitUntil([&] { return showsOldTown(page); }, 10000));

        // The Old Town square east of the points: no pin there.
        QTest::mouseClick(page->map(), Qt::LeftButton, {},
                          page->map()->camera().toScreen({52.5235, 13.4180}).toPoint());
        // Checked right after the click: selecting a square waits for no answer from the server.
        ASSERT_TRUE(page->selectedChat().has_value());
        EXPECT_EQ(page->selectedChat()->name(), QStringLiteral("Old Town"));
        // The panel slides in. It has to be fully out before the picture is taken and its button
        // is clicked.
        ASSERT_TRUE(waitUntil([&] { return page->infoPanel()->shownFraction() == 1.0; }));
        ASSERT_TRUE(settle(page));
        keep(ui->window, QStringLiteral("map_chat_selected_%1").arg(QString::fromLatin1(look.code)));

        QTest::mouseClick(page->checkinButton(), Qt::LeftButton);
        CheckinDialog* dialog = nullptr;
        // The dialog opens first and then loads its count, so the wait goes on until the count is
        // in. The cast gives null while something else, or nothing, is on top.
        ASSERT_TRUE(waitUntil(
            [&] {
                dialog = qobject_cast<CheckinDialog*>(ui->host->topContent());
                return dialog && !dialog->isCountLoading();
            },
            10000));
        EXPECT_TRUE(page->checkinSquare().has_value()) << "the cell is drawn in yellow while the dialog is open";
        EXPECT_EQ(dialog->usageText(), AppLocalizations::current().checkinDailyUsage(5, expectedCount));
        EXPECT_EQ(dialog->selectedChat()->name(), QStringLiteral("Old Town")) << "the member chat owning the cell";
        keep(ui->window, QStringLiteral("checkin_dialog_%1").arg(QString::fromLatin1(look.code)));
        QTest::mouseClick(dialog->checkinButton(), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return !page->isCheckingIn(); }, 10000));
        EXPECT_EQ(ui->host->currentSnackBarText(), AppLocalizations::current().checkinSuccessful());
        // The yellow cell belongs to the open dialog and has to go once the check-in is done.
        EXPECT_FALSE(page->checkinSquare().has_value());
        ++expectedCount;
        keep(ui->window, QStringLiteral("checkin_done_%1").arg(QString::fromLatin1(look.code)));
    }
}

// A square whose centre lies outside the view but whose side reaches into it is drawn. Garden
// Club's square spans 52.50–52.51 north and 13.39–13.40 east; each view's edge is put where the
// table says, at the square's latitude or longitude.
TEST_F(MapPageDevserverTest, EverySquarePartlyInViewIsDrawn)
{
    const QColor garden(0x8B, 0xC3, 0x4A);
    // The centre of the square, halfway between its sides.
    const LatLng square{52.505, 13.395};
    // How far the view reaches from its centre at zoom 16 in this window.
    double north = 0, south = 0, east = 0, west = 0;
    {
        // Measures one view centred on the square, then closes it before the real cases open.
        // North and south are kept apart because a degree of latitude takes up more pixels the
        // farther north it lies, so the two halves of the view differ slightly.
        auto ui = show({400, 720}, {GeoPoint{square.latitude, square.longitude}, std::nullopt});
        ASSERT_TRUE(waitUntil([&] { return ui->page->map()->camera().zoom == 16; }, 10000));
        const LatLngBounds b = ui->page->map()->controller()->visibleBounds();
        const LatLng c = ui->page->map()->camera().center;
        north = b.northEast.latitude - c.latitude;
        south = c.latitude - b.southWest.latitude;
        east = b.northEast.longitude - c.longitude;
        west = c.longitude - b.southWest.longitude;
        ASSERT_TRUE(test::settleRequests());
    }
    // Each centre is the wanted edge moved by the reach on that side. In the first case the centre
    // is 13.397 + west, so the view's west edge falls on 13.397, which is 0.003 short of the
    // square's east side at 13.40. In the last it falls on 13.412, past that side, and nothing may
    // be drawn.
    struct View {
        const char* edge;
        LatLng center;
        bool drawn;
    } views[] = {
        {"west edge 0.003 inside the square's east side", {52.505, 13.397 + west}, true},
        {"east edge 0.0015 inside its west side", {52.505, 13.3915 - east}, true},
        {"south edge 0.0015 inside its north side", {52.5085 + south, 13.395}, true},
        {"north edge 0.0012 inside its south side", {52.5012 - north, 13.395}, true},
        {"west edge 0.012 east of it", {52.505, 13.412 + west}, false},
    };
    for (const View& v : views) {
        SCOPED_TRACE(v.edge);
        auto ui = show({400, 720}, {GeoPoint{v.center.latitude, v.center.longitude}, std::nullopt});
        MapPage* page = ui->page;
        ASSERT_TRUE(waitUntil([&] { return page->map()->camera().zoom == 16; }, 10000));
        ASSERT_FALSE(page->map()->controller()->visibleBounds().contains(square)) << "the centre is out of view";
        // The last case expects no square, so there is nothing to wait for on the map. Only when
        // the requests have settled does a missing square mean that it is not drawn.
        ASSERT_TRUE(test::settleRequests());
        drainEvents();
        const bool drawn = std::any_of(page->map()->polygons().begin(), page->map()->polygons().end(),
                                       [&](const MapPolygon& p) { return p.border == garden; });
        EXPECT_EQ(drawn, v.drawn);
    }
}

TEST_F(MapPageDevserverTest, WithTheServerGoneTheLastAreaShowsFromTheCache)
{
    // Both windows use this position and the same size, so they look at the same area. Cached
    // areas are kept under a key made from their corners, and another view could miss the stored
    // one.
    const MapPage::Arguments at{GeoPoint{52.5219, 13.4157}, std::nullopt};
    {
        // This first window fills the cache while the server still answers. It is closed at the
        // end of the block, so the second one starts with nothing but the store.
        auto ui = show({800, 720}, at);
        ASSERT_TRUE(waitUntil([&] { return showsOldTown(ui->page); }, 10000));
        drainEvents();
    }
    pointClientAt(unusedOrigin());  // the next start finds no server
    auto ui = show({800, 720}, at);
    ASSERT_TRUE(waitUntil([&] { return showsOldTown(ui->page); }, 5000)) << "from the map cache row";
    EXPECT_EQ(ui->page->clusters().size(), 2);
    ASSERT_TRUE(test::settleRequests());  // the failing server load changes nothing
    EXPECT_TRUE(showsOldTown(ui->page));
    keep(ui->window, QStringLiteral("map_offline_cache"));
}

namespace {

// The map's container over the real store, with live events folded by the sync service.
class MapLiveTest : public test::RealtimeTest {};

}  // namespace

TEST_F(MapLiveTest, APointDeletedWhileTheAreaLoadsStaysOffTheMapAndItsCache)
{
    startAs(1);
    auto bloc =
        std::make_shared<MapBloc>(std::make_shared<GetMapDataUsecase>(std::make_shared<MapRepositoryImpl>(api)), db);
    const GeoPoint sw{52.51, 13.40}, ne{52.53, 13.43};
    // False in every state but MapLoaded, so a plain "not shown" can also mean that nothing is
    // loaded.
    const auto shows = [&](qint64 id) {
        const auto* loaded = std::get_if<MapLoaded>(&bloc->state());
        return loaded &&
               std::any_of(loaded->points.begin(), loaded->points.end(), [id](const Point& p) { return p.id() == id; });
    };
    bloc->add(LoadMapDataEvent(sw, ne));
    ASSERT_TRUE(waitUntil([&] { return shows(2); }, 10000));

    const QString path = QStringLiteral("/api/maps/points");
    // Holds back the second load's answer, so that a request sent before the delete is answered
    // after it. The wait below makes sure the request has reached the server first.
    server.holdAnswers(path);
    bloc->add(LoadMapDataEvent(sw, ne));
    ASSERT_TRUE(waitUntil([&] { return server.heldAnswers(path) == 1; }, 10000));
    ASSERT_EQ(callAs(2, "DELETE", QStringLiteral("/api/points/2")), 200);  // bob's own point
    // The held answer can't have caused this: the point goes because the delete was heard live.
    ASSERT_TRUE(waitUntil([&] { return !shows(2); }, 10000));
    // Set up before the answers are released, so the reply can't slip by unseen.
    ReplyWatch answer(path);
    server.releaseAnswers(path);
    ASSERT_TRUE(answer.wait());
    // Point 1 still showing proves that the area is loaded, which gives the next check its
    // meaning.
    EXPECT_TRUE(shows(1));
    EXPECT_FALSE(shows(2));
    // Reads the stored area under the same four corners the load used. A missing row would let the
    // loop below pass without checking anything, hence the ASSERT.
    const auto row = test::awaitTask(
        db.getMapCache(LocalDatabase::mapBoundsKey(sw.latitude, sw.longitude, ne.latitude, ne.longitude)));
    ASSERT_TRUE(row);
    for (const Point& p : row->points)
        EXPECT_NE(p.id(), 2) << "the area's cached answer brings the point back at the next start";
    bloc->close();
}

// Bob deletes his point while alice's map shows it in the bottom panel: the panel lets it go.
TEST_F(MapLiveTest, APointDeletedWhileItsPanelIsShownLeavesThePanel)
{
    startAs(1);
    // Declared before the window, so it is destroyed after the window and the page whose navigator
    // uses it.
    AppRouter router{appRoutes(), QStringLiteral("/map")};
    QWidget window;
    new OverlayHost(&window);
    MapPage::Dependencies d;
    d.bloc =
        std::make_shared<MapBloc>(std::make_shared<GetMapDataUsecase>(std::make_shared<MapRepositoryImpl>(api)), db);
    d.bloc->add(LoadMapDataEvent(GeoPoint{52.51, 13.40}, GeoPoint{52.53, 13.43}));
    // The test looks at points and the panel only, so the map gets no tile source of its own.
    d.tiles = MapTileSource{};
    auto* page = new MapPage(PageContext{standardNavigator(router, &window)}, std::move(d), {}, &window);
    page->resize(800, 700);
    window.show();
    const auto shown = [page](qint64 id) {
        return std::any_of(page->shownPoints().begin(), page->shownPoints().end(),
                           [id](const Point& p) { return p.id() == id; });
    };
    ASSERT_TRUE(waitUntil([&] { return shown(2); }, 10000));
    // Marker keys are "point:" and the point's id. Tapping by key needs no screen position, so the
    // test doesn't depend on where the pin lies.
    page->tapMarker(QStringLiteral("point:2"));
    ASSERT_TRUE(page->selectedPoint() && page->infoPanel()->hasSelection());

    ASSERT_EQ(callAs(2, "DELETE", QStringLiteral("/api/points/2")), 200);
    ASSERT_TRUE(waitUntil([&] { return !shown(2); }, 10000));
    // The wait above watches the list of points only. The selection has to be gone along with the
    // point, with no further wait.
    EXPECT_FALSE(page->selectedPoint());
    EXPECT_FALSE(page->infoPanel()->hasSelection()) << "Open would lead to a point that is gone";
}

// A territory change heard while a chat is half in view: the area is asked again and the chat's
// squares stay drawn as the answer covers them, also those outside the asked area.
TEST_F(MapLiveTest, ATerritoryReloadKeepsTheChatsItsAreaOnlyPartlyCovers)
{
    startAs(2);
    struct Area {
        const char* what;
        GeoPoint sw, ne;
    } areas[] = {
        {"the north edge of Riverside's upper square, its centre outside", {52.536, 13.43}, {52.55, 13.44}},
        {"Garden Club's square, far from Riverside", {52.50, 13.39}, {52.51, 13.40}},
    };
    for (const Area& area : areas) {
        SCOPED_TRACE(area.what);
        auto bloc = std::make_shared<MapBloc>(
            std::make_shared<GetMapDataUsecase>(std::make_shared<MapRepositoryImpl>(api)), db);
        // Gives -1 while nothing is loaded and 0 when the area is loaded without the chat, so a
        // failure tells the two apart.
        const auto riversideSquares = [&] {
            const auto* loaded = std::get_if<MapLoaded>(&bloc->state());
            if (!loaded)
                return -1;
            for (const Chat& c : loaded->chats)
                if (c.id() == 2)
                    return int(c.squares().size());
            return 0;
        };
        // This area takes in both of Riverside's squares, so the chat is held in full before the
        // reload asks for a smaller part.
        bloc->add(LoadMapDataEvent(GeoPoint{52.52, 13.41}, GeoPoint{52.54, 13.44}));
        ASSERT_TRUE(waitUntil([&] { return riversideSquares() == 2; }, 10000));
        // The first load has to be over, or its late answer could put back squares that the reload
        // had lost.
        ASSERT_TRUE(test::settleRequests());
        bloc->add(ReloadMapTerritoryEvent(area.sw, area.ne, {2}));
        // The count should stay at 2, so waiting for 2 would end at once, before the answer is in.
        // Settling the requests makes sure the reload was really answered.
        ASSERT_TRUE(test::settleRequests());
        drainEvents();
        EXPECT_EQ(riversideSquares(), 2);
        bloc->close();
    }
}

// Bob renames and restyles his point while alice's world map shows it, or after the area was
// cached by a map since closed: the panel and the pin show the new name and emoji once the store
// has them, whichever way the map held the point first.
TEST_F(MapLiveTest, ARenamedPointShowsItsNewNameInThePanelAndPin)
{
    startAs(1);
    const GeoPoint sw{52.51, 13.40}, ne{52.53, 13.43};
    const auto newBloc = [&] {
        return std::make_shared<MapBloc>(std::make_shared<GetMapDataUsecase>(std::make_shared<MapRepositoryImpl>(api)),
                                         db);
    };
    // The two cases use different names and emojis, because the point keeps its first change on
    // the server and the second case must not pass on what the first left behind.
    struct Case {
        const char* what;
        bool openBeforeTheChange;
        const char* name;
        const char* emoji;
    } cases[] = {
        {"the map is open", true, "Book Nook by the bridge", "🏛️"},
        {"the map opens later on the cached area", false, "Book Nook on the square", "⛲"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {  // The area is cached as it was.
            auto earlier = newBloc();
            earlier->add(LoadMapDataEvent(sw, ne));
            ASSERT_TRUE(waitUntil([&] { return std::holds_alternative<MapLoaded>(earlier->state()); }, 10000));
            ASSERT_TRUE(test::settleRequests());
            // Closed here, so that only the cached area is left and no earlier bloc follows the
            // change.
            earlier->close();
        }
        AppRouter router{appRoutes(), QStringLiteral("/map")};
        QWidget window;
        new OverlayHost(&window);
        MapPage* page = nullptr;
        // Called before the change in one case and after it in the other; everything else in the
        // round is the same.
        const auto open = [&] {
            MapPage::Dependencies d;
            d.bloc = newBloc();
            d.bloc->add(LoadMapDataEvent(sw, ne));
            d.tiles = MapTileSource{};
            page = new MapPage(PageContext{standardNavigator(router, &window)}, std::move(d), {}, &window);
            page->resize(800, 700);
            window.show();
            // Close enough that the pin stands alone, not in a cluster.
            page->map()->controller()->move({52.5217, 13.418}, 17);
        };
        const auto shownPoint = [&]() -> std::optional<Point> {
            for (const Point& p : page->shownPoints())
                if (p.id() == 2)
                    return p;
            return std::nullopt;
        };
        // Declared before the subscription, so it outlives the listener that writes to it. Once
        // set it stays set, whatever changes come later.
        bool stored = false;
        const Subscription changes = db.changedPointsStream().listen(
            [&](const Point& p) { stored = stored || (p.id() == 2 && p.name() == QString::fromUtf8(c.name)); });
        // Here the panel already shows the point under its old name, so an open selection has to
        // take up the new one.
        if (c.openBeforeTheChange) {
            open();
            ASSERT_TRUE(waitUntil([&] { return shownPoint().has_value(); }, 10000));
            ASSERT_TRUE(test::settleRequests());
            page->tapMarker(QStringLiteral("point:2"));
            ASSERT_TRUE(page->infoPanel()->hasSelection());
        }
        ASSERT_EQ(callAs(2, "PUT", QStringLiteral("/api/points/2"), Json{{"name", c.name}, {"emoji", c.emoji}}), 200);
        // Waits for the store and not for the page, since in the second case there is no page yet.
        // Opening it earlier would leave it unclear whether the name came from the store or from a
        // live event.
        ASSERT_TRUE(waitUntil([&] { return stored; }, 10000)) << "the store has the new name";
        if (!c.openBeforeTheChange) {
            open();
            ASSERT_TRUE(waitUntil([&] { return shownPoint().has_value(); }, 10000));
            ASSERT_TRUE(test::settleRequests());
        }
        if (!c.openBeforeTheChange)
            page->tapMarker(QStringLiteral("point:2"));
        drainEvents();
        ASSERT_TRUE(page->infoPanel()->hasSelection());
        EXPECT_EQ(page->infoPanel()->titleText(), QString::fromUtf8(c.name));
        ASSERT_TRUE(shownPoint());
        EXPECT_EQ(shownPoint()->emoji(), QString::fromUtf8(c.emoji));
        // The pin is found by its key and not by its look, which is what changes. The look ends
        // with the emoji, so its tail tells whether the pin was restyled.
        const auto pin = std::find_if(page->map()->markers().cbegin(), page->map()->markers().cend(),
                                      [](const MapMarker& m) { return m.key == QLatin1String("point:2"); });
        ASSERT_NE(pin, page->map()->markers().cend());
        EXPECT_TRUE(pin->look.endsWith(QString::fromUtf8(c.emoji))) << pin->look.toStdString();
        // Takes the page down before the requests settle, so that nothing it asked for runs into
        // the next round. Qt removes a deleted child from its parent, so the window doesn't delete
        // it again.
        delete page;
        ASSERT_TRUE(test::settleRequests());
    }
}
