/*
 * Drives the whole map page in a real window with simulated clicks, keys and wheel steps, over a
 * fixed repository, a recording navigator and a hand-fired scheduler. Opening the page waits until
 * the first load has produced clusters; from there the tests act on the map and read back its
 * markers, polygons, selection and navigation lines. Reloads come when a test fires the pending
 * pause, so no test waits out the real delay. Screen positions are worked out from the camera of
 * the moment, so camera moves must be finished before a click is aimed.
 */
#include "core/platform/location_service.h"
#include "core/theme/tokens.h"
#include "texts/l10n/app_localizations.h"
#include "presentation/pages/map/map_info_panel.h"
#include "presentation/widgets/map/map_view.h"
#include "support/event_loop.h"
#include "support/fake_location.h"
#include "support/fake_scheduler.h"
#include "support/recording_navigator.h"
#include "unit/map_page/map_page_fixture.h"
#include "unit/store/store_fixture.h"

#include "core/navigation/back_navigation.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <QAction>

#include <gtest/gtest.h>

using namespace zelmo;
using namespace zelmo::test;

namespace {

// Holds the first question a location request asks, and then answers that the service is off. Work
// that depends on the location stays suspended until the test completes the gate. A call waits on
// the gate present when it starts, so replacing the gate affects later calls alone.
class GatedLocation : public LocationService {
public:
    std::shared_ptr<Completer<bool>> gate = std::make_shared<Completer<bool>>();
    QCoro::Task<bool> isServiceEnabled() override
    {
        co_await gate->future();
        co_return false;
    }
    QCoro::Task<LocationPermission> checkPermission() override { co_return LocationPermission::whileInUse; }
    QCoro::Task<LocationPermission> requestPermission() override { co_return LocationPermission::whileInUse; }
    QCoro::Task<Position> currentPosition() override { co_return Position{}; }
};

class MapPageTest : public StoreTest {
protected:
    std::shared_ptr<StaticMapRepository> repo = std::make_shared<StaticMapRepository>();
    std::shared_ptr<test::RecordingNavigator> nav = std::make_shared<test::RecordingNavigator>();
    std::shared_ptr<FakeScheduler> pause = std::make_shared<FakeScheduler>();
    std::unique_ptr<MapPageWindow> ui;

    void SetUp() override
    {
        StoreTest::SetUp();
        // Old Town owns two neighbouring cells and has a username; Riverside owns one cell to the
        // north, with a colour that cannot be parsed and no username. Those differences drive the
        // fallback checks below.
        repo->chats = {
            mapChat(1, QStringLiteral("Old Town"), QStringLiteral("#E91E63"),
                    {squareAt(40.7149, -74.0051), squareAt(40.7149, -73.9951)}, QStringLiteral("oldtown")),
            mapChat(2, QStringLiteral("Riverside"), QStringLiteral("not a colour"), {squareAt(40.7249, -74.0051)})};
        repo->points = {mapPoint(10, QStringLiteral("Blue Cafe"), 40.7120, -74.0080, {QStringLiteral("#food")}),
                        mapPoint(11, QStringLiteral("Book Nook"), 40.7130, -74.0070),
                        mapPoint(12, QStringLiteral("Cafe Nero"), 40.7125, -74.0060, {QStringLiteral("#coffee")})};
    }
    // The window goes while the store, the repository and the other objects handed to the page
    // still exist.
    void TearDown() override { ui.reset(); }

    std::shared_ptr<MapCameraMemory> camera;  // none: each page starts afresh

