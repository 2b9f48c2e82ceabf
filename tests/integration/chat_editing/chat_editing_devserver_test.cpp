// Chat creation and chat editing against the stand-in server: alice founds a chat on a free
// square, meets an occupied one, and edits her chat's look, settings and username.
#include "core/intl/locale_id.h"
#include "core/layout/right_panel_controller.h"
#include "core/navigation/app_router.h"
#include "core/navigation/app_routes.h"
#include "core/theme/app_theme.h"
#include "data/datasources/api_data_source.h"
#include "data/datasources/http_client.h"
#include "data/repositories/chat_placement_repository_impl.h"
#include "data/repositories/chat_profile_repository_impl.h"
#include "data/repositories/chat_repository_impl.h"
#include "data/repositories/wallet_repository_impl.h"
#include "domain/entities/geo_point.h"
#include "domain/usecases/create_chat_usecase.h"
#include "texts/l10n/app_localizations.h"
#include "presentation/bloc/chat_creation/chat_creation_bloc.h"
#include "presentation/pages/chat_creation/chat_create_screen.h"
#include "presentation/pages/chat_edit/chat_edit_widgets.h"
#include "presentation/pages/chat_edit/edit_chat_page.h"
#include "presentation/widgets/map/map_view.h"
#include "presentation/widgets/overlay_host.h"
#include "presentation/widgets/pickers/color_picker.h"
#include "presentation/widgets/pickers/emoji_picker.h"
#include "presentation/widgets/busy_button.h"
#include "presentation/widgets/shared_dialogs.h"
#include "presentation/widgets/toggle_switch.h"
#include "presentation/widgets/username_editing.h"
#include "support/await_task.h"
#include "support/event_loop.h"
#include "support/fake_location.h"
#include "support/fake_scheduler.h"
#include "support/recording_navigator.h"
#include "support/stand_in_server.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace zelmo;
using zelmo::test::awaitTask;
using zelmo::test::drainEvents;
using zelmo::test::waitUntil;

namespace {

// Each test builds a real page over the real repositories and HTTP client, drives it with
// synthetic taps and keys, and then compares two sides: what the widgets show and which requests
// the server recorded. Navigation ends in a recording navigator, so opening a chat leaves an entry
// to inspect instead of a new page. SetUp has to run in its order, with language, data source and
// sign-in ready before a page is made; showPage then places that page in the window that carries
// the overlay. Because replies arrive through the event loop, the tests wait for a visible state
// change before they read results.
class ChatEditingTest : public test::StandInServerTest {
protected:
    // Shared by most of the repositories under test and by the tests themselves, which use it to
    // read a chat back from the server after the page has changed it.
    std::shared_ptr<ApiDataSource> api;
    std::shared_ptr<ChatProfileRepositoryImpl> profile;
    AppRouter router{appRoutes(), QStringLiteral("/chats")};
    std::unique_ptr<QWidget> window;
    // Not owned here: it is built with the window as its parent, so the pointer is valid only
    // until TearDown resets the window.
    OverlayHost* overlay = nullptr;
    std::shared_ptr<test::RecordingNavigator> nav = std::make_shared<test::RecordingNavigator>();
    // A reference into the navigator object, so it must stay declared after nav: members are
    // initialised in declaration order, and nav has to exist before it is dereferenced.
    bool& wide = nav->wide;
    // Where the router went, and the chats the pane was given.
    std::vector<QString> wentTo() const
    {
        std::vector<QString> out;
        for (const auto& c : nav->calls)
            if (c.kind == QLatin1String("go"))
                out.push_back(c.target);
        return out;
    }
    // A replace call without a chat id gives an empty string instead of being skipped, so the
    // result has one entry per replace call, in call order.
    std::vector<QString> paneChats() const
    {
        std::vector<QString> out;
        for (const auto& c : nav->calls)
            if (c.kind == QLatin1String("replace"))
                out.push_back(c.chatId.value_or(QString()));
        return out;
    }

    void SetUp() override
    {
        serveTiles();
        // Many expectations compare with literal English texts, so the language is fixed before a
        // widget is built.
        AppLocalizations::load(LocaleId(QStringLiteral("en")));
        api = std::make_shared<ApiDataSource>(HttpClient::create(), platform.api());
        profile = std::make_shared<ChatProfileRepositoryImpl>(api);
        signIn(1);  // alice
        window = std::make_unique<QWidget>();
        // The constructor argument installs the layout on the window, which then owns it; later
        // code reaches it through window->layout().
        new QVBoxLayout(window.get());
        window->layout()->setContentsMargins(0, 0, 0, 0);
        overlay = new OverlayHost(window.get());
    }
    void TearDown() override
    {
        // The window goes first and takes its pages with it, so no live page has to follow the
        // theme and language resets below. The resets belong here because a failed ASSERT leaves a
        // test early, possibly with the dark theme or another language still loaded.
        window.reset();
        AppTheme::apply(*qApp, AppTheme::light());
        AppLocalizations::load(LocaleId(QStringLiteral("en")));
        drainEvents();
    }

