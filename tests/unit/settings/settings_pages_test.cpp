// The account, security and blocked-users settings: session rows, Russian dates, the resend
// answers, and failures without an HTTP answer turning into snack bars.
#include "core/errors/app_exception.h"
#include "core/intl/locale_id.h"
#include "data/datasources/api_data_source.h"
#include "data/datasources/request_failure.h"
#include "data/repositories/auth_user_repository.h"
#include "domain/usecases/auth_usecase.h"
#include "texts/l10n/app_localizations.h"
#include "presentation/bloc/auth/auth_bloc.h"
#include "presentation/pages/auth/auth_form_parts.h"
#include "presentation/pages/settings/account_settings_page.h"
#include "presentation/widgets/busy_button.h"
#include "presentation/pages/settings/coming_soon_page.h"
#include "presentation/pages/settings/security_pages.h"
#include "presentation/pages/settings/settings_list.h"
#include "presentation/pages/settings/settings_rules.h"
#include "presentation/widgets/overlay_host.h"
#include "support/fake_platform.h"
#include "support/await_task.h"
#include "support/event_loop.h"
#include "support/model_testers.h"

#include <QPushButton>

#include <gtest/gtest.h>

using namespace zelmo;
using zelmo::test::awaitTask;
using zelmo::test::drainEvents;
using zelmo::test::waitUntil;

namespace {

// A failure that carries an HTTP answer: the status and the parsed body both travel in the
// response, which is where the pages look for the server's reason.
RequestFailure refusal(int status, Json body)
{
    HttpResponse response;
    response.statusCode = status;
    response.data = std::move(body);
    return RequestFailure(RequestFailure::Kind::badStatus, HttpRequest{}, response,
                          QStringLiteral("The server answered with status %1").arg(status));
}

// The empty response is what sets this apart from refusal(): there is no status and no body to
// read a reason from.
RequestFailure noConnection()
{
    return RequestFailure(RequestFailure::Kind::connectionError, HttpRequest{}, std::nullopt,
                          QStringLiteral("Connection refused"));
}

}  // namespace

TEST(SettingsRules, SessionTitlesAndLines)
{
    AppLocalizations::load(LocaleId(QStringLiteral("ru")));  // the texts below are the Russian ones
    struct Case {
        Json session;
        const char* title;
        QStringList lines;
    };
    const QString never = QStringLiteral("Последняя активность: —");
    const QString created = QStringLiteral("Создана: —");
    // The title falls back from the device name to the system and then to a general word, and an
    // empty name counts as missing. A system given as the number 5 is ignored because it is not
    // text. With a version but no system the line keeps its separator, as in " · v2.1". The IP
    // line is left out when there is no address, while the two date lines stay and show a dash.
    const Case cases[] = {
        {Json{{"device_name", "Work laptop"}, {"os", "linux"}, {"app_version", "1.0.2"}, {"last_ip", "10.0.0.7"}},
         "Work laptop",
         {"linux · v1.0.2", "IP: 10.0.0.7", never, created}},
        {Json{{"device_name", ""}, {"os", "android"}}, "android", {"android", never, created}},
        {Json{{"app_version", "2.1"}}, "Устройство", {" · v2.1", never, created}},
        {Json{{"device_name", nullptr}, {"os", 5}}, "Устройство", {never, created}},
        {Json::object(), "Устройство", {never, created}},
    };
    for (const Case& c : cases) {
        const DeviceSession session = DeviceSession::fromJson(c.session);
        EXPECT_EQ(sessionTitle(session), QString::fromUtf8(c.title));
        EXPECT_EQ(sessionSubtitleLines(session), c.lines) << c.session.dump();
    }
    EXPECT_TRUE(DeviceSession::fromJson(Json{{"is_current", true}}).isCurrent);
    // Only a JSON boolean marks the current session; the text "yes" does not.
    EXPECT_FALSE(DeviceSession::fromJson(Json{{"is_current", "yes"}}).isCurrent);
    EXPECT_EQ(DeviceSession::fromJson(Json{{"id", 4}}).id, 4);
    EXPECT_FALSE(DeviceSession::fromJson(Json{{"id", 4.5}}).id) << "only an integer id can be ended";
}

