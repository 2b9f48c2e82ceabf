// Deleting a point from its edit page inside the application as it is registered, signed in as
// alice with her socket and sync running against the stand-in server: the server's live notice of
// the deletion may reach the store before the answer to the request does, and either way the edit
// page and the point's details page both close.
#include "core/async/detached.h"
#include "core/di/service_locator.h"
#include "core/intl/locale_id.h"
#include "core/layout/right_panel_controller.h"
#include "core/navigation/app_navigator.h"
#include "core/navigation/app_router.h"
#include "core/navigation/app_routes.h"
#include "core/navigation/auth_guard.h"
#include "core/navigation/page_stack.h"
#include "core/navigation/routes.h"
#include "data/local/local_database.h"
#include "data/sync/sync_service.h"
#include "integration/net/api_fixture.h"
#include "presentation/my_app.h"
#include "presentation/pages/point_edit/point_edit_page.h"
#include "presentation/pages/points/point_details_screen.h"
#include "presentation/widgets/overlay_host.h"
#include "support/app_services.h"
#include "support/event_loop.h"
#include "support/request_settle.h"
#include "texts/l10n/app_localizations.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace zelmo;
using test::drainEvents;
using test::waitUntil;

namespace {

// Runs the whole application on the server fixture. start() brings it up to a signed-in chat list
// with a registered socket, deleteFromTheEditPage() plays the deletion with the answer held back,
// and the tests then look at which pages are left.
class PointDeletionAppTest : public test::ApiAgainstDevServer {
protected:
    void SetUp() override
    {
        ApiAgainstDevServer::SetUp();
        AppLocalizations::load(LocaleId(QStringLiteral("en")));
        // The services run before the sign-in and stop last in TearDown(), after the application
        // that uses them is gone.
        test::startAppServices();
        signIn();
    }
    void TearDown() override
    {
        app.reset();
        // Objects given to deleteLater() may still wait for an event loop to delete them. Sending
        // those events here destroys them while the services still exist.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Requests still under way end before the services are stopped.
        test::settleRequests();
        drainEvents();
        test::stopAppServices();
    }

    // The application at this width, signed in with the socket and sync running, on the chats.
    void start(int width)
    {
        MyApp::Options options;
        options.router = &router;
        SignInActions actions;
        // The sync start is detached, so signing in does not wait for it; the second wait below is
        // what shows that the socket has registered.
        actions.startSync = [](qint64 userId) {
            detached(sl().get<SyncService>()->initialize(userId), QStringLiteral("sync start"));
        };
        options.signInActions = actions;
        // The update check and the deep link handler are replaced with functions that do nothing,
        // so neither can disturb the pages under test.
        options.checkForUpdate = [](QWidget*) {};
        options.handleDeepLink = [](const QString&) {};
        app = std::make_unique<MyApp>(std::nullopt, options);
        app->resize(width, 800);
        app->show();
        // The route alone is not enough: the chat list can be on top while its guard still shows
        // loading. Both have to be settled before a test navigates.
        ASSERT_TRUE(waitUntil(
            [&] {
                QWidget* top = app->pageStack()->topPage();
                auto* guard = top ? top->findChild<AuthGuard*>() : nullptr;
                return router.top().pageId == Pages::chatsList && guard && !guard->showsLoading();
            },
            10000));
        // The deletion notice travels over this socket. Without waiting for user 1's register_user
        // frame, the point could be deleted before the server knows where to send it.
        ASSERT_TRUE(waitUntil(
            [&] {
                for (const RecordedFrame& f : server.receivedFrames())
                    if (f.userId == 1 && f.frame.value("type", "") == "register_user")
                        return true;
                return false;
            },
            10000))
            << "alice's socket hears her chats";
    }

    // Returns the first page of the type that is really on screen, or null. A page kept alive
    // under a hidden parent does not count, because isVisible() is false for it too.
    template <typename Page>
    Page* visible()
    {
        for (Page* page : app->findChildren<Page*>())
            if (page->isVisible())
                return page;
        return nullptr;
    }