    void showPage(QWidget* page, int width = 420, int height = 900)
    {
        // Adding the page to the layout makes the window its parent and owner, which is why tests
        // can create pages with a plain new and not delete them.
        window->layout()->addWidget(page);
        window->resize(width, height);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    // Both arguments may stay null: the screen then gets no scheduler from the test and no
    // location service, so no square is picked before a tap. The returned screen has no parent
    // until it is put into a layout.
    ChatCreateScreen* makeCreateScreen(std::shared_ptr<Scheduler> scheduler = nullptr,
                                       std::shared_ptr<LocationService> location = nullptr)
    {
        auto bloc = std::make_shared<ChatCreationBloc>(
            std::make_shared<CreateChatUsecase>(std::make_shared<ChatRepositoryImpl>(api)),
            std::make_shared<WalletRepositoryImpl>(api));
        return new ChatCreateScreen(PageContext{.navigator = nav, .scheduler = std::move(scheduler)},
                                    {bloc,
                                     std::make_shared<ChatPlacementRepositoryImpl>(
                                         std::make_shared<ApiDataSource>(HttpClient::create(), platform.api())),
                                     std::move(location)});
    }

    // Asks the server on each call, so the result reflects edits saved earlier in the same test.
    Chat oldTown() { return awaitTask(api->getChatById(QStringLiteral("1"))).chat; }

    // Writes a PNG below the build directory, creating the folder when needed. A failed write
    // marks the test as failed but lets it go on, so the remaining images are still made.
    static void save(QWidget* w, const QString& name)
    {
        const QString dir = QStringLiteral(ZELMO_BINARY_DIR "/artifacts/chat_editing");
        QDir().mkpath(dir);
        EXPECT_TRUE(w->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"))) << name.toStdString();
    }
};

// A free cell far from the seeded squares, and the seeded Old Town square.
const LatLng kFree{52.5555, 13.3555};
const LatLng kOldTown{52.5219, 13.4132};

}  // namespace

// Follows one creation from the first tap to the opened chat. The square must be settled before
// the name matters, since the create button needs both.
TEST_F(ChatEditingTest, CreatesAChatOnAFreeSquareAndIgnoresTapsWhileChecking)
{
    ChatCreateScreen* screen = makeCreateScreen();
    showPage(screen);
    EXPECT_FALSE(screen->createButton()->isEnabled());

    // A second tap while the first check runs is dropped.
    Q_EMIT screen->mapView()->mapTapped(kFree);
    // Already true right after the emit, without running the event loop: the tap handler starts
    // the check synchronously. That is what makes the second tap below certain to arrive during
    // the first check.
    EXPECT_TRUE(screen->isChecking());
    EXPECT_TRUE(screen->checkingOverlay()->isVisible());
    Q_EMIT screen->mapView()->mapTapped(kOldTown);
    // Had the second tap been queued instead of dropped, the count below would be 2 or the squares
    // would belong to the Old Town point.
    ASSERT_TRUE(waitUntil([&] { return !screen->isChecking(); }));
    EXPECT_EQ(requestsTo(QStringLiteral("GET"), QStringLiteral("/api/chats/squares/check")), 1);
    // Fatal on purpose, because the next line dereferences the optional that proposedSquare
    // returns.
    ASSERT_EQ(screen->squares().size(), 9);
    const GeoPoint centre = chatPointOf(*proposedSquare(screen->squares()));
    EXPECT_FALSE(screen->checkingOverlay()->isVisible());
    EXPECT_TRUE(screen->nameField()->hasFocus()) << "a free square moves the focus to the name";
    EXPECT_EQ(screen->mapView()->polygons().size(), 9);

    // The button follows the name; 31 characters are refused on create.
    EXPECT_FALSE(screen->createButton()->isEnabled());
    // The field accepts all 31 characters and the button comes on; the length is judged only when
    // the button is pressed.
    QTest::keyClicks(screen->nameField(), QString(31, QLatin1Char('x')));
    ASSERT_TRUE(screen->createButton()->isEnabled());
    QTest::mouseClick(screen->createButton(), Qt::LeftButton);
    EXPECT_TRUE(screen->nameError()->isVisible());
    EXPECT_EQ(screen->nameError()->text(), QStringLiteral("Name must be less than 30 characters"));
    EXPECT_EQ(requestsTo(QStringLiteral("POST"), QStringLiteral("/api/chats")), 0);

    screen->nameField()->setText(QStringLiteral("Corner Cafe"));
    QTest::keyClick(screen->nameField(), Qt::Key_Return);  // Enter creates
    // Navigation is the last visible effect of a successful creation, so once it is recorded the
    // POST has been answered and can be inspected.
    ASSERT_TRUE(waitUntil([&] { return !wentTo().empty(); }));
    const auto post = lastRequest(QStringLiteral("POST"), QStringLiteral("/api/chats"));
    ASSERT_TRUE(post);
    const Json body = Json::parse(post->body.toStdString());
    // The comparison below covers order as well as names, so adding, dropping or reordering a
    // request field fails here.
    std::vector<std::string> keys;
    for (auto it = body.begin(); it != body.end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys,
              (std::vector<std::string>{"name", "description", "color", "type", "latitude", "longitude", "icon"}));
    // A description left untouched is sent as an explicit null, neither omitted nor sent as an
    // empty string.
    EXPECT_TRUE(body["description"].is_null());
    EXPECT_EQ(body["color"], "#FF6B6B");
    EXPECT_EQ(body["type"], 0);
    // The central square's centre, which holds the tapped point.
    EXPECT_DOUBLE_EQ(body["latitude"].get<double>(), centre.latitude);
    EXPECT_DOUBLE_EQ(body["longitude"].get<double>(), centre.longitude);
    // The request carries the square's centre, not the tapped point, so the two may differ
    // slightly. A centre at latitude 52.5600 would be 0.0045 from the tap at 52.5555 and pass;
    // 52.5610 would be 0.0055 away and fail.
    EXPECT_LT(std::abs(centre.latitude - kFree.latitude), 0.005);
    EXPECT_LT(std::abs(centre.longitude - kFree.longitude), 0.005);
    EXPECT_EQ(QString::fromStdString(body["icon"].get<std::string>()), screen->selectedEmoji());
    // Read from the server's own books, so it shows that the creation was charged there and not
    // merely displayed.
    EXPECT_EQ(server.balanceOf(1), 499);
    // Without username or address the new chat opens by its id.
    ASSERT_EQ(wentTo().size(), 1u);
    EXPECT_TRUE(wentTo()[0].startsWith(QStringLiteral("/chats/"))) << wentTo()[0].toStdString();
    // The prefix "/chats/" is seven characters long, so mid(7) leaves the id: "/chats/12" gives
    // "12".
    EXPECT_TRUE(awaitTask(api->getChatById(wentTo()[0].mid(7))).chat.name() == QStringLiteral("Corner Cafe"));
    EXPECT_EQ(overlay->currentSnackBarText(), QStringLiteral("Chat created successfully!"));
}

// With a position the device's square is picked at once; without one the screen says to tap one.
TEST_F(ChatEditingTest, TheDevicesSquareIsPickedWithoutATapElseTheScreenSaysToPickOne)
{
    ChatCreateScreen* located =
        makeCreateScreen(nullptr, std::make_shared<test::FakeLocation>(Position{kFree.latitude, kFree.longitude, 5}));
    showPage(located);
    // Both conditions are needed: isChecking is also false before the automatic check has begun,
    // so waiting for that alone could end too early.
    ASSERT_TRUE(waitUntil([&] { return located->squares().size() == 9 && !located->isChecking(); }));
    const GeoPoint centre = chatPointOf(*proposedSquare(located->squares()));
    EXPECT_LT(std::abs(centre.latitude - kFree.latitude), 0.005);
    EXPECT_LT(std::abs(centre.longitude - kFree.longitude), 0.005);
    EXPECT_FALSE(located->squareHint()->isVisible());
    located->nameField()->setText(QStringLiteral("Corner Cafe"));
    EXPECT_TRUE(located->createButton()->isEnabled());
    // Removes the first screen from the window's layout, so the second one is shown alone and not
    // beside it.
    delete located;

    ChatCreateScreen* unlocated = makeCreateScreen();
    showPage(unlocated);
    // Gives an automatic pick the chance to happen before the squares are expected to be empty.
    drainEvents();
    EXPECT_TRUE(unlocated->squares().isEmpty());
    EXPECT_TRUE(unlocated->squareHint()->isVisible());
    EXPECT_EQ(unlocated->squareHint()->text(), QStringLiteral("Select a location on the map"));
    Q_EMIT unlocated->mapView()->mapTapped(kFree);
    ASSERT_TRUE(waitUntil([&] { return !unlocated->isChecking(); }));
    EXPECT_FALSE(unlocated->squareHint()->isVisible());
}

// The world ends where the server's does: a tap past the edge is answered here, in the user's
// language, without asking; a tap inside it is offered no square past it. A tap on the world's
// copy past the date line moves the map to the square it makes, and a map opened without the
// device's place shows squares big enough to see.
TEST_F(ChatEditingTest, TapsNearThePolesAndPastTheDateLineAnswerWhatTheUserSees)
{
    ChatCreateScreen* screen = makeCreateScreen();
    showPage(screen);
    drainEvents();
    EXPECT_GE(screen->mapView()->camera().zoom, 12) << "a square is more than a dot";

    const QString check = QStringLiteral("/api/chats/squares/check");
    // The first rows sit close to the northern edge from both sides: 84.996 is offered squares
    // while 85.001 is refused. The negative row covers the south, and the Russian one shows that
    // the message follows the current language. The offered row comes last, so the refused rows
    // cannot find squares left over from an earlier tap.
    const struct {
        double latitude, longitude;
        const char* language;
        bool offered;
    } taps[] = {
        {89.99, 10.0, "ru", false},
        {85.001, 10.0, "en", false},
        {-85.2, -60.0, "en", false},
        {84.996, 10.0, "en", true},
    };
    for (const auto& tap : taps) {
        SCOPED_TRACE(tap.latitude);
        // The language changes while the screen is alive. The expected message is read from the
        // same localizations below, so no translation is written out here.
        AppLocalizations::load(LocaleId(QString::fromLatin1(tap.language)));
        // Requests and snack bars are cleared for each row; otherwise a message from the row
        // before could satisfy this one.
        server.clearRequests();
        overlay->clearSnackBars();
        Q_EMIT screen->mapView()->mapTapped(LatLng{tap.latitude, tap.longitude});
        ASSERT_TRUE(waitUntil([&] { return !screen->isChecking(); }));
        // A refused tap sends nothing, so the wait above can end at once. Draining gives a stray
        // request or a late message the chance to show itself before the counts are read.
        drainEvents();
        if (tap.offered) {
            ASSERT_FALSE(screen->squares().isEmpty());
            // Near the edge a neighbour of the tapped square could lie beyond it, so each offered
            // square is tested and not just the central one. The number of squares is deliberately
            // not fixed at nine here.
            for (const SquareInfo& square : screen->squares())
                EXPECT_TRUE(isOnTheWorld(chatPointOf(square).latitude, chatPointOf(square).longitude))
                    << chatPointOf(square).latitude;
        } else {
            EXPECT_EQ(requestsTo(QStringLiteral("GET"), check), 0) << "answered without asking";
            EXPECT_TRUE(screen->squares().isEmpty());
            EXPECT_EQ(overlay->currentSnackBarText(), AppLocalizations::current().squareBeyondWorldEdge());
        }
    }
    AppLocalizations::load(LocaleId(QStringLiteral("en")));

    // Just east of the date line, on the copy of the world the map shows right of it.
    screen->mapView()->controller()->move({10.0, 179.995}, 15);
    drainEvents();
    // Longitude 180.0055 lies on the map's second copy of the world; subtracting 360 gives
    // -179.9945, the value expected of the square's centre below.
    Q_EMIT screen->mapView()->mapTapped(LatLng{10.0055, 180.0055});
    ASSERT_TRUE(waitUntil([&] { return !screen->isChecking(); }));
    const std::optional<SquareInfo> made = proposedSquare(screen->squares());
    ASSERT_TRUE(made.has_value());
    const GeoPoint centre = chatPointOf(*made);
    EXPECT_NEAR(centre.longitude, -179.9945, 0.001);
    // Read only after the check, since the tap is expected to move the map. A camera left at
    // 179.995 would be 359.9895 degrees away from a centre at -179.9945, which is why the square's
    // place on screen is tested and not only its coordinates.
    const MapCamera camera = screen->mapView()->camera();
    const QPointF onScreen = camera.toScreen({centre.latitude, centre.longitude});
    EXPECT_TRUE(QRectF(QPointF(0, 0), camera.size).contains(onScreen))
        << "the square is shown at " << onScreen.x() << ", " << onScreen.y() << " of a " << camera.size.width()
        << "-pixel map";
}

TEST_F(ChatEditingTest, MapMovesReloadNearbyChatsOnceAfterThePause)
{
    // The fake scheduler holds delayed work until the test fires it, so the pause ends on command
    // and no real time has to pass.
    auto scheduler = std::make_shared<test::FakeScheduler>();
    ChatCreateScreen* screen = makeCreateScreen(scheduler);
    showPage(screen);
    const QString nearby = QStringLiteral("/api/maps/chats");
    // This first load comes without firing the scheduler, so it does not go through the pause that
    // later moves do.
    ASSERT_TRUE(waitUntil([&] { return requestsTo(QStringLiteral("GET"), nearby) == 1; }))
        << "the ready map loads once";

    // Only the end of a move counts, and each new end replaces the pending wait.
    Q_EMIT screen->mapView()->mapEvent(MapEvent{MapEventKind::move, MapEventSource::drag, {}});
    EXPECT_EQ(scheduler->pendingCount(), 0);
    // Three different kinds of ending are sent in a row. One pending entry afterwards means each
    // new ending cancelled the wait before it, so a burst of movement costs a single request.
    for (MapEventKind kind : {MapEventKind::moveEnd, MapEventKind::wheelZoom, MapEventKind::flingEnd})
        Q_EMIT screen->mapView()->mapEvent(MapEvent{kind, MapEventSource::drag, {}});
    EXPECT_EQ(scheduler->pendingCount(), 1);
    EXPECT_EQ(scheduler->entries.back()->delay, std::chrono::milliseconds(400));
    drainEvents();
    EXPECT_EQ(requestsTo(QStringLiteral("GET"), nearby), 1) << "nothing before the pause ends";

    // The first fire must find the pending reload and the last must find nothing: the reload does
    // not schedule another one.
    ASSERT_TRUE(scheduler->fire());
    ASSERT_TRUE(waitUntil([&] { return requestsTo(QStringLiteral("GET"), nearby) == 2; }));
    EXPECT_FALSE(scheduler->fire());
}

TEST_F(ChatEditingTest, AWideWindowOpensTheNewChatInThePane)
{
    // Sets the recording navigator's flag through the reference; resizing the window alone would
    // not change it.
    wide = true;
    ChatCreateScreen* screen = makeCreateScreen();
    showPage(screen, 900);
    Q_EMIT screen->mapView()->mapTapped(kFree);
    // Also requires squares, so a check that ended without offering one stops the test here and
    // not later at a disabled button.
    ASSERT_TRUE(waitUntil([&] { return !screen->isChecking() && !screen->squares().isEmpty(); }));
    QTest::keyClicks(screen->nameField(), QStringLiteral("Wide Cafe"));
    QTest::mouseClick(screen->createButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !paneChats().empty(); }));
    // The two ways of opening a chat exclude each other: in a wide window the navigator receives a
    // replace and no go.
    EXPECT_TRUE(wentTo().empty());
    EXPECT_EQ(awaitTask(api->getChatById(paneChats()[0])).chat.name(), QStringLiteral("Wide Cafe"))
        << "the pane shows the new chat, by id, in place of the form";
}

