// The chat territory page against the stand-in server: alice owns Old Town and claims and
// upgrades squares (her balance follows); bob spends his last Vantles until an upgrade is
// refused for lack of funds, which opens the shared dialog and keeps the view. Screenshots go
// to artifacts/territory.
#include "core/intl/locale_id.h"
#include "core/navigation/app_navigator.h"
#include "core/navigation/app_router.h"
#include "core/navigation/app_routes.h"
#include "core/theme/app_theme.h"
#include "core/theme/square_looks.h"
#include "data/datasources/api_data_source.h"
#include "data/datasources/http_client.h"
#include "data/repositories/chat_repository_impl.h"
#include "domain/usecases/get_chat_info_usecase.h"
#include "domain/usecases/manage_territory_usecase.h"
#include "texts/l10n/app_localizations.h"
#include "presentation/pages/territory/chat_map_page.h"
#include "presentation/widgets/map/map_tile_loader.h"
#include "presentation/widgets/map/map_view.h"
#include "presentation/widgets/overlay_host.h"
#include "presentation/widgets/shared_dialogs.h"
#include "support/await_task.h"
#include "support/event_loop.h"
#include "support/request_settle.h"
#include "support/stand_in_server.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace zelmo;
using zelmo::test::drainEvents;
using zelmo::test::waitUntil;

namespace {

// The window comes first because members are initialised in declaration order and the initialiser
// of `host` takes its address.
struct Shown {
    QWidget window;
    OverlayHost* host = new OverlayHost(&window);
    // Null until `show()` has built the page. The window is the page's parent, so the page goes
    // away with this struct and must not be used after it.
    ChatMapPage* page = nullptr;
};

class ChatMapPageDevserverTest : public test::StandInServerTest {
protected:
    std::shared_ptr<ApiDataSource> api;
    AppRouter router{appRoutes(), QStringLiteral("/chats")};

    // The tile cache is emptied before the server starts to serve tiles, so a test does not begin
    // with tiles left in memory by an earlier one.
    void SetUp() override
    {
        TileLoader::clearMemoryCache();
        serveTiles();
        api = std::make_shared<ApiDataSource>(HttpClient::create(), platform.api());
        AppLocalizations::load(LocaleId(QStringLiteral("en")));
    }
    void TearDown() override
    {
        // Answers the closed page asked for are in before the server and the client go.
        test::settleRequests();
        // The direction belongs to the whole application. The test that goes through the languages
        // can leave at a failed ASSERT while Arabic's right-to-left is set, so it is put back here
        // and not at the end of that test.
        QApplication::setLayoutDirection(Qt::LeftToRight);
        AppLocalizations::load(LocaleId(QStringLiteral("en")));
        drainEvents();
    }

    // Signs the user in, builds the page over the fixture's shared client and returns once the map
    // is up. The user has to own the chat: otherwise the wait runs out after ten seconds, a
    // failure is recorded and the page is returned all the same.
    std::unique_ptr<Shown> show(qint64 user, const QString& chat, QSize size, bool dark = false)
    {
        signIn(user);
        auto repo = std::make_shared<ChatRepositoryImpl>(api);
        ChatMapPage::Dependencies d;
        d.calls = TerritoryCalls::of(std::make_shared<ManageTerritoryUsecase>(repo));
        auto info = std::make_shared<GetChatInfoUsecase>(repo);
        // The lambda holds the use case by value as a shared pointer, so it stays alive for as
        // long as the page keeps its dependencies.
        d.chatInfo = [info](QString ref) { return info->execute(std::move(ref)); };
        d.tiles = buildMapTileLayer(dark);
        auto shown = std::make_unique<Shown>();
        AppTheme::applyTo(&shown->window, dark ? AppTheme::dark() : AppTheme::light());
        auto* layout = new QVBoxLayout(&shown->window);
        layout->setContentsMargins(0, 0, 0, 0);
        // The router is a member of the fixture and so outlives the page, whose navigator refers
        // to it.
        shown->page =
            new ChatMapPage(PageContext{standardNavigator(router, &shown->window)}, std::move(d), chat, &shown->window);
        layout->addWidget(shown->page);
        shown->window.resize(size);
        shown->window.show();
        // EXPECT rather than ASSERT, because a fatal assertion needs a function that returns void
        // and this one returns the window.
        EXPECT_TRUE(
            waitUntil([&] { return shown->page->mode() == QLatin1String("map") && shown->page->isOwner(); }, 10000));
        return shown;
    }

