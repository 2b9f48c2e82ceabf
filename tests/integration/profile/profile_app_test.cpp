// The profile pages as the application registers them: signed in as alice, the profile tab, its
// editor pushed on narrow windows (the profile reloads when it closes) and in the right pane on
// wide ones, and sign-out after confirmation.
#include "core/async/detached.h"
#include "core/intl/locale_id.h"
#include "core/layout/breakpoints.h"
#include "core/layout/right_panel_controller.h"
#include "core/navigation/app_navigator.h"
#include "core/navigation/app_router.h"
#include "core/navigation/app_routes.h"
#include "core/navigation/auth_guard.h"
#include "core/navigation/page_stack.h"
#include "core/utils/text_direction.h"
#include "texts/l10n/app_localizations.h"
#include "data/local/local_database.h"
#include "integration/net/api_fixture.h"
#include "core/di/service_locator.h"
#include "presentation/bloc/wallet/wallet_bloc.h"
#include "presentation/layout/main_layout.h"
#include "presentation/layout/navigation_bar.h"
#include "presentation/my_app.h"
#include "presentation/pages/profile/edit_profile_page.h"
#include "presentation/pages/profile/profile_page.h"
#include "presentation/pages/profile/profile_widgets.h"
#include "presentation/pages/profile/user_profile_page.h"
#include "presentation/pages/chat/chat_screen.h"
#include "core/navigation/routes.h"
#include "presentation/widgets/overlay_host.h"
#include "presentation/widgets/shared_dialogs.h"
#include "support/app_services.h"
#include "support/event_loop.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace zelmo;
using test::drainEvents;
using test::waitUntil;

namespace {

// Each test drives the whole application window against the test server: SetUp signs in,
// openProfile builds the window and brings up the profile tab, and the test works on the page it
// returns.
class ProfileAppTest : public test::ApiAgainstDevServer {
protected:
    void SetUp() override
    {
        ApiAgainstDevServer::SetUp();
        AppLocalizations::load(LocaleId(QStringLiteral("en")));
        // The services are started before the sign-in, and both come before any window, so the
        // window made by openProfile starts out signed in.
        test::startAppServices();
        signIn();
    }
    void TearDown() override
    {
        // The window goes first and the events it left behind are run, because its pages still use
        // the services stopped on the last line.
        app.reset();
        drainEvents();
        test::stopAppServices();
    }

    // The checks are EXPECT because ASSERT cannot be used in a function that returns a value.
    // After a timeout the result may be null, so callers assert on it before use.
    ProfilePage* openProfile(int width)
    {
        MyApp::Options options;
        options.router = &router;
        options.signInActions = SignInActions{};
        // The update check and the deep link handler do nothing here, so neither can interfere
        // with the pages under test.
        options.checkForUpdate = [](QWidget*) {};
        options.handleDeepLink = [](const QString&) {};
        app = std::make_unique<MyApp>(std::nullopt, options);
        app->resize(width, 800);
        app->show();
        // A start with a stored sign-in lands on the chats; the profile tab is one tap away.
        EXPECT_TRUE(waitUntil(
            [&] {
                // The route can already name the chats while the guard around the page is still
                // loading, so both are checked before moving on. The top page may be null for a
                // while.
                auto* guard =
                    app->pageStack()->topPage() ? app->pageStack()->topPage()->findChild<AuthGuard*>() : nullptr;
                return router.top().pageId == Pages::chatsList && guard && !guard->showsLoading();
            },
            10000));
        router.go(QStringLiteral("/profile"));
        ProfilePage* page = nullptr;
        EXPECT_TRUE(waitUntil(
            [&] {
                // Looked up afresh on every poll, since the top page can change while the router
                // moves; a pointer kept from an earlier poll could be stale.
                page = app->pageStack()->topPage() ? app->pageStack()->topPage()->findChild<ProfilePage*>() : nullptr;
                return page && page->mode() == QLatin1String("content");
            },
            10000))
            << router.location().toStdString() << " " << router.top().pageId.toStdString();
        return page;
    }

