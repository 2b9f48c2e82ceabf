// The profile screens against the stand-in server: alice edits her profile and bob's synced
// chats show the change; the pages are kept as pictures in both themes, three widths and three
// languages.
#include "core/async/detached.h"
#include "core/intl/locale_id.h"
#include "core/layout/right_panel_controller.h"
#include "core/navigation/app_navigator.h"
#include "core/navigation/app_router.h"
#include "core/navigation/app_routes.h"
#include "core/theme/app_theme.h"
#include "data/repositories/auth_user_repository.h"
#include "data/repositories/profile_repository_impl.h"
#include "data/repositories/wallet_repository_impl.h"
#include "domain/usecases/get_profile_usecase.h"
#include "domain/usecases/wallet_usecase.h"
#include "texts/l10n/app_localizations.h"
#include "integration/realtime/realtime_fixture.h"
#include "presentation/bloc/profile/profile_bloc.h"
#include "presentation/bloc/wallet/wallet_bloc.h"
#include "presentation/layout/main_layout.h"
#include "presentation/pages/profile/edit_profile_page.h"
#include "presentation/pages/profile/profile_page.h"
#include "presentation/pages/profile/profile_widgets.h"
#include "presentation/pages/profile/reputation_page.h"
#include "presentation/pages/profile/user_profile_page.h"
#include "presentation/widgets/reputation/reputation_widgets.h"
#include "presentation/widgets/overlay_host.h"
#include "presentation/widgets/pickers/color_picker.h"
#include "presentation/widgets/pickers/emoji_picker.h"
#include "support/await_task.h"
#include "support/recording_navigator.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

using namespace zelmo;
using zelmo::test::drainEvents;
using zelmo::test::waitUntil;

namespace {

class ProfileDevserverTest : public test::RealtimeTest {
protected:
    AppRouter router{appRoutes(), QStringLiteral("/profile")};
    std::shared_ptr<WalletBloc> wallet;
    std::shared_ptr<ProfileBloc> shownBloc;  // the bloc of the last profile page shown

    void SetUp() override
    {
        // The base set-up must come first: it creates api and opens the store, and the wallet bloc
        // below takes both.
        RealtimeTest::SetUp();
        AppLocalizations::load(LocaleId(QStringLiteral("en")));
        signIn(1);  // alice
        wallet = std::make_shared<WalletBloc>(
            std::make_shared<WalletUsecase>(std::make_shared<WalletRepositoryImpl>(api)), db);
        // The load is only started here. showProfile() waits for WalletLoaded before anything
        // depends on the balance.
        wallet->add(LoadWalletEvent{});
    }
    void TearDown() override
    {
        // The bloc and the pane go first, while the socket and sync service still exist; the base
        // tear-down resets those two. Draining the events in between lets work that is already
        // queued run before they are gone.
        wallet->close();
        panel->discardPane();
        // Theme, language and direction outlive the test object. Without this reset, a test that
        // stopped halfway through its dark or Arabic round would hand those settings to the next
        // one.
        AppTheme::apply(*qApp, AppTheme::light());
        AppLocalizations::load(LocaleId(QStringLiteral("en")));
        qApp->setLayoutDirection(Qt::LeftToRight);
        drainEvents();
        RealtimeTest::TearDown();
    }

    // Makes a separate bloc on each call, with its profile load already requested but not
    // finished. Callers have to wait on the page built over it.
    std::shared_ptr<ProfileBloc> newBloc()
    {
        auto bloc = std::make_shared<ProfileBloc>(
            std::make_shared<GetProfileUsecase>(std::make_shared<AuthUserRepository>(api)));
        bloc->add(LoadProfileEvent{});
        return bloc;
    }

    // What the edit pages were closed through.
    std::shared_ptr<test::RecordingNavigator> editNav = std::make_shared<test::RecordingNavigator>();
    // The pane the shell shows, shared by the navigators of one window.
    std::shared_ptr<RightPanelController> panel = std::make_shared<RightPanelController>();