    // Throws `std::bad_variant_access` unless the bloc is in its loaded state. The reference
    // points into the current state, so read it anew after an action and do not keep it across
    // one.
    static const TerritoryManagementLoaded& loaded(ChatMapPage* page)
    {
        return std::get<TerritoryManagementLoaded>(page->bloc().state());
    }
    // Gives the first match, or -1 when there is none. The index fits only the list as it is at
    // this moment: an action can rebuild the list, so look it up again afterwards.
    static int indexWhere(ChatMapPage* page, const std::function<bool(const TerritorySquare&)>& pred)
    {
        const auto& squares = loaded(page).squares;
        for (int i = 0; i < squares.size(); ++i)
            if (pred(squares[i]))
                return i;
        return -1;
    }
    // Confirms the action's dialog and waits for the map to come back.
    static void confirmAction(Shown& ui, TerritoryAction action)
    {
        // The square must already be tapped and its button present. Callers wait for the button or
        // its panel first.
        QTest::mouseClick(ui.page->actionButton(action), Qt::LeftButton);
        // A failed ASSERT in here ends only this helper, not the calling test, which goes on to
        // check the mode, the level or the balance itself.
        ASSERT_TRUE(waitUntil([&] { return ui.host->modalCount() == 1; }));
        // The loading state can come and go between two looks on a fast loopback: count it.
        bool loading = false;
        // Listening starts before the click so that the loading state cannot slip by, and ends
        // when `sub` leaves the scope, before the captured `loading` goes.
        const Subscription sub = ui.page->bloc().listen([&loading](const TerritoryManagementState& state) {
            loading = loading || std::holds_alternative<TerritoryManagementLoading>(state);
        });
        QTest::mouseClick(ui.host->topContent()->findChild<QPushButton*>(QStringLiteral("territoryConfirm")),
                          Qt::LeftButton);
        // Both halves are needed. Right after the click the page can still be in its old mode, so
        // "no spinner" alone would be true before the request had begun.
        ASSERT_TRUE(waitUntil([&] { return loading && ui.page->mode() != QLatin1String("spinner"); }, 10000));
    }
    // The colour drawn inside a square near its south-west corner, clear of its marker, and the
    // colour the tiles have there without the squares.
    static std::pair<QColor, QColor> drawnAndUnder(ChatMapPage* page, const TerritorySquare& s)
    {
        MapView* map = page->map();
        // Centres lie 0.01 degrees apart, so a side is 0.005 from its centre and 0.0042 stays
        // 0.0008 inside. For a centre at 52.535 the point is at latitude 52.5308, while the
        // southern side is at 52.530.
        const QPoint at = map->camera().toScreen({s.latitude() - 0.0042, s.longitude() - 0.0042}).toPoint();
        EXPECT_TRUE(map->rect().contains(at));
        const QColor drawn = map->grab().toImage().pixelColor(at);
        const QVector<MapPolygon> shown = map->polygons();
        // The polygons are taken off for the second picture and put back at once, so later
        // screenshots still show them. The event loop is not run in between, which keeps the tiles
        // under both pictures the same. Tiles should have settled before the call.
        map->setPolygons({});
        const QColor under = map->grab().toImage().pixelColor(at);
        map->setPolygons(shown);
        return {drawn, under};
    }
    // Lays a translucent fill over an opaque colour, channel by channel, rounding to the nearest
    // value. With alpha 89, 200 over 100 gives (17800 + 16600 + 127) / 255 = 135; without the 127
    // the division would cut it to 134.
    static QColor over(const QColor& fill, const QColor& under)
    {
        const auto mix = [&](int f, int b) { return (f * fill.alpha() + b * (255 - fill.alpha()) + 127) / 255; };
        return QColor(mix(fill.red(), under.red()), mix(fill.green(), under.green()), mix(fill.blue(), under.blue()));
    }
    // The largest gap in a single channel, not a sum: (10, 20, 30) against (12, 15, 30) gives 5.
    static int difference(const QColor& a, const QColor& b)
    {
        return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
    }
    static void keep(QWidget& w, const QString& name)
    {
        const QString dir = QStringLiteral(ZELMO_BINARY_DIR "/artifacts/territory");
        QDir().mkpath(dir);
        // Waits for each map in the window to finish fading its tiles, otherwise the picture could
        // catch them half transparent.
        for (const MapView* map : w.findChildren<MapView*>())
            EXPECT_TRUE(waitUntil([map] { return !map->tilesFading(); })) << name.toStdString();
        drainEvents();
        EXPECT_TRUE(w.grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"))) << name.toStdString();
    }
};

}  // namespace

TEST_F(ChatMapPageDevserverTest, TheOwnerClaimsAndUpgradesAndTheBalanceFollows)
{
    auto ui = show(1, QStringLiteral("oldtown"), {400, 760});
    ChatMapPage* page = ui->page;
    EXPECT_EQ(page->isOwner(), true);
    const int before = int(loaded(page).squares.size());
    // Balances are read from the server, not from the page, so the checks show what was really
    // charged.
    const qint64 balance = server.balanceOf(1);
    keep(ui->window, QStringLiteral("territory_light_400"));

    const int free = indexWhere(page, [](const TerritorySquare& s) { return s.canAdd(); });
    ASSERT_GE(free, 0);
    page->tapSquare(loaded(page).squares[free]);
    ASSERT_TRUE(waitUntil([&] { return page->actionsPanel() != nullptr; }));
    keep(ui->window, QStringLiteral("territory_free_selected"));
    confirmAction(*ui, TerritoryAction::add);
    EXPECT_EQ(page->mode(), QStringLiteral("map"));
    EXPECT_LT(server.balanceOf(1), balance) << "the claim was charged";
    const int owned = indexWhere(page, [](const TerritorySquare& s) { return s.isOwned(); });
    int ownedCount = 0;
    for (const TerritorySquare& s : loaded(page).squares)
        ownedCount += s.isOwned();
    // Old Town's two squares from the start and the one just claimed.
    EXPECT_EQ(ownedCount, 3);
    // The claimed square changes from free to owned and stays listed, so the list may grow but not
    // shrink: more than `before - 1` means at least `before`.
    EXPECT_GT(int(loaded(page).squares.size()), before - 1);

    page->tapSquare(loaded(page).squares[owned]);
    ASSERT_TRUE(waitUntil([&] { return page->actionButton(TerritoryAction::upgrade) != nullptr; }));
    keep(ui->window, QStringLiteral("territory_own_selected"));
    // Level and balance are copied before the action, because the state they are read from is
    // replaced by it.
    const qint64 level = loaded(page).squares[owned].level();
    const qint64 beforeUpgrade = server.balanceOf(1);
    confirmAction(*ui, TerritoryAction::upgrade);
    EXPECT_LT(server.balanceOf(1), beforeUpgrade);
    // Searched again, since the list was reloaded. The comparison relies on the first owned square
    // still being the one that was tapped.
    const int same = indexWhere(page, [](const TerritorySquare& s) { return s.isOwned(); });
    EXPECT_EQ(loaded(page).squares[same].level(), level + 1);
}

TEST_F(ChatMapPageDevserverTest, AnUpgradeWithoutFundsOpensTheDialogAndKeepsTheView)
{
    server.setBalance(2, 3);  // upgrades cost the level: 1, then 2, then 3 is too much
    auto ui = show(2, QStringLiteral("riverside"), {800, 760});
    ChatMapPage* page = ui->page;
    ASSERT_EQ(page->isOwner(), true);
    // With 3 Vantles the first pass pays 1 and leaves 2, the second pays 2 and leaves 0, and the
    // third is refused at a price of 3, which raises the count and ends the loop. The limit of six
    // stops the test from going on if no refusal comes.
    for (int i = 0; i < 6 && page->insufficientFundsDialogs() == 0; ++i) {
        const int owned = indexWhere(page, [](const TerritorySquare& s) { return s.isOwned(); });
        ASSERT_GE(owned, 0);
        page->tapSquare(loaded(page).squares[owned]);
        ASSERT_TRUE(waitUntil([&] { return page->actionButton(TerritoryAction::upgrade) != nullptr; }));
        confirmAction(*ui, TerritoryAction::upgrade);
        // Holds for the refused upgrade as well: it must return to the map and not to an error
        // view.
        ASSERT_EQ(page->mode(), QStringLiteral("map")) << page->errorText().toStdString();
    }
    ASSERT_EQ(page->insufficientFundsDialogs(), 1) << "bob's 3 Vantles run out";
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<AlertDialogContent*>(ui->host->topContent()) != nullptr; }));
    EXPECT_NE(page->infoPanel(), nullptr) << "the selection stays";
    keep(ui->window, QStringLiteral("territory_insufficient_funds"));
}

