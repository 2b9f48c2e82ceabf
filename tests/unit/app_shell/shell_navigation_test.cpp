/*
 * Drives the real root view, router and sign-in bloc in an active window, with mouse, key and
 * platform events in place of a user, and checks what the page stack, the overlay and the palette
 * do in answer. The fixture builds the view over a fake platform and hands control to a case only
 * once the bloc has settled on signed out. Cases change pages through the router or the bloc, then
 * let the event loop run before they look at the result. Locale and palette are shared by the
 * whole process, so whatever changes them has to set them back.
 */
#include "core/async/detached.h"
#include "core/layout/right_panel_controller.h"
#include "core/locale/locale_service.h"
#include "core/navigation/app_router.h"
#include "core/navigation/app_routes.h"
#include "core/navigation/back_navigation.h"
#include "core/navigation/page_registry.h"
#include "core/navigation/page_stack.h"
#include "core/platform/plugin_registry.h"
#include "core/platform/system_appearance.h"
#include "core/theme/app_theme.h"
#include "data/repositories/auth_user_repository.h"
#include "domain/usecases/auth_usecase.h"
#include "texts/l10n/app_localizations.h"
#include "presentation/my_app.h"
#include "presentation/pages/auth/auth_form_parts.h"
#include "presentation/pages/auth/forgot_password_screen.h"
#include "presentation/pages/auth/login_screen.h"
#include "presentation/pages/auth/register_screen.h"
#include "presentation/widgets/overlay_host.h"
#include "support/await_task.h"
#include "support/event_loop.h"
#include "support/fake_platform.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QLayout>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace zelmo;
using test::drainEvents;
using test::waitUntil;

namespace {

// Builds the real chain from HTTP client to bloc, so a request sent by a form runs through the
// production classes and fails at the network.
std::shared_ptr<AuthBloc> offlineAuthBloc(const test::FakePlatform& platform)
{
    auto api = std::make_shared<ApiDataSource>(HttpClient::create(), platform.api());
    return std::make_shared<AuthBloc>(std::make_shared<AuthUsecase>(std::make_shared<AuthUserRepository>(api), nullptr),
                                      nullptr, SignOutSteps{});
}

// The root view, signed out, on the sign-in page; nothing answers on the network.
struct ShellFixture : ::testing::Test {
    void SetUp() override
    {
        qputenv("ZELMO_SERVER_URL", "http://127.0.0.1:9");
        AppLocalizations::load(LocaleId(QStringLiteral("en")));
        MyApp::Options options;
        options.router = &router;
        options.authBloc = bloc;
        // Empty actions, as with the two callbacks below that do nothing: the view's side work
        // stays out of these cases.
        options.signInActions = SignInActions{};
        options.checkForUpdate = [](QWidget*) {};
        options.handleDeepLink = [](const QString&) {};
        app = std::make_unique<MyApp>(std::nullopt, options);
        app->resize(700, 700);
        app->show();
        app->activateWindow();
        QApplication::setActiveWindow(app.get());
        // Keyboard focus exists only in an active window, and the key tests rely on it. A failed
        // ASSERT here also keeps the case's body from running.
        ASSERT_TRUE(QTest::qWaitForWindowActive(app.get()));
        // Waiting for the first state to settle keeps a late change from start-up out of what a
        // case counts or compares.
        ASSERT_TRUE(waitUntil([&] { return std::holds_alternative<AuthNotAuthenticated>(bloc->state()); }));
        drainEvents();
    }
    void TearDown() override
    {
        // The view holds a plain pointer to the router, so it goes first. Events left over from
        // its end then run while the router, bloc and platform still exist.
        app.reset();
        drainEvents();
        qunsetenv("ZELMO_SERVER_URL");
    }

    QWidget* top() const { return app->pageStack()->topPage(); }
    void push(const QString& location)
    {
        // The push is not awaited, so the case can go on while the page is open.
        detached(router.push(location), QStringLiteral("test push"));
        drainEvents();
    }
    // The back control of the page on top, when the page has a top bar.
    BackButton* backOfTop() const { return top()->findChild<BackButton*>(); }
    // Sends keys where a user's would go. With no focus, or focus outside the root view, they go
    // to the root view itself.
    QWidget* focusTarget() const
    {
        QWidget* focus = QApplication::focusWidget();
        return focus && app->isAncestorOf(focus) ? focus : app.get();
    }

