/*
 * Drives the sign-in, registration and password-reset pages as real widgets over a real router and
 * overlay, with no server behind them. A test types into a page or emits a state on the scripted
 * container, lets the event loop run, and then reads field errors, snack bars or the router's
 * stack. PageFixture ties these parts together and owns them for one test. The last case renders
 * the sign-in page to image files, and on the way changes the language and theme of the whole
 * application, which it sets back at its end.
 */
#include "core/locale/locale_service.h"
#include "core/navigation/app_navigator.h"
#include "core/navigation/app_router.h"
#include "core/navigation/app_routes.h"
#include "core/theme/app_theme.h"
#include "domain/usecases/auth_usecase.h"
#include "texts/l10n/app_localizations.h"
#include "data/repositories/auth_user_repository.h"
#include "presentation/di/injection_container.h"
#include "presentation/pages/auth/auth_form_parts.h"
#include "presentation/pages/auth/forgot_password_screen.h"
#include "presentation/pages/auth/login_screen.h"
#include "presentation/pages/auth/register_screen.h"
#include "presentation/widgets/overlay_host.h"
#include "core/async/detached.h"
#include "support/await_task.h"
#include "support/event_loop.h"
#include "support/fake_scheduler.h"
#include "support/fake_platform.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPushButton>
#include <QSet>

#include <gtest/gtest.h>

using namespace zelmo;
using test::drainEvents;
using test::waitUntil;

namespace {

// The sign-in container with its states set by hand.
class ScriptedAuthBloc : public AuthBloc {
public:
    // The use case, repository and data source under the container are the real classes, so only
    // the states a test emits are scripted. Lifting emit into the public part below is what lets a
    // test call it.
    ScriptedAuthBloc()
        : AuthBloc(std::make_shared<AuthUsecase>(std::make_shared<AuthUserRepository>(std::make_shared<ApiDataSource>(
                                                     HttpClient::create(), test::emptyApiPlatform())),
                                                 nullptr),
                   nullptr, SignOutSteps{})
    {
    }
    using AuthBloc::emit;
};

// Member order matters: members are destroyed last to first, so root takes its child pages and the
// overlay with it while the timers, router, container and platform fakes they may use still exist.
struct PageFixture {
    PageFixture()
    {
        // Nothing answers here: a request that slipped through fails rather than hangs.
        qputenv("ZELMO_SERVER_URL", "http://127.0.0.1:9");
        // The checks compare English texts, and the listener in the test program unloads the texts
        // after each case, so each fixture loads them again.
        AppLocalizations::load(LocaleId(QStringLiteral("en")));
        root.resize(1000, 760);
        overlay = new OverlayHost(&root);
    }
    ~PageFixture() { qunsetenv("ZELMO_SERVER_URL"); }

    // Builds the page with the context and container first, the page's own arguments next and root
    // as parent last. Root owns the page: it lives until a test deletes it or the fixture ends,
    // and showing another page does not remove it.
    template <typename Page, typename... Args>
    Page* show(Args&&... args)
    {
        auto* page = new Page(context(), bloc, std::forward<Args>(args)..., &root);
        page->resize(root.size());
        root.show();
        page->show();
        drainEvents();
        return page;
    }

    // Each call makes a new navigator over the same router. The scheduler is copied at the moment
    // of the call, so a test that wants its own must set timers before it calls show.
    PageContext context() { return PageContext{.navigator = standardNavigator(router, &root), .scheduler = timers}; }

    test::FakePlatform platform;
    std::shared_ptr<ScriptedAuthBloc> bloc = std::make_shared<ScriptedAuthBloc>();
    AppRouter router{appRoutes(), QStringLiteral("/login")};
    std::shared_ptr<Scheduler> timers;  // the reset page's leave; empty: Qt timers
    QWidget root;
    OverlayHost* overlay = nullptr;
};

}  // namespace