// Runs four refusals one after another on the same screen, so it also shows that the form stays
// usable after each. The order matters: the snack bars are cleared between cases so that one
// case's message is not taken for the next one's.
TEST_F(ChatEditingTest, OccupiedSquareAndMissingFundsExplainThemselves)
{
    ChatCreateScreen* screen = makeCreateScreen();
    showPage(screen);
    Q_EMIT screen->mapView()->mapTapped(kOldTown);
    ASSERT_TRUE(waitUntil([&] { return !screen->isChecking(); }));
    EXPECT_TRUE(screen->squares().isEmpty());
    EXPECT_EQ(overlay->currentSnackBarText(),
              QStringLiteral("This location is already occupied by another chat. Please select a different location."));
    EXPECT_FALSE(screen->createButton()->isEnabled());

    // A check the server refuses is reported, and the button stays off.
    overlay->clearSnackBars();
    // The canned reply serves one request only, so the next tap on the same free square gets the
    // server's real answer. Just the fixed start of the message is compared, because the rest
    // depends on the error.
    server.respondOnce(QStringLiteral("/api/chats/squares/check"), 500, R"({"error":"grid offline"})");
    Q_EMIT screen->mapView()->mapTapped(kFree);
    ASSERT_TRUE(waitUntil([&] { return !screen->isChecking(); }));
    EXPECT_TRUE(overlay->currentSnackBarText().startsWith(QStringLiteral("Error checking availability: ")));
    EXPECT_FALSE(screen->createButton()->isEnabled());

    // Taken between the check and the creation: the server's text, mapped.
    Q_EMIT screen->mapView()->mapTapped(kFree);
    ASSERT_TRUE(waitUntil([&] { return !screen->isChecking(); }));
    screen->nameField()->setText(QStringLiteral("Late"));
    // Limited to POST so that the reply is kept for the creation itself. The check has already
    // succeeded by now, which reproduces a square being taken in between.
    server.respondOnce(QStringLiteral("/api/chats"), 409, R"({"error":"This square is already occupied"})",
                       "application/json", QStringLiteral("POST"));
    overlay->clearSnackBars();
    QTest::mouseClick(screen->createButton(), Qt::LeftButton);
    // The wait ends at the first non-empty message, which is why the bar had to be cleared before
    // the click.
    ASSERT_TRUE(waitUntil([&] { return !overlay->currentSnackBarText().isEmpty(); }));
    EXPECT_EQ(overlay->currentSnackBarText(), QStringLiteral("This location is already occupied by another chat."));
    EXPECT_FALSE(screen->isCreating());

    // dave has no Vantles: the funds dialog opens.
    signIn(4);
    overlay->clearSnackBars();
    Q_EMIT screen->mapView()->mapTapped(kFree);
    ASSERT_TRUE(waitUntil([&] { return !screen->isChecking(); }));
    screen->nameField()->setText(QStringLiteral("Dave's"));
    QTest::mouseClick(screen->createButton(), Qt::LeftButton);
    // This refusal is reported by a dialog and not by a snack bar, so the wait is on the number of
    // open modals. The form must be released behind it, as the next two expectations show.
    ASSERT_TRUE(waitUntil([&] { return overlay->modalCount() == 1; }));
    EXPECT_FALSE(screen->isCreating());
    EXPECT_TRUE(screen->mapView()->isEnabled());
}

