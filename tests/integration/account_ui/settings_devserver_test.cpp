// The account, security and blocked-users pages against the stand-in server: a password change
// that the next sign-in needs, two sessions of which one is ended, blocking and unblocking, the
// confirmation e-mail's daily limit. Screenshots are kept under "screenshots/account".
#include "core/errors/app_exception.h"
#include "core/intl/locale_id.h"
#include "core/theme/app_theme.h"
#include "data/repositories/auth_user_repository.h"
#include "data/repositories/settings_repository_impl.h"
#include "domain/usecases/auth_usecase.h"
#include "texts/l10n/app_localizations.h"
#include "integration/realtime/realtime_fixture.h"
#include "presentation/bloc/auth/auth_bloc.h"
#include "presentation/pages/auth/auth_form_parts.h"
#include "presentation/pages/settings/account_settings_page.h"
#include "presentation/widgets/busy_button.h"
#include "presentation/pages/settings/security_pages.h"
#include "presentation/pages/settings/settings_list.h"
#include "presentation/widgets/overlay_host.h"
#include "integration/account_ui/page_window.h"
#include "support/await_task.h"

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace zelmo;
using zelmo::test::awaitTask;
using zelmo::test::drainEvents;
using zelmo::test::waitUntil;

namespace {

// An AuthBloc whose state a test sets by hand: the using-declaration makes emit callable from
// outside, so a signed-in state needs no login event. It has no second repository, no socket and
// empty sign-out steps.
class ScriptedAuthBloc : public AuthBloc {
public:
    explicit ScriptedAuthBloc(std::shared_ptr<ApiDataSource> api)
        : AuthBloc(std::make_shared<AuthUsecase>(std::make_shared<AuthUserRepository>(std::move(api)), nullptr),
                   nullptr, SignOutSteps{})
    {
    }
    using AuthBloc::emit;
};

class SettingsDevserverTest : public test::RealtimeTest {
protected:
    // Shared with the account page through accountDeps, so a test can check what the page left the
    // state at.
    std::shared_ptr<ScriptedAuthBloc> auth;
    // Owns the placed page too, because the layout in showAlone makes the page its child.
    std::unique_ptr<QWidget> root;
    // Belongs to the window in root and is looked up again in each place call, so it must not be
    // kept across one.
    OverlayHost* overlay = nullptr;

    void SetUp() override
    {
        // The base comes first because the bloc below is built on its api.
        RealtimeTest::SetUp();
        AppLocalizations::load(LocaleId(QStringLiteral("en")));
        auth = std::make_shared<ScriptedAuthBloc>(api);
    }
    void TearDown() override
    {
        // The window goes before the bloc is closed, so no page is left listening while its bloc
        // shuts down.
        root.reset();
        auth->close();
        // Theme, layout direction and texts belong to the whole application. The Screenshots test
        // ends on dark and right-to-left Arabic, which the next test would otherwise start with.
        AppTheme::apply(*qApp, AppTheme::light());
        QApplication::setLayoutDirection(Qt::LeftToRight);
        AppLocalizations::load(LocaleId(QStringLiteral("en")));
        // Lets queued events run while the base fixture is still up.
        drainEvents();
        RealtimeTest::TearDown();
    }

    // Gives the client a token for the user, then fetches that user's profile from the server and
    // emits it, so that the client and the bloc agree on who is signed in. It may be called again
    // with a page open to switch accounts.
    void signInAs(qint64 userId)
    {
        signIn(userId);
        auth->emit(Authenticated{awaitTask(api->getCurrentUser())});
    }

    // Shows the page in a fresh window and returns it for chaining. Assigning root destroys the
    // window before it, so a page pointer from an earlier call is dead once this returns.
    template <typename Page>
    Page* place(Page* page, int width = 420)
    {
        root = test::showAlone(page, width, 820);
        overlay = OverlayHost::of(page);
        return page;
    }