    // The order of these members matters: the bloc is built from the platform, and destruction
    // runs in reverse, so the view would still go before the router it points to.
    test::FakePlatform platform;
    std::shared_ptr<AuthBloc> bloc = offlineAuthBloc(platform);
    AppRouter router{appRoutes(), QStringLiteral("/login")};
    std::unique_ptr<MyApp> app;
};

}  // namespace

TEST_F(ShellFixture, PushedPagesShowTheBackControlAndEveryBackGesturePopsThem)
{
    ASSERT_EQ(router.top().pageId, Pages::login);
    push(QStringLiteral("/users/alice"));
    push(QStringLiteral("/users/bob"));
    // The sign-in page at the bottom and the two profiles above it.
    ASSERT_EQ(router.stack().size(), 3u);
    ASSERT_NE(backOfTop(), nullptr);
    EXPECT_TRUE(backOfTop()->isVisible());
    // Kept for a look: the top bar with its back control, left to right and right to left.
    const QString dir = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("screenshots"));
    // Saving an image does not create missing directories.
    QDir().mkpath(dir);
    EXPECT_TRUE(app->grab().save(dir + QStringLiteral("/pushed_page_en.png")));
    test::awaitTask(LocaleService::instance().setLocale(QStringLiteral("ar")));
    drainEvents();
    EXPECT_TRUE(app->grab().save(dir + QStringLiteral("/pushed_page_ar.png")));
    // Back to English, as the locale service is one shared instance and would carry Arabic into
    // later cases.
    test::awaitTask(LocaleService::instance().setLocale(QStringLiteral("en")));
    drainEvents();

    // The control itself.
    QTest::mouseClick(backOfTop(), Qt::LeftButton);
    drainEvents();
    ASSERT_EQ(router.stack().size(), 2u);
    EXPECT_EQ(router.top().state.location, QStringLiteral("/users/alice"));
    EXPECT_TRUE(backOfTop()->isVisible()) << "the page below can go back too";

    // Esc, Alt+Left and the mouse's Back button, each from the page on top.
    const std::vector<std::function<void()>> gestures = {
        [&] { QTest::keyClick(focusTarget(), Qt::Key_Escape); },
        [&] { QTest::keyClick(focusTarget(), Qt::Key_Left, Qt::AltModifier); },
        [&] { QTest::mouseClick(top(), Qt::BackButton); },
    };
    // Each round starts from two pages, sign-in and alice. Pushing carol makes three and the
    // gesture must bring it back to two, so the rounds do not depend on each other.
    for (size_t i = 0; i < gestures.size(); ++i) {
        push(QStringLiteral("/users/carol"));
        ASSERT_EQ(router.stack().size(), 3u);
        gestures[i]();
        drainEvents();
        EXPECT_EQ(router.stack().size(), 2u) << "gesture " << i;
    }

    // A dialog on top takes Esc first; the page stays.
    auto* dialog = new QLabel(QStringLiteral("dialog"));
    // The dialog's result is not awaited either; the Esc below is what closes it.
    detached(app->overlay()->showDialog(dialog), QStringLiteral("test dialog"));
    drainEvents();
    QTest::keyClick(focusTarget(), Qt::Key_Escape);
    drainEvents();
    EXPECT_EQ(app->overlay()->modalCount(), 0);
    EXPECT_EQ(router.stack().size(), 2u);

    // The sign-in form pushed on the sign-in page goes back with Esc as well; the bottom page stays.
    router.go(QStringLiteral("/login"));
    push(QStringLiteral("/auth/register"));
    QTest::keyClick(focusTarget(), Qt::Key_Escape);
    drainEvents();
    EXPECT_EQ(router.top().pageId, Pages::login);
    // Only the sign-in page is left now, so this Esc has nothing to pop.
    QTest::keyClick(focusTarget(), Qt::Key_Escape);
    drainEvents();
    EXPECT_EQ(router.stack().size(), 1u) << "nothing under the first page";
}

