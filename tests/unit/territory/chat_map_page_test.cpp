/*
 * Checks the rules that decide how a territory square is worded, coloured and acted on, then
 * drives a real ChatMapPage in its own window. The rule tests parse small JSON squares and compare
 * what the free functions return. The page tests share a fixture whose fake calls serve its
 * territory JSON, take failures from its outcomes queue and log the territory requests, so a test
 * prepares those members and then calls open(). Taps and clicks go through the page's bloc, and
 * the event loop has to run before a result is read.
 */
#include "core/async/completer.h"
#include "core/errors/app_exception.h"
#include "core/navigation/app_navigator.h"
#include "core/navigation/app_router.h"
#include "core/navigation/app_routes.h"
#include "core/navigation/back_navigation.h"
#include "core/theme/app_theme.h"
#include "core/theme/tokens.h"
#include "core/time/clock.h"
#include "texts/l10n/app_localizations.h"
#include "presentation/pages/territory/chat_map_page.h"
#include "presentation/pages/territory/territory_rules.h"
#include "presentation/widgets/map/map_view.h"
#include "presentation/widgets/overlay_host.h"
#include "presentation/widgets/shared_dialogs.h"
#include "support/event_loop.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>

#include <deque>

using namespace zelmo;
using zelmo::test::drainEvents;
using zelmo::test::waitUntil;

namespace {

const AppLocalizations l10n = AppLocalizations::current();

TerritorySquare square(Json j)
{
    return TerritorySquare::fromJson(j);
}

}  // namespace

// The current time is passed in, so no clock has to be fixed, but the expected strings hold only
// when the process runs in the Europe/Berlin zone.
TEST(TerritoryRules, TimesAreShownInLocalTime)
{
    // Europe/Berlin: clocks go from 02:00 to 03:00 on 29 March 2026.
    const DateTime now = DateTime::utc(2026, 3, 29, 1, 30);  // 03:30 summer time
    // Times ahead are given as an amount rounded down, times passed as a clock time or a date. 30
    // s ahead is 0 full minutes, and 2 h 10 min is 7800 s, so 2 full hours.
    struct Case {
        const char* what;
        DateTime time;
        QString text;
    } cases[] = {
        {"30 s ahead", now.addSeconds(30), l10n.minutesShort(0)},
        {"just under a second ahead counts as passed", now.addMilliseconds(999), QStringLiteral("03:30")},
        {"2 h 10 min ahead", now.addSeconds(2 * 3600 + 600), l10n.hoursShort(2)},
        {"3 days ahead", now.addDays(3), l10n.daysUntilDate(QStringLiteral("01.04.2026"))},
        {"2 h ago, across the change", now.addSeconds(-2 * 3600), QStringLiteral("00:30")},
        {"3 days ago", now.addDays(-3), QStringLiteral("26.03.2026")},
        {"late evening UTC is the next local day", DateTime::utc(2026, 3, 20, 23, 30), QStringLiteral("21.03.2026")},
    };
    // Two hours back from 01:30 UTC is 23:30 UTC on the 28th, when local time was one hour ahead:
    // 00:30 on the 29th. That is still the same local day, so only the time is shown, though the
    // wall clock went from 00:30 to 03:30.
    for (const Case& c : cases)
        EXPECT_EQ(territoryTimeText(l10n, c.time, now), c.text) << c.what;
}