TEST_F(ChatEditingTest, EditSavesTheFormAndClosesWithTrue)
{
    // Kept as loaded, so that settings the test leaves alone can be compared with what is sent at
    // the end.
    const Chat chat = oldTown();
    auto* page = new EditChatPage(PageContext{nav}, {profile}, chat);
    showPage(page);
    EXPECT_EQ(page->selectedEmoji(), QString::fromUtf8("🏰"));
    EXPECT_EQ(page->selectedColor(), QColor(0x21, 0x96, 0xF3));
    // A colour from outside the palette stays the selected colour although no swatch is marked; -1
    // means no swatch, not no colour.
    EXPECT_EQ(page->colorPicker()->selectedIndex(), -1) << "#2196F3 is not in the palette";
    EXPECT_EQ(page->feeField()->text(), QStringLiteral("5"));
    ASSERT_TRUE(waitUntil(
        [&] { return requestsTo(QStringLiteral("GET"), QStringLiteral("/api/chats/1/username-history")) == 1; }));

    // Blank name and empty fee are refused without a request.
    page->nameField()->setText(QStringLiteral("   "));
    page->feeField()->clear();
    QTest::mouseClick(page->saveButton(), Qt::LeftButton);
    // Both messages come from one press: validation goes through the whole form and does not stop
    // at the first bad field.
    EXPECT_EQ(page->nameError()->text(), QStringLiteral("Please enter a name for your chat"));
    EXPECT_EQ(page->feeError()->text(), QStringLiteral("Enter a number ≥ 0"));
    EXPECT_EQ(requestsTo(QStringLiteral("PUT"), QStringLiteral("/api/chats/1")), 0);
    // Letters never reach the fee field.
    QTest::keyClicks(page->feeField(), QStringLiteral("a0b"));
    // This 0 stays in the field and is the fee sent by the save below; it is also the lowest value
    // the form accepts.
    EXPECT_EQ(page->feeField()->text(), QStringLiteral("0"));

    page->nameField()->setText(QStringLiteral("  Old Town Market "));
    // The limit holds for text set by code as well as for typed text: of 600 characters, 500
    // remain and are sent.
    page->descriptionField()->setPlainText(QString(600, QLatin1Char('d')));
    EXPECT_EQ(page->descriptionField()->toPlainText().size(), 500);
    // Each picker is one widget that reports where its items lie, so a choice is made by clicking
    // the centre of the item's rectangle. Swatch 13 is the colour #43A047 expected in the request.
    const QRect green = page->colorPicker()->swatchRect(13);
    QTest::mouseClick(page->colorPicker(), Qt::LeftButton, {}, green.center());
    QTest::mouseClick(page->backgroundPicker(), Qt::LeftButton, {}, page->backgroundPicker()->tileRect(3).center());
    QTest::mouseClick(page->emojiPicker(), Qt::LeftButton, {}, page->emojiPicker()->cellRect(2).center());
    page->autobanSwitch()->click();
    bool closedWith = false;
    QObject::connect(page, &EditChatPage::closed, [&](bool saved) { closedWith = saved; });
    QTest::mouseClick(page->saveButton(), Qt::LeftButton);
    EXPECT_TRUE(page->isSaving());
    // Waits for the page to close with true; closing with false would leave the flag unset and let
    // the wait run out.
    ASSERT_TRUE(waitUntil([&] { return closedWith; }));
    const auto put = lastRequest(QStringLiteral("PUT"), QStringLiteral("/api/chats/1"));
    ASSERT_TRUE(put);
    const Json body = Json::parse(put->body.toStdString());
    EXPECT_EQ(body["name"], "Old Town Market");
    EXPECT_EQ(body["description"].get<std::string>().size(), 500u);
    EXPECT_EQ(body["color"], "#43A047");
    EXPECT_EQ(QString::fromStdString(body["icon"].get<std::string>()), page->emojiPicker()->emojis().at(2));
    EXPECT_EQ(body["background"], 3);
    EXPECT_EQ(body["point_creation_fee"], 0);
    EXPECT_EQ(body["autoban_enabled"], true);
    // The points setting was not touched, yet it is sent with its loaded value, so a save keeps it
    // as it was.
    EXPECT_EQ(body["allow_points"], chat.allowPoints());
    // The username is changed through its own dialog and must not travel with the form.
    EXPECT_FALSE(body.contains("username"));
}