TEST_F(ShellFixture, TheRightPaneGoesBackInItsOwnStack)
{
    // Going, unlike pushing, replaces the stack: the window is left with one page, which the count
    // near the end relies on.
    router.go(QStringLiteral("/users/alice"));
    drainEvents();
    auto* pane = new RightPane;
    // In the view's layout the pane becomes a descendant of the view, so focusTarget() accepts a
    // focused widget inside it.
    app->layout()->addWidget(pane);
    RouteState state;
    state.location = QStringLiteral("/wallet");
    auto* first = new PlaceholderPage(Pages::wallet, state);
    detached(pane->push(first), QStringLiteral("test push"));
    auto* second = new PlaceholderPage(Pages::wallet, state);
    detached(pane->push(second), QStringLiteral("test push"));
    drainEvents();
    auto* back = second->findChild<BackButton*>();
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->isVisible());
    // Index 0 is the pane's own empty page, below the two pushed ones. The depth is therefore 3
    // here, 2 after the click and 1 after Esc.
    EXPECT_FALSE(pane->widget(0)->findChild<BackButton*>()) << "the empty page has no top bar";

    QTest::mouseClick(back, Qt::LeftButton);
    drainEvents();
    EXPECT_EQ(pane->depth(), 2);
    // From inside the pane, Esc pops the pane, not the window's stack.
    first->findChild<BackButton*>()->setFocus();
    // The focused button lies in the pane, so the key starts there. The window's stack must still
    // hold its one page afterwards.
    QTest::keyClick(focusTarget(), Qt::Key_Escape);
    drainEvents();
    EXPECT_EQ(pane->depth(), 1);
    EXPECT_EQ(router.stack().size(), 1u);
    EXPECT_FALSE(app->goBack(pane)) << "the first page of each stack stays";
}