// The level chip of a square is drawn in the colour its emblem has (a free square is no enemy's),
// and its text stays readable on the pale colours a new chat may pick.
TEST(TerritoryRules, TheLevelChipTakesItsSquaresColourAndStaysReadable)
{
    // At 06:00 the immunity that ends at midnight UTC has 18 hours left. With the real clock the
    // immune case would turn into a free neighbour once that date has passed.
    ScopedFixedClock clock(DateTime::utc(2026, 12, 14, 6, 0));
    const QColor viewed(0x21, 0x96, 0xF3);
    struct Case {
        const char* what;
        Json json;
        QColor fill;
    } cases[] = {
        {"own", Json{{"is_owned", true}}, viewed},
        {"free neighbour", Json{{"is_adjacent", true}}, QColor(EmblemColors::freeSquare)},
        {"immune neighbour", Json{{"is_adjacent", true}, {"attack_immunity_until", "2026-12-15T00:00:00Z"}},
         QColor(EmblemColors::immune)},
        {"another chat's", Json{{"chat_id", 2}, {"chat_color", "#FFEAA7"}}, QColor(0xFF, 0xEA, 0xA7)},
        {"another chat's without a colour", Json{{"chat_id", 2}}, QColor(EmblemColors::enemy)},
    };
    for (Case& c : cases) {
        c.json["latitude"] = 1;
        c.json["longitude"] = 2;
        EXPECT_EQ(territoryLevelColor(square(c.json), viewed), c.fill) << c.what;
    }
    // Contrast ratios of each text colour on every swatch a chat is created with.
    const auto luminance = [](const QColor& c) {
        const auto linear = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
    };
    // The lighter colour goes on top, so the order of the arguments does not matter. Equal colours
    // give 1, and black on white gives 1.05 / 0.05 = 21.
    const auto contrast = [&](const QColor& a, const QColor& b) {
        const double la = luminance(a), lb = luminance(b);
        return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
    };
    // Every swatch is measured, so a new pale one that the text colour rule can't serve fails
    // here. 3.0 is the WCAG minimum for large text.
    for (QLatin1StringView swatch : ChatColors::swatches) {
        const QColor fill{QString(swatch)};
        EXPECT_GE(contrast(territoryLevelTextColor(fill), fill), 3.0) << QString(swatch).toStdString();
    }
    // The blue has a luminance of about 0.29, so white on it reaches roughly 1.05 / 0.336 = 3.1,
    // just over the limit. Black would contrast more, so a rule that simply took the higher ratio
    // would fail here.
    EXPECT_EQ(territoryLevelTextColor(viewed), QColor(Qt::white)) << "the strong colours keep white";
    EXPECT_EQ(territoryLevelTextColor(QColor(EmblemColors::enemy)), QColor(Qt::white));
}

TEST(TerritoryRules, ActionsPanelMatrixAndCostsAtLevelThree)
{
    ScopedFixedClock clock(DateTime::utc(2026, 12, 14, 6, 0));
    // No case allows more than one action, and one extra fact takes it away: immunity removes add,
    // a running attack removes attack. Another chat's square without the attackable mark offers
    // nothing.
    struct Case {
        const char* what;
        Json json;
        std::vector<TerritoryAction> actions;
    } cases[] = {
        {"owned", Json{{"is_owned", true}}, {TerritoryAction::upgrade}},
        {"free neighbour", Json{{"is_adjacent", true}}, {TerritoryAction::add}},
        {"immune neighbour", Json{{"is_adjacent", true}, {"attack_immunity_until", "2026-12-15T00:00:00Z"}}, {}},
        {"attackable", Json{{"is_attackable", true}, {"chat_id", 2}}, {TerritoryAction::attack}},
        {"attackable, under attack", Json{{"is_attackable", true}, {"is_under_attack", true}, {"chat_id", 2}}, {}},
        {"other chat, not attackable", Json{{"chat_id", 2}}, {}},
    };
    for (Case& c : cases) {
        c.json["latitude"] = 1;
        c.json["longitude"] = 2;
        const TerritorySquare s = square(c.json);
        EXPECT_EQ(territoryActions(s), c.actions) << c.what;
        EXPECT_EQ(showsTerritoryActions(s, true), !c.actions.empty()) << c.what;
        EXPECT_FALSE(showsTerritoryActions(s, false)) << c.what << ": never for a non-owner";
    }
    // At level 3 an upgrade costs 3 and an attack 4. Adding takes no square as argument, so its
    // price of 1 can't depend on which one is added.
    const TerritorySquare level3 = square(Json{{"latitude", 1}, {"longitude", 2}, {"level", 3}});
    EXPECT_EQ(upgradeCost(level3), 3);
    EXPECT_EQ(attackCost(level3), 4);
    EXPECT_EQ(addSquareCost(), 1);

    EXPECT_FALSE(isSelectedSquare(clearingSquare(), square(Json{{"latitude", 0}, {"longitude", 0}})))
        << "the clearing square is never selected, even at 0, 0";
    // The second square has no level and so reads as level 1, yet it counts as the selected one:
    // the match is by position, not by the other fields.
    EXPECT_TRUE(isSelectedSquare(level3, square(Json{{"latitude", 1}, {"longitude", 2}})));
    EXPECT_EQ(territoryEmblemColor(square(Json{{"latitude", 1}, {"longitude", 2}})), QStringLiteral("#34C759"));
    EXPECT_EQ(territoryEmblemColor(
                  square(Json{{"latitude", 1}, {"longitude", 2}, {"attack_immunity_until", "2026-12-15T00:00:00Z"}})),
              QStringLiteral("#007AFF"));
    EXPECT_EQ(territoryEmblemColor(square(Json{{"latitude", 1}, {"longitude", 2}, {"chat_id", 3}})),
              QStringLiteral("#FF3B30"));
}