// Riverside takes a square beside Old Town while alice's map still offers it: her claim is refused
// (409), and the map stays, says the server's reason over it and shows the square as Riverside's.
TEST_F(ChatMapPageDevserverTest, ARefusedClaimKeepsTheMapSaysWhyAndReloadsTheSquare)
{
    auto ui = show(1, QStringLiteral("oldtown"), {800, 760});
    ChatMapPage* page = ui->page;
    // Compares with a tolerance far below the 0.01 degrees between neighbouring centres, so it
    // cannot match the square next door.
    const auto atContested = [](const TerritorySquare& s) {
        return qAbs(s.latitude() - 52.535) < 1e-9 && qAbs(s.longitude() - 13.425) < 1e-9;
    };
    const int stale = indexWhere(page, atContested);
    ASSERT_GE(stale, 0);
    ASSERT_TRUE(loaded(page).squares[stale].canAdd());

    // The page and this test share one client, so changing the session makes the claim
    // Riverside's. Alice has to be signed in again before her page sends anything. The page is not
    // told of the claim and its list stays stale.
    signIn(2);
    test::awaitTask(api->addSquare(QStringLiteral("riverside"), 52.535, 13.425));
    signIn(1);

    page->tapSquare(loaded(page).squares[stale]);
    ASSERT_TRUE(waitUntil([&] { return page->actionButton(TerritoryAction::add) != nullptr; }));
    confirmAction(*ui, TerritoryAction::add);
    EXPECT_EQ(page->mode(), QStringLiteral("map")) << page->errorText().toStdString();
    EXPECT_TRUE(waitUntil([&] {
        return ui->host->currentSnackBarText() == QLatin1String("This square is already occupied");
    })) << ui->host->currentSnackBarText().toStdString();
    ASSERT_TRUE(waitUntil(
        [&] {
            // The state may be a different one while the square is being reloaded, so this asks
            // with `get_if` and tries again, where `loaded()` would throw.
            const auto* shown = std::get_if<TerritoryManagementLoaded>(&page->bloc().state());
            if (!shown)
                return false;
            for (const TerritorySquare& s : shown->squares)
                if (atContested(s))
                    return !s.canAdd() && s.chatId().has_value();
            return false;
        },
        10000))
        << "the refused square is reloaded as Riverside's";
}

