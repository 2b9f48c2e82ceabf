#include "core/di/service_locator.h"
#include "core/locale/locale_service.h"
#include "texts/intl/messages_all.h"
#include "core/navigation/app_router.h"
#include "core/navigation/app_routes.h"
#include "core/navigation/auth_guard.h"
#include "core/navigation/page_stack.h"
#include "core/platform/local_notifications.h"
#include "core/platform/plugin_registry.h"
#include "core/platform/push_messaging.h"
#include "data/local/local_database.h"
#include "data/sync/sync_service.h"
#include "texts/l10n/app_localizations.h"
#include "presentation/di/injection_container.h"
#include "core/layout/right_panel_controller.h"
#include "presentation/layout/main_layout.h"
#include "presentation/my_app.h"
#include "presentation/pages/auth/auth_form_parts.h"
#include "presentation/pages/auth/login_screen.h"
#include "presentation/widgets/overlay_host.h"
#include "core/async/detached.h"
#include "data/datasources/api_data_source.h"
#include "data/datasources/socket_data_source.h"
#include "presentation/update/update_flow.h"
#include "presentation/update/update_install_dialog.h"
#include "services/update/app_update_service.h"
#include "support/app_services.h"
#include "support/await_task.h"
#include "support/event_loop.h"
#include "support/request_settle.h"
#include "support/stand_in_server.h"
#include "dbus_local_notifications.h"
#include "unavailable_services.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <iostream>

using namespace zelmo;
using test::waitUntil;

// The root view against the stand-in server: the sign-in page, a sign-in reaching the
// signed-in shell, the wrong-password message, and a restart that is signed in at once.
class SignInFlowTest : public test::StandInServerTest {
protected:
    void SetUp() override
    {
        platform.package->versionText = QStringLiteral("1.2.3");
        platform.package->build = QStringLiteral("7");
        test::registerAppInfo(platform.device, platform.package);
        // The push set-up that follows a sign-in looks these up, as the host registers them.
        PluginRegistry::instance().add<PushMessaging>(std::make_shared<NoPushMessaging>(),
                                                      QStringLiteral("push_messaging"));
        PluginRegistry::instance().add<LocalNotifications>(std::make_shared<DbusLocalNotifications>(),
                                                           QStringLiteral("local_notifications"));
        AppLocalizations::load(LocaleId(QStringLiteral("en")));
        test::startAppServices();
    }
    void TearDown() override { test::stopAppServices(); }

    std::unique_ptr<MyApp> startApp(AppRouter& router, std::optional<QString> link = std::nullopt)
    {
        MyApp::Options options;
        options.router = &router;
        options.checkForUpdate = [this](QWidget*) { afterFrame << QStringLiteral("update check"); };
        options.handleDeepLink = [this](const QString& l) { afterFrame << QStringLiteral("link ") + l; };
        SignInActions actions;
        actions.startSync = [this](qint64 id) { log << QStringLiteral("sync %1").arg(id); };
        actions.resetSync = [this] { log << QStringLiteral("reset"); };
        options.signInActions = actions;
        auto app = std::make_unique<MyApp>(std::move(link), options);
        app->resize(1000, 760);
        app->show();
        return app;
    }

    // The sign-in form on top, once built.
    static LoginScreen* signInForm(MyApp& app)
    {
        QWidget* top = app.pageStack()->topPage();
        auto* form = qobject_cast<LoginScreen*>(top);
        return form ? form : (top ? top->findChild<LoginScreen*>() : nullptr);
    }

    static bool showsSignedInShell(AppRouter& router, MyApp& app)
    {
        if (router.top().pageId != Pages::chatsList)
            return false;
        // The tab page sits in the main layout, behind the sign-in guard.
        auto* layout = qobject_cast<MainLayout*>(app.pageStack()->topPage());
        auto* guard = layout ? layout->findChild<AuthGuard*>() : nullptr;
        return guard && !guard->showsLoading();
    }

