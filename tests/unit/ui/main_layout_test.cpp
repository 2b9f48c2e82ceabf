/*
 * Drives the main layout through its narrow and wide forms, from the bar and badge to the right
 * pane, create sheet, email banner and texts. The fixture supplies one router, one navigator and
 * one notification bloc, and the tests either build a MainLayout alone or let a PageStack build it
 * from the router's location. The right pane belongs to the navigator's panel controller, which
 * hands it from layout to layout, so many checks ask where the pane is after a resize or a
 * navigation. Work is queued on the event loop, so events are drained before results are read.
 */
#include "core/async/detached.h"
#include "core/layout/right_panel_controller.h"
#include "core/navigation/app_navigator.h"
#include "core/navigation/app_router.h"
#include "core/navigation/app_routes.h"
#include "core/navigation/page_registry.h"
#include "core/navigation/page_stack.h"
#include "presentation/bloc/notification/notification_bloc.h"
#include "presentation/layout/create_bottom_sheet.h"
#include "presentation/layout/main_layout.h"
#include "presentation/layout/navigation_bar.h"
#include "presentation/layout/width_carrier.h"
#include "core/navigation/routes.h"
#include "presentation/widgets/email_verification_banner.h"
#include "presentation/widgets/overlay_host.h"
#include "core/locale/locale_service.h"
#include "texts/l10n/app_localizations.h"
#include "support/fake_platform.h"
#include "support/await_task.h"
#include "support/event_loop.h"

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace zelmo;
using zelmo::test::awaitTask;
using zelmo::test::drainEvents;
using zelmo::test::waitUntil;

namespace {

// Repository stub in which only the unread count carries data; the other calls complete at once
// with nothing.
class CountOnly : public NotificationRepository {
public:
    qint64 unread = 0;
    QCoro::Task<QList<AppNotification>> getNotifications() override { co_return {}; }
    QCoro::Task<qint64> getUnreadCount() override
    {
        const qint64 copy = unread;
        co_return copy;
    }
    QCoro::Task<> markOneRead(qint64) override { co_return; }
    QCoro::Task<> markAllRead() override { co_return; }
    QCoro::Task<> deleteOne(qint64) override { co_return; }
    QCoro::Task<> deleteAll() override { co_return; }
    QCoro::Task<> approveReport(QString, qint64, bool) override { co_return; }
};

// The order of the members matters: they are built from top to bottom, so repo and socket exist
// before the bloc that takes them, and the router before the navigator. Destruction runs the other
// way round.
struct LayoutFixture : ::testing::Test {
    std::shared_ptr<CountOnly> repo = std::make_shared<CountOnly>();
    Broadcast<SocketEvent> socket;
    std::shared_ptr<NotificationBloc> notifications =
        std::make_shared<NotificationBloc>(std::make_shared<NotificationUsecase>(repo), socket);
    AppRouter router{appRoutes(), QStringLiteral("/chats")};
    std::shared_ptr<AppNavigator> nav = standardNavigator(router, static_cast<const QWidget*>(nullptr));

    // The pane and selection go first and the events are drained while the bloc is still open, so
    // that widgets on their way out do not meet a closed one.
    void TearDown() override
    {
        nav->rightPanel()->discardPane();
        nav->rightPanel()->clearSelection();
        drainEvents();
        notifications->close();
    }

    // The stub's value has to be set before the event is added, because the bloc reads it while
    // handling the refresh. Draining lets the new count reach the bar before the caller looks.
    void setUnread(qint64 count)
    {
        repo->unread = count;
        notifications->add(RefreshUnreadCountEvent{});
        drainEvents();
    }

    // Builds a layout as its own top-level window, without router pages. The caller owns it, and
    // tab uses the four-tab numbering: 0 chats, 1 map, 2 notifications, 3 profile.
    std::unique_ptr<MainLayout> makeLayout(int width, int tab = 0)
    {
        auto layout =
            std::make_unique<MainLayout>(new QLabel(QStringLiteral("tab page")), tab, nullptr, nav, notifications);
        layout->resize(width, 700);
        layout->show();
        drainEvents();
        return layout;
    }
};

}  // namespace