TEST_F(ChatMapPageDevserverTest, ScreenshotsInEachLookAndLanguage)
{
    struct Look {
        const char* code;
        Qt::LayoutDirection direction;
        bool dark;
        int width;
    } looks[] = {{"en", Qt::LeftToRight, true, 800},  {"en", Qt::LeftToRight, false, 1280},
                 {"ru", Qt::LeftToRight, false, 400}, {"ar", Qt::RightToLeft, false, 400},
                 {"ar", Qt::RightToLeft, true, 1280}, {"hi", Qt::LeftToRight, false, 1280},
                 {"hi", Qt::LeftToRight, true, 400}};
    for (const Look& look : looks) {
        SCOPED_TRACE(look.code);
        // Language and direction are set before `show()`, so the page is built with them. Each
        // window is destroyed at the end of its pass, before the next look is set.
        AppLocalizations::load(LocaleId(QString::fromLatin1(look.code)));
        QApplication::setLayoutDirection(look.direction);
        auto ui = show(1, QStringLiteral("oldtown"), {look.width, 760}, look.dark);
        const int owned = indexWhere(ui->page, [](const TerritorySquare& s) { return s.isOwned(); });
        ui->page->tapSquare(loaded(ui->page).squares[owned]);
        ASSERT_TRUE(waitUntil([&] { return ui->page->actionsPanel() != nullptr; }));
        // `keep()` waits only for fading to end, so the tiles must have settled before it is
        // called.
        ASSERT_TRUE(waitUntil([&] { return ui->page->map()->tilesSettled(); }, 8000));
        keep(ui->window, QStringLiteral("territory_%1_%2_%3")
                             .arg(QString::fromLatin1(look.code), look.dark ? "dark" : "light")
                             .arg(look.width));
    }
}