    // The editor opened in the right pane, once it has loaded; null when it does not come.
    EditProfilePage* rightPaneEditor()
    {
        EditProfilePage* edit = nullptr;
        const bool loaded = waitUntil(
            [&] {
                // In the pane the editor is itself the top page, so a cast is enough; in the page
                // stack it sits inside the sign-in guard and has to be searched for. The pane may
                // not exist yet.
                RightPane* pane = app->pageContext().navigator->rightPanel()->pane();
                edit = pane ? qobject_cast<EditProfilePage*>(pane->topPage()) : nullptr;
                return edit && edit->isInitialized();
            },
            10000);
        // On a timeout edit may point to an editor that has not finished loading, so it is not
        // handed out.
        return loaded ? edit : nullptr;
    }

    // Declared before app and so destroyed after it, because the window holds the router's
    // address.
    AppRouter router{appRoutes(), QStringLiteral("/chats")};
    std::unique_ptr<MyApp> app;
};

}  // namespace

TEST_F(ProfileAppTest, NarrowEditIsPushedAndTheProfileReloadsWhenItCloses)
{
    // A width of 799 still counts as narrow: the editor gets a location of its own, whereas at
    // 1000 the router stays on /profile.
    ProfilePage* profile = openProfile(799);
    ASSERT_NE(profile, nullptr);
    EXPECT_EQ(profile->nameLabel()->text(), QStringLiteral("Alice"));
    profile->menuRow(ProfileMenuItem::editProfile)->click();
    EditProfilePage* edit = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            QWidget* top = app->pageStack()->topPage();  // behind the sign-in guard
            edit = top ? top->findChild<EditProfilePage*>() : nullptr;
            return edit && edit->isInitialized();
        },
        10000));
    EXPECT_EQ(router.location(), QStringLiteral("/profile/edit"));
    edit->nameField()->setText(QStringLiteral("Alice Cooper"));
    QTest::keyClick(edit->nameField(), Qt::Key_Return);
    // Closing the editor and reloading the profile are separate steps. The location changes first,
    // and the new name needs a wait of its own.
    ASSERT_TRUE(waitUntil([&] { return router.location() == QLatin1String("/profile"); }, 10000));
    ASSERT_TRUE(waitUntil([&] { return profile->nameLabel()->text() == QLatin1String("Alice Cooper"); }, 10000))
        << "reloaded after the editor closed";
    EXPECT_EQ(app->overlay()->currentSnackBarText(), QStringLiteral("Profile saved"));
}

TEST_F(ProfileAppTest, WideEditOpensInTheRightPaneAndLogoutNeedsAYes)
{
    ProfilePage* profile = openProfile(1000);
    ASSERT_NE(profile, nullptr);
    profile->menuRow(ProfileMenuItem::editProfile)->click();
    ASSERT_NE(rightPaneEditor(), nullptr);
    EXPECT_EQ(router.location(), QStringLiteral("/profile")) << "the router stays";

    QTest::mouseClick(profile->logoutButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return app->overlay()->modalCount() == 1; }));
    auto* dialog = qobject_cast<AlertDialogContent*>(app->overlay()->topContent());
    ASSERT_NE(dialog, nullptr);
    // Action 1 confirms and action 0 cancels. The sign-in state is waited for before the route, so
    // a failure shows whether the sign-out or the move to the login page did not happen.
    QTest::mouseClick(dialog->action(1), Qt::LeftButton);
    ASSERT_TRUE(
        waitUntil([&] { return std::holds_alternative<AuthNotAuthenticated>(app->authBloc()->state()); }, 10000));
    ASSERT_TRUE(waitUntil([&] { return router.top().pageId == Pages::login; }, 10000));
}