    QStringList log;
    QStringList afterFrame;
};

TEST_F(SignInFlowTest, AfterTheFirstFrameTheLaunchLinkThenTheUpdateCheck)
{
    AppRouter router(appRoutes(), QStringLiteral("/chats"));
    auto app = startApp(router, QStringLiteral("zelmo://chat/oldtown"));
    EXPECT_TRUE(afterFrame.isEmpty());  // nothing before the first frame
    ASSERT_TRUE(waitUntil([&] { return afterFrame.size() == 2; }));
    EXPECT_EQ(afterFrame, (QStringList{"link zelmo://chat/oldtown", "update check"}));

    afterFrame.clear();
    AppRouter second(appRoutes(), QStringLiteral("/chats"));
    auto withoutLink = startApp(second);
    ASSERT_TRUE(waitUntil([&] { return afterFrame.size() == 1; }));
    EXPECT_EQ(afterFrame, (QStringList{"update check"}));
}

TEST_F(SignInFlowTest, SignInWrongPasswordAndRestart)
{
    {
        AppRouter router(appRoutes(), QStringLiteral("/chats"));
        auto app = startApp(router);
        ASSERT_TRUE(waitUntil([&] { return router.top().pageId == Pages::login; }));
        ASSERT_TRUE(waitUntil([&] { return log.contains(QStringLiteral("reset")); }));
        LoginScreen* login = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (login = signInForm(*app)) != nullptr; }));

        login->emailField()->edit()->setText(QStringLiteral("alice@zelmo.test"));
        login->passwordField()->edit()->setText(QStringLiteral("not-her-password"));
        login->signInButton()->click();
        ASSERT_TRUE(waitUntil([&] { return !app->overlay()->currentSnackBarText().isEmpty(); }));
        EXPECT_EQ(app->overlay()->currentSnackBarText(), "Invalid email or password");
        EXPECT_EQ(router.top().pageId, Pages::login);
        EXPECT_EQ(login->emailField()->text(), "alice@zelmo.test");  // the form keeps its values

        login->passwordField()->edit()->setText(QStringLiteral("alice-pass-1"));
        login->signInButton()->click();
        ASSERT_TRUE(waitUntil([&] { return showsSignedInShell(router, *app); }));
        EXPECT_TRUE(log.contains(QStringLiteral("sync 1")));
        // Kept for a look, not compared.
        const QString dir = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("screenshots"));
        QDir().mkpath(dir);
        test::drainEvents();
        EXPECT_TRUE(app->grab().save(dir + QStringLiteral("/signed_in_shell.png")));
    }

    // The next start shows the stored user at once and refreshes afterwards, without building
    // the sign-in form on the way.
    log.clear();
    server.clearRequests();
    struct FormWatch : QObject {
        int events = 0;
        bool eventFilter(QObject* object, QEvent*) override
        {
            events += qobject_cast<LoginScreen*>(object) ? 1 : 0;
            return false;
        }
    } formWatch;
    QCoreApplication::instance()->installEventFilter(&formWatch);
    AppRouter router(appRoutes(), QStringLiteral("/chats"));
    auto app = startApp(router);
    ASSERT_TRUE(waitUntil([&] { return log.size() >= 2 && showsSignedInShell(router, *app); }));
    test::drainEvents();
    QCoreApplication::instance()->removeEventFilter(&formWatch);
    EXPECT_EQ(formWatch.events, 0) << "the sign-in form was built";
    EXPECT_EQ(log, (QStringList{"sync 1", "sync 1"}));  // cached user, then the refreshed one
    ASSERT_TRUE(std::holds_alternative<Authenticated>(app->authBloc()->state()));
}