    // Opens alice's point at this width, deletes it from its edit page, and holds the answer until
    // the store has taken the server's live notice of the deletion.
    void deleteFromTheEditPage(int width)
    {
        // A failed ASSERT returns only from the function it stands in, so nested helpers are
        // wrapped to stop the caller as well.
        ASSERT_NO_FATAL_FAILURE(start(width));
        const std::shared_ptr<AppNavigator> nav = app->pageContext().navigator;
        // A wide window shows the details in the right pane; a narrow one opens them as a page of
        // their own.
        if (nav->isWide())
            nav->replacePane(routes::pointDetails(1), std::nullopt, QStringLiteral("1"));
        else
            nav->goTo(routes::pointDetails(1));
        PointDetailsScreen* details = nullptr;
        // The page is looked up again on each poll, and the edit button has to be visible, or the
        // click below would have no target.
        ASSERT_TRUE(waitUntil(
            [&] {
                details = visible<PointDetailsScreen>();
                return details && details->mode() == QLatin1String("point") && details->editButton()->isVisible();
            },
            10000));
        QTest::mouseClick(details->editButton(), Qt::LeftButton);
        PointEditPage* edit = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (edit = visible<PointEditPage>()) != nullptr; }, 10000));
        QTest::mouseClick(edit->deleteButton(), Qt::LeftButton);
        QPushButton* confirm = nullptr;
        ASSERT_TRUE(waitUntil(
            [&] {
                confirm = app->findChild<QPushButton*>(QStringLiteral("confirmDelete"));
                return confirm && confirm->isVisible();
            },
            10000));

        const QString path = QStringLiteral("/api/points/1");
        // Held before the click, so the server can delete the point and send its notice while the
        // client still waits for the answer. This fixes the order that would otherwise be left to
        // chance.
        server.holdAnswers(path);
        bool removed = false;
        // Listening starts before the click so the notice cannot be missed, and once id 1 was seen
        // a later id does not clear the flag.
        const Subscription deletions =
            LocalDatabase::instance().deletedPointsStream().listen([&](qint64 id) { removed = removed || id == 1; });
        QTest::mouseClick(confirm, Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return removed; }, 10000)) << "the live notice reached the store";
        // Lets the pages react to the notice while the request is still open; only then is the
        // answer released.
        drainEvents();
        server.releaseAnswers(path);
        ASSERT_TRUE(test::settleRequests());
        drainEvents();
    }

    // Declared before the application, which holds a pointer to it, so the router is destroyed
    // after it.
    AppRouter router{appRoutes(), QStringLiteral("/chats")};
    std::unique_ptr<MyApp> app;
};

}  // namespace

TEST_F(PointDeletionAppTest, DeletingFromTheEditPageClosesBothPointPagesOnANarrowWindow)
{
    // At 400 the window is narrow and the pages are on the router's stack, so the location also
    // has to be back at the chats.
    ASSERT_NO_FATAL_FAILURE(deleteFromTheEditPage(400));
    EXPECT_EQ(visible<PointEditPage>(), nullptr) << "the edit page closed";
    EXPECT_EQ(visible<PointDetailsScreen>(), nullptr) << "the deleted point's page closed";
    EXPECT_EQ(router.location(), QStringLiteral("/chats"));
}

TEST_F(PointDeletionAppTest, DeletingFromTheEditPageClosesBothPointPagesInTheRightPane)
{
    // At 1280 the pages are in the right pane, so the check is that neither is visible any more,
    // and the location is left out.
    ASSERT_NO_FATAL_FAILURE(deleteFromTheEditPage(1280));
    EXPECT_EQ(visible<PointEditPage>(), nullptr) << "the edit page closed";
    EXPECT_EQ(visible<PointDetailsScreen>(), nullptr) << "the deleted point's page closed";
}