TEST_F(LayoutFixture, NarrowBelow800WideFrom800)
{
    // 799 is the last narrow width and 800 the first wide one. The same layout object is resized
    // across the limit, so this also covers the switch in place.
    auto layout = makeLayout(799);
    EXPECT_FALSE(layout->isWide());
    EXPECT_EQ(layout->navigationBar()->count(), 4);
    EXPECT_EQ(layout->rightPane(), nullptr);
    EXPECT_FALSE(nav->rightPanel()->hasPane());

    layout->resize(800, 700);
    drainEvents();
    ASSERT_TRUE(layout->isWide());
    // The wide bar has no map entry, which leaves three of the four.
    EXPECT_EQ(layout->navigationBar()->count(), 3);
    ASSERT_NE(layout->rightPane(), nullptr);
    EXPECT_EQ(layout->rightPane()->geometry().x(), 401) << "400-pixel list pane, 1-pixel divider";
    // The rest of the width: 800 - 400 - 1 = 399.
    EXPECT_EQ(layout->rightPane()->width(), 399);
    // The tab page has to stay in this window when the layout is rearranged around it.
    EXPECT_EQ(layout->child()->window(), layout.get());
    EXPECT_NE(qobject_cast<EmptyPanePage*>(layout->rightPane()->topPage()), nullptr);
}

TEST_F(LayoutFixture, MapTabHighlightsChatsInTheWideBar)
{
    auto layout = makeLayout(1000, 1);
    EXPECT_EQ(layout->navigationBar()->selectedIndex(), 0);
    // Without the map the later tabs move down by one: notifications from 2 to 1, profile from 3
    // to 2.
    EXPECT_EQ(MainLayout::wideIndexFor(2), 1);
    EXPECT_EQ(MainLayout::wideIndexFor(3), 2);

    // Button 1 of the wide bar is notifications; in the narrow bar the same index is the map.
    QTest::mouseClick(layout->navigationBar()->button(1), Qt::LeftButton);
    EXPECT_EQ(router.location(), QStringLiteral("/notifications"));
}

TEST_F(LayoutFixture, NotificationBadge)
{
    EXPECT_EQ(notificationBadgeLabel(0), QString());
    EXPECT_EQ(notificationBadgeLabel(99), QStringLiteral("99"));
    EXPECT_EQ(notificationBadgeLabel(100), QStringLiteral("99+"));

    auto layout = makeLayout(700);
    EXPECT_EQ(layout->navigationBar()->badgeText(), QString());
    setUnread(99);
    EXPECT_EQ(layout->navigationBar()->badgeText(), QStringLiteral("99"));
    setUnread(100);
    EXPECT_EQ(layout->navigationBar()->badgeText(), QStringLiteral("99+"));
    // Crossing 800 changes the bar while the count stays the same, so the badge has to be carried
    // over without a new event.
    layout->resize(900, 700);
    drainEvents();
    EXPECT_EQ(layout->navigationBar()->badgeText(), QStringLiteral("99+")) << "the wide bar shows it too";
    setUnread(0);
    EXPECT_EQ(layout->navigationBar()->badgeText(), QString());
}

TEST_F(LayoutFixture, RightPaneSurvivesATabSwitchAndIsResetByNarrowing)
{
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    PageRegistry registry;
    // The shell builder lets the PageStack create a MainLayout around a tab page; the bloc is
    // fetched through a callback.
    registry.addShell(Pages::mainLayout, MainLayout::shellBuilder(nav, [this] { return notifications; }));
    auto* stack = new PageStack(router, registry, nullptr, &window);
    column->addWidget(stack);
    window.resize(1000, 700);
    window.show();
    drainEvents();

    RightPanelController& panel = *nav->rightPanel();
    auto* page = new QLabel(QStringLiteral("chat 5"));
    // The second argument becomes the selected chat id, which the check after the narrowing
    // expects to be gone.
    panel.replaceWith(page, QStringLiteral("5"));
    ASSERT_TRUE(panel.hasPane());
    EXPECT_EQ(panel.pane()->topPage(), page);

    router.go(QStringLiteral("/notifications"));
    drainEvents();
    // Going to another tab shows a different route, so the layout is fetched again from the stack
    // instead of being kept from before.
    auto* layout = qobject_cast<MainLayout*>(stack->currentWidget());
    ASSERT_NE(layout, nullptr);
    // currentIndex keeps the four-tab numbering even when wide, so notifications is 2 here
    // although the bar marks button 1.
    EXPECT_EQ(layout->currentIndex(), 2);
    ASSERT_TRUE(panel.hasPane());
    // The same page pointer proves that the page was moved along and not built anew.
    EXPECT_EQ(panel.pane()->topPage(), page);
    EXPECT_TRUE(layout->isAncestorOf(panel.pane()));

    // Below 800 the pane and its page are dropped, so the widening that follows starts with a
    // fresh one.
    window.resize(700, 700);
    drainEvents();
    EXPECT_FALSE(panel.hasPane());
    window.resize(1000, 700);
    drainEvents();
    ASSERT_TRUE(panel.hasPane());
    EXPECT_NE(qobject_cast<EmptyPanePage*>(panel.pane()->topPage()), nullptr) << "a new pane starts empty";
    EXPECT_EQ(panel.selectedChatId(), std::nullopt) << "no row stays marked for a chat the pane no longer shows";

    router.go(QStringLiteral("/login"));
    // The replaced layout is deleted later on the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    drainEvents();
    EXPECT_FALSE(panel.hasPane()) << "a pane no layout takes over is discarded";
}