    // Returns an unparented page that the caller must place: tests hold it in a unique_ptr or push
    // it onto the panel. The language is only reported to the page, and choosing another one does
    // nothing, so the application's language stays as the test set it.
    EditProfilePage* editPage(QString uiLanguage = QStringLiteral("en"))
    {
        EditProfilePage::Dependencies d;
        d.bloc = newBloc();
        d.closeBlocWithPage = true;
        d.usernames = UsernameService::over(std::make_shared<ProfileRepositoryImpl>(api));
        d.currentLanguage = [uiLanguage] { return uiLanguage; };
        d.setLanguage = [](const QString&) {};
        return new EditProfilePage(PageContext{editNav}, std::move(d));
    }

    // Shows the profile inside the full shell at the given width and returns once both the profile
    // and the wallet have loaded. The waits use EXPECT because gtest's ASSERT macros cannot be
    // used in a function that returns a value; after a timeout the caller still gets a layout,
    // with the failure recorded.
    std::unique_ptr<MainLayout> showProfile(int width)
    {
        ProfilePage::Dependencies d;
        // Also kept in the fixture so that a test can ask the page on screen to load again. A
        // later call replaces it.
        d.bloc = shownBloc = newBloc();
        d.wallet = wallet;
        d.logout = [] {};
        // A plain pointer into the socket, so the page must be gone before the base tear-down
        // resets the socket. Tests ensure this by holding the layout in a local variable.
        d.connections = &socket->connections();
        // Breaks a circle: the page needs a navigator that knows the layout, and the layout is
        // built from the page. The navigator reads this holder when it is called, and the holder
        // is filled once the layout exists. Before that, and after the layout is destroyed, the
        // QPointer gives null.
        auto shown = std::make_shared<QPointer<QWidget>>();
        auto* page =
            new ProfilePage(PageContext{standardNavigator(
                                router, [shown] { return static_cast<const QWidget*>(shown->data()); }, panel)},
                            std::move(d));
        auto layout = std::make_unique<MainLayout>(page, 3, nullptr, standardNavigator(router, page, panel), nullptr);
        *shown = layout.get();
        new OverlayHost(layout.get());
        layout->resize(width, 900);
        layout->show();
        EXPECT_TRUE(waitUntil([&] { return page->mode() == QLatin1String("content"); }));
        EXPECT_TRUE(waitUntil([&] { return std::holds_alternative<WalletLoaded>(wallet->state()); }));
        drainEvents();
        return layout;
    }