// Sign-out empties the store: the dialog names how many of the user's messages were never sent
// (sending, unconfirmed or refused; not one the server answered), in the user's language.
TEST_F(ProfileAppTest, TheSignOutDialogNamesTheMessagesThatWouldBeLost)
{
    LocalDatabase& store = LocalDatabase::instance();
    // Taken once after the sign-in and passed with every write below, so that all four messages
    // belong to the same session.
    const StoreGeneration session = store.generation();
    // Stores a message as sending and marks one attempt to send it, waiting for both, so the
    // caller can settle or confirm it straight away. The returned message is a separate copy that
    // may be changed freely.
    const auto outgoing = [&](const char* id, const char* text) {
        Message::Data d;
        d.id = QString::fromLatin1(id);
        d.chatId = QStringLiteral("1");
        d.senderId = 1;
        d.content = QString::fromLatin1(text);
        d.sentAt = DateTime::now();
        d.status = MessageStatus::sending;
        test::awaitTask(store.storeOutgoing({Message(d)}, session));
        test::awaitTask(store.markSendAttempt(d.id, session));
        return Message(d);
    };
    outgoing("local-sending", "still on its way");
    outgoing("local-unconfirmed", "no answer came");
    // The flag tells the two failures apart: false for a send that got no answer, true for one the
    // server refused. Both still count as unsent.
    test::awaitTask(store.settleFailedSend(QStringLiteral("local-unconfirmed"), false, {}, session));
    outgoing("local-refused", "the server said no");
    test::awaitTask(store.settleFailedSend(QStringLiteral("local-refused"), true, {}, session));
    // The confirmed copy takes the server's id and the sent status, while confirmSend finds the
    // stored message by its local id. Of the four messages one is thus answered, which leaves
    // sending, unconfirmed and refused: 3.
    Message::Data answered = outgoing("local-answered", "this one arrived").data();
    answered.id = QStringLiteral("9001");
    answered.status = MessageStatus::sent;
    test::awaitTask(store.confirmSend(QStringLiteral("local-answered"), Message(answered), {}, session));

    ProfilePage* profile = openProfile(1000);
    ASSERT_NE(profile, nullptr);
    // Three also tests the plural rules: Russian and Arabic both have a form for small numbers
    // that differs from the one used for larger ones.
    const struct {
        const char* language;
        QString lost;
    } languages[] = {
        {"en", QStringLiteral("3 unsent messages will be lost.")},
        {"ru", QStringLiteral("3 неотправленных сообщения будут потеряны.")},
        {"ar", QStringLiteral("ستُفقد 3 رسائل غير مرسلة.")},
    };
    for (const auto& language : languages) {
        SCOPED_TRACE(language.language);
        // The language changes while the window is open. The events are run before the click, so
        // the dialog is built with the new texts.
        AppLocalizations::load(LocaleId(QString::fromLatin1(language.language)));
        drainEvents();
        QTest::mouseClick(profile->logoutButton(), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return app->overlay()->modalCount() == 1; }));
        auto* dialog = qobject_cast<AlertDialogContent*>(app->overlay()->topContent());
        ASSERT_NE(dialog, nullptr);
        QStringList texts;
        // The sentence may stand in any label of the dialog, so all their texts are joined and
        // searched.
        for (const QLabel* label : dialog->findChildren<QLabel*>())
            texts << label->text();
        EXPECT_TRUE(texts.join(u'\n').contains(language.lost)) << texts.join(u'|').toStdString();
        QTest::mouseClick(dialog->action(0), Qt::LeftButton);  // Cancel
        // Without this wait the next pass could find the old dialog still counted and read its
        // texts in the previous language.
        ASSERT_TRUE(waitUntil([&] { return app->overlay()->modalCount() == 0; }));
    }
    AppLocalizations::load(LocaleId(QStringLiteral("en")));
    // Three cancelled dialogs must leave the user signed in.
    EXPECT_TRUE(std::holds_alternative<Authenticated>(app->authBloc()->state()));
}