// Widening and narrowing keep the map and a point opened over it, and where Back leads.
TEST_F(LayoutFixture, WidthChangesKeepTheMapAndThePointOverIt)
{
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    PageRegistry registry;
    registry.addShell(Pages::mainLayout, MainLayout::shellBuilder(nav, [this] { return notifications; }));
    // Each page is just a label, which is enough because the checks compare page ids and
    // locations.
    for (const QString& id : {Pages::chatsList, Pages::map, Pages::pointDetails})
        registry.add(id, [id](const RouteState&, QWidget* parent) { return new QLabel(id, parent); });
    RightPanelController& panel = *nav->rightPanel();
    // Pane pages come from the same registry as the router's, so a route can be rebuilt on either
    // side when the width changes.
    panel.setPageBuilder([&registry](const QString& pageId, const RouteState& state, QWidget* parent) {
        return registry.build(pageId, state, parent);
    });
    auto* stack = new PageStack(router, registry, nullptr, &window);
    column->addWidget(stack);
    new WidthCarrier(nav, &window);
    // Gives an empty string when there is no pane or its top page has no route, so a wrong state
    // fails the comparison instead of dereferencing an empty optional.
    const auto paneTop = [&] {
        const auto route = panel.hasPane() ? panel.routeOf(panel.pane()->topPage()) : std::nullopt;
        return route ? route->pageId : QString();
    };
    // Widgets replaced by a resize are deleted later, and those deletions are flushed explicitly.
    // The second drain handles whatever the deletions queued in turn.
    const auto resize = [&](int width) {
        window.resize(width, 700);
        drainEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        drainEvents();
    };
    window.resize(400, 700);
    window.show();
    drainEvents();

    // The map tab used narrow moves into the pane when widened, beside the chat list.
    router.go(QStringLiteral("/map"));
    resize(1000);
    // Widening splits the single narrow location in two: the router goes back to the chat list and
    // the map continues in the pane.
    EXPECT_EQ(router.location(), QStringLiteral("/chats"));
    auto* layout = qobject_cast<MainLayout*>(stack->currentWidget());
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(layout->currentIndex(), 0);
    EXPECT_EQ(paneTop(), Pages::map);

    // A point over that map, narrowed: Back leads to the map tab, not to the chat list.
    detached(panel.pushOnTop(panel.buildPage(Pages::pointDetails, routes::pointDetails(5).state)),
             QStringLiteral("point"));
    drainEvents();
    // The pane held the map with the point on top. Narrowed, the map has to become the tab below
    // and the point the pushed page, which the pop then proves by landing on /map.
    resize(400);
    EXPECT_EQ(router.top().pageId, Pages::pointDetails);
    router.pop();
    drainEvents();
    EXPECT_EQ(router.location(), QStringLiteral("/map"));

    // The point opened over the narrow map, widened: both in the pane, Back there to the map.
    detached(nav->pushTo(routes::pointDetails(5)), QStringLiteral("point"));
    drainEvents();
    resize(1000);
    EXPECT_EQ(router.location(), QStringLiteral("/chats"));
    EXPECT_EQ(paneTop(), Pages::pointDetails);
    // The pane now has its own history of two pages, so Back is asked of the panel and not of the
    // router.
    EXPECT_TRUE(panel.popPage());
    EXPECT_EQ(paneTop(), Pages::map);
    // The builder refers to the local registry, while the panel lives on in the fixture and is
    // still used in TearDown. Clearing it avoids a dangling reference.
    panel.setPageBuilder({});
}