    // Writes the picture under the build directory, replacing one of the same name. The name comes
    // without its extension. Pictures are not compared with anything; only a failed write fails
    // the test.
    static void save(QWidget* w, const QString& name)
    {
        const QString dir = QStringLiteral(ZELMO_BINARY_DIR) + QStringLiteral("/artifacts/profile");
        QDir().mkpath(dir);
        EXPECT_TRUE(w->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"))) << name.toStdString();
    }
};

}  // namespace

TEST_F(ProfileDevserverTest, AnEditReachesTheServerAndAnotherUsersSyncedChat)
{
    std::unique_ptr<EditProfilePage> page(editPage());
    new OverlayHost(page.get());
    page->resize(400, 900);
    page->show();
    ASSERT_TRUE(waitUntil([&] { return page->isInitialized(); }));
    EXPECT_EQ(page->nameField()->text(), QStringLiteral("Alice"));
    EXPECT_EQ(page->emojiPicker()->selectedEmoji(), QStringLiteral("🦊"));

    // The surrounding spaces are deliberate: the server is expected to hold "Alice B", so the name
    // must be trimmed on its way there.
    page->nameField()->setText(QStringLiteral("  Alice B "));
    page->bioField()->setPlainText(QStringLiteral("Maps and coffee"));
    // indexOf gives -1 when the emoji is not offered, and the assertion stops the test before that
    // reaches cellRect().
    const int panda = int(page->emojiPicker()->emojis().indexOf(QStringLiteral("🐼")));
    ASSERT_GE(panda, 0);
    page->emojiPicker()->setExpanded(true, false);
    drainEvents();
    QTest::mouseClick(page->emojiPicker(), Qt::LeftButton, {}, page->emojiPicker()->cellRect(panda).center());
    // Swatch 6 is the colour expected back from the server as #1565C0, so a change in the
    // palette's order breaks the check below.
    QTest::mouseClick(page->colorPicker(), Qt::LeftButton, {}, page->colorPicker()->swatchRect(6).center());
    QTest::mouseClick(page->saveButton(), Qt::LeftButton);
    // The recorded close is the signal that the server can be asked; reading earlier could still
    // find the old profile. Full equality also rules out any other navigation.
    ASSERT_TRUE(waitUntil([&] { return editNav->lines() == QStringList{"close"}; }));

    const User stored = test::awaitTask(api->getCurrentUser());
    EXPECT_EQ(stored.name(), QStringLiteral("Alice B"));
    EXPECT_EQ(stored.bio(), QStringLiteral("Maps and coffee"));
    EXPECT_EQ(stored.avatarEmoji(), QStringLiteral("🐼"));
    EXPECT_EQ(stored.avatarColor(), QStringLiteral("#1565C0"));
    EXPECT_EQ(stored.reputationScore(), 140) << "what was not edited stays";

    // Bob's sync brings the direct chat with alice's new look.
    signIn(2);
    // Nothing in this test has synced as alice, so the chats read below come from bob's sync.
    test::awaitTask(sync->initialize(2));
    ASSERT_TRUE(waitUntil(
        [&] {
            // Each poll reads the store again. Chats without a peer are skipped, and the first one
            // whose peer is user 1 decides the result.
            for (const Chat& c : test::awaitTask(db.getChats()))
                if (c.peer() && c.peer()->data().id == 1)
                    return c.peer()->data().avatarEmoji == QStringLiteral("🐼");
            return false;
        },
        10000));
}

// Offline, the kept profile says the server could not be reached; when the connection returns the
// profile is loaded again and the message goes.
TEST_F(ProfileDevserverTest, TheOfflineMessageGoesOnceTheConnectionReturns)
{
    // The sync service brings up the socket, and the test waits until the server counts it.
    // Otherwise dropConnections() below might have nothing to drop.
    test::awaitTask(sync->initialize(1));
    ASSERT_TRUE(waitUntil([&] { return server.socketCount() >= 1; }, 10000));
    auto layout = showProfile(400);
    auto* page = layout->findChild<ProfilePage*>();
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(page->errorBanner()->isVisibleTo(page));

    // The client is pointed away before the drop. In the other order a quick reconnect could reach
    // the real server, and the page would never be offline.
    pointClientAt(unusedOrigin());
    server.dropConnections();
    shownBloc->add(LoadProfileEvent{});
    ASSERT_TRUE(waitUntil([&] { return page->errorBanner()->isVisibleTo(page); }, 10000)) << page->mode().toStdString();
    EXPECT_EQ(page->errorBannerText()->text(), AppLocalizations::current().failureNoConnection());

    // Counted before the way back is opened. The test sends no load event after this, so a higher
    // count proves that the returning connection caused a new request and the banner was not
    // merely hidden.
    const int loads = requestsTo(QStringLiteral("GET"), QStringLiteral("/api/users/me"));
    pointClientAt(server.origin());
    ASSERT_TRUE(waitUntil([&] { return !page->errorBanner()->isVisibleTo(page); }, 15000));
    EXPECT_GT(requestsTo(QStringLiteral("GET"), QStringLiteral("/api/users/me")), loads);
    EXPECT_EQ(page->mode(), QStringLiteral("content"));
}

TEST_F(ProfileDevserverTest, UsernameChangeAndRestoreKeepTheHistory)
{
    std::unique_ptr<EditProfilePage> page(editPage());
    auto* host = new OverlayHost(page.get());
    page->resize(400, 900);
    page->show();
    ASSERT_TRUE(waitUntil([&] { return page->isInitialized(); }));
    // Changes the name behind the open page's back, so the server has seen alice, then alice_new,
    // and the dialog adds alice_b. That leaves two earlier names to restore.
    test::awaitTask(api->updateMyUsername(QStringLiteral("alice_new")));
    QTest::mouseClick(page->changeUsernameButton(), Qt::LeftButton);
    drainEvents();
    ASSERT_EQ(host->modalCount(), 1);
    auto* field = host->topContent()->findChild<QLineEdit*>(QStringLiteral("usernameInput"));
    ASSERT_NE(field, nullptr);
    QTest::keyClicks(field, QStringLiteral("alice_b"));
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return host->modalCount() == 0; }));
    // The page takes the new name when the dialog's answer reaches it, a turn after it closes.
    EXPECT_TRUE(waitUntil([&] { return page->usernameField()->text() == QLatin1String("alice_b"); }))
        << page->usernameField()->text().toStdString();
    ASSERT_TRUE(waitUntil([&] { return page->historyBlock()->isVisible(); }));
    save(page.get(), QStringLiteral("edit_profile_history_400_light_en"));
    auto* restore = page->historyBlock()->findChild<QPushButton*>(QStringLiteral("restoreUsername"));
    ASSERT_NE(restore, nullptr);
    QTest::mouseClick(restore, Qt::LeftButton);
    // The restored name may be alice or alice_new, depending on which button findChild returns.
    // Since alice_b shares the prefix too, the wait must rule it out before the prefix check means
    // anything.
    ASSERT_TRUE(waitUntil([&] { return page->usernameField()->text() != QLatin1String("alice_b"); }));
    EXPECT_TRUE(page->usernameField()->text().startsWith(QLatin1String("alice")));
}