namespace {

// Corners of a square 0.01 degrees wide, as [latitude, longitude] pairs going round the edge. For
// 40.715 they reach from 40.710 to 40.720, so a square centred on 40.725 shares an edge with it.
Json squareVertices(double lat, double lng)
{
    return Json::array({Json::array({lat - 0.005, lng - 0.005}), Json::array({lat + 0.005, lng - 0.005}),
                        Json::array({lat + 0.005, lng + 0.005}), Json::array({lat - 0.005, lng + 0.005})});
}

class ChatMapPageTest : public ::testing::Test {
protected:
    // The tests address these squares by index: 0 is the own one, 1 a free neighbour without an
    // id, 2 a rival's attackable one. The chat's colour can't be parsed, so the page has to fall
    // back to its default.
    Json territory{{"chat", Json{{"id", 1}, {"name", "Old Town"}, {"owner_id", 1}, {"color", "bad"}, {"icon", "🏰"}}},
                   {"squares", Json::array({Json{{"id", 11},
                                                 {"latitude", 40.715},
                                                 {"longitude", -74.005},
                                                 {"level", 3},
                                                 {"is_owned", true},
                                                 {"vertices", squareVertices(40.715, -74.005)}}})},
                   {"adjacentSquares", Json::array({Json{{"latitude", 40.725},
                                                         {"longitude", -74.005},
                                                         {"is_adjacent", true},
                                                         {"vertices", squareVertices(40.725, -74.005)}},
                                                    Json{{"id", 21},
                                                         {"latitude", 40.715},
                                                         {"longitude", -73.995},
                                                         {"level", 3},
                                                         {"chat_id", 2},
                                                         {"chat_name", "Riverside"},
                                                         {"chat_color", "#00BCD4"},
                                                         {"is_attackable", true},
                                                         {"vertices", squareVertices(40.715, -73.995)}}})}};
    QString role = QStringLiteral("owner");
    // Each action uses up one entry: a text makes it fail with that message, nullopt lets it
    // succeed. An empty queue means success too.
    std::deque<std::optional<QString>> outcomes;
    QStringList calls;

    QWidget window;
    OverlayHost* host = new OverlayHost(&window);
    AppRouter router{appRoutes(), QStringLiteral("/chats")};
    ChatMapPage* page = nullptr;

    // Reads territory when called, so a change made after open() takes effect with the next load.
    // JSON that can't be read throws from here, which the page sees as a failed load.
    QCoro::Task<TerritoryData> load(QString)
    {
        calls << QStringLiteral("load");
        // The server's answer as the repository reads it.
        co_return TerritoryData::fromJson(territory);
    }
    // The call is logged before its outcome is looked at, so a refused action appears in the log
    // as well.
    QCoro::Task<> act(QString call)
    {
        calls << call;
        std::optional<QString> outcome;
        if (!outcomes.empty()) {
            outcome = outcomes.front();
            outcomes.pop_front();
        }
        if (outcome)
            throw AppException(*outcome);
        co_return;
    }
    QCoro::Task<ChatWithActions> info(QString)
    {
        ChatActions::Data a;
        a.role = ChatRole::fromWire(role);
        co_return ChatWithActions{Chat(), ChatActions(a)};
    }