TEST_F(LayoutFixture, ControllerOperationsWithAndWithoutPane)
{
    RightPanelController& panel = *nav->rightPanel();
    int notified = 0;
    auto connection = QObject::connect(&panel, &RightPanelController::selectionChanged, [&] { ++notified; });

    // No pane exists yet, but the selection is recorded and announced all the same. The third
    // argument is the point id.
    panel.replaceWith(new QLabel, QStringLiteral("3"), QStringLiteral("8"));
    EXPECT_EQ(panel.selectedPointId(), QStringLiteral("8"));
    panel.replaceWith(new QLabel);
    EXPECT_EQ(panel.selectedChatId(), std::nullopt) << "replaceWith without ids clears them";
    // One signal per replaceWith: the first sets the ids, the second clears them.
    EXPECT_EQ(notified, 2);

    // The task is kept and awaited further down, to show what a push without a pane yields.
    auto result = panel.pushOnTop(new QLabel);
    EXPECT_FALSE(panel.popPage());

    QWidget host;
    host.resize(900, 600);
    RightPane* pane = panel.acquirePane(&host);
    auto pushed = panel.pushOnTop(new QLabel(QStringLiteral("top")));
    // A new pane already holds its empty page, so one push makes the depth 2.
    EXPECT_EQ(pane->depth(), 2);
    // The value given to popPage becomes the result of the push that opened the page.
    EXPECT_TRUE(panel.popPage(QStringLiteral("picked")));
    EXPECT_FALSE(panel.popPage()) << "the last page stays";
    const std::any picked = awaitTask(std::move(pushed));
    // Stops here if the result is empty, since any_cast would throw on it.
    ASSERT_TRUE(picked.has_value());
    EXPECT_EQ(std::any_cast<QString>(picked), QStringLiteral("picked"));
    EXPECT_FALSE(awaitTask(std::move(result)).has_value()) << "without a pane a push completes at once with nothing";

    panel.clearPanel();
    EXPECT_NE(qobject_cast<EmptyPanePage*>(pane->topPage()), nullptr);
    // The lambda writes to a local counter, and TearDown still clears the selection on this panel
    // after that local is gone.
    QObject::disconnect(connection);
}

TEST_F(LayoutFixture, DesktopButtonsOnlyOnWideWindows)
{
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* create = new DesktopCreateButton(nav, &window);
    auto* map = new DesktopMapButton(nav, &window);
    column->addWidget(create);
    column->addWidget(map);
    window.resize(799, 600);
    window.show();
    drainEvents();
    // The buttons follow the width of the window they are given, with the same limit of 800 as the
    // layout.
    EXPECT_FALSE(create->isShown());
    EXPECT_FALSE(map->isShown());
    // A button that is not shown asks for no width, so it leaves no gap beside its neighbours.
    EXPECT_EQ(create->sizeHint().width(), 0);
    window.resize(800, 600);
    drainEvents();
    EXPECT_TRUE(create->isShown());
    EXPECT_TRUE(map->isShown());
}

TEST_F(LayoutFixture, CreateSheetDecidesTheLayoutWhenItOpens)
{
    QWidget window;
    auto* host = new OverlayHost(&window);
    window.resize(1000, 700);
    window.show();
    RightPanelController& panel = *nav->rightPanel();
    // A pane must exist before the sheet opens, because its presence at that moment is what the
    // sheet goes by.
    panel.acquirePane(&window);

    // The returned task stays pending until an entry is chosen. It is awaited only after the
    // click, since waiting here would leave nobody to make the choice.
    auto sheet = showCreateBottomSheet(&window, nav);
    ASSERT_EQ(host->modalCount(), 1);
    // The window narrows (the pane goes) before the choice: the form still goes to the pane.
    panel.discardPane();
    window.resize(700, 700);
    drainEvents();
    auto* entry = host->topContent()->findChild<QPushButton*>(QStringLiteral("createChatEntry"));
    ASSERT_NE(entry, nullptr);
    QTest::mouseClick(entry, Qt::LeftButton);
    awaitTask(std::move(sheet));
    EXPECT_EQ(router.location(), QStringLiteral("/chats")) << "nothing navigated";

    // Opened now with no pane in a 700-pixel window, so this time the choice goes through the
    // router.
    auto narrow = showCreateBottomSheet(&window, nav);
    auto* point = host->topContent()->findChild<QPushButton*>(QStringLiteral("createPointEntry"));
    ASSERT_NE(point, nullptr);
    QTest::mouseClick(point, Qt::LeftButton);
    awaitTask(std::move(narrow));
    EXPECT_EQ(router.location(), QStringLiteral("/points/create-map"));
    EXPECT_EQ(router.stack().size(), 2u) << "pushed over the tab page, so the form can go back";
}