TEST_F(ProfileAppTest, AnotherUsersProfileOnAWideWindowKeepsBothPanes)
{
    ASSERT_NE(openProfile(1280), nullptr);
    router.go(QStringLiteral("/chats"));
    ASSERT_TRUE(waitUntil([&] { return router.top().pageId == Pages::chatsList; }));
    // Bob's profile opened from the Old Town chat in the right pane, as the chat does it.
    RightPanelController& panel = *app->pageContext().navigator->rightPanel();
    const Destination oldTownChat = routes::chat(QStringLiteral("1"), QStringLiteral("Old Town"));
    // The chat becomes the only page in the pane, depth 1. The profile pushed on it makes 2 and
    // the direct chat 3; popPage returns to 2, and the Old Town row ends at 1.
    panel.replaceWith(panel.buildPage(oldTownChat.pageId, oldTownChat.state), QStringLiteral("1"));
    UserProfileArguments bob;
    bob.username = QStringLiteral("bob");
    bob.userId = 2;
    bob.fromChatId = QStringLiteral("1");
    const Destination bobsProfile = routes::userProfile(std::move(bob));
    auto* profile = qobject_cast<UserProfilePage*>(panel.buildPage(bobsProfile.pageId, bobsProfile.state));
    ASSERT_NE(profile, nullptr);
    // Not awaited, since the test has to go on while the profile is open.
    detached(panel.pushOnTop(profile), QStringLiteral("profile"));
    ASSERT_TRUE(waitUntil([&] { return profile->chatsBlock()->isVisible(); }, 10000));
    RightPane* pane = panel.pane();
    ASSERT_EQ(pane->depth(), 2);

    QTest::mouseClick(profile->directMessageButton(), Qt::LeftButton);
    // The Old Town chat lower in the pane does not satisfy this, as only the top page is looked
    // at.
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<ChatScreen*>(pane->topPage()) != nullptr; }));
    EXPECT_EQ(pane->depth(), 3);
    EXPECT_TRUE(pane->isVisible()) << "two panes stay";
    EXPECT_EQ(router.top().pageId, Pages::chatsList);
    ASSERT_TRUE(panel.popPage());
    ASSERT_EQ(pane->topPage(), profile);

    // The row of the chat the profile came from goes back to that chat.
    auto* rows = profile->chatsBlock()->findChild<ProfileRowList*>();
    ASSERT_NE(rows, nullptr);
    // Stays -1 when no row has the title, which the assertion below catches before the index is
    // used.
    int oldTown = -1;
    for (int i = 0; i < rows->count(); ++i)
        if (rows->titleAt(i) == QLatin1String("Old Town"))
            oldTown = i;
    ASSERT_GE(oldTown, 0);
    // The rows are areas of one list widget, so the click goes to the list at the middle of the
    // row's rectangle.
    QTest::mouseClick(rows, Qt::LeftButton, {}, rows->rowRect(oldTown).center());
    // The depth tells going back from opening the chat again: a second Old Town chat on top would
    // also be a ChatScreen, but at depth 3.
    ASSERT_TRUE(waitUntil([&] { return pane->depth() == 1; }));
    EXPECT_NE(qobject_cast<ChatScreen*>(pane->topPage()), nullptr);
    EXPECT_EQ(router.top().pageId, Pages::chatsList);
    // The chat screens go while the services they end with are still there.
    panel.clearPanel();
    // Objects released with deleteLater live until this kind of event is delivered. Sending it
    // here destroys them now and not during TearDown.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(ProfileAppTest, TheBackKeysLeaveTheWalletOpenedFromTheTabOnANarrowWindow)
{
    ASSERT_NE(openProfile(400), nullptr);
    // The wallet is gone to, not pushed over the profile, so back leads to the chats, where the
    // router starts, and not to the profile tab.
    router.goNamed(QStringLiteral("wallet"));
    ASSERT_TRUE(waitUntil([&] { return router.top().pageId == Pages::wallet; }, 10000));
    drainEvents();
    QTest::keyClick(app.get(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return router.location() == QLatin1String("/chats"); }, 10000));
    // Opened a second time so that Alt+Left is tried from the same place as Escape.
    router.goNamed(QStringLiteral("wallet"));
    ASSERT_TRUE(waitUntil([&] { return router.top().pageId == Pages::wallet; }, 10000));
    drainEvents();
    QTest::keyClick(app.get(), Qt::Key_Left, Qt::AltModifier);
    EXPECT_TRUE(waitUntil([&] { return router.location() == QLatin1String("/chats"); }, 10000));
}