// A sign-in the server does not answer can be given up: the form comes back without a message,
// and the answer that arrives afterwards signs nobody in: the session it opened is ended at the
// server with its own token, and nothing of it is kept.
TEST_F(SignInFlowTest, ASignInWaitingForTheServerCanBeCancelled)
{
    const QString watcher = server.issueToken(1);
    const auto sessions = [&] {
        QNetworkAccessManager nam;
        QNetworkRequest request(QUrl(server.origin() + QStringLiteral("/api/auth/sessions")));
        request.setRawHeader("Authorization", "Bearer " + watcher.toUtf8());
        QNetworkReply* reply = nam.get(request);
        EXPECT_TRUE(waitUntil([&] { return reply->isFinished(); }));
        const Json answer = Json::parse(reply->readAll().toStdString(), nullptr, false);
        delete reply;
        return answer.contains("data") ? answer["data"].size() : size_t(0);
    };
    const size_t sessionsBefore = sessions();

    AppRouter router(appRoutes(), QStringLiteral("/chats"));
    auto app = startApp(router);
    app->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(app.get()));
    ASSERT_TRUE(waitUntil([&] { return router.top().pageId == Pages::login; }));
    LoginScreen* login = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (login = signInForm(*app)) != nullptr; }));
    EXPECT_FALSE(login->cancelButton()->isVisibleTo(login));

    const QString path = QStringLiteral("/api/auth/login");
    server.holdAnswers(path);
    login->emailField()->edit()->setText(QStringLiteral("alice@zelmo.test"));
    login->passwordField()->edit()->setText(QStringLiteral("alice-pass-1"));
    login->signInButton()->click();
    ASSERT_TRUE(waitUntil([&] { return server.heldAnswers(path) == 1; }));
    EXPECT_TRUE(login->showsLoading());
    ASSERT_TRUE(login->cancelButton()->isVisible());
    EXPECT_EQ(login->cancelButton()->text(), AppLocalizations::current().cancel());
    // Kept for a look, not compared.
    const QString dir = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("screenshots"));
    QDir().mkpath(dir);
    EXPECT_TRUE(app->grab().save(dir + QStringLiteral("/sign_in_cancel.png")));

    // Escape gives it up, as the Cancel button does.
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !login->showsLoading(); }));
    EXPECT_TRUE(std::holds_alternative<AuthNotAuthenticated>(app->authBloc()->state()));
    EXPECT_TRUE(app->overlay()->currentSnackBarText().isEmpty());
    ASSERT_EQ(sessions(), sessionsBefore + 1) << "the server opened a session for the held answer";
    server.releaseAnswers(path);
    ASSERT_TRUE(waitUntil([&] { return sessions() == sessionsBefore; }));
    test::drainEvents();
    EXPECT_FALSE(platform.secureStorage->values.contains(QStringLiteral("jwt_token")));
    EXPECT_FALSE(platform.preferences->values.contains(QStringLiteral("cached_user")));
    EXPECT_EQ(router.top().pageId, Pages::login);

    login->signInButton()->click();
    EXPECT_TRUE(waitUntil([&] { return showsSignedInShell(router, *app); }));
    EXPECT_EQ(sessions(), sessionsBefore + 1);
}

// Signing out leaves the keyboard on the sign-in page: the e-mail field has the focus.
TEST_F(SignInFlowTest, AfterSigningOutTheSignInPageHasTheKeyboard)
{
    AppRouter router(appRoutes(), QStringLiteral("/chats"));
    auto app = startApp(router);
    app->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(app.get()));
    ASSERT_TRUE(waitUntil([&] { return router.top().pageId == Pages::login; }));
    LoginScreen* first = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (first = signInForm(*app)) != nullptr; }));
    first->emailField()->edit()->setText(QStringLiteral("alice@zelmo.test"));
    first->passwordField()->edit()->setText(QStringLiteral("alice-pass-1"));
    first->signInButton()->click();
    ASSERT_TRUE(waitUntil([&] { return showsSignedInShell(router, *app); }));

    app->authBloc()->add(LogoutRequested{});
    ASSERT_TRUE(waitUntil([&] { return router.top().pageId == Pages::login; }));
    LoginScreen* login = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (login = signInForm(*app)) != nullptr; }));
    EXPECT_TRUE(waitUntil([&] { return login->emailField()->edit()->hasFocus(); }))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "no focus");
}