    // Call it once in a test, as it gives the window its layout and sets page. Pass "error" as the
    // mode when the load is meant to fail, or the wait runs out.
    void open(QSize size = {400, 760}, QLatin1String mode = QLatin1String("map"))
    {
        ChatMapPage::Dependencies d;
        d.calls.getTerritoryData = [this](QString ref) { return load(ref); };
        d.calls.addSquare = [this](QString, double lat, double lng) {
            return act(QStringLiteral("add %1,%2").arg(lat).arg(lng));
        };
        d.calls.upgradeSquare = [this](QString, QString id) { return act(QStringLiteral("upgrade ") + id); };
        d.calls.attackSquare = [this](QString, QString id) { return act(QStringLiteral("attack ") + id); };
        d.chatInfo = [this](QString ref) { return info(ref); };
        d.tiles = MapTileSource{};
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        page = new ChatMapPage(PageContext{standardNavigator(router, &window)}, std::move(d), QStringLiteral("oldtown"),
                               &window);
        layout->addWidget(page);
        window.resize(size);
        window.show();
        // Territory and role come from separate calls, so both must have arrived before a test
        // looks for the owner's actions. A failed ASSERT here leaves only open(), not the test
        // that called it.
        ASSERT_TRUE(waitUntil([&] { return page->mode() == mode && page->isOwner().has_value(); }));
    }
    const TerritoryManagementLoaded& loaded() const
    {
        return std::get<TerritoryManagementLoaded>(page->bloc().state());
    }
    // Taps through the page's own entry point, without screen coordinates. With a panel already
    // open the wait can end at once, so clear the selection before moving to another square.
    void select(int index)
    {
        page->tapSquare(loaded().squares.at(index));
        ASSERT_TRUE(waitUntil([&] { return page->infoPanel() != nullptr; }));
    }
    QString dialogLine(int i) const
    {
        return host->topContent()->findChild<QLabel*>(QStringLiteral("territoryDialogLine%1").arg(i))->text();
    }
    void confirmTop()
    {
        QTest::mouseClick(host->topContent()->findChild<QPushButton*>(QStringLiteral("territoryConfirm")),
                          Qt::LeftButton);
        drainEvents();
    }
};

}  // namespace

TEST_F(ChatMapPageTest, SquaresDrawWithFallbackColoursAndTheCameraFitsThem)
{
    open();
    EXPECT_EQ(page->topBar()->title(), l10n.chatMap());
    const QVector<MapPolygon>& polygons = page->map()->polygons();
    ASSERT_EQ(polygons.size(), 3);
    EXPECT_EQ(polygons[0].border, AppColors::defaultChat) << "an unreadable chat colour draws the chat list's blue";
    EXPECT_EQ(polygons[1].border, QColor(0x4C, 0xAF, 0x50)) << "a free neighbour is green";
    EXPECT_EQ(polygons[2].border, QColor(0xF4, 0x43, 0x36)) << "an attackable square is red";
    EXPECT_EQ(page->map()->markers().size(), 3);
    // The key holds both coordinates, so the double dash is a separator followed by the minus sign
    // of the longitude.
    EXPECT_EQ(page->map()->markers().first().key, QStringLiteral("own-square-40.715--74.005"));
    // The fit is applied once the map is ready, which may be a loop turn after the load.
    EXPECT_TRUE(waitUntil([&] {
        // Together the squares reach from 40.710 to 40.730 and from -74.010 to -73.990. The two
        // points lie 0.001 inside opposite corners, which leaves room for rounding.
        const LatLngBounds view = page->map()->camera().visibleBounds();
        return view.contains({40.711, -74.009}) && view.contains({40.729, -73.991});
    })) << "all squares in view";
    EXPECT_EQ(page->infoPanel(), nullptr);
    EXPECT_TRUE(page->findChild<QLabel*>(QStringLiteral("territoryHint"))->isVisible());

    territory = Json{{"chat", territory["chat"]}};
    page->bloc().add(LoadTerritoryDataEvent{});
    // The mode may still be "map" from the first load, so the wait also asks for the polygons to
    // be gone.
    ASSERT_TRUE(waitUntil([&] { return page->mode() == QLatin1String("map") && page->map()->polygons().isEmpty(); }));
    waitUntil([&] { return std::abs(page->map()->camera().center.latitude - 50.5) < 1e-9; });
    EXPECT_NEAR(page->map()->camera().center.latitude, 50.5, 1e-9) << "nothing to fit: the default place";
    EXPECT_DOUBLE_EQ(page->map()->camera().zoom, 15);
}