// The wallet row follows the balance the badge shows after a spend, and the card follows a save
// made in the right pane without waiting for the editor to close.
TEST_F(ProfileAppTest, TheProfileFollowsASpendAndASaveInTheRightPaneAtOnce)
{
    ProfilePage* profile = openProfile(1000);
    ASSERT_NE(profile, nullptr);
    const AppLocalizations l10n = AppLocalizations::current();
    // Read from the server, so the test does not depend on the seeded amount.
    const qint64 before = server.balanceOf(1);
    ASSERT_TRUE(waitUntil(
        [&] { return profile->menuRow(ProfileMenuItem::wallet)->title() == l10n.vantlesBalanceProfile(before); },
        10000));

    // Sent through the API and not through a page, so no editor is involved that could refresh the
    // profile itself.
    test::awaitTask(api.updateMyUsername(QStringLiteral("alice_two")));  // a paid change
    // Had the change cost nothing, the row would already show the expected text and the check
    // further down would prove nothing.
    ASSERT_LT(server.balanceOf(1), before);
    // The wallet learns the new balance from the server (as after a sign-in or a balance frame).
    auto wallet = sl().get<WalletBloc>();
    wallet->add(LoadWalletEvent{});
    // The wallet's own state is checked first, then the row, so a failure shows which of the two
    // did not follow.
    ASSERT_TRUE(
        waitUntil([&] { return WalletBloc::balanceText(wallet->state()) == QString::number(server.balanceOf(1)); }));
    EXPECT_TRUE(waitUntil(
        [&] {
            return profile->menuRow(ProfileMenuItem::wallet)->title() ==
                   l10n.vantlesBalanceProfile(server.balanceOf(1));
        },
        10000))
        << profile->menuRow(ProfileMenuItem::wallet)->title().toStdString();

    profile->menuRow(ProfileMenuItem::editProfile)->click();
    EditProfilePage* edit = rightPaneEditor();
    ASSERT_NE(edit, nullptr);
    edit->nameField()->setText(QStringLiteral("Alice Cooper"));
    QTest::keyClick(edit->nameField(), Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return profile->nameLabel()->text() == QLatin1String("Alice Cooper"); }, 10000))
        << profile->nameLabel()->text().toStdString();
    // The location never left the profile, so the new name did not come from opening the page
    // again.
    EXPECT_EQ(router.location(), QStringLiteral("/profile"));
}

// A username changed or restored in the right pane's editor shows in the profile's header at once.
TEST_F(ProfileAppTest, TheHeaderFollowsAUsernameChangeAndRestoreAtOnce)
{
    ProfilePage* profile = openProfile(1000);
    ASSERT_NE(profile, nullptr);
    // Kept as displayed, so the text after the restore can be compared with exactly what stood
    // there before.
    const QString before = profile->usernameLabel()->text();
    profile->menuRow(ProfileMenuItem::editProfile)->click();
    EditProfilePage* edit = rightPaneEditor();
    ASSERT_NE(edit, nullptr);
    edit->changeUsernameButton()->click();
    OverlayHost* host = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        // The window can hold more than one overlay host, so the dialog is looked for by its modal
        // count. A host already found is kept when a later one has no dialog.
        for (OverlayHost* h : app->findChildren<OverlayHost*>())
            host = h->modalCount() == 1 ? h : host;
        return host != nullptr;
    }));
    auto* field = host->topContent()->findChild<QLineEdit*>(QStringLiteral("usernameInput"));
    ASSERT_NE(field, nullptr);
    // The keys are typed as a user would type them, not set as text, so the input must start empty
    // or fully selected for the name to come out right.
    QTest::keyClicks(field, QStringLiteral("alice_renamed"));
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return edit->usernameField()->text() == QLatin1String("alice_renamed"); }, 10000));
    // The editor's field holds the bare name and the header its handle form, so the expected text
    // goes through usernameHandle.
    EXPECT_TRUE(waitUntil([&] {
        return profile->usernameLabel()->text() == usernameHandle(QStringLiteral("alice_renamed"));
    })) << "changed: "
        << profile->usernameLabel()->text().toStdString();

    ASSERT_TRUE(waitUntil([&] { return edit->historyBlock()->isVisible(); }, 10000));
    // The name shown before the change is expected back, so the button found has to be the one for
    // that name.
    auto* restore = edit->historyBlock()->findChild<QPushButton*>(QStringLiteral("restoreUsername"));
    ASSERT_NE(restore, nullptr);
    restore->click();
    ASSERT_TRUE(waitUntil([&] { return edit->usernameField()->text() != QLatin1String("alice_renamed"); }, 10000));
    EXPECT_TRUE(waitUntil([&] { return profile->usernameLabel()->text() == before; }))
        << "restored: " << profile->usernameLabel()->text().toStdString();
}