    // A failed wait leaves just this helper, not the calling test. It also needs at least one
    // point that passes the search query, otherwise no cluster ever appears. A test that opens a
    // second page resets ui first, since the assignment below builds the new window before it
    // destroys the old one.
    void open(QSize size = {400, 700}, MapPage::Arguments args = {}, std::shared_ptr<LocationService> location = {})
    {
        MapPage::Dependencies deps;
        deps.camera = camera;
        deps.bloc = std::make_shared<MapBloc>(std::make_shared<GetMapDataUsecase>(repo), store);
        deps.tiles = MapTileSource{};  // no tiles offscreen
        deps.location = std::move(location);
        ui = std::make_unique<MapPageWindow>(PageContext{.navigator = nav, .scheduler = pause}, std::move(deps),
                                             std::move(args), size);
        ASSERT_TRUE(waitUntil([&] { return !page()->clusters().isEmpty(); })) << "the first load after ready";
    }
    MapPage* page() const { return ui->page; }
    MapView* map() const { return ui->page->map(); }
    // Uses the current camera, so the result is stale after any move or zoom.
    QPoint screenOf(const LatLng& p) const { return map()->camera().toScreen(p).toPoint(); }
};

}  // namespace

TEST_F(MapPageTest, LoadedChatsAndPointsBecomeSquaresAndClusters)
{
    open();
    EXPECT_EQ(repo->loads.size(), 1);
    const LatLngBounds shown = map()->camera().visibleBounds();
    EXPECT_EQ(repo->loads.first().first,
              (GeoPoint{shown.northEast.latitude + 0.005, shown.northEast.longitude + 0.005}))
        << "the map loads what it shows and half a cell around it";
    EXPECT_EQ(repo->loads.first().second,
              (GeoPoint{shown.southWest.latitude - 0.005, shown.southWest.longitude - 0.005}));
    const QVector<MapPolygon>& polygons = map()->polygons();
    // Two squares of Old Town and one of Riverside, in the order of the chats, so index 2 is
    // Riverside's.
    ASSERT_EQ(polygons.size(), 3);
    EXPECT_EQ(polygons[0].border, QColor(0xE9, 0x1E, 0x63));
    EXPECT_EQ(polygons[0].fill.alpha(), 77);
    EXPECT_EQ(polygons[2].border, AppColors::defaultChat) << "an unreadable chat colour draws the chat list's blue";

    // Zoom 12: the three points are one badge; zoomed in past 14 each is a pin.
    ASSERT_EQ(page()->clusters().size(), 1);
    EXPECT_EQ(map()->markers().size(), 1);
    EXPECT_EQ(map()->markers().first().key, QStringLiteral("cluster:0"));
    // Moves past the pin threshold without a tap; the markers follow in the same call, so no wait
    // is needed.
    map()->controller()->move({40.7125, -74.007}, 14.5);
    EXPECT_DOUBLE_EQ(page()->currentZoom(), 14.5);
    EXPECT_EQ(map()->markers().size(), 3);
    EXPECT_EQ(map()->markers().first().size, QSizeF(40, 56));
    // The anchor puts the position 20 pixels from the left and 42 from the top of the 40 by 56
    // box. A click 25 pixels above the position thus lands 17 pixels below the top edge, on the
    // pin's head.
    EXPECT_EQ(map()->markers().first().anchor, QPointF(0.5, 0.75));
}