TEST_F(ChatEditingTest, NoEmojiSendsNoIconAndAFailedSaveShowsTheBanner)
{
    // Only this local copy is altered, so the page opens with an icon and a name that the server's
    // chat does not have. The word "chat" is not an emoji, hence the empty selection and the
    // missing icon field at the end.
    Chat::Data d = oldTown().data();
    d.icon = QStringLiteral("chat");
    d.name = QString(34, QLatin1Char('n'));  // longer than the editor allows
    auto* page = new EditChatPage(PageContext{nav}, {profile}, Chat(d));
    showPage(page);
    EXPECT_EQ(page->selectedEmoji(), QString());
    EXPECT_EQ(page->nameField()->text().size(), 34) << "kept until the user edits it";
    page->nameField()->setFocus();
    // Puts the cursor behind the last character, so the keys below act on the end of the name.
    page->nameField()->end(false);
    QTest::keyClicks(page->nameField(), QStringLiteral("x"));
    EXPECT_EQ(page->nameField()->text().size(), 34) << "it never grows";
    // While the name is over the limit, the cap is its current length. The x typed at 34 is
    // refused; Backspace leaves 33; the next x is refused as well, so the length can only shrink.
    QTest::keyClick(page->nameField(), Qt::Key_Backspace);
    QTest::keyClicks(page->nameField(), QStringLiteral("x"));
    EXPECT_EQ(page->nameField()->text().size(), 33) << "and the cap follows it down";
    server.respondOnce(QStringLiteral("/api/chats/1"), 400, R"({"error":"Name is not allowed"})", "application/json",
                       QStringLiteral("PUT"));
    QTest::mouseClick(page->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return page->errorBanner()->isVisible(); }));
    EXPECT_FALSE(page->errorBanner()->text().startsWith(QStringLiteral("Exception: ")));
    save(window.get(), QStringLiteral("edit_save_error_420"));
    EXPECT_FALSE(page->isSaving());
    EXPECT_TRUE(page->saveButton()->isEnabled());
    // A request answered with a canned reply is recorded like any other, so the body of the failed
    // save can still be read.
    const Json body =
        Json::parse(lastRequest(QStringLiteral("PUT"), QStringLiteral("/api/chats/1"))->body.toStdString());
    EXPECT_FALSE(body.contains("icon"));
}