    // The real calls behind the account page. Each closure keeps its own copy of the api handle
    // instead of the fixture's this pointer.
    AccountSettingsPage::Dependencies accountDeps()
    {
        AccountSettingsPage::Dependencies d;
        d.auth = auth;
        d.resendVerificationEmail = [api = api] { return api->resendVerificationEmail(); };
        d.changeEmail = [api = api](QString e, QString p) { return api->changeEmail(std::move(e), std::move(p)); };
        d.changePassword = [api = api](QString o, QString n) {
            return api->changePassword(std::move(o), std::move(n));
        };
        return d;
    }
    SecuritySettingsPage::Dependencies securityDeps()
    {
        SecuritySettingsPage::Dependencies d;
        // The session list goes through the repository, created once here and shared by copies of
        // the closure. The two revoke calls go straight to the api.
        d.getSessions = [repo = std::make_shared<SettingsRepositoryImpl>(api)] { return repo->getSessions(); };
        d.revokeSession = [api = api](qint64 id) { return api->revokeSession(id); };
        d.revokeAllSessions = [api = api] { return api->revokeAllSessions(); };
        return d;
    }
    BlockedContactsPage::Dependencies blockedDeps()
    {
        BlockedContactsPage::Dependencies d;
        d.listBlockedUsers = [api = api] { return api->listBlockedUsers(); };
        d.unblockUser = [api = api](qint64 id) { return api->unblockUser(id); };
        return d;
    }

    // The answer's status of a GET with a token of its own.
    int statusWith(const QString& token, const QString& path)
    {
        // Goes through the plain network manager and not the api client, so the header carries the
        // given token whatever the client has stored.
        QNetworkRequest request(QUrl(server.origin() + path));
        request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
        QNetworkReply* reply = nam.get(request);
        EXPECT_TRUE(waitUntil([&] { return reply->isFinished(); }));
        // Without an HTTP answer the attribute is an invalid QVariant and the status reads 0,
        // which is neither of the codes the tests expect.
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        reply->deleteLater();
        return status;
    }

    // The status of signing alice in with a password, from another client.
    int loginStatus(const QString& password)
    {
        // Also past the api client and the bloc: the token in the answer is dropped, and the
        // page's own sign-in stays as it was.
        QNetworkRequest request(QUrl(server.origin() + QStringLiteral("/api/auth/login")));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
        const Json body{{"email", "alice@zelmo.test"}, {"password", password.toStdString()}};
        QNetworkReply* reply = nam.post(request, QByteArray::fromStdString(body.dump()));
        EXPECT_TRUE(waitUntil([&] { return reply->isFinished(); }));
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        reply->deleteLater();
        return status;
    }

    // Presses a button of the open confirmation: the second for yes, the first for no. The action
    // that opens the dialog must be started but not yet awaited, since it finishes only after this
    // answer.
    void answerDialog(bool yes)
    {
        ASSERT_TRUE(waitUntil([&] { return overlay->modalCount() == 1; }));
        const QList<QPushButton*> buttons = overlay->topContent()->findChildren<QPushButton*>();
        // The buttons are told apart by their order alone, so exactly two are required before
        // indexing.
        ASSERT_EQ(buttons.size(), 2);
        buttons[yes ? 1 : 0]->click();
    }

    static void save(QWidget* w, const QString& name) { test::saveScreenshot(w, name); }
};

}  // namespace