TEST(AuthPages, InvalidInputNeverReachesTheContainer)
{
    PageFixture f;
    auto* login = f.show<LoginScreen>(nullptr);
    login->emailField()->edit()->setText(QStringLiteral("alice@zelmo.test"));
    // Five characters, one short of the minimum. The address is valid, so the click must mark this
    // field alone.
    login->passwordField()->edit()->setText(QStringLiteral("12345"));
    EXPECT_TRUE(login->passwordField()->errorText().isEmpty());  // nothing while typing
    login->signInButton()->click();
    drainEvents();
    EXPECT_EQ(login->passwordField()->errorText(), "Password must be at least 6 characters");
    EXPECT_TRUE(login->emailField()->errorText().isEmpty());
    EXPECT_TRUE(std::holds_alternative<AuthInitial>(f.bloc->state()));

    auto* registration = f.show<RegisterScreen>(std::optional<QString>(QStringLiteral("tok")));
    registration->nameField()->edit()->setText(QStringLiteral("a"));
    // The sign-in address above has the same domain and passes, so the plus sign is what gets this
    // one refused.
    registration->emailField()->edit()->setText(QStringLiteral("a+b@zelmo.test"));
    registration->passwordField()->edit()->setText(QStringLiteral("secret1"));
    // The trailing space is the only difference: the two entries are compared exactly, without
    // trimming. The password itself has seven characters and so shows no error of its own.
    registration->confirmationField()->edit()->setText(QStringLiteral("secret1 "));
    registration->signUpButton()->click();
    drainEvents();
    EXPECT_EQ(registration->nameField()->errorText(), "Name must be at least 2 characters");
    EXPECT_EQ(registration->emailField()->errorText(), "Please enter a valid email");
    EXPECT_TRUE(registration->passwordField()->errorText().isEmpty());
    EXPECT_EQ(registration->confirmationField()->errorText(), "Passwords do not match");
    EXPECT_TRUE(std::holds_alternative<AuthInitial>(f.bloc->state()));
    EXPECT_EQ(registration->referralToken(), QStringLiteral("tok"));
}

TEST(AuthPages, FormFrameCentresA480WideForm)
{
    PageFixture f;
    auto* login = f.show<LoginScreen>(nullptr);
    login->form()->resize(1000, 700);
    drainEvents();
    // With a viewport 1000 wide the padding would be (1000 - 480) / 2 = 260 on each side. The
    // width is read from the viewport because a scroll bar can make it narrower than the form.
    EXPECT_EQ(login->form()->horizontalPadding(), (login->form()->viewport()->width() - 480) / 2);
    login->form()->resize(600, 700);
    drainEvents();
    // Centring would leave about (600 - 480) / 2 = 60 here, but the narrower form is expected to
    // use a fixed 24 instead.
    EXPECT_EQ(login->form()->horizontalPadding(), 24);
}

TEST(AuthPages, SignInReactionsToTheContainersStates)
{
    PageFixture f;
    auto* login = f.show<LoginScreen>(nullptr);

    f.bloc->emit(AuthLoading{});
    drainEvents();
    EXPECT_TRUE(login->showsLoading());

    f.bloc->emit(AuthInvalidCredentials{});
    drainEvents();
    EXPECT_FALSE(login->showsLoading());
    EXPECT_EQ(f.overlay->currentSnackBarText(), "Invalid email or password");
    EXPECT_EQ(f.overlay->currentSnackBarOptions()->duration, std::chrono::milliseconds(4000));

    // The first bar is taken away before the next state, so that the text read below can only come
    // from the new one.
    f.overlay->clearSnackBars();
    f.overlay->hideCurrentSnackBar();
    // 14:05 UTC reads as 15:05 one hour east of UTC (the tests run in Berlin, winter time).
    f.bloc->emit(AuthAccountLocked{DateTime::parse(QStringLiteral("2026-01-15T14:05:00Z"))});
    drainEvents();
    EXPECT_EQ(f.overlay->currentSnackBarText(), "Too many failed attempts. Try again after 15:05");
    EXPECT_EQ(f.overlay->currentSnackBarOptions()->duration, std::chrono::milliseconds(5000));

    f.overlay->hideCurrentSnackBar();
    // The message is shown as it came, with its prefix.
    f.bloc->emit(AuthError{QStringLiteral("Exception: server down")});
    drainEvents();
    EXPECT_EQ(f.overlay->currentSnackBarText(), "Exception: server down");

    f.bloc->emit(Authenticated{User::fromJson(Json::parse(
        R"({"id":1,"email":"a@b.cd","created_at":"2026-01-02T03:04:05Z","updated_at":"2026-01-02T03:04:05Z"})"))});
    drainEvents();
    // The router started at /login, so this move was made by the page in answer to the state.
    EXPECT_EQ(f.router.location(), "/chats");
}