TEST_F(MapPageTest, ClusterTapFitsItsPointsAndPinTapSelectsThePoint)
{
    open({400, 700});
    // Copied, because the zoom that follows the tap rebuilds the page's list of clusters.
    const PointCluster cluster = page()->clusters().first();
    QTest::mouseClick(map(), Qt::LeftButton, {}, screenOf({cluster.latitude, cluster.longitude}));
    ASSERT_TRUE(waitUntil([&] { return page()->currentZoom() > 14; })) << "fitted close enough to show pins";
    const LatLngBounds view = map()->camera().visibleBounds();
    // The points span 40.7120 to 40.7130 and -74.0080 to -74.0060. Half a cell, 0.005, is added on
    // each side, so the fit must leave some room around them.
    EXPECT_TRUE(view.contains({40.7120 - 0.005, -74.0080 - 0.005}));
    EXPECT_TRUE(view.contains({40.7130 + 0.005, -74.0060 + 0.005}));

    // Created after the cluster tap, so it counts taps from here on.
    QSignalSpy spy(map(), &MapView::mapTapped);
    // The pin's head sits above its position.
    QTest::mouseClick(map(), Qt::LeftButton, {}, screenOf({40.7130, -74.0070}) - QPoint(0, 25));
    EXPECT_EQ(spy.count(), 0) << "a marker tap is no map tap";
    ASSERT_TRUE(page()->selectedPoint().has_value());
    EXPECT_EQ(page()->selectedPoint()->id(), 11);
    EXPECT_EQ(page()->infoPanel()->titleText(), QStringLiteral("Book Nook"));
    QTest::mouseClick(page()->infoPanel()->actionButton(), Qt::LeftButton);
    EXPECT_EQ(nav->lines(), QStringList{QStringLiteral("push /point/11")});
    EXPECT_TRUE(page()->selectedPoint().has_value()) << "the point's panel stays";

    // Esc closes the sheet; it is not taken as the way back while a sheet is open.
    map()->setFocus();
    QTest::keyClick(map(), Qt::Key_Escape);
    EXPECT_FALSE(page()->selectedPoint().has_value());
    // The navigator still holds just the earlier push, so Esc was used up by the sheet and did not
    // travel on as a step back.
    EXPECT_EQ(nav->lines(), QStringList{QStringLiteral("push /point/11")});
}

TEST_F(MapPageTest, MapTapSelectsTheOwningChatAndOpensIt)
{
    open({400, 700});
    // Close enough that the pins stay clear of the squares tapped below.
    map()->controller()->move({40.715, -74.0}, 14);
    // Taken before anything is selected; later checks measure the button's shift against it.
    const int checkinY = page()->checkinButton()->y();
    QTest::mouseClick(map(), Qt::LeftButton, {}, screenOf({40.718, -74.002}));
    ASSERT_TRUE(page()->selectedChat().has_value());
    EXPECT_EQ(page()->selectedChat()->id(), 1);
    ASSERT_TRUE(page()->highlightSquare().has_value());
    // The tap at 40.718, -74.002 is snapped to its cell, whose first corner is the south-west one
    // at 40.71, -74.01.
    EXPECT_NEAR(page()->highlightSquare()->at(0).latitude, 40.71, 1e-9);
    EXPECT_NEAR(page()->highlightSquare()->at(0).longitude, -74.01, 1e-9);
    // The highlight is the last polygon and so lies over the chat's ordinary squares. Its alpha is
    // 0.55 * 255 = 140.25, rounded to 140, against 77 for a plain square.
    EXPECT_EQ(map()->polygons().last().fill.alpha(), qRound(0.55 * 255));
    EXPECT_EQ(page()->infoPanel()->metaText(), AppLocalizations::current().membersCount(12));
    EXPECT_EQ(page()->checkinButton()->y(), checkinY - 80) << "the round buttons make room for the panel";
    // Waits for the slide-in to finish, so that the next click meets the panel in its final place.
    ASSERT_TRUE(waitUntil([&] { return page()->infoPanel()->shownFraction() == 1.0; }));

    // Empty map closes the panel.
    QTest::mouseClick(map(), Qt::LeftButton, {}, screenOf({40.705, -74.0}));
    EXPECT_FALSE(page()->selectedChat().has_value());
    EXPECT_FALSE(page()->highlightSquare().has_value());
    EXPECT_EQ(page()->checkinButton()->y(), checkinY);

    // This is Old Town's second cell, from -74.00 to -73.99, so the same chat is found through
    // another square.
    QTest::mouseClick(map(), Qt::LeftButton, {}, screenOf({40.711, -73.999}));
    ASSERT_TRUE(page()->selectedChat().has_value());
    QTest::mouseClick(page()->infoPanel()->actionButton(), Qt::LeftButton);
    EXPECT_FALSE(page()->selectedChat().has_value()) << "opening the chat clears the selection";
    // Switches the navigator to the wide layout, where a chat replaces the screen beside the list
    // instead of being gone to. The tap below hits Riverside's cell, from 40.72 to 40.73.
    nav->wide = true;
    QTest::mouseClick(map(), Qt::LeftButton, {}, screenOf({40.722, -74.009}));
    ASSERT_TRUE(page()->selectedChat().has_value());
    EXPECT_EQ(map()->polygons().last().border, AppColors::defaultChat) << "the highlight of an unreadable colour";
    page()->openSelected();
    EXPECT_EQ(nav->lines(),
              (QStringList{QStringLiteral("go /chats/oldtown"), QStringLiteral("replace ChatScreen /chats/2")}))
        << "username, else the numeric id";
    EXPECT_EQ(nav->calls.back().chatId, std::optional<QString>(QStringLiteral("2")));
    EXPECT_EQ(nav->calls.back().pointId, std::nullopt);
}