// Each state of a square has its own look, in light and dark: alice's Old Town map shows her own
// squares, free ones she may claim and Riverside's square while she attacks it; after the capture
// bob's Riverside map shows that square as Old Town's, protected by immunity. Inside each square
// the map shows the look's fill over the tiles, and the four looks are told apart at a glance.
TEST_F(ChatMapPageDevserverTest, EachSquareStateIsDrawnInItsOwnLookInBothThemes)
{
    struct Sample {
        const char* kind;
        QColor expected;
        QColor drawn;
    };
    QList<Sample> samples[2];  // light, dark
    const auto settle = [](ChatMapPage* page) {
        page->tapMap();  // no selection: every square in its plain look
        EXPECT_TRUE(waitUntil([&] { return page->map()->tilesSettled(); }, 8000));
        EXPECT_TRUE(waitUntil([&] { return !page->map()->tilesFading(); }));
        drainEvents();
    };
    // Picks a square, reads its colour and files it under the theme, with `dark` as the index. The
    // expected colour is the fill laid over the tile colour at that same pixel, so the check does
    // not depend on what the map shows there.
    const auto take = [&](ChatMapPage* page, bool dark, const char* kind, const QColor& fill,
                          const std::function<bool(const TerritorySquare&)>& pick) {
        const int i = indexWhere(page, pick);
        ASSERT_GE(i, 0) << kind;
        const auto [drawn, under] = drawnAndUnder(page, loaded(page).squares[i]);
        samples[dark].append({kind, over(fill, under), drawn});
    };
    // The theme is the application's, as the client applies it.
    const auto theme = [](bool dark) { AppTheme::apply(*qApp, dark ? AppTheme::dark() : AppTheme::light()); };
    // Light has to come first: the attack is started in that pass only and is still running on the
    // server when the dark pass looks for an attacked square.
    for (const bool dark : {false, true}) {
        theme(dark);
        auto ui = show(1, QStringLiteral("oldtown"), {800, 760}, dark);
        ChatMapPage* page = ui->page;
        if (!dark) {
            const int target = indexWhere(page, [](const TerritorySquare& s) { return s.isAttackable(); });
            ASSERT_GE(target, 0);
            page->tapSquare(loaded(page).squares[target]);
            ASSERT_TRUE(waitUntil([&] { return page->actionButton(TerritoryAction::attack) != nullptr; }));
            confirmAction(*ui, TerritoryAction::attack);
            ASSERT_EQ(page->mode(), QStringLiteral("map")) << page->errorText().toStdString();
        }
        settle(page);
        QColor own = territoryChatColor(loaded(page).chat);
        // Own squares take the chat's colour instead of a fixed look, at 35 percent: 0.35 * 255 =
        // 89.25, rounded to alpha 89.
        own.setAlpha(qRound(0.35 * 255));
        take(page, dark, "own", own, [](const TerritorySquare& s) { return s.isOwned(); });
        take(page, dark, "claimable", squareLook(SquareLookKind::claimable, dark).fill,
             [](const TerritorySquare& s) { return s.canAdd(); });
        take(page, dark, "attacked", squareLook(SquareLookKind::attacked, dark).fill,
             [](const TerritorySquare& s) { return !s.isOwned() && s.isUnderAttack(); });
        keep(ui->window, QStringLiteral("territory_looks_%1").arg(dark ? "dark" : "light"));
    }
    // Must stand between the two loops. Alice's passes need the attack running, and Bob's need it
    // finished, with the square in Old Town's hands.
    server.endAttacksNow();  // Old Town captures the square
    for (const bool dark : {false, true}) {
        theme(dark);
        auto ui = show(2, QStringLiteral("riverside"), {800, 760}, dark);
        settle(ui->page);
        take(ui->page, dark, "immune", squareLook(SquareLookKind::immune, dark).fill,
             [](const TerritorySquare& s) { return !s.isOwned() && s.chatId() && s.hasActiveImmunity(); });
    }
    // The theme was set on the application and would otherwise stay dark for the tests that
    // follow.
    theme(false);
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        const QList<Sample>& table = samples[dark];
        // Own, claimable, attacked and immune. A failed ASSERT inside `take` leaves only that
        // lambda, so it is this count that stops the test when a sample is absent.
        ASSERT_EQ(table.size(), 4);
        for (const Sample& s : table)
            EXPECT_LE(difference(s.drawn, s.expected), 3) << s.kind << " drawn " << s.drawn.name().toStdString()
                                                          << ", its look " << s.expected.name().toStdString();
        // Compares each pair once, six for four samples. A gap of 20 in at least one channel is
        // required, well above the 3 allowed between a drawn colour and its look.
        for (int a = 0; a < table.size(); ++a)
            for (int b = a + 1; b < table.size(); ++b)
                EXPECT_GE(difference(table[a].drawn, table[b].drawn), 20)
                    << table[a].kind << " against " << table[b].kind;
    }
}