// Enter in a field moves on; in the last field it does what the main button does.
TEST_F(ShellFixture, EnterSubmitsEachSignInForm)
{
    // Fields and values run in parallel: the value at an index is typed into the field at the same
    // index.
    struct FormCase {
        QString location;
        std::vector<QString> fields;  // in order; the last one submits
        std::vector<QString> values;
        Qt::Key key;
    };
    const std::vector<FormCase> cases = {
        {QStringLiteral("/login"), {"emailField", "passwordField"}, {"alice@zelmo.test", "secret1"}, Qt::Key_Return},
        {QStringLiteral("/auth/register"),
         {"nameField", "emailField", "passwordField", "confirmationField"},
         {"Alice", "alice@zelmo.test", "secret1", "secret1"},
         Qt::Key_Enter},
        {QStringLiteral("/auth/forgot-password"), {"emailField"}, {"alice@zelmo.test"}, Qt::Key_Enter},
    };
    for (const FormCase& c : cases) {
        router.go(c.location);
        drainEvents();
        std::vector<AuthTextField*> fields;
        for (const QString& name : c.fields) {
            // Searched from the top page only, as names such as emailField occur in more than one
            // form.
            fields.push_back(top()->findChild<AuthTextField*>(name));
            ASSERT_NE(fields.back(), nullptr) << name.toStdString();
        }
        int changes = 0;
        // Counts every state the bloc publishes in this round, so a form that was never sent
        // leaves the count at 0.
        Subscription counting = bloc->listen([&](const AuthState&) { ++changes; });
        fields.front()->edit()->setFocus();
        // Only the first field is given the focus by hand. For the later ones the key pressed in
        // the field before must have moved it, which the hasFocus check proves.
        for (size_t i = 0; i < fields.size(); ++i) {
            ASSERT_TRUE(fields[i]->edit()->hasFocus()) << c.location.toStdString() << " field " << i;
            fields[i]->edit()->setText(c.values[i]);
            // Qt::Key_Enter is the key on the number pad and comes with the keypad modifier on a
            // real keyboard; Qt::Key_Return is the main one.
            QTest::keyClick(fields[i]->edit(), c.key, c.key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        }
        drainEvents();
        EXPECT_GT(changes, 0) << c.location.toStdString() << ": the form was sent";
        // The next form must not start while this request is still running.
        ASSERT_TRUE(waitUntil([&] { return !std::holds_alternative<AuthLoading>(bloc->state()); }));
        // Messages left by this form would otherwise stay on screen or in the queue during the
        // next round.
        app->overlay()->clearSnackBars();
    }
}

namespace {

// The stored setting and the broadcast are separate, so a case can change one without the other,
// as the theme case does.
struct FakeAppearance : SystemAppearance {
    std::optional<bool> dark = false;
    Broadcast<bool> published;
    std::optional<bool> prefersDark() const override { return dark; }
    Broadcast<bool>& changes() override { return published; }
};

// The root view with the desktop's appearance plug-in in place from the start.
struct ThemeShellFixture : ShellFixture {
    void SetUp() override
    {
        // Registered before the base class creates the view, so that the view finds it from its
        // first moment.
        PluginRegistry::instance().add<SystemAppearance>(appearance, QStringLiteral("appearance"));
        ShellFixture::SetUp();
    }
    void TearDown() override
    {
        // The view goes before the palette is reset. The palette belongs to the application, and a
        // dark one would otherwise stay for the cases that follow.
        ShellFixture::TearDown();
        if (auto* a = qobject_cast<QApplication*>(QCoreApplication::instance()))
            AppTheme::apply(*a, AppTheme::light());
    }
    static QColor windowColour() { return QApplication::palette().color(QPalette::Window); }

    std::shared_ptr<FakeAppearance> appearance = std::make_shared<FakeAppearance>();
};

}  // namespace

TEST_F(ThemeShellFixture, TheThemeFollowsTheDesktopWhileRunningWithACrossFade)
{
    const QColor light = AppTheme::light().palette.color(QPalette::Window);
    const QColor dark = AppTheme::dark().palette.color(QPalette::Window);
    // With equal colours the waits below would succeed at once and prove nothing.
    ASSERT_NE(light, dark);
    EXPECT_EQ(windowColour(), light);

    // Set before publishing, so a listener that asks prefersDark() again gets the same answer as
    // the message carries.
    appearance->dark = true;
    appearance->published.publish(true);
    ASSERT_TRUE(waitUntil([&] { return windowColour() == dark; }));
    // The palette is already dark while the fade still runs. It has to be looked up right away,
    // since it lasts only 200 ms.
    auto* fade = app->findChild<QPropertyAnimation*>(QStringLiteral("themeCrossFadeAnimation"));
    ASSERT_NE(fade, nullptr) << "the old look fades out over the new one";
    EXPECT_EQ(fade->duration(), 200);
    EXPECT_EQ(fade->easingCurve().type(), QEasingCurve::Linear);
    EXPECT_TRUE(waitUntil([&] { return !app->findChild<QWidget*>(QStringLiteral("themeCrossFade")); }))
        << "the cover goes when the fade ends";

    // The platform's theme change event alone leads to the desktop's setting too.
    appearance->dark = false;
    QEvent change(QEvent::ThemeChange);
    // Nothing is published this time, so the return to light can come only from this event, sent
    // to the native window rather than the widget.
    QApplication::sendEvent(app->windowHandle(), &change);
    ASSERT_TRUE(waitUntil([&] { return windowColour() == light; }));
}

TEST_F(ShellFixture, ASignInErrorShowsOnceUnderAPushedRegistrationPage)
{
    push(QStringLiteral("/auth/register"));
    // The screen may be the page itself or sit inside a wrapper page.
    ASSERT_TRUE(qobject_cast<RegisterScreen*>(top()) || top()->findChild<RegisterScreen*>());
    // Given straight to the bloc, without the form, so that only the pages' reaction to the
    // resulting state is tested.
    bloc->add(RegisterRequested(QStringLiteral("erin@zelmo.test"), QStringLiteral("erin-pass-5"),
                                QStringLiteral("Erin"), std::nullopt));
    ASSERT_TRUE(waitUntil([&] { return std::holds_alternative<AuthError>(bloc->state()); }, 10000));
    drainEvents();
    EXPECT_FALSE(app->overlay()->currentSnackBarText().isEmpty());
    // One message is showing and none waits. Had the sign-in page below reported the same error, a
    // second one would be in the queue.
    EXPECT_EQ(app->overlay()->queuedSnackBars(), 0) << "the sign-in page underneath stays quiet";
}

TEST(PageTopBarTitle, SitsByTheBackArrowWhateverTheScriptOfItsText)
{
    PageTopBar bar(QStringLiteral("Wallet"));
    auto* title = bar.findChild<QLabel*>(QStringLiteral("pageTopBarTitle"));
    ASSERT_NE(title, nullptr);
    // Without AlignAbsolute, Qt mirrors left and right in a right-to-left widget. The horizontal
    // mask includes that flag, so the comparison covers it too.
    EXPECT_EQ(title->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft | Qt::AlignAbsolute);
    bar.setLayoutDirection(Qt::RightToLeft);
    // Checked with no turn of the event loop in between: the bar has to realign its title as soon
    // as its direction changes.
    EXPECT_EQ(title->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight | Qt::AlignAbsolute)
        << "a Latin title in a right-to-left bar stays on the arrow's side";
}