// The panel counts a chat's members with the plural forms the chat's own header uses.
TEST(MapInfoPanelCounts, MembersReadAsTheChatHeaderReadsThem)
{
    // The counts are picked to hit different plural forms: Arabic has separate ones for 1, 2, 3 to
    // 10 and 11 to 99, and Russian uses one form for 1 and another for 3.
    const struct {
        const char* language;
        qint64 members;
        QString text;
    } cases[] = {
        {"ar", 1, QStringLiteral("عضو واحد")},   {"ar", 2, QStringLiteral("عضوان")},
        {"ar", 3, QStringLiteral("3 أعضاء")},    {"ar", 11, QStringLiteral("11 عضواً")},
        {"en", 1, QStringLiteral("1 member")},   {"en", 12, QStringLiteral("12 members")},
        {"ru", 1, QStringLiteral("1 участник")}, {"ru", 3, QStringLiteral("3 участника")},
    };
    MapInfoPanel panel;
    for (const auto& c : cases) {
        // The language must be loaded before showChat, which builds the text from the current one.
        AppLocalizations::load(LocaleId(QString::fromLatin1(c.language)));
        Chat::Data d = test::mapChat(1, QStringLiteral("Old Town"), QStringLiteral("#4CAF50"), {}).data();
        d.memberCount = c.members;
        panel.showChat(Chat(d));
        // EXPECT lets the loop go on after a mismatch, so the language is still restored at the
        // end.
        EXPECT_EQ(panel.metaText(), c.text) << c.language << " " << c.members;
        EXPECT_EQ(panel.metaText(), AppLocalizations::current().membersCount(c.members));
    }
    // The loaded language is shared by the whole process; leaving Russian active would change the
    // texts that later tests see.
    AppLocalizations::load(LocaleId(QStringLiteral("en")));
}

TEST_F(MapPageTest, SearchFiltersAtOnceAndTheInitialTagAppliesToTheFirstLoad)
{
    open({400, 700}, MapPage::Arguments{std::nullopt, QStringLiteral("#food")});
    EXPECT_EQ(page()->searchField()->text(), QStringLiteral("#food"));
    // The tag's text can be cleared like typed text: the field's clear control is shown.
    QAction* clearAction = page()->searchField()->findChild<QAction*>(QStringLiteral("_q_qlineeditclearaction"));
    ASSERT_TRUE(clearAction);
    QWidget* clearButton = nullptr;
    // The action is associated with the line edit itself and with the small button inside it;
    // skipping the field leaves the button.
    for (QObject* o : clearAction->associatedObjects())
        if (auto* w = qobject_cast<QWidget*>(o); w && w != page()->searchField())
            clearButton = w;
    ASSERT_TRUE(clearButton);
    // The button fades in, so its opacity is polled rather than read once.
    EXPECT_TRUE(waitUntil([&] { return clearButton->property("opacity").toReal() > 0.99; }));
    ASSERT_EQ(page()->shownPoints().size(), 1);
    EXPECT_EQ(page()->shownPoints().first().id(), 10);

    // The query is now the tag plus a word, and Blue Cafe satisfies both, so the count stays at
    // one.
    QTest::keyClicks(page()->searchField(), QStringLiteral(" blue"));
    EXPECT_EQ(page()->shownPoints().size(), 1);
    page()->searchField()->clear();
    EXPECT_EQ(page()->shownPoints().size(), 3) << "the pins follow the query without a map move";
    QTest::keyClicks(page()->searchField(), QStringLiteral("cafe"));
    // Blue Cafe and Cafe Nero match although the query is in lower case; Book Nook does not.
    EXPECT_EQ(page()->shownPoints().size(), 2);
    EXPECT_EQ(repo->loads.size(), 1) << "filtering asks nothing of the server";
}