TEST_F(ChatEditingTest, UsernameDialogFiltersMapsErrorsAndRestores)
{
    auto* page = new EditChatPage(PageContext{nav}, {profile}, oldTown());
    showPage(page);
    EXPECT_EQ(page->usernameField()->text(), QStringLiteral("oldtown"));
    QTest::mouseClick(page->changeUsernameButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return overlay->modalCount() == 1; }));
    // The dialog is shown in the overlay and not inside the page, so its parts are looked up by
    // object name from the overlay's top content.
    QWidget* dialog = overlay->topContent();
    auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("usernameInput"));
    ASSERT_TRUE(field);
    // Typed characters are filtered one by one: the hyphen and the space vanish, and ten of the
    // twelve remain.
    QTest::keyClicks(field, QStringLiteral("river-side x"));
    EXPECT_EQ(field->text(), QStringLiteral("riversidex"));
    field->setText(QStringLiteral("riverside"));
    QTest::keyClick(field, Qt::Key_Return);
    auto* error = dialog->findChild<QLabel*>(QStringLiteral("usernameError"));
    ASSERT_TRUE(waitUntil([&] { return error->isVisible(); }));
    EXPECT_EQ(error->text(), QStringLiteral("This username is already taken"));
    // The dialog stays open after a refusal, so another name can be tried in the same field.
    EXPECT_EQ(overlay->modalCount(), 1);

    field->setText(QStringLiteral("market_square"));
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("usernameConfirm")), Qt::LeftButton);
    // The dialog closing and the page showing the new name are awaited separately, so the test
    // does not rely on both happening at the same moment.
    ASSERT_TRUE(waitUntil([&] { return overlay->modalCount() == 0; }));
    ASSERT_TRUE(waitUntil([&] { return page->usernameField()->text() == QStringLiteral("market_square"); }));
    EXPECT_EQ(overlay->currentSnackBarText(), QStringLiteral("Username changed successfully"));
    // The history is loaded again after the change, and the name just given up heads the list.
    ASSERT_TRUE(waitUntil([&] { return !page->historyList()->entries().isEmpty(); }));
    EXPECT_EQ(page->historyList()->entries().first().username, QStringLiteral("oldtown"));

    auto* restore = page->historyList()->findChild<QPushButton*>(QStringLiteral("restoreUsername"));
    ASSERT_TRUE(restore);
    // The click alone brings the old name back; no second dialog has to be answered.
    restore->click();
    ASSERT_TRUE(waitUntil([&] { return page->usernameField()->text() == QStringLiteral("oldtown"); }));
}