TEST_F(ProfileDevserverTest, Screenshots)
{
    // Two themes, four languages and three widths make 24 rounds. Settings are applied before the
    // pages are built, so each page is constructed under them.
    for (const char* theme : {"light", "dark"}) {
        for (const char* lang : {"en", "ru", "ar", "hi"}) {
            AppTheme::apply(*qApp,
                            QLatin1String(theme) == QLatin1String("dark") ? AppTheme::dark() : AppTheme::light());
            AppLocalizations::load(LocaleId(QString::fromLatin1(lang)));
            qApp->setLayoutDirection(QLatin1String(lang) == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);
            drainEvents();
            for (int width : {400, 800, 1280}) {
                auto layout = showProfile(width);
                // For example, width 800 in dark Arabic gives "800_dark_ar", and the picture
                // becomes profile_and_edit_800_dark_ar.png.
                const QString suffix =
                    QStringLiteral("%1_%2_%3").arg(width).arg(QLatin1String(theme), QLatin1String(lang));
                if (width >= 800) {
                    EditProfilePage* edit = editPage(QString::fromLatin1(lang));
                    // The push is left running instead of being awaited, so the edit page can be
                    // waited for and pictured while it is in the pane. The layout's navigator
                    // shares this panel, so one grab shows both pages.
                    detached(panel->pushOnTop(edit), QStringLiteral("edit in pane"));
                    EXPECT_TRUE(waitUntil([&] { return edit->isInitialized(); }));
                    drainEvents();
                    save(layout.get(), QStringLiteral("profile_and_edit_") + suffix);
                } else {
                    save(layout.get(), QStringLiteral("profile_") + suffix);
                    if (auto* scroll = layout->findChild<QScrollArea*>(QStringLiteral("profileContent"))) {
                        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
                        drainEvents();
                        save(layout.get(), QStringLiteral("profile_end_") + suffix);
                    }
                    // At 400 the edit page is shown as a window of its own and gets a separate
                    // picture.
                    std::unique_ptr<EditProfilePage> edit(editPage(QString::fromLatin1(lang)));
                    edit->resize(400, 1100);
                    edit->show();
                    EXPECT_TRUE(waitUntil([&] { return edit->isInitialized(); }));
                    drainEvents();
                    save(edit.get(), QStringLiteral("edit_profile_") + suffix);
                }
                layout.reset();
                // The panel outlives the layout, so an edit page left in it would still be there
                // in the next round.
                panel->discardPane();
                drainEvents();
            }
        }
    }
}