TEST_F(MapPageTest, MovesWheelAndDoubleClickZoomReloadOnceTheCameraIsStill)
{
    open({400, 700});
    ASSERT_EQ(repo->loads.size(), 1);
    // A delta of 120 is one notch of a usual wheel, so this is three separate zoom steps in quick
    // succession.
    for (int i = 0; i < 3; ++i) {
        QWheelEvent wheel(QPointF(200, 300), map()->mapToGlobal(QPointF(200, 300)), {}, QPoint(0, 120), Qt::NoButton,
                          {}, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(map(), &wheel);
    }
    drainEvents();
    EXPECT_EQ(repo->loads.size(), 1) << "not before the camera is still";
    // Three steps leave one pending entry, so each restart must cancel the entry before it. The
    // newest entry is the live one.
    ASSERT_EQ(pause->pendingCount(), 1) << "each wheel step restarts the pause";
    EXPECT_EQ(pause->entries.back()->delay, std::chrono::milliseconds(500));
    pause->fire();
    ASSERT_TRUE(waitUntil([&] { return repo->loads.size() == 2; })) << "one reload after the wheel";

    const double zoom = map()->camera().zoom;
    QTest::mouseDClick(map(), Qt::LeftButton, {}, QPoint(30, 30));
    // The double click zooms by exactly one level, with an animation, so the pause may start only
    // some time after the click.
    ASSERT_TRUE(waitUntil([&] { return map()->camera().zoom == zoom + 1; }));
    ASSERT_TRUE(waitUntil([&] { return pause->pendingCount() == 1; }));
    pause->fire();
    ASSERT_TRUE(waitUntil([&] { return repo->loads.size() == 3; })) << "one reload after the double click";

    map()->controller()->rotate(30);
    drainEvents();
    // The earlier pause was fired, so a count of zero means that the rotation started no new one.
    EXPECT_EQ(pause->pendingCount(), 0) << "rotation alone does not reload";
    EXPECT_EQ(repo->loads.size(), 3);
}

// The page is built again on a tab switch, a width change and Back from a point: the new one
// looks where the player last looked, not at the device's position.
TEST_F(MapPageTest, ThePlayersViewOutlivesThePage)
{
    // Set before the first open, which passes it on to the page. The test keeps its own reference,
    // so the memory survives each ui.reset().
    camera = std::make_shared<MapCameraMemory>();
    auto device = std::make_shared<FakeLocation>(Position{40.7125, -74.007, 5});
    open({800, 700}, {}, device);
    // The trip to the device must be over before the camera is moved by hand, or it could arrive
    // late and undo the move.
    ASSERT_TRUE(waitUntil([&] { return map()->camera().zoom == 15; })) << "a first page goes to the device";
    map()->controller()->move({40.72, -73.99}, 13.25);
    const QSize sizes[] = {{799, 700}, {400, 700}, {1280, 700}};
    for (const QSize& size : sizes) {
        SCOPED_TRACE(size.width());
        ui.reset();
        open(size, {}, device);
        // Gives a trip to the device the chance to run, so that a page wrongly going there would
        // be caught by the checks below.
        drainEvents();
        EXPECT_DOUBLE_EQ(map()->camera().zoom, 13.25);
        EXPECT_NEAR(map()->camera().center.latitude, 40.72, 1e-9);
        EXPECT_NEAR(map()->camera().center.longitude, -73.99, 1e-9);
    }
    // Leaves a kept view that differs from both the device's position and the requested place, so
    // the result shows which of them was used.
    map()->controller()->move({40.70, -74.01}, 16.5);
    ui.reset();
    open({400, 700}, MapPage::Arguments{GeoPoint{40.73, -74.02}, std::nullopt}, device);
    EXPECT_NEAR(map()->camera().center.latitude, 40.73, 1e-9) << "a place asked for wins over the kept view";
}

TEST_F(MapPageTest, NarrowWindowsShowTheAppBarAndTheCheckInButtonIsBusyWhileRunning)
{
    auto location = std::make_shared<GatedLocation>();
    // The page asks for the position as soon as it is ready, so that request is already waiting at
    // the gate.
    open({400, 700}, {}, location);
    EXPECT_TRUE(page()->topBar()->isVisible());
    EXPECT_EQ(page()->topBar()->title(), AppLocalizations::current().navMap());
    ui->window.resize(1000, 700);
    drainEvents();
    EXPECT_FALSE(page()->topBar()->isVisible()) << "the wide layout has its own chrome";

    location->gate->complete(true);  // the first ready's trip to the position ends
    // Lets that first request finish before the gate is exchanged.
    drainEvents();
    // A completed gate would let the check-in run straight through, and the busy state could not
    // be observed. The fresh one holds it at its first question.
    location->gate = std::make_shared<Completer<bool>>();
    QTest::mouseClick(page()->checkinButton(), Qt::LeftButton);
    EXPECT_TRUE(page()->isCheckingIn());
    EXPECT_FALSE(page()->checkinButton()->isEnabled());
    page()->checkIn();               // a second press while running does nothing
    location->gate->complete(true);  // location off
    ASSERT_TRUE(waitUntil([&] { return !page()->isCheckingIn(); }));
    EXPECT_TRUE(page()->checkinButton()->isEnabled());
    EXPECT_EQ(ui->host->currentSnackBarText(), AppLocalizations::current().checkinLocationError());
    // A second run started by the extra press would have left its own message waiting in the
    // queue.
    EXPECT_EQ(ui->host->queuedSnackBars(), 0) << "one check-in, one message";
}

#include "core/theme/app_theme.h"
#include "presentation/widgets/round_button.h"

#include <QApplication>

// The floating button to one's own position takes the colours of a theme switched while the map
// is shown: its disc in the surface colour, its mark in the primary colour.
TEST_F(MapPageTest, TheLocationButtonFollowsALiveThemeSwitch)
{
    // Starts from a known theme, so the first pass, to dark, is a real change. The loop ends on
    // light and leaves the application as it was set here.
    AppTheme::apply(*qApp, AppTheme::light());
    open();
    // The cast is unchecked: it holds as long as the page's location button really is a
    // RoundButton.
    auto* button = static_cast<RoundButton*>(page()->locationButton());
    for (const bool dark : {true, false}) {
        const ThemeData theme = dark ? AppTheme::dark() : AppTheme::light();
        AppTheme::apply(*qApp, theme);
        // Lets the style change reach the button, which has to rebuild both its look and its icon.
        drainEvents();
        EXPECT_EQ(button->look().fill, theme.palette.color(QPalette::Base)) << "dark " << dark;
        const QImage mark = button->icon().pixmap(24, 24).toImage();
        // Samples the centre of the 24 pixel icon, where the mark is painted. Comparing rgb()
        // leaves transparency out.
        EXPECT_EQ(QColor(mark.pixel(12, 12)).rgb(), theme.palette.color(QPalette::Highlight).rgb()) << "dark " << dark;
    }
}