// A rival's square under immunity is told apart from the chat's own squares at a glance, also
// when the chat has the default blue, in light and dark.
TEST_F(ChatMapPageTest, ARivalsImmuneSquareIsNotDrawnLikeAnOwnSquare)
{
    territory["adjacentSquares"] = Json::array({Json{{"id", 31},
                                                     {"latitude", 40.705},
                                                     {"longitude", -74.005},
                                                     {"level", 2},
                                                     {"chat_id", 3},
                                                     {"chat_name", "Harbour"},
                                                     {"attack_immunity_until", "2099-01-01T00:00:00Z"},
                                                     {"vertices", squareVertices(40.705, -74.005)}}});
    // Reads one pixel as painted, so the fill is judged together with what lies beneath it. The
    // offset of 0.0042 stays 0.0008 short of the edge at 0.005.
    const auto drawnIn = [&](int index) {
        const TerritorySquare& s = loaded().squares.at(index);
        MapView* map = page->map();
        // A corner of the square, clear of its marker.
        const QPoint at = map->camera().toScreen({s.latitude() - 0.0042, s.longitude() - 0.0042}).toPoint();
        EXPECT_TRUE(map->rect().contains(at));
        return map->grab().toImage().pixelColor(at);
    };
    const auto difference = [](const QColor& a, const QColor& b) {
        return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
    };
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        AppTheme::apply(*qApp, dark ? AppTheme::dark() : AppTheme::light());
        // The page is built once, under the light theme. The second pass only loads again, so it
        // also covers a theme change on a page that is already open.
        if (!page)
            open({800, 760});
        else
            page->bloc().add(LoadTerritoryDataEvent{});
        drainEvents();
        ASSERT_EQ(loaded().squares.size(), 2);
        // No clock is fixed here, so the end in 2099 is compared with the current time. Without
        // active immunity the colour check would prove nothing.
        ASSERT_TRUE(loaded().squares.at(1).hasActiveImmunity());
        ASSERT_TRUE(waitUntil([&] {
            const LatLngBounds view = page->map()->camera().visibleBounds();
            return view.contains({40.699, -74.011}) && view.contains({40.721, -73.999});
        }));
        const QColor own = drawnIn(0), immune = drawnIn(1);
        EXPECT_GE(difference(own, immune), 20)
            << "own " << own.name().toStdString() << ", rival's immune " << immune.name().toStdString();
    }
    // The theme is set on the application, which outlives this test, so the light one is put back
    // for the tests that follow.
    AppTheme::apply(*qApp, AppTheme::light());
}

TEST_F(ChatMapPageTest, SelectionShowsInfoAndTheOwnersActionsWithTheirCosts)
{
    open();
    select(2);  // the attackable level-3 square
    EXPECT_NE(page->actionsPanel(), nullptr);
    {
        auto* chip = page->findChild<QLabel*>(QStringLiteral("territoryLevelChip"));
        drainEvents();  // the chip takes its style once the panel is laid out
        const QImage drawn = chip->grab().toImage();
        // grab() returns device pixels, so the logical 4 is scaled by the ratio; the point is near
        // the left edge, where the fill shows. QColor::name() writes lower case, hence #00bcd4.
        EXPECT_EQ(drawn.pixelColor(4 * drawn.devicePixelRatio(), drawn.height() / 2).name(), QStringLiteral("#00bcd4"))
            << "another chat's square has its level in that chat's colour";
    }
    EXPECT_EQ(
        page->actionButton(TerritoryAction::attack)->findChild<QLabel*>(QStringLiteral("territoryAttackCost"))->text(),
        l10n.attackCost(4));
    QTest::mouseClick(page->actionButton(TerritoryAction::attack), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return host->modalCount() == 1; }));
    EXPECT_EQ(dialogLine(0), l10n.attackTerritoryQuestion(QStringLiteral("Riverside")));
    EXPECT_EQ(dialogLine(1), l10n.enemySquareLevel(3));
    EXPECT_EQ(dialogLine(2), l10n.attackCostDialog(4));
    confirmTop();
    // The call is logged before the reload is through, so the map mode has to be back too. The id
    // came as the number 21 and is sent as text.
    ASSERT_TRUE(
        waitUntil([&] { return calls.contains(QStringLiteral("attack 21")) && page->mode() == QLatin1String("map"); }));
    EXPECT_EQ(page->infoPanel(), nullptr) << "the reload clears the selection";

    select(0);  // own level-3 square
    EXPECT_EQ(page->findChild<QLabel*>(QStringLiteral("territoryLevelChip"))->text(), l10n.levelShort(3));
    EXPECT_EQ(page->findChild<QLabel*>(QStringLiteral("territoryCoords"))->text(),
              l10n.squareCoords(QStringLiteral("40.7150"), QStringLiteral("-74.0050")));
    QTest::mouseClick(page->actionButton(TerritoryAction::upgrade), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return host->modalCount() == 1; }));
    EXPECT_EQ(dialogLine(2), l10n.upgradeCostDialog(3));
    // Closes the dialog without confirming it; the log is checked for the upgrade at the end.
    host->dismissTop();
    drainEvents();

    // A tap on empty map clears the selection.
    page->tapMap();
    ASSERT_TRUE(waitUntil([&] { return page->infoPanel() == nullptr; }));
    EXPECT_FALSE(calls.contains(QStringLiteral("upgrade 11"))) << "a dismissed dialog does nothing";
}