// A server that does not answer the profile keeps the kept profile on screen, and Log Out in reach.
TEST_F(ProfileAppTest, AHungServerShowsTheKeptProfileAtOnce)
{
    // Held before the window is built, so the page's first request is caught as well. The profile
    // that openProfile waits for can then only come from what was kept on the device.
    server.holdAnswers(QStringLiteral("/api/users/me"));
    ProfilePage* profile = openProfile(1280);
    ASSERT_NE(profile, nullptr) << "still spinning";
    // Proves that a request really is waiting; otherwise the checks below could pass without the
    // page having asked at all.
    ASSERT_TRUE(waitUntil([&] { return server.heldAnswers(QStringLiteral("/api/users/me")) >= 1; }));
    drainEvents();
    EXPECT_EQ(profile->mode(), QStringLiteral("content")) << "while the fetch waits";
    EXPECT_EQ(profile->nameLabel()->text(), QStringLiteral("Alice"));
    // Asks whether the button is shown within the page, whatever the state of the windows around
    // it.
    EXPECT_TRUE(profile->logoutButton()->isVisibleTo(profile));
    server.releaseAnswers(QStringLiteral("/api/users/me"));
    drainEvents();
    EXPECT_EQ(profile->mode(), QStringLiteral("content"));
    EXPECT_FALSE(profile->errorBanner()->isVisibleTo(profile));
}

// Wide: a snack bar sits over the right pane, so the navigation beside it still takes clicks.
TEST_F(ProfileAppTest, SnackBarsStayInTheContentPaneAndTheNavigationTakesClicks)
{
    ASSERT_NE(openProfile(1280), nullptr);
    router.go(QStringLiteral("/notifications"));
    MainLayout* layout = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            // The layout may be the top page itself or lie inside it, so both are tried. Its right
            // pane must exist before the positions below are measured.
            QWidget* top = app->pageStack()->topPage();
            layout = qobject_cast<MainLayout*>(top);
            if (!layout && top)
                layout = top->findChild<MainLayout*>();
            return layout && layout->isVisible() && layout->isWide() && layout->rightPane() &&
                   router.location() == QLatin1String("/notifications");
        },
        10000));
    drainEvents();
    SnackBar note;
    // Long enough to push the bar to its full width; a short note might fit inside the pane by
    // chance.
    note.text = QString(200, QLatin1Char('x'));
    app->overlay()->showSnackBar(note);
    QWidget* bar = app->overlay()->currentSnackBar();
    ASSERT_NE(bar, nullptr);
    // Both rectangles are converted to window coordinates, because each widget's own position is
    // relative to its parent. The bar must lie wholly inside the pane.
    const QRect pane(layout->rightPane()->mapTo(app.get(), QPoint(0, 0)), layout->rightPane()->size());
    const QRect shown(bar->mapTo(app.get(), QPoint(0, 0)), bar->size());
    EXPECT_TRUE(pane.contains(shown)) << "pane " << pane.x() << "," << pane.width() << " bar " << shown.x() << ","
                                      << shown.width();

    NavigationBar* nav = layout->navigationBar();
    // The profile is the last tab.
    QToolButton* profileTab = nav->button(nav->count() - 1);
    // The tab's edge towards the pane: where a snack bar centred in the window lay.
    const QPoint at = profileTab->mapTo(app.get(), QPoint(profileTab->width() - 4, profileTab->height() / 2));
    // Gives the child lying on top at that point, so a bar covering the tab would be found in its
    // place. For a tab of 80 by 56 the point is (76, 28) in the tab's own coordinates.
    QWidget* hit = app->childAt(at);
    ASSERT_NE(hit, nullptr);
    EXPECT_TRUE(hit == profileTab || profileTab->isAncestorOf(hit)) << hit->metaObject()->className();
    // The click goes to the widget that was hit, not to the tab by name: QTest delivers to the
    // widget it is given, even if another one covers it.
    QTest::mouseClick(hit, Qt::LeftButton, {}, hit->mapFrom(app.get(), at));
    EXPECT_TRUE(waitUntil([&] { return router.location() == QLatin1String("/profile"); }, 10000));
}