TEST_F(SignInFlowTest, AStoredSignInStartsOneConnectionAndOneSyncForTwoSignedInStates)
{
    signIn(1);
    Json cached = Json::parse(R"({"id":1,"email":"alice@zelmo.test","name":"Alice"})");
    cached["created_at"] = "2026-01-02T03:04:05Z";
    cached["updated_at"] = "2026-01-02T03:04:05Z";
    platform.preferences->values.insert(QStringLiteral("cached_user"), QString::fromStdString(cached.dump()));

    AppRouter router(appRoutes(), QStringLiteral("/chats"));
    MyApp::Options options;
    options.router = &router;
    options.checkForUpdate = [](QWidget*) {};
    int signedInStates = 0;
    MyApp app(std::nullopt, options);
    Subscription counting = app.authBloc()->listen(
        [&](const AuthState& s) { signedInStates += std::holds_alternative<Authenticated>(s) ? 1 : 0; });
    app.show();
    auto count = [&](const QString& path) {
        int n = 0;
        for (const RecordedRequest& r : server.requests())
            n += r.path == path ? 1 : 0;
        return n;
    };
    auto registrations = [&] {
        int n = 0;
        for (const RecordedFrame& f : server.receivedFrames())
            n += f.frame.value("type", "") == "register_user" ? 1 : 0;
        return n;
    };
    // The sign-in sync, and the catch-up after the socket's first registration (which completes after it began).
    ASSERT_TRUE(waitUntil([&] { return signedInStates == 2 && registrations() >= 1 && count("/api/sync") >= 2; }));
    // The unread count likewise: the sign-in's, and the catch-up after the socket's first handshake.
    ASSERT_TRUE(waitUntil([&] { return count("/api/wallet") >= 1 && count("/api/notifications/unread-count") >= 2; }));
    test::drainEvents();
    EXPECT_EQ(registrations(), 1);
    EXPECT_EQ(count("/api/sync"), 2);
    EXPECT_EQ(server.socketCount(), 1);
    // Two signed-in states, one request each: the answers do not change between them.
    EXPECT_EQ(count("/api/wallet"), 1);
    EXPECT_EQ(count("/api/notifications/unread-count"), 2);

    test::awaitTask(sl().get<SyncService>()->reset());
    EXPECT_TRUE(waitUntil([&] { return server.socketCount() == 0; }));
}

namespace {

void storeSignIn(test::FakePlatform& platform, const QString& token)
{
    platform.secureStorage->values.insert(QStringLiteral("jwt_token"), token);
    Json cached = Json::parse(R"({"id":1,"email":"alice@zelmo.test","name":"Alice"})");
    cached["created_at"] = "2026-01-02T03:04:05Z";
    cached["updated_at"] = "2026-01-02T03:04:05Z";
    platform.preferences->values.insert(QStringLiteral("cached_user"), QString::fromStdString(cached.dump()));
}

}  // namespace