// A tap anywhere on a square picks it, not only on its marker; Esc closes its panel.
TEST_F(ChatMapPageTest, TheWholeSquareAnswersATapAndEscClosesItsPanel)
{
    open();
    // The point is turned into pixels only after the camera shows the squares. A fit that came
    // later would move the square from under the click.
    ASSERT_TRUE(waitUntil([&] { return page->map()->camera().visibleBounds().contains({40.729, -73.991}); }));
    // Near the own square's corner, well away from its marker in the middle.
    const QPoint corner = page->map()->camera().toScreen({40.7112, -74.0088}).toPoint();
    QTest::mouseClick(page->map(), Qt::LeftButton, Qt::NoModifier, corner);
    ASSERT_TRUE(waitUntil([&] { return page->infoPanel() != nullptr; }));
    // These are the coordinates of the centre, not of the tapped point, which shows that the own
    // square was picked.
    EXPECT_EQ(page->findChild<QLabel*>(QStringLiteral("territoryCoords"))->text(),
              l10n.squareCoords(QStringLiteral("40.7150"), QStringLiteral("-74.0050")));

    page->map()->setFocus();
    QTest::keyClick(page->map(), Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return page->infoPanel() == nullptr; }));

    // Outside every square the tap clears the selection as before.
    select(0);
    // Lies 0.005 north of the topmost edge, 40.730, and 0.010 west of the leftmost, -74.010, so no
    // square is under it.
    const QPoint away = page->map()->camera().toScreen({40.735, -74.020}).toPoint();
    QTest::mouseClick(page->map(), Qt::LeftButton, Qt::NoModifier, away);
    EXPECT_TRUE(waitUntil([&] { return page->infoPanel() == nullptr; }));
}

TEST_F(ChatMapPageTest, NonOwnersSeeInfoButNoActions)
{
    role = QStringLiteral("admin");
    open();
    EXPECT_EQ(page->isOwner(), false);
    // An owner would be offered add on this free neighbour, so the missing panel is due to the
    // role alone.
    select(1);
    EXPECT_EQ(page->actionsPanel(), nullptr);
}

// The second failure leads back to the same kind of view as the first and must still open a dialog
// of its own.
TEST_F(ChatMapPageTest, TwoFundsFailuresInARowShowTheSharedDialogTwice)
{
    outcomes = {QStringLiteral("Insufficient funds"), QStringLiteral("insufficient funds")};
    open();
    for (int attempt = 1; attempt <= 2; ++attempt) {
        select(1);
        QTest::mouseClick(page->actionButton(TerritoryAction::add), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return host->modalCount() == 1; }));
        EXPECT_EQ(dialogLine(2), l10n.addSquareCost());
        confirmTop();
        // The counter isn't reset between attempts, so it equals the attempt number only if each
        // failure opened exactly one dialog.
        ASSERT_TRUE(waitUntil([&] { return page->insufficientFundsDialogs() == attempt; }));
        auto* shared = qobject_cast<AlertDialogContent*>(host->topContent());
        ASSERT_NE(shared, nullptr);
        EXPECT_EQ(shared->findChild<QLabel*>(QStringLiteral("dialogTitle"))->text(), l10n.insufficientFundsTitle());
        EXPECT_NE(page->infoPanel(), nullptr) << "the view and its selection come back";
        // The next attempt waits for a modal count of exactly 1, so this dialog has to be closed
        // first.
        host->dismissTop();
        drainEvents();
    }
    EXPECT_EQ(calls.count(QStringLiteral("load")), 1) << "funds failures reload nothing";
}

TEST_F(ChatMapPageTest, ALoadErrorShowsTheErrorPageAndRetryLoadsAgain)
{
    const Json good = territory;
    // One square lacks its latitude, so reading the answer throws and the whole load fails, not
    // just that square.
    territory = Json{{"chat", good["chat"]}, {"squares", Json::array({Json{{"longitude", 1}}})}};
    open({400, 760}, QLatin1String("error"));
    EXPECT_FALSE(page->errorText().isEmpty());
    // Put back before the click, because the retry reads territory when it loads.
    territory = good;
    QTest::mouseClick(page->retryButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return page->mode() == QLatin1String("map"); }));
}