// Saving the editor leads back to the profile it was opened from, not to what was open before the
// profile tab: on a wide window the chat that stood in the right pane is not shown again.
TEST_F(ProfileAppTest, SavingTheEditorReturnsToTheProfileItWasOpenedFrom)
{
    // The page of a kind the user sees: pages replaced or closed may linger until deleted.
    const auto shownPage = [this]<typename T>(T*) -> T* {
        // The pointer argument is not read; callers pass a typed null only to choose T.
        for (T* page : app->findChildren<T*>())
            if (page->isVisible())
                return page;
        return nullptr;
    };
    for (const int width : {1280, 400}) {
        SCOPED_TRACE(width);
        ASSERT_NE(openProfile(width), nullptr);
        router.go(QStringLiteral("/chats"));
        ASSERT_TRUE(waitUntil([&] { return router.top().pageId == Pages::chatsList; }));
        // A chat open first: beside the list on a wide window, over it on a narrow one.
        const Destination oldTownChat = routes::chat(QStringLiteral("1"), QStringLiteral("Old Town"));
        RightPanelController& panel = *app->pageContext().navigator->rightPanel();
        if (isWideWidth(width))
            panel.replaceWith(panel.buildPage(oldTownChat.pageId, oldTownChat.state), QStringLiteral("1"));
        else
            detached(app->pageContext().navigator->pushTo(oldTownChat), QStringLiteral("chat"));
        // This also finds a hidden chat, so it shows only that the chat has been created.
        ASSERT_TRUE(waitUntil([&] { return app->findChild<ChatScreen*>() != nullptr; }));
        if (!isWideWidth(width))
            router.pop();  // back to the list, where the tabs are

        // The profile tab, as the user reaches it.
        MainLayout* layout = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            layout = shownPage(static_cast<MainLayout*>(nullptr));
            return layout != nullptr;
        }));
        NavigationBar* tabs = layout->navigationBar();
        QTest::mouseClick(tabs->button(tabs->count() - 1), Qt::LeftButton);
        ProfilePage* profile = nullptr;
        ASSERT_TRUE(waitUntil(
            [&] {
                profile = shownPage(static_cast<ProfilePage*>(nullptr));
                return profile && profile->mode() == QLatin1String("content");
            },
            10000));
        profile->menuRow(ProfileMenuItem::editProfile)->click();
        // Saving may delete the editor at any moment. The guarded pointer then turns null, so the
        // wait below can accept either a deleted or a hidden editor.
        QPointer<EditProfilePage> edit;
        ASSERT_TRUE(waitUntil(
            [&] {
                edit = shownPage(static_cast<EditProfilePage*>(nullptr));
                return edit && edit->isInitialized();
            },
            10000));
        // The width makes the name different in each pass, "Alice 1280" and then "Alice 400", so a
        // name saved by the first pass cannot satisfy the second.
        edit->nameField()->setText(QStringLiteral("Alice %1").arg(width));
        QTest::mouseClick(edit->saveButton(), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return !edit || !edit->isVisible(); }, 10000));
        EXPECT_EQ(router.top().pageId, Pages::profile);
        EXPECT_TRUE(profile->isVisible());
        // A narrow window may have no pane or a hidden one, so the pane is checked only where the
        // user can see it. Depth 1 means that nothing is stacked in it.
        if (RightPane* pane = panel.pane(); pane && pane->isVisible()) {
            EXPECT_EQ(qobject_cast<ChatScreen*>(pane->topPage()), nullptr) << "the chat open before the profile";
            EXPECT_EQ(pane->depth(), 1);
        }
        ASSERT_TRUE(waitUntil([&] { return profile->nameLabel()->text() == QStringLiteral("Alice %1").arg(width); }));
        // The chat screens go while the services they end with are still there.
        panel.clearPanel();
        // Destroyed here because openProfile would build the next window before releasing this
        // one, and both would then use the same router.
        app.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        drainEvents();
    }
}