TEST_F(LayoutFixture, TheLayoutBelowTakesThePaneBackWhenThePushedOneGoes)
{
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    PageRegistry registry;
    registry.addShell(Pages::mainLayout, MainLayout::shellBuilder(nav, [this] { return notifications; }));
    auto* stack = new PageStack(router, registry, nullptr, &window);
    column->addWidget(stack);
    window.resize(1280, 800);
    window.show();
    drainEvents();
    RightPanelController& panel = *nav->rightPanel();
    auto* below = qobject_cast<MainLayout*>(stack->topPage());
    ASSERT_TRUE(below && below->isWide() && panel.hasPane());

    // A push keeps the layout below alive, unlike go in the tab test, so two layouts exist and
    // both could host the one pane.
    detached(router.push(QStringLiteral("/notifications")), QStringLiteral("test push"));
    drainEvents();
    auto* above = qobject_cast<MainLayout*>(stack->topPage());
    ASSERT_TRUE(above && above != below);
    ASSERT_TRUE(panel.hasPane());
    // The upper layout has taken the pane, so the pane is now inside a widget that is about to be
    // removed.
    EXPECT_TRUE(above->isAncestorOf(panel.pane()));

    ASSERT_TRUE(router.pop());
    // Forces the popped layout's deletion. Had the pane remained its child, it would be destroyed
    // along with it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    drainEvents();
    EXPECT_EQ(stack->topPage(), below);
    ASSERT_TRUE(panel.hasPane()) << "the pane outlives the layout that went";
    EXPECT_TRUE(below->isAncestorOf(panel.pane()));
    // Qt hides a widget when its parent changes, so taking the pane back must include showing it
    // again.
    EXPECT_TRUE(panel.pane()->isVisible());
    // At 1280 the pane should get about 1280 - 401 = 879 pixels; the loose limit only rules out a
    // pane left at a stale or collapsed size.
    EXPECT_GT(panel.pane()->width(), 800);
}

TEST_F(LayoutFixture, ShellTextsFollowALanguageChange)
{
    // setLocale stores the chosen code, so the fake preferences are in place before the first
    // call.
    test::FakePlatform platform;
    // Starting from English makes the later switch to Russian a real change, whatever language was
    // set before.
    awaitTask(LocaleService::instance().setLocale(QStringLiteral("en")));
    EmailVerificationStatus::instance().setSignedIn(false);
    auto wide = makeLayout(1000);
    auto narrow = makeLayout(600);
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* create = new DesktopCreateButton(nav, &window);
    auto* map = new DesktopMapButton(nav, &window);
    column->addWidget(create);
    column->addWidget(map);
    window.resize(900, 300);
    window.show();
    drainEvents();
    // Kept from before the switch; the assertion below makes sure the two languages differ, or the
    // comparisons would prove nothing.
    const QString englishChats = AppLocalizations::current().navChats();

    awaitTask(LocaleService::instance().setLocale(QStringLiteral("ru")));
    drainEvents();
    const AppLocalizations ru = AppLocalizations::current();
    ASSERT_NE(ru.navChats(), englishChats);
    for (MainLayout* layout : {wide.get(), narrow.get()}) {
        NavigationBar* bar = layout->navigationBar();
        for (int i = 0; i < bar->count(); ++i) {
            // The expected text is chosen by route name and not by index, because the same index
            // means different tabs in the wide and narrow bars.
            const QString route = bar->destination(i).routeName;
            const QString expected = route == QLatin1String("chats")           ? ru.navChats()
                                     : route == QLatin1String("map")           ? ru.navMap()
                                     : route == QLatin1String("notifications") ? ru.navNotifications()
                                                                               : ru.navProfile();
            EXPECT_EQ(bar->button(i)->text(), expected) << route.toStdString();
        }
        auto* banner = layout->findChild<EmailVerificationBanner*>();
        ASSERT_NE(banner, nullptr);
        EXPECT_EQ(banner->text(), ru.emailNotVerifiedBanner());
        EXPECT_EQ(banner->actionText(), ru.confirmEmail());
    }
    auto* empty = wide->rightPane()->findChild<QLabel*>(QStringLiteral("emptyPaneText"));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->text(), ru.selectChatOrSection());
    EXPECT_EQ(create->button()->toolTip(), ru.createTooltip());
    EXPECT_EQ(map->button()->toolTip(), ru.navMap());

    // The locale and the verification status are singletons that outlive this test, so both are
    // put back for the tests that follow.
    awaitTask(LocaleService::instance().setLocale(QStringLiteral("en")));
    EmailVerificationStatus::instance().setSignedOut();
}

