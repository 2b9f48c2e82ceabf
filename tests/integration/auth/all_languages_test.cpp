/*
 * Starts the whole application once per interface language against a local server, first signed
 * out and then signed in. The first pass checks the sign-in page and, in its last language, signs
 * in through the form. The second pass depends on that sign-in: the service locator and the
 * database live for the whole test, while each round has its own router and window. In both passes
 * the language is set before the application is created, and a picture is kept of each round.
 */
#include "core/di/service_locator.h"
#include "core/layout/right_panel_controller.h"
#include "core/locale/locale_service.h"
#include "core/navigation/app_router.h"
#include "core/navigation/app_routes.h"
#include "core/navigation/auth_guard.h"
#include "core/navigation/page_stack.h"
#include "data/local/local_database.h"
#include "dev_server.h"
#include "generated/intl/messages_all.h"
#include "generated/l10n/app_localizations.h"
#include "presentation/di/injection_container.h"
#include "presentation/layout/main_layout.h"
#include "presentation/my_app.h"
#include "presentation/pages/auth/auth_form_parts.h"
#include "presentation/pages/auth/login_screen.h"
#include "support/await_task.h"
#include "support/event_loop.h"
#include "support/fake_platform.h"

#include <QCoreApplication>
#include <QDir>
#include <QPushButton>

#include <iostream>

#include <gtest/gtest.h>

using namespace zelmo;
using test::waitUntil;

// Every interface language in turn: the sign-in page and the signed-in shell come up in it, in
// its direction, with its texts. The pictures are kept for a look, not compared.
class AllLanguagesTest : public ::testing::Test {
protected:
    // The order matters: the server must be up before its address is known, and the database must
    // be open before it is registered and the other services are built around it.
    void SetUp() override
    {
        test::registerAppInfo(std::make_shared<test::FakeDeviceInfo>(), std::make_shared<test::FakePackageInfo>());
        ASSERT_TRUE(server.start()) << server.lastError().toStdString();
        qputenv("ZELMO_SERVER_URL", server.origin().toUtf8());
        // Closes what an earlier test may have left open, so that init starts afresh.
        LocalDatabase::instance().closeForTesting();
        test::awaitTask(LocalDatabase::instance().init());
        sl().reset();
        // The database is a singleton the locator must not own. The empty deleter lets
        // sl().reset() drop the entry without deleting it.
        sl().registerSingleton<LocalDatabase>(
            std::shared_ptr<LocalDatabase>(&LocalDatabase::instance(), [](LocalDatabase*) {}));
        di::registerAll();
        shots = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("screenshots/languages"));
        QDir().mkpath(shots);
    }
    void TearDown() override
    {
        // The language outlives the test, so it is put back first, while the services are still
        // registered.
        test::awaitTask(LocaleService::instance().setLocale(QStringLiteral("en")));
        sl().reset();
        LocalDatabase::instance().closeForTesting();
        qunsetenv("ZELMO_SERVER_URL");
    }

    // Starts the application with an update check and a deep-link handler that do nothing. It
    // holds a pointer to the router, so the router must outlive it; the callers declare the router
    // first for that reason.
    std::unique_ptr<MyApp> startApp(AppRouter& router)
    {
        MyApp::Options options;
        options.router = &router;
        options.checkForUpdate = [](QWidget*) {};
        options.handleDeepLink = [](const QUrl&) {};
        auto app = std::make_unique<MyApp>(std::nullopt, options);
        app->resize(1000, 760);
        app->show();
        return app;
    }

    // True once the chat list is on top and its guard has stopped loading. A missing layout or
    // guard counts as not yet, so it can be polled from the first moment.
    static bool showsSignedInShell(AppRouter& router, MyApp& app)
    {
        if (router.top().pageId != Pages::chatsList)
            return false;
        auto* layout = qobject_cast<MainLayout*>(app.pageStack()->topPage());
        auto* guard = layout ? layout->findChild<AuthGuard*>() : nullptr;
        return guard && !guard->showsLoading();
    }

    // Pending events run first so that the picture shows the finished layout.
    void keep(MyApp& app, const QString& what, const QString& code)
    {
        test::drainEvents();
        EXPECT_TRUE(app.grab().save(QStringLiteral("%1/%2_%3.png").arg(shots, what, code)));
    }

    test::FakePlatform platform;
    DevServer server;
    QString shots;
};

TEST_F(AllLanguagesTest, SignInPageAndShellInEveryLanguage)
{
    QStringList codes;
    for (QStringView code : intl::catalogueCodes())
        codes << code.toString();
    // A fixed count, so a language added to or lost from the catalogue list is noticed here and
    // the number must be changed with it.
    ASSERT_EQ(codes.size(), 25);
    QStringList withoutCatalogue;

    // Signed out: the sign-in page in each language.
    for (const QString& code : codes) {
        SCOPED_TRACE(code.toStdString());
        // A language without messages of its own is not a failure; it is only collected for the
        // note printed at the end.
        if (!intl::findExact(code))
            withoutCatalogue << code;
        test::awaitTask(LocaleService::instance().setLocale(code));
        AppRouter router(appRoutes(), QStringLiteral("/chats"));
        auto app = startApp(router);
        // The start route is the chats page, so reaching the sign-in page also shows that a
        // signed-out user is sent there.
        ASSERT_TRUE(waitUntil([&] { return router.top().pageId == Pages::login; }));
        auto* login = qobject_cast<LoginScreen*>(app->pageStack()->topPage());
        ASSERT_NE(login, nullptr);
        test::drainEvents();
        // Compared with the texts in force for this very page, so a language that falls back to
        // default texts passes as well.
        EXPECT_EQ(login->signInButton()->text(), AppLocalizations::of(login).signIn());
        // Compares two truth values, so a left-to-right language shown mirrored fails just as an
        // unmirrored right-to-left one does.
        EXPECT_EQ(app->layoutDirection() == Qt::RightToLeft, LocaleService::isRightToLeft(code));
        keep(*app, QStringLiteral("sign_in"), code);

        // Signing in earlier would take the remaining languages past the sign-in page, so it waits
        // for the last one.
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
        // Nothing is typed in this pass: the sign-in stored by the first one must be enough to
        // reach the shell.
        ASSERT_TRUE(waitUntil([&] { return showsSignedInShell(router, *app); }));
        EXPECT_EQ(app->layoutDirection() == Qt::RightToLeft, LocaleService::isRightToLeft(code));
        keep(*app, QStringLiteral("shell"), code);
    }
    // Languages whose texts have not landed show the Russian defaults.
    if (!withoutCatalogue.isEmpty())
        std::cout << "languages without a catalogue: " << withoutCatalogue.join(u' ').toStdString() << "\n";
}