// Tries a wrong current password, then the right one, and finally asks the server which password
// it takes.
TEST_F(SettingsDevserverTest, ChangedPasswordIsTheOneTheNextSignInNeeds)
{
    signInAs(1);
    auto* page = place(new AccountSettingsPage(PageContext{}, accountDeps()));
    page->currentPasswordField()->edit()->setText(QStringLiteral("wrong-pass"));
    page->newPasswordField()->edit()->setText(QStringLiteral("alice-pass-2"));
    page->confirmPasswordField()->edit()->setText(QStringLiteral("alice-pass-2"));
    awaitTask(page->savePassword());
    EXPECT_EQ(overlay->currentSnackBarText(), QStringLiteral("Current password is incorrect"));

    // Cleared so that the wait below ends on the second attempt's text and not on the refusal
    // still showing.
    overlay->clearSnackBars();
    // Only the current password is typed again: the refusal must have left the new one and its
    // confirmation in their fields.
    page->currentPasswordField()->edit()->setText(QStringLiteral("alice-pass-1"));
    page->savePasswordButton()->click();
    // A click returns no task to await, so the snack bar is the sign that the save is over.
    ASSERT_TRUE(waitUntil([&] { return !overlay->currentSnackBarText().isEmpty(); }));
    EXPECT_EQ(overlay->currentSnackBarText(), QStringLiteral("Password changed successfully"));
    EXPECT_TRUE(page->newPasswordField()->text().isEmpty());
    EXPECT_TRUE(std::holds_alternative<Authenticated>(auth->state())) << "the session is kept";

    // Asked from outside the page: the old password must be refused and the new one taken, so the
    // change is known to have reached the server.
    EXPECT_EQ(loginStatus(QStringLiteral("alice-pass-1")), 401);
    EXPECT_EQ(loginStatus(QStringLiteral("alice-pass-2")), 200);
}

// The page's own sign-in is one session and the issued token a second one. Ending the second must
// stop that token and leave the first working.
TEST_F(SettingsDevserverTest, EndingTheOtherSessionSignsItOut)
{
    AppLocalizations::load(LocaleId(QStringLiteral("ru")));  // the texts below are the Russian ones
    signInAs(1);
    const QString otherClient = server.issueToken(1);
    ASSERT_EQ(statusWith(otherClient, QStringLiteral("/api/users/me")), 200);
    auto* page = place(new SecuritySettingsPage(PageContext{}, securityDeps()));
    ASSERT_TRUE(waitUntil([&] { return page->mode() == QLatin1String("list"); }));
    ASSERT_EQ(page->sessions().size(), 2);
    EXPECT_TRUE(page->endAllButton()->isVisible());
    // The row of the current session offers no action. If row 0 has an empty action rectangle, it
    // is this client and the other session is row 1; otherwise row 0 is the other one.
    const int other = page->list()->actionRectOf(0).isEmpty() ? 1 : 0;
    save(root.get(), QStringLiteral("security_two_sessions_420"));

    awaitTask(page->revoke(other));
    EXPECT_EQ(overlay->currentSnackBarText(), QStringLiteral("Сессия отозвана"));
    EXPECT_EQ(page->sessions().size(), 1);
    // With one session left there is nothing more to end at once, so the button shown for two is
    // hidden.
    EXPECT_FALSE(page->endAllButton()->isVisible());
    EXPECT_EQ(statusWith(otherClient, QStringLiteral("/api/users/me")), 401) << "the other client is signed out";
    // The token the client holds still works, so only the chosen session was ended.
    EXPECT_EQ(statusWith(test::awaitTask(api->getToken()).value_or(QString()), QStringLiteral("/api/users/me")), 200);
}

// Takes one blocked user through a cancelled and then a confirmed unblocking, asking the server
// after each.
TEST_F(SettingsDevserverTest, BlockedUserIsListedAndUnblocked)
{
    signInAs(1);
    // Blocked before the page exists, so the page's first load already finds Bob.
    awaitTask(api->blockUser(2));
    auto* page = place(new BlockedContactsPage(PageContext{}, blockedDeps()));
    ASSERT_TRUE(waitUntil([&] { return page->mode() == QLatin1String("list"); }));
    ASSERT_EQ(page->users().size(), 1);
    EXPECT_EQ(page->list()->settingsModel().rows().at(0).title, QStringLiteral("Bob"));
    save(root.get(), QStringLiteral("blocked_list_420"));

    // Started and kept, not awaited: it is waiting on the dialog, and awaiting it before
    // answerDialog would never end.
    auto cancelled = page->unblock(0);
    answerDialog(false);
    awaitTask(std::move(cancelled));
    EXPECT_EQ(awaitTask(api->listBlockedUsers()).size(), 1) << "Отмена sends nothing";

    // Row 0 is still Bob, since the cancelled attempt removed nothing.
    auto confirmed = page->unblock(0);
    answerDialog(true);
    awaitTask(std::move(confirmed));
    ASSERT_TRUE(waitUntil([&] { return page->mode() == QLatin1String("empty"); }));
    EXPECT_TRUE(awaitTask(api->listBlockedUsers()).isEmpty());
}