// The banner's text wraps and its action keeps its own room, from 320 pixels up.
TEST_F(LayoutFixture, EmailBannerWrapsAndKeepsItsAction)
{
    test::FakePlatform platform;
    // This state makes the banner appear; the loop below asserts that it is visible.
    EmailVerificationStatus::instance().setSignedIn(false);
    const QString dir = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("screenshots"));
    // QImage and QPixmap do not create folders when saving, so the directory is made first.
    QDir().mkpath(dir);
    for (const char* language : {"en", "ru"}) {
        awaitTask(LocaleService::instance().setLocale(QString::fromLatin1(language)));
        // Covers three narrow widths' worth of wrapping down to the tightest, the first wide
        // width, and a roomy one.
        for (int width : {320, 400, 800, 1280}) {
            auto layout = makeLayout(width);
            auto* banner = layout->findChild<EmailVerificationBanner*>();
            ASSERT_NE(banner, nullptr);
            ASSERT_TRUE(banner->isVisible());
            auto* text = banner->findChild<QLabel*>(QStringLiteral("emailBannerText"));
            auto* action = banner->findChild<QLabel*>(QStringLiteral("emailBannerAction"));
            ASSERT_TRUE(text && action);
            const std::string where = std::string(language) + " at " + std::to_string(width);
            EXPECT_GE(action->width(), action->sizeHint().width()) << where;
            EXPECT_LT(text->geometry().right(), action->geometry().left()) << where;
            // For a wrapping label heightForWidth gives the height all its lines need at the
            // current width; less than that would cut the last line.
            EXPECT_GE(text->height(), text->heightForWidth(text->width())) << where << ": the text is not cut";
            EXPECT_TRUE(banner->rect().contains(action->geometry())) << where;
            // The 320 case is measured but not saved, so a full run leaves six images: three
            // widths in two languages.
            if (width != 320) {
                const QString file =
                    QStringLiteral("%1/email_banner_%2_%3.png").arg(dir, QString::fromLatin1(language)).arg(width);
                EXPECT_TRUE(layout->grab().save(file));
            }
        }
    }
    awaitTask(LocaleService::instance().setLocale(QStringLiteral("en")));
    EmailVerificationStatus::instance().setSignedOut();
}

// A wide window narrows to 400 pixels whatever the page beside the list needs: the pane's page
// held the window at the list's width plus its own (706 pixels with the chat open).
TEST_F(LayoutFixture, AWideWindowNarrowsTo400WhateverThePaneShows)
{
    auto layout = makeLayout(800);
    ASSERT_TRUE(layout->isWide());
    auto* page = new QWidget;
    // With the list and divider this adds up to 401 + 305 = 706, well above the 400 asked for
    // below.
    page->setMinimumWidth(305);
    nav->rightPanel()->replaceWith(page);
    drainEvents();
    // A window cannot be resized below the minimum its layout demands, so the hint is checked
    // first; if it were larger, the resize would stop short of 400.
    EXPECT_LE(layout->minimumSizeHint().width(), 400);
    layout->resize(400, 700);
    drainEvents();
    EXPECT_EQ(layout->width(), 400);
    EXPECT_FALSE(layout->isWide());
}