TEST_F(ChatEditingTest, ARouteWithoutTheChatLoadsItFirst)
{
    RouteState state;
    // The route parameter may be a username as well as an id: "oldtown" is expected to lead to the
    // chat with id 1.
    state.pathParameters.insert(QStringLiteral("chatId"), QStringLiteral("oldtown"));
    QWidget* page = editChatPageForRoute(PageContext{nav}, {profile}, state, nullptr);
    showPage(page);
    // The returned widget is a holder that gains the editor as a descendant once the chat has
    // loaded. findChild does not look at the widget itself, so it finds nothing until then.
    ASSERT_TRUE(waitUntil([&] { return page->findChild<EditChatPage*>() != nullptr; }));
    EXPECT_EQ(page->findChild<EditChatPage*>()->chat().id(), 1);
    EXPECT_EQ(page->findChild<EditChatPage*>()->nameField()->text(), QStringLiteral("Old Town"));

    state.extra = oldTown();
    // With the chat handed over in the route state, the result is the editor itself and no loading
    // step comes first. This page is not put into a window, so the unique_ptr owns it.
    std::unique_ptr<QWidget> direct(editChatPageForRoute(PageContext{nav}, {profile}, state, nullptr));
    EXPECT_TRUE(qobject_cast<EditChatPage*>(direct.get()));
}