// One page, three requests: the first is sent, the second on the same day is refused, and the
// third is made for a user who has already confirmed.
TEST_F(SettingsDevserverTest, ConfirmationEmailOnceADay)
{
    signInAs(4);  // dave has not confirmed his address
    auto* page = place(new AccountSettingsPage(PageContext{}, accountDeps()));
    EXPECT_TRUE(page->resendButton()->isVisible());
    awaitTask(page->resend());
    EXPECT_EQ(overlay->currentSnackBarText(), QStringLiteral("Verification email sent"));
    overlay->clearSnackBars();
    awaitTask(page->resend());
    EXPECT_EQ(overlay->currentSnackBarText(), QStringLiteral("Email already sent today. Try again tomorrow."));

    // The page stays the one placed for dave. Only the sign-in under it changes, and the answer
    // follows the new user.
    signInAs(1);  // alice has
    overlay->clearSnackBars();
    awaitTask(page->resend());
    EXPECT_EQ(overlay->currentSnackBarText(), QStringLiteral("Email already confirmed"));
}

// Two themes, three languages and three widths make 18 rounds of three pages, so 54 pictures.
// Nothing is compared; the test fails only if a list does not load or a picture cannot be saved.
TEST_F(SettingsDevserverTest, Screenshots)
{
    signInAs(4);
    // Two blocked users and a second token give both lists rows to draw. Without the blocks the
    // blocked page would never reach the "list" mode awaited below.
    awaitTask(api->blockUser(2));
    awaitTask(api->blockUser(3));
    server.issueToken(4);
    for (const char* theme : {"light", "dark"}) {
        for (const char* lang : {"en", "ru", "ar"}) {
            for (int width : {400, 800, 1280}) {
                // Names the round, for example "400_light_en", which gives
                // "account_400_light_en.png".
                const QString tag =
                    QStringLiteral("%1_%2_%3").arg(width).arg(QLatin1String(theme), QLatin1String(lang));
                // Theme, direction and texts are all set before the pages are built, so each page
                // is created under them.
                AppTheme::apply(*qApp,
                                QLatin1String(theme) == QLatin1String("dark") ? AppTheme::dark() : AppTheme::light());
                QApplication::setLayoutDirection(QLatin1String(lang) == QLatin1String("ar") ? Qt::RightToLeft
                                                                                            : Qt::LeftToRight);
                AppLocalizations::load(LocaleId(QString::fromLatin1(lang)));
                drainEvents();
                place(new AccountSettingsPage(PageContext{}, accountDeps()), width);
                save(root.get(), QStringLiteral("account_") + tag);
                auto* security = place(new SecuritySettingsPage(PageContext{}, securityDeps()), width);
                ASSERT_TRUE(waitUntil([&] { return security->mode() == QLatin1String("list"); }));
                // The mode can change before the new rows are laid out, so pending events run
                // before the picture is taken.
                drainEvents();
                save(root.get(), QStringLiteral("security_") + tag);
                auto* blocked = place(new BlockedContactsPage(PageContext{}, blockedDeps()), width);
                ASSERT_TRUE(waitUntil([&] { return blocked->mode() == QLatin1String("list"); }));
                drainEvents();
                save(root.get(), QStringLiteral("blocked_") + tag);
            }
        }
    }
}