// A session the server ends takes the user to the sign-in page with nothing of the account kept:
// a refused socket handshake, a refused request, and a start with a token the server does not know.
TEST_F(SignInFlowTest, ASessionTheServerEndsLandsOnTheSignInPage)
{
    const auto startSignedIn = [&](AppRouter& router) {
        MyApp::Options options;  // the real per-user machinery: sync, socket, wallet
        options.router = &router;
        options.checkForUpdate = [](QWidget*) {};
        options.handleDeepLink = [](const QString&) {};
        auto app = std::make_unique<MyApp>(std::nullopt, options);
        app->resize(1000, 760);
        app->show();
        return app;
    };
    const auto signedOutCompletely = [&](AppRouter& router, MyApp& app) {
        return router.top().pageId == Pages::login && signInForm(app) &&
               std::holds_alternative<AuthNotAuthenticated>(app.authBloc()->state()) &&
               !platform.secureStorage->values.contains(QStringLiteral("jwt_token")) &&
               !platform.preferences->values.contains(QStringLiteral("cached_user"));
    };

    // The socket: its next handshake is refused once the sessions are revoked.
    storeSignIn(platform, server.issueToken(1));
    {
        AppRouter router(appRoutes(), QStringLiteral("/chats"));
        auto app = startSignedIn(router);
        ASSERT_TRUE(waitUntil([&] { return showsSignedInShell(router, *app) && server.socketCount() == 1; }, 10000));
        ASSERT_TRUE(waitUntil([&] { return !test::awaitTask(LocalDatabase::instance().getChats()).isEmpty(); }, 10000));
        server.revokeSessions(1);
        server.dropConnections();
        ASSERT_TRUE(waitUntil([&] { return signedOutCompletely(router, *app); }, 10000));
        ASSERT_TRUE(waitUntil([&] { return test::awaitTask(LocalDatabase::instance().getChats()).isEmpty(); }));
        // The refused token is not tried again: a reconnect still waiting runs its course, and
        // nothing is pending after it.
        ASSERT_TRUE(test::settleRequests());
        const auto socket = sl().get<SocketDataSource>();
        ASSERT_TRUE(waitUntil([&] { return !socket->reconnectPending() && !socket->isConnecting(); }, 10000));
        test::drainEvents();
        EXPECT_EQ(server.socketCount(), 0);
        EXPECT_FALSE(socket->isConnecting());
        EXPECT_FALSE(socket->reconnectPending());
    }

    // A request: the first answer 401 ends the session.
    storeSignIn(platform, server.issueToken(1));
    {
        AppRouter router(appRoutes(), QStringLiteral("/chats"));
        auto app = startSignedIn(router);
        ASSERT_TRUE(waitUntil([&] { return showsSignedInShell(router, *app) && server.socketCount() == 1; }, 10000));
        server.revokeSessions(1);
        app->authBloc()->add(RefreshUserEvent{});
        ASSERT_TRUE(waitUntil([&] { return signedOutCompletely(router, *app); }, 10000));
        EXPECT_TRUE(waitUntil([&] { return server.socketCount() == 0; })) << "signing out closes the socket";
    }

    // A start with a token the server does not know (its sessions were lost in a restart).
    DevServer restarted;
    ASSERT_TRUE(restarted.start());
    storeSignIn(platform, restarted.issueToken(1));
    {
        AppRouter router(appRoutes(), QStringLiteral("/chats"));
        auto app = startSignedIn(router);
        ASSERT_TRUE(waitUntil([&] { return signedOutCompletely(router, *app); }, 10000));
    }
}

// The update offer of a required build reaches a user who starts signed in: the check keeps the
// root view as its context while the sign-in page it starts on is replaced.
TEST_F(SignInFlowTest, ARequiredUpdateIsOfferedToAUserWhoStartsSignedIn)
{
    QTemporaryDir downloads;
    server.setDownloadsDir(downloads.path());
    const auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile f(downloads.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    write(QStringLiteral("Zelmo-9.0.0.AppImage"), "installer bytes");
    const Json offer{
        {"build", 99},
        {"version", "9.0.0"},
        {"required", true},
        {"url", QString(server.origin() + QStringLiteral("/downloads/Zelmo-9.0.0.AppImage")).toStdString()}};
    write(QStringLiteral("versions.json"), QByteArray::fromStdString(Json{{"platforms", {{"linux", offer}}}}.dump()));

    AppUpdateService::Dependencies deps;
    deps.preferences = platform.preferences;
    auto package = std::make_shared<test::FakePackageInfo>();
    package->build = QStringLiteral("7");
    deps.packageInfo = package;
    deps.paths = platform.paths;
    deps.exitProcess = [](int) {};
    AppUpdateService::Options updateOptions;
    updateOptions.serverOrigin = server.origin();
    updateOptions.platformKey = QStringLiteral("linux");
    AppUpdateService updates(std::move(deps), std::move(updateOptions));

    storeSignIn(platform, server.issueToken(1));
    AppRouter router(appRoutes(), QStringLiteral("/chats"));
    MyApp::Options options;
    options.router = &router;
    options.handleDeepLink = [](const QString&) {};
    options.checkForUpdate = [&updates](QWidget* context) {
        detached(offerUpdate(&updates, context), QStringLiteral("update check"));
    };
    MyApp app(std::nullopt, options);
    app.resize(1000, 760);
    app.show();
    ASSERT_TRUE(waitUntil([&] { return app.overlay()->modalCount() == 1; }, 10000));
    auto* dialog = qobject_cast<UpdateInstallDialog*>(app.overlay()->topContent());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->skipButton(), nullptr) << "a required update cannot be skipped";
    EXPECT_TRUE(showsSignedInShell(router, app));
}