// Two themes, three languages and three widths give eighteen combinations, each with a creation
// and an editing image: 36 files. Beyond the steps needed to reach the picture there is little to
// fail, as the images are meant to be looked at.
TEST_F(ChatEditingTest, Screenshots)
{
    const Chat chat = oldTown();
    for (const char* theme : {"light", "dark"}) {
        for (const char* lang : {"en", "ru", "ar"}) {
            for (int width : {400, 800, 1280}) {
                // Theme and language are set before the widgets are built, so each page starts out
                // in the look it is pictured in.
                AppTheme::apply(*qApp,
                                QLatin1String(theme) == QLatin1String("dark") ? AppTheme::dark() : AppTheme::light());
                AppLocalizations::load(LocaleId(QString::fromLatin1(lang)));
                const bool rtl = QLatin1String(lang) == QLatin1String("ar");
                {
                    // The frame lives in its own block and owns the page through its layout, so
                    // both are gone before the next page or theme comes along.
                    QWidget frame;
                    // Set on the frame before the page is added, so the page inherits the
                    // direction; Arabic is the one language here laid out right to left.
                    frame.setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
                    auto* column = new QVBoxLayout(&frame);
                    column->setContentsMargins(0, 0, 0, 0);
                    ChatCreateScreen* screen = makeCreateScreen();
                    column->addWidget(screen);
                    frame.resize(width, 760);
                    frame.show();
                    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
                    Q_EMIT screen->mapView()->mapTapped(kFree);
                    ASSERT_TRUE(waitUntil([&] { return !screen->isChecking(); }));
                    // Fixes the camera after the tap, so the map shows the same place at the same
                    // zoom in each image.
                    screen->mapView()->controller()->move({52.555, 13.355}, 15);
                    // The result is ignored on purpose: tiles that have not settled within the
                    // limit make a less complete picture, not a failed test.
                    waitUntil([&] { return screen->mapView()->tilesSettled(); }, 3000);
                    screen->nameField()->setText(QStringLiteral("Corner Cafe"));
                    drainEvents();
                    // The first arg call fills the theme and language and the second the width,
                    // giving names such as create_light_en_400.
                    save(&frame, QStringLiteral("create_%1_%2_%3").arg(theme, lang).arg(width));
                }
                {
                    QWidget frame;
                    frame.setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
                    auto* column = new QVBoxLayout(&frame);
                    column->setContentsMargins(0, 0, 0, 0);
                    auto* page = new EditChatPage(PageContext{nav}, {profile}, chat);
                    column->addWidget(page);
                    frame.resize(width, 1900);
                    frame.show();
                    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
                    drainEvents();
                    save(&frame, QStringLiteral("edit_%1_%2_%3").arg(theme, lang).arg(width));
                }
            }
        }
    }
}