TEST_F(ProfileDevserverTest, ReputationPageShowsTheSeededEvents)
{
    // One repository serves all four pages; the callback holds a shared pointer to it, so it lives
    // as long as any page can ask for events.
    auto events =
        std::make_shared<ProfileRepositoryImpl>(std::make_shared<ApiDataSource>(HttpClient::create(), platform.api()));
    for (const char* theme : {"light", "dark"}) {
        AppTheme::apply(*qApp, QLatin1String(theme) == QLatin1String("dark") ? AppTheme::dark() : AppTheme::light());
        for (int width : {400, 800}) {
            ReputationPage::Dependencies d;
            d.bloc = newBloc();
            d.closeBlocWithPage = true;
            d.fetchEvents = [events]() { return events->myReputationEvents(); };
            ReputationPage page(PageContext{}, std::move(d));
            page.resize(width, 900);
            page.show();
            // Content mode alone is not enough: the meter must also have reached alice's score of
            // 140, or the picture could catch it on the way. The meter is read only once the page
            // is in content mode.
            ASSERT_TRUE(
                waitUntil([&] { return page.mode() == QLatin1String("content") && page.meter()->score() == 140; }));
            EXPECT_EQ(page.eventList()->events().size(), 3);
            EXPECT_FALSE(page.chart()->points().isEmpty());
            drainEvents();
            save(&page, QStringLiteral("reputation_%1_%2").arg(width).arg(QLatin1String(theme)));
        }
    }
}

TEST_F(ProfileDevserverTest, AnotherUsersProfileOpenedFromAChat)
{
    signIn(2);  // bob looks at alice
    UserProfileArguments args;
    args.username = QStringLiteral("alice");
    args.name = QStringLiteral("Alice");
    args.avatarEmoji = QStringLiteral("🦊");
    args.avatarColor = QStringLiteral("#FF9800");
    args.bio = QStringLiteral("Owner of Old Town");
    args.userId = 1;
    args.fromChatId = QStringLiteral("1");
    args.fromChatName = QStringLiteral("Old Town");
    for (const char* theme : {"light", "dark"}) {
        AppTheme::apply(*qApp, QLatin1String(theme) == QLatin1String("dark") ? AppTheme::dark() : AppTheme::light());
        for (int width : {400, 800}) {
            auto nav = std::make_shared<test::RecordingNavigator>();
            UserProfilePage::Dependencies d;
            d.services = UserProfileServices::over(std::make_shared<ProfileRepositoryImpl>(api));
            // Has to agree with the signIn(2) above, as the page learns who is looking only
            // through this callback.
            d.signedInUserId = [] { return std::optional<qint64>(2); };
            UserProfilePage page(PageContext{nav}, std::move(d), args);
            page.resize(width, 1100);
            page.show();
            // The chats and the reputation are waited for separately, so that neither is pictured
            // while still loading.
            ASSERT_TRUE(waitUntil([&] { return page.chatsBlock()->isVisible() && !page.reputation()->isLoading(); }));
            ASSERT_NE(page.directMessageButton(), nullptr);
            drainEvents();
            save(&page, QStringLiteral("user_profile_%1_%2").arg(width).arg(QLatin1String(theme)));
            // Navigation is checked in one of the four rounds, after its picture is taken. The
            // navigator is new in each round, so its list starts empty: returning to the chat the
            // profile came from must record a pop rather than a push, and the direct message then
            // adds its own line.
            if (width == 400 && QLatin1String(theme) == QLatin1String("light")) {
                page.openChat(0);  // Old Town, the chat the profile came from
                EXPECT_EQ(nav->lines(), QStringList{"pop"});
                QTest::mouseClick(page.directMessageButton(), Qt::LeftButton);
                EXPECT_EQ(nav->lines().last(), QStringLiteral("push /chats/dm-1"));
            }
        }
    }
}