// Local time (Berlin in tests) in Russian, the month as ICU writes it after a day number.
TEST(SettingsRules, SessionDatesInRussian)
{
    AppLocalizations::load(LocaleId(QStringLiteral("ru")));  // the texts below are the Russian ones
    struct Case {
        std::optional<QString> text;
        const char* shown;
    };
    // Berlin is two hours ahead of UTC in May, so 09:00 becomes 11:00, but one hour ahead in
    // March, so 08:15 becomes 09:15. A missing date shows a dash, and text that is not a date is
    // shown unchanged.
    const Case cases[] = {
        {QStringLiteral("2026-05-05T09:00:00Z"), "05 мая 2026, 11:00"},
        {QStringLiteral("2026-03-01T08:15:00Z"), "01 мар. 2026, 09:15"},
        {QStringLiteral("2025-12-31T23:30:00Z"), "01 янв. 2026, 00:30"},  // a new year in local time
        {std::nullopt, "—"},
        {QStringLiteral("yesterday"), "yesterday"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatSessionDate(c.text), QString::fromUtf8(c.shown)) << c.text.value_or(QString()).toStdString();
}

// The dates read in the chosen language, also where the labels around them fall back to English.
TEST(SettingsRules, SessionDatesReadInTheChosenLanguage)
{
    // Only the two dates are set, so the subtitle has exactly two lines, without the system and IP
    // lines.
    DeviceSession session;
    session.lastSeenAt = QStringLiteral("2026-05-05T09:00:00Z");
    session.createdAt = QStringLiteral("2026-03-01T08:15:00Z");
    struct Case {
        const char* code;
        const char* lastSeen;
        const char* created;
    };
    const Case cases[] = {
        {"de", "Last activity: 05 Mai 2026, 11:00", "Created: 01 März 2026, 09:15"},
        {"fr", "Last activity: 05 mai 2026, 11:00", "Created: 01 mars 2026, 09:15"},
        {"en", "Last activity: 05 May 2026, 11:00", "Created: 01 Mar 2026, 09:15"},
    };
    for (const Case& c : cases) {
        // The language is loaded for each case while the session stays the same, so the lines must
        // be worked out from the language in force at the time of the call.
        AppLocalizations::load(LocaleId(QString::fromLatin1(c.code)));
        EXPECT_EQ(sessionSubtitleLines(session),
                  (QStringList{QString::fromUtf8(c.lastSeen), QString::fromUtf8(c.created)}))
            << c.code;
    }
    // The loaded language outlives the test, so English is put back for whatever runs next in this
    // process.
    AppLocalizations::load(LocaleId(QStringLiteral("en")));
}

TEST(SettingsRules, ResendAnswers)
{
    AppLocalizations::load(LocaleId(QStringLiteral("en")));
    const AppLocalizations l10n = AppLocalizations::current();
    struct Case {
        std::optional<QString> code;
        QString message;
        QString text;
        bool failure, refresh;
    };
    // No code at all means the email was sent, while an empty code is a refusal without a reason
    // and reads "Error". An address that is already verified is not a failure, but the user held
    // by the app is out of date and must be refreshed. An unknown code comes out with the server's
    // own text.
    const Case cases[] = {
        {std::nullopt, QString(), QStringLiteral("Verification email sent"), false, false},
        {QStringLiteral("rate_limited"), QString(), QStringLiteral("Email already sent today. Try again tomorrow."),
         true, false},
        {QStringLiteral("email_already_verified"), QString(), QStringLiteral("Email already confirmed"), false, true},
        {QStringLiteral("mailer_down"), QStringLiteral("mailer_down"), QStringLiteral("mailer_down"), true, false},
        {QString(), QString(), QStringLiteral("Error"), true, false},
    };
    for (const Case& c : cases) {
        const ResendOutcome o = resendOutcome(l10n, c.code, c.message);
        EXPECT_EQ(o.text, c.text);
        EXPECT_EQ(o.failure, c.failure) << o.text.toStdString();
        EXPECT_EQ(o.refreshUser, c.refresh) << o.text.toStdString();
    }
    EXPECT_EQ(refusalErrorText(refusal(429, Json{{"error", "rate_limited"}})), QStringLiteral("rate_limited"));
    // The reason is read from the "error" entry of a JSON object, so a body that is just a string
    // has none, even though the server did answer.
    EXPECT_EQ(refusalErrorText(refusal(500, Json("oops"))), std::nullopt);
    EXPECT_EQ(refusalErrorText(noConnection()), std::nullopt);
    EXPECT_FALSE(isServerRefusal(noConnection()));
}

TEST(SettingsRules, BlockedUserNamesAndAvatars)
{
    User::Data named;
    named.id = 5;
    named.name = QStringLiteral("Bob");
    named.username = QStringLiteral("bob");
    // With neither a name nor a username, the title is built from the id, as in "@9", and there is
    // no subtitle.
    User::Data bare;
    bare.id = 9;
    EXPECT_EQ(blockedUserTitle(User(named)), QStringLiteral("Bob"));
    EXPECT_EQ(blockedUserSubtitle(User(named)), QStringLiteral("@bob"));
    EXPECT_EQ(blockedUserTitle(User(bare)), QStringLiteral("@9"));
    EXPECT_EQ(blockedUserSubtitle(User(bare)), std::nullopt);
    // The hash sign is optional and the letter case does not matter.
    EXPECT_EQ(avatarBackground(QStringLiteral("#607D8B")), QColor(0x60, 0x7D, 0x8B));
    EXPECT_EQ(avatarBackground(QStringLiteral("607d8b")), QColor(0x60, 0x7D, 0x8B));
    // Anything but six hex digits falls back to grey. Eight digits with alpha and the name "blue"
    // are refused here too, although QColor itself can read both.
    for (const char* bad : {"#FF607D8B", "blue", "#12345"})
        EXPECT_EQ(avatarBackground(QString::fromLatin1(bad)), QColor(0x9E, 0x9E, 0x9E)) << bad;
    EXPECT_EQ(avatarBackground(std::nullopt), QColor(0x9E, 0x9E, 0x9E));
}

namespace {

// An auth bloc whose state the test sets directly: the using declaration makes emit callable from
// outside, so no sign-in has to run first.
class ScriptedAuthBloc : public AuthBloc {
public:
    ScriptedAuthBloc()
        : AuthBloc(std::make_shared<AuthUsecase>(std::make_shared<AuthUserRepository>(std::make_shared<ApiDataSource>(
                                                     HttpClient::create(), test::emptyApiPlatform())),
                                                 nullptr),
                   nullptr, SignOutSteps{})
    {
    }
    using AuthBloc::emit;
};

// The id and the address are the same for both values, so going from false to true looks like one
// user confirming the email.
User userWith(bool verified)
{
    User::Data d;
    d.id = 1;
    d.email = QStringLiteral("alice@zelmo.test");
    d.emailVerified = verified;
    return User(d);
}

// Hosts a settings page in a shown window with an overlay for snack bars and dialogs. A test emits
// a user where the page needs one, builds the page with coroutine lambdas in place of the server
// calls, hands it to place(), and then reads the page and the overlay.
struct PageFixture : ::testing::Test {
    std::shared_ptr<ScriptedAuthBloc> auth = std::make_shared<ScriptedAuthBloc>();
    std::unique_ptr<QWidget> root;
    // Lives under root and goes with it, so it must not be used once TearDown has reset root.
    OverlayHost* overlay = nullptr;
    // A log that the server-call lambdas can write to, so a test can check the arguments as well
    // as the number of calls.
    QStringList calls;
    // Kept for the whole test so that the models are watched while the page changes them, not only
    // when it is first placed.
    std::vector<std::unique_ptr<QAbstractItemModelTester>> modelTesters;

    void SetUp() override
    {
        // Nothing answers here: the user refresh the "Check" button starts fails quietly.
        qputenv("ZELMO_SERVER_URL", "http://127.0.0.1:9");
        // Some tests leave Russian loaded, so every test starts from English again.
        AppLocalizations::load(LocaleId(QStringLiteral("en")));
        root = std::make_unique<QWidget>();
        root->resize(420, 900);
        overlay = new OverlayHost(root.get());
    }
    void TearDown() override
    {
        // The window goes first, so the pages are destroyed while the bloc they were given is
        // still open. The events are drained last, to run what the destruction and the closing
        // left queued.
        root.reset();
        auth->close();
        drainEvents();
        qunsetenv("ZELMO_SERVER_URL");
    }
    // Puts the page under root, which then owns it, and returns the same pointer so that a test
    // can create and place a page in one statement.
    template <typename Page>
    Page* place(Page* page)
    {
        page->setParent(root.get());
        for (auto& tester : test::testModelsUnder(page))
            modelTesters.push_back(std::move(tester));
        page->setGeometry(0, 0, 420, 900);
        // A child widget reports isVisible() only when its ancestors are shown too, so the button
        // checks in the tests depend on this.
        root->show();
        drainEvents();
        return page;
    }
};

}  // namespace

// Failures without an HTTP answer are told in a red snack bar and clear the busy marks; none
// escapes the page.
TEST_F(PageFixture, ConnectionFailuresShowARedSnackBar)
{
    AppLocalizations::load(LocaleId(QStringLiteral("ru")));  // the texts below are the Russian ones
    // The state is set before the page is built, so the page finds a signed-in user from the
    // start.
    auth->emit(Authenticated{userWith(false)});
    AccountSettingsPage::Dependencies d;
    d.auth = auth;
    // The co_return after the throw is never reached, but it makes the lambda a coroutine. Without
    // it the exception would leave the call itself instead of being kept in the task and thrown
    // where the page awaits it.
    d.resendVerificationEmail = []() -> QCoro::Task<> {
        throw noConnection();
        co_return;
    };
    d.changeEmail = [](QString, QString) -> QCoro::Task<User> {
        throw noConnection();
        co_return User();
    };
    d.changePassword = [](QString, QString) -> QCoro::Task<> {
        // There is no answer here either, but the kind is not a connection error, so the page
        // should show the text for an unexpected failure.
        throw RequestFailure(RequestFailure::Kind::other, HttpRequest{}, std::nullopt,
                             QStringLiteral("The answer is not JSON"));
        co_return;
    };
    auto* page = place(new AccountSettingsPage(PageContext{}, d));

    awaitTask(page->resend());
    EXPECT_EQ(overlay->currentSnackBarText(), AppLocalizations::current().failureNoConnection());
    EXPECT_EQ(overlay->currentSnackBarOptions()->background, QColor(0xF4, 0x43, 0x36));
    EXPECT_FALSE(page->resendButton()->isBusy());

    // The next step expects the same text, so the old snack bar has to go first; otherwise the
    // check would pass even if saveEmail() said nothing.
    overlay->clearSnackBars();
    // Both fields hold valid input, so the form's own checks let the call through to the lambda
    // that throws.
    page->newEmailField()->edit()->setText(QStringLiteral("  new@zelmo.test "));
    page->emailPasswordField()->edit()->setText(QStringLiteral("pw"));
    awaitTask(page->saveEmail());
    EXPECT_EQ(overlay->currentSnackBarText(), AppLocalizations::current().failureNoConnection());
    EXPECT_FALSE(page->saveEmailButton()->isBusy());

    overlay->clearSnackBars();
    page->currentPasswordField()->edit()->setText(QStringLiteral("old-pass"));
    page->newPasswordField()->edit()->setText(QStringLiteral("new-pass"));
    // The confirmation equals the new password; a mismatch would be stopped by validation and the
    // failure would never be raised.
    page->confirmPasswordField()->edit()->setText(QStringLiteral("new-pass"));
    awaitTask(page->savePassword());
    EXPECT_EQ(overlay->currentSnackBarText(), AppLocalizations::current().failureUnexpected());
    EXPECT_FALSE(page->savePasswordButton()->isBusy());

    SecuritySettingsPage::Dependencies s;
    s.getSessions = []() -> QCoro::Task<QList<DeviceSession>> {
        co_return QList<DeviceSession>{DeviceSession{.id = 1, .isCurrent = true},
                                       DeviceSession{.id = 2, .os = QStringLiteral("web")}};
    };
    s.revokeSession = [](qint64) -> QCoro::Task<> {
        throw noConnection();
        co_return;
    };
    s.revokeAllSessions = []() -> QCoro::Task<> { co_return; };
    auto* security = place(new SecuritySettingsPage(PageContext{}, s));
    // The list is loaded by a coroutine, so the page is ready only after some turns of the event
    // loop. The steps below need the rows, hence ASSERT and not EXPECT.
    ASSERT_TRUE(waitUntil([&] { return security->mode() == QLatin1String("list"); }));
    overlay->clearSnackBars();
    awaitTask(security->revoke(1));
    // This page puts the word for "error" in front of the reason, which the account page does not.
    EXPECT_EQ(overlay->currentSnackBarText(),
              QStringLiteral("Ошибка: ") + AppLocalizations::current().failureNoConnection());
    EXPECT_EQ(security->sessions().size(), 2) << "the list stays as it was";
}

TEST_F(PageFixture, ResendMapsTheServerCodesAndTrimsTheNewEmail)
{
    auth->emit(Authenticated{userWith(false)});
    // Steers the lambda below, which holds it by reference: empty means the email is sent, and a
    // value is thrown as the body of a 429 answer. One page can so go through all the cases.
    std::optional<Json> refusalBody;
    AccountSettingsPage::Dependencies d;
    d.auth = auth;
    d.resendVerificationEmail = [&]() -> QCoro::Task<> {
        if (refusalBody)
            throw refusal(429, *refusalBody);
        co_return;
    };
    d.changeEmail = [this](QString email, QString password) -> QCoro::Task<User> {
        // The brackets make leading and trailing spaces visible in the comparison.
        calls << QStringLiteral("[%1] [%2]").arg(email, password);
        co_return userWith(false);
    };
    d.changePassword = [](QString, QString) -> QCoro::Task<> { co_return; };
    auto* page = place(new AccountSettingsPage(PageContext{}, d));

    struct Case {
        std::optional<Json> body;
        // Null stands for the sentence with the status, which is read from the translations at the
        // check.
        const char* snack;
        bool red;
    };
    // Every refusal has the status 429, so the text and the colour can differ only through the
    // body. The first case has no body and succeeds, while Json(nullptr) is a refusal whose body
    // is JSON null.
    const Case cases[] = {
        {std::nullopt, "Verification email sent", false},
        {Json{{"error", "rate_limited"}}, "Email already sent today. Try again tomorrow.", true},
        {Json{{"error", "email_already_verified"}}, "Email already confirmed", false},
        {Json{{"error", "mailer down"}}, "mailer down", true},
        {Json(nullptr), nullptr, true},
    };
    for (const Case& c : cases) {
        refusalBody = c.body;
        overlay->clearSnackBars();
        awaitTask(page->resend());
        // No reason in the answer: the plain sentence with the status.
        EXPECT_EQ(overlay->currentSnackBarText(),
                  c.snack ? QString::fromUtf8(c.snack) : AppLocalizations::current().failureServerStatus(429));
        // The colour follows the outcome and not the HTTP status: an address already confirmed is
        // shown in green although the server refused the request.
        EXPECT_EQ(overlay->currentSnackBarOptions()->background,
                  c.red ? QColor(0xF4, 0x43, 0x36) : QColor(0x4C, 0xAF, 0x50));
    }

    overlay->clearSnackBars();
    page->newEmailField()->edit()->setText(QStringLiteral("  new@zelmo.test "));
    // The spaces around the password must arrive unchanged, since they can be part of it; only the
    // address is trimmed.
    page->emailPasswordField()->edit()->setText(QStringLiteral(" pass word "));
    awaitTask(page->saveEmail());
    EXPECT_EQ(calls, (QStringList{"[new@zelmo.test] [ pass word ]"}));
    // The address field is emptied after a successful change.
    EXPECT_TRUE(page->newEmailField()->text().isEmpty());
    EXPECT_EQ(overlay->currentSnackBarText(), QStringLiteral("Email changed. Verification sent to new address."));

    // Validation stops the call: an address without "@", a short new password, a mismatch.
    page->newEmailField()->edit()->setText(QStringLiteral("nobody"));
    page->emailPasswordField()->edit()->setText(QStringLiteral("x"));
    awaitTask(page->saveEmail());
    EXPECT_EQ(page->newEmailField()->errorText(), AppLocalizations::current().emailInvalid());
    // The one call is the successful change above; the refused address added none.
    EXPECT_EQ(calls.size(), 1);
}

TEST_F(PageFixture, CheckShowsConfirmedOnlyWhenTheRefreshedUserIs)
{
    auth->emit(Authenticated{userWith(false)});
    AccountSettingsPage::Dependencies d;
    d.auth = auth;
    d.resendVerificationEmail = []() -> QCoro::Task<> { co_return; };
    d.changeEmail = [](QString, QString) -> QCoro::Task<User> { co_return User(); };
    d.changePassword = [](QString, QString) -> QCoro::Task<> { co_return; };
    // The page looks at the user again only after this pause. It is short to keep the test quick.
    d.checkPause = std::chrono::milliseconds(50);
    auto* page = place(new AccountSettingsPage(PageContext{}, d));
    EXPECT_EQ(page->statusText(), QStringLiteral("Email not confirmed"));
    EXPECT_TRUE(page->checkButton()->isVisible());

    awaitTask(page->checkVerification());
    EXPECT_TRUE(overlay->currentSnackBarText().isEmpty()) << "still not confirmed: nothing is said";
    EXPECT_FALSE(page->checkButton()->isBusy());

    // The user confirmed meanwhile: the refresh lands during the pause.
    auto task = page->checkVerification();
    // A QCoro task starts running at the call and returns at its first suspension, so the button
    // is already busy before anything awaits the task.
    EXPECT_TRUE(page->checkButton()->isBusy());
    // The emitted state plays the part of the refreshed user, as no server answers in this test.
    auth->emit(Authenticated{userWith(true)});
    awaitTask(std::move(task));
    EXPECT_EQ(overlay->currentSnackBarText(), QStringLiteral("Email confirmed"));
    EXPECT_EQ(page->statusText(), QStringLiteral("Email confirmed"));
    EXPECT_FALSE(page->checkButton()->isVisible()) << "the card turned to confirmed";
}

TEST_F(PageFixture, SessionsListOffersEndingOnlyOtherSessions)
{
    AppLocalizations::load(LocaleId(QStringLiteral("ru")));  // the texts below are the Russian ones
    // The lambda below counts into this by reference, so it must outlive the page's calls.
    int revokeAllCalls = 0;
    SecuritySettingsPage::Dependencies s;
    s.getSessions = []() -> QCoro::Task<QList<DeviceSession>> {
        co_return QList<DeviceSession>{DeviceSession{.id = 1, .isCurrent = true}};
    };
    s.revokeSession = [](qint64) -> QCoro::Task<> { co_return; };
    s.revokeAllSessions = [&]() -> QCoro::Task<> {
        ++revokeAllCalls;
        co_return;
    };
    auto* page = place(new SecuritySettingsPage(PageContext{}, s));
    ASSERT_TRUE(waitUntil([&] { return page->mode() == QLatin1String("list"); }));
    EXPECT_FALSE(page->endAllButton()->isVisible()) << "a single device has nothing else to end";
    // An empty rectangle means that the row has no action area to click.
    EXPECT_TRUE(page->list()->actionRectOf(0).isEmpty()) << "no revoke button on the current session";
    // The badge is how the current session is told apart in the list.
    EXPECT_EQ(page->list()->settingsModel().rows().at(0).badge, QStringLiteral("Текущая"));

    // "Отмена" sends nothing.
    auto answer = page->revokeAll();
    // The task is now suspended on the open dialog. Awaiting it before the click below would never
    // end, because nothing else answers the dialog.
    ASSERT_EQ(overlay->modalCount(), 1);
    // Picks the button by its place among the dialog's children, so changing the order in which
    // the buttons are created can make this click confirm instead.
    overlay->topContent()->findChildren<QPushButton*>().first()->click();
    awaitTask(std::move(answer));
    EXPECT_EQ(revokeAllCalls, 0);
}

TEST_F(PageFixture, PlaceholderSettingsPagesFollowTheLanguage)
{
    // The page gets functions and not finished strings, so it can ask for the texts again when the
    // language changes.
    auto* page = place(new ComingSoonPage([] { return AppLocalizations::current().privacySettings(); },
                                          [] { return AppLocalizations::current().privacySettingsComingSoon(); }));
    EXPECT_EQ(page->lineText(), QStringLiteral("Privacy settings — coming soon"));
    AppLocalizations::load(LocaleId(QStringLiteral("ru")));
    // The new text arrives through the event loop. The wait ends as soon as the English line is
    // gone, and the next check decides whether the right one replaced it.
    ASSERT_TRUE(waitUntil([&] { return page->lineText() != QStringLiteral("Privacy settings — coming soon"); }));
    EXPECT_EQ(page->lineText(), AppLocalizations::current().privacySettingsComingSoon());
    AppLocalizations::load(LocaleId(QStringLiteral("en")));
}