// Every interface language in turn: the sign-in page and the signed-in shell come up in it, in
// its direction, with its texts. The pictures are kept for a look, not compared.
TEST_F(SignInFlowTest, SignInPageAndShellInEveryLanguage)
{
    const QString shots =
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("screenshots/languages"));
    QDir().mkpath(shots);
    const auto keep = [&](MyApp& app, const QString& what, const QString& code) {
        test::drainEvents();
        EXPECT_TRUE(app.grab().save(QStringLiteral("%1/%2_%3.png").arg(shots, what, code)));
    };
    QStringList codes;
    for (QStringView code : intl::catalogueCodes())
        codes << code.toString();
    ASSERT_EQ(codes.size(), 25);
    QStringList withoutCatalogue;

    // Signed out: the sign-in page in each language.
    for (const QString& code : codes) {
        SCOPED_TRACE(code.toStdString());
        if (!intl::findExact(code))
            withoutCatalogue << code;
        test::awaitTask(LocaleService::instance().setLocale(code));
        AppRouter router(appRoutes(), QStringLiteral("/chats"));
        auto app = startApp(router);
        ASSERT_TRUE(waitUntil([&] { return router.top().pageId == Pages::login; }));
        LoginScreen* login = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (login = signInForm(*app)) != nullptr; }));
        test::drainEvents();
        EXPECT_EQ(login->signInButton()->text(), AppLocalizations::current().signIn());
        EXPECT_EQ(app->layoutDirection() == Qt::RightToLeft, LocaleService::isRightToLeft(code));
        keep(*app, QStringLiteral("sign_in"), code);

        if (code == codes.last()) {
            login->emailField()->edit()->setText(QStringLiteral("alice@zelmo.test"));
            login->passwordField()->edit()->setText(QStringLiteral("alice-pass-1"));
            login->signInButton()->click();
            ASSERT_TRUE(waitUntil([&] { return showsSignedInShell(router, *app); }));
        }
    }

    // Signed in: each start shows the shell at once in the language chosen before it.
    for (const QString& code : codes) {
        SCOPED_TRACE(code.toStdString());
        test::awaitTask(LocaleService::instance().setLocale(code));
        AppRouter router(appRoutes(), QStringLiteral("/chats"));
        auto app = startApp(router);
        ASSERT_TRUE(waitUntil([&] { return showsSignedInShell(router, *app); }));
        EXPECT_EQ(app->layoutDirection() == Qt::RightToLeft, LocaleService::isRightToLeft(code));
        keep(*app, QStringLiteral("shell"), code);
    }
    // Languages whose texts have not landed show the Russian defaults.
    if (!withoutCatalogue.isEmpty())
        std::cout << "languages without a catalogue: " << withoutCatalogue.join(u' ').toStdString() << "\n";
    test::awaitTask(LocaleService::instance().setLocale(QStringLiteral("en")));
}