TEST(AuthPages, ResetPageLeavesTwoSecondsAfterSuccessUnlessAlreadyLeft)
{
    PageFixture f;
    auto timers = std::make_shared<test::FakeScheduler>();
    // Set before the page is shown, because the page receives its scheduler through the context.
    // The fake one fires by hand, so the test does not wait two real seconds.
    f.timers = timers;
    // Stack: sign-in, then the reset page pushed over it.
    detached(f.router.push(QStringLiteral("/auth/forgot-password")), QStringLiteral("push"));
    auto* reset = f.show<ForgotPasswordScreen>();
    ASSERT_EQ(f.router.stack().size(), 2u);
    f.bloc->emit(PasswordResetRequested{});
    drainEvents();
    EXPECT_EQ(f.overlay->currentSnackBarText(), "Password reset link sent to your email");
    // Success only schedules the leave: one timer is pending and both routes are still on the
    // stack until it fires.
    ASSERT_EQ(timers->pendingCount(), 1);
    EXPECT_EQ(timers->entries.back()->delay, std::chrono::milliseconds(ForgotPasswordScreen::kLeaveAfterSuccessMs));
    EXPECT_EQ(f.router.stack().size(), 2u);
    ASSERT_TRUE(timers->fire());
    drainEvents();
    EXPECT_EQ(f.router.stack().size(), 1u);

    // Left by the user before the two seconds: nothing more is popped.
    delete reset;
    detached(f.router.push(QStringLiteral("/auth/forgot-password")), QStringLiteral("push"));
    auto* second = f.show<ForgotPasswordScreen>();
    // The first leave brought the stack down to one route, so these two pushes make it three, with
    // registration on top. A leave that still ran could take the wrong page away.
    detached(f.router.push(QStringLiteral("/auth/register")), QStringLiteral("push"));
    f.bloc->emit(PasswordResetRequested{});
    drainEvents();
    ASSERT_EQ(timers->pendingCount(), 1);
    delete second;  // the page went away with its route
    // Deleting the page must cancel its timer, so there is nothing left to fire and the stack
    // keeps its three routes.
    EXPECT_EQ(timers->pendingCount(), 0);
    EXPECT_FALSE(timers->fire());
    EXPECT_EQ(f.router.stack().size(), 3u);
}

TEST(AuthPages, ScreenshotsInBothThemesAndDirections)
{
    PageFixture f;
    const QString dir = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("screenshots"));
    QDir().mkpath(dir);
    // Two languages in two themes give four files, such as login_dark_ar.png.
    for (const char* language : {"en", "ar"}) {
        test::awaitTask(LocaleService::instance().setLocale(QString::fromLatin1(language)));
        drainEvents();
        for (bool dark : {false, true}) {
            QWidget frame;
            frame.resize(1000, 760);
            // Installed application-wide, as the root view does.
            AppTheme::apply(*qApp, dark ? AppTheme::dark() : AppTheme::light());
            frame.setLayoutDirection(LocaleService::isRightToLeft(QString::fromLatin1(language)) ? Qt::RightToLeft
                                                                                                 : Qt::LeftToRight);
            auto* page = new LoginScreen(f.context(), f.bloc, nullptr, &frame);
            page->resize(frame.size());
            frame.show();
            drainEvents();
            const QImage image = frame.grab().toImage();
            ASSERT_FALSE(image.isNull());
            const QString file =
                QStringLiteral("%1/login_%2_%3.png")
                    .arg(dir, dark ? QStringLiteral("dark") : QStringLiteral("light"), QString::fromLatin1(language));
            EXPECT_TRUE(image.save(file)) << file.toStdString();
            // The page drew something: more than a handful of colours, and the theme's background.
            QSet<QRgb> colours;
            // Every seventh pixel each way is enough: an image of 1000 by 760 gives 143 * 109 =
            // 15587 samples.
            for (int y = 0; y < image.height(); y += 7)
                for (int x = 0; x < image.width(); x += 7)
                    colours.insert(image.pixel(x, y));
            EXPECT_GT(colours.size(), 8) << file.toStdString();
            // A point near the corner, expected to lie on the background; lightness runs from 0 to
            // 255, so 128 splits dark from light.
            EXPECT_EQ(QColor(image.pixel(5, 5)).lightness() < 128, dark) << file.toStdString();
            // The direction was set on the frame alone, so the page must have inherited it.
            EXPECT_EQ(page->layoutDirection() == Qt::RightToLeft, QLatin1String(language) == QLatin1String("ar"));
        }
    }
    // Language and theme belong to the whole process, so later cases would otherwise inherit
    // Arabic and the dark theme.
    test::awaitTask(LocaleService::instance().setLocale(QStringLiteral("en")));
    AppTheme::apply(*qApp, AppTheme::light());
}
