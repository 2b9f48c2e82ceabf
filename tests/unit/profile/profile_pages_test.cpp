/*
 * Exercises the profile page and the profile editor as real widgets inside a window that can show
 * dialogs and snack bars. Input arrives as clicks, keys and wheel turns; results are read from the
 * widgets, the recorded navigation and the users sent to the scripted repository. Pages follow the
 * container's state, so a test usually sets up the repository, adds a load event and drains the
 * event loop before it checks anything. Completers hold navigation results and username changes
 * open, which lets a test look at the page while something is still running.
 */
#include "core/intl/locale_id.h"
#include "core/utils/text_direction.h"
#include "core/layout/breakpoints.h"
#include "core/navigation/app_routes.h"
#include "texts/l10n/app_localizations.h"
#include "presentation/pages/profile/edit_profile_page.h"
#include "presentation/pages/profile/profile_page.h"
#include "presentation/pages/profile/profile_widgets.h"
#include "presentation/widgets/username_editing.h"
#include "presentation/widgets/overlay_host.h"
#include "presentation/widgets/pickers/color_picker.h"
#include "presentation/widgets/pickers/emoji_picker.h"
#include "presentation/widgets/shared_dialogs.h"
#include "presentation/widgets/wheel_guard.h"
#include "support/event_loop.h"
#include "support/recording_navigator.h"
#include "unit/profile/profile_fixture.h"

#include <QApplication>
#include <QComboBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace zelmo;
using zelmo::test::drainEvents;
using zelmo::test::waitUntil;

namespace {

// A window with an overlay host around one page.
struct Window {
    // Declared first because the overlay host and the layout are created with it as parent; it
    // deletes both when the window goes.
    QWidget root;
    OverlayHost* host = new OverlayHost(&root);
    QVBoxLayout* layout = new QVBoxLayout(&root);
    Window(int width)
    {
        // Without margins the page gets the full window width, so the widths the tests choose are
        // the widths the page sees.
        layout->setContentsMargins(0, 0, 0, 0);
        root.resize(width, 900);
    }
    void put(QWidget* page)
    {
        // The layout hands the page over to the root widget, which then owns it. The raw pointers
        // returned by the makePage helpers are therefore valid only while their Window lives.
        layout->addWidget(page);
        root.show();
        drainEvents();
    }
};

class ProfilePageTest : public ::testing::Test {
protected:
    test::ProfileBlocHarness h;
    std::shared_ptr<test::RecordingNavigator> nav = std::make_shared<test::RecordingNavigator>();
    // The result of the latest navigation only. Each new push replaces it, so a test that wants to
    // finish an earlier one must copy the pointer first.
    std::shared_ptr<Completer<std::any>> pushed;
    int logouts = 0;

    void SetUp() override { AppLocalizations::load(LocaleId(QStringLiteral("en"))); }

    ProfilePage* makePage(Window& w)
    {
        ProfilePage::Dependencies d;
        d.bloc = h.bloc;
        d.logout = [this] { ++logouts; };
        // Evaluated whenever the navigator asks, not once, so resizing the window in the middle of
        // a test changes how the next click navigates. The window is captured by reference and
        // must outlive those clicks.
        nav->wideWhen = [&w] { return isWideWindow(&w.root); };
        // Leaves each opened page open until the test completes its result, which is how a test
        // decides when the editor closes.
        nav->answer = [this](const test::RecordingNavigator::Call&) {
            pushed = std::make_shared<Completer<std::any>>();
            return pushed->future();
        };
        auto* page = new ProfilePage(PageContext{nav}, std::move(d));
        w.put(page);
        return page;
    }
};

class EditProfilePageTest : public ::testing::Test {
protected:
    test::ProfileBlocHarness h;
    // What the page is told the interface language is. Setting a language only adds to switchedTo
    // and leaves this value alone, so repeated switches stay visible.
    QString uiLanguage = QStringLiteral("en");
    QStringList switchedTo;
    // None: no wallet to offer and nothing to close through.
    std::shared_ptr<test::RecordingNavigator> nav = std::make_shared<test::RecordingNavigator>();
    int historyLoads = 0;
    QStringList changeAnswers;  // per change: an error text, or empty for success
    QList<UsernameHistoryEntry> history;
    std::shared_ptr<Completer<bool>> slowChange;  // holds a change until completed

    void SetUp() override { AppLocalizations::load(LocaleId(QStringLiteral("en"))); }

    QCoro::Task<QList<UsernameHistoryEntry>> loadHistory()
    {
        ++historyLoads;
        QList<UsernameHistoryEntry> copy = history;
        co_return copy;
    }
    // Stands for the server's answer to both a change and a restore. It waits at the gate if there
    // is one, then uses up one entry of changeAnswers; with the list empty the request succeeds. A
    // success returns the sample profile with only the username replaced.
    QCoro::Task<User> change(QString username)
    {
        if (slowChange) {
            // The local copy keeps the completer alive while this coroutine is suspended, even if
            // the test replaces slowChange.
            auto gate = slowChange;
            co_await gate->future();
        }
        const QString refusal = changeAnswers.isEmpty() ? QString() : changeAnswers.takeFirst();
        if (!refusal.isEmpty())
            throw AppException(refusal);
        User::Data d = test::profileUser().data();
        d.username = username;
        co_return User(d);
    }

    EditProfilePage* makePage(Window& w)
    {
        EditProfilePage::Dependencies d;
        d.bloc = h.bloc;
        d.usernames.history = [this] { return loadHistory(); };
        d.usernames.change = [this](QString name) { return change(std::move(name)); };
        d.usernames.restore = [this](QString name) { return change(std::move(name)); };
        d.currentLanguage = [this] { return uiLanguage; };
        d.setLanguage = [this](const QString& code) { switchedTo << code; };
        auto* page = new EditProfilePage(PageContext{nav}, std::move(d));
        w.put(page);
        return page;
    }

    // Counts the requests to close the page. The null check is needed because one test drops the
    // navigator.
    int closes() const
    {
        return nav ? int(std::count_if(nav->calls.begin(), nav->calls.end(),
                                       [](const auto& c) { return c.kind == QLatin1String("close"); }))
                   : 0;
    }

    // Sets the server's copy first and then loads it, so the page is filled from this user by the
    // time the call returns.
    void load(const User& user)
    {
        h.repo->current = user;
        h.bloc->add(LoadProfileEvent{});
        drainEvents();
    }
};

}  // namespace

TEST_F(ProfilePageTest, MenuOpensInThePaneFrom800PixelsAndByTheRouterBelow)
{
    Window w(800);
    h.repo->current = test::profileUser();
    ProfilePage* page = makePage(w);
    h.bloc->add(LoadProfileEvent{});
    drainEvents();
    ASSERT_EQ(page->mode(), QStringLiteral("content"));

    page->menuRow(ProfileMenuItem::editProfile)->click();
    // Copied because the wallet click on the next line replaces pushed, and it is the editor's
    // result that has to be completed further down.
    const std::shared_ptr<Completer<std::any>> paneEditor = pushed;
    page->menuRow(ProfileMenuItem::wallet)->click();
    // In the wide layout each choice empties the pane before it opens its page, so pages from the
    // menu do not pile up.
    EXPECT_EQ(nav->lines(), (QStringList{"clear", "pushOnTop EditProfilePage /profile/edit", "clear",
                                         "pushOnTop WalletScreen /wallet"}));
    drainEvents();
    EXPECT_EQ(h.repo->loads, 1) << "nothing reloads while the editor is open";
    paneEditor->complete(std::any{});  // saved in the pane: the card shows the new details
    ASSERT_TRUE(waitUntil([&] { return h.repo->loads == 2; }));

    nav->calls.clear();
    // One pixel under the limit, which shows that 800 itself still counts as wide.
    w.root.resize(799, 900);
    page->menuRow(ProfileMenuItem::wallet)->click();
    page->menuRow(ProfileMenuItem::blocked)->click();
    page->menuRow(ProfileMenuItem::editProfile)->click();
    // Below the limit the wallet is reached with "go" while the other two are pushed, and nothing
    // is cleared.
    EXPECT_EQ(nav->lines(), (QStringList{"go /wallet", "push /profile/blocked", "push /profile/edit"}));
    drainEvents();
    EXPECT_EQ(h.repo->loads, 2);
    // The editor was clicked last, so pushed now belongs to it.
    pushed->complete(std::any{});  // the editor closes: the profile reloads
    ASSERT_TRUE(waitUntil([&] { return h.repo->loads == 3; }));
}

TEST_F(ProfilePageTest, ShowsTheCardAndAnAnonymousUserPlainly)
{
    Window w(400);
    h.repo->current = test::profileUser();
    ProfilePage* page = makePage(w);
    EXPECT_EQ(page->mode(), QStringLiteral("spinner"));
    // With nothing to show, a failed load is the error view with its retry.
    h.repo->loadError = QStringLiteral("offline");
    h.bloc->add(LoadProfileEvent{});
    drainEvents();
    ASSERT_EQ(page->mode(), QStringLiteral("error"));
    EXPECT_EQ(page->errorView()->message(), QStringLiteral("offline"));
    // Cleared before the click, or the retry would fail with the same text.
    h.repo->loadError.clear();
    QTest::mouseClick(page->errorView()->retryButton(), Qt::LeftButton);
    drainEvents();
    EXPECT_EQ(page->mode(), QStringLiteral("content"));
    EXPECT_EQ(page->nameLabel()->text(), QStringLiteral("Anna"));
    EXPECT_EQ(page->usernameLabel()->text(), usernameHandle(QStringLiteral("anna")));
    EXPECT_TRUE(page->bioLabel()->isVisible());
    EXPECT_EQ(page->avatar()->emoji(), QStringLiteral("🦊"));
    // Only the language changes here, with no new load, so the title has to be rebuilt from the
    // profile the page already holds.
    AppLocalizations::load(LocaleId(QStringLiteral("ru")));  // the open page follows the language
    drainEvents();
    EXPECT_EQ(page->menuRow(ProfileMenuItem::reputation)->title(), QStringLiteral("Репутация: 134/200"));
    AppLocalizations::load(LocaleId(QStringLiteral("en")));
    drainEvents();
    EXPECT_EQ(page->menuRow(ProfileMenuItem::reputation)->title(), QStringLiteral("Reputation: 134/200"));
    EXPECT_EQ(page->menuRow(ProfileMenuItem::wallet)->title(), QStringLiteral("Vantles: 250"));

    // A user with nothing but an id and an e-mail address. The name falls back to a fixed text,
    // the username and bio lines are hidden rather than left empty, and the avatar has no emoji on
    // a grey fill.
    User::Data bare;
    bare.id = 9;
    bare.email = QStringLiteral("x@zelmo.test");
    h.repo->current = User(bare);
    h.bloc->add(LoadProfileEvent{});
    drainEvents();
    EXPECT_EQ(page->nameLabel()->text(), QStringLiteral("Anonymous User"));
    EXPECT_FALSE(page->usernameLabel()->isVisible());
    EXPECT_FALSE(page->bioLabel()->isVisible());
    EXPECT_EQ(page->avatar()->emoji(), std::nullopt);
    EXPECT_EQ(page->avatar()->fill(), QColor(0xEE, 0xEE, 0xEE));

    // A failed reload keeps the profile shown, the failure above it.
    h.repo->loadError = QStringLiteral("offline");
    h.bloc->add(LoadProfileEvent{});
    drainEvents();
    ASSERT_EQ(page->mode(), QStringLiteral("content"));
    // The banner does not replace the old content: the last loaded name is still there under the
    // failure.
    EXPECT_EQ(page->nameLabel()->text(), QStringLiteral("Anonymous User"));
    EXPECT_EQ(page->errorBannerText()->text(), QStringLiteral("offline"));
    h.repo->loadError.clear();
    QTest::mouseClick(page->errorBanner()->findChild<QPushButton*>(), Qt::LeftButton);
    drainEvents();
    EXPECT_EQ(page->mode(), QStringLiteral("content"));
    EXPECT_FALSE(page->errorBanner()->isVisibleTo(page));
}

TEST_F(ProfilePageTest, OfflineTheKeptProfileShowsWithTheMenuAndTheErrorAsABanner)
{
    Window w(400);
    h.repo->loadError = QStringLiteral("offline");
    // With a kept profile and a failing server the page has two things to show at once: the card
    // from the cache and the failure as a banner. Without the kept profile the same failure would
    // fill the page as an error view.
    h.repo->cached = test::profileUser();
    ProfilePage* page = makePage(w);
    h.bloc->add(LoadProfileEvent{});
    drainEvents();
    ASSERT_EQ(page->mode(), QStringLiteral("content"));
    EXPECT_EQ(page->nameLabel()->text(), QStringLiteral("Anna"));
    EXPECT_TRUE(page->logoutButton()->isVisibleTo(page));
    EXPECT_TRUE(page->errorBanner()->isVisible());
    EXPECT_EQ(page->errorBannerText()->text(), QStringLiteral("offline"));

    // Back online: a retry from the banner loads the server's copy and the banner goes.
    h.repo->loadError.clear();
    h.repo->current = test::profileUser();
    auto* retry = page->errorBanner()->findChild<QPushButton*>();
    ASSERT_NE(retry, nullptr);
    QTest::mouseClick(retry, Qt::LeftButton);
    drainEvents();
    // Counts attempts, not successes: the failed load was the first and the retry from the banner
    // the second.
    EXPECT_EQ(h.repo->loads, 2);
    EXPECT_EQ(page->mode(), QStringLiteral("content"));
    EXPECT_FALSE(page->errorBanner()->isVisible());
}

TEST_F(ProfilePageTest, OnlyAConfirmedLogoutSignsOut)
{
    Window w(400);
    h.repo->current = test::profileUser();
    ProfilePage* page = makePage(w);
    h.bloc->add(LoadProfileEvent{});
    drainEvents();
    // Opens the dialog afresh for each way of answering it. The check inside is an EXPECT because
    // a gtest ASSERT returns without a value and cannot be used in a function that returns one.
    // Any other content on top comes back as null from the cast.
    auto openDialog = [&]() -> AlertDialogContent* {
        QTest::mouseClick(page->logoutButton(), Qt::LeftButton);
        drainEvents();
        EXPECT_EQ(w.host->modalCount(), 1);
        return qobject_cast<AlertDialogContent*>(w.host->topContent());
    };
    ASSERT_NE(openDialog(), nullptr);
    // Closing without an answer has to count as a refusal, just like Cancel. The logout counter is
    // read only after both, so either one signing out would show.
    w.host->dismissTop();  // Escape or a tap beside it
    drainEvents();
    QTest::mouseClick(openDialog()->action(0), Qt::LeftButton);  // Cancel
    drainEvents();
    EXPECT_EQ(logouts, 0);
    AlertDialogContent* dialog = openDialog();
    EXPECT_EQ(dialog->action(1)->text(), QStringLiteral("Log Out"));
    // Button 1 confirms and button 0 cancels; the text check above guards against the order being
    // swapped.
    QTest::mouseClick(dialog->action(1), Qt::LeftButton);
    drainEvents();
    EXPECT_EQ(logouts, 1);
    EXPECT_EQ(w.host->modalCount(), 0);
}

TEST_F(EditProfilePageTest, FillsOnceAndAnEnglishUiTakesTheUsersLanguage)
{
    Window w(400);
    EditProfilePage* page = makePage(w);
    EXPECT_FALSE(page->showsForm()) << "spinner until loaded";
    User::Data d = test::profileUser().data();
    d.language = QStringLiteral("de");
    load(User(d));
    ASSERT_TRUE(page->isInitialized());
    // The interface is English and the profile says German, so filling the form switches the
    // interface by itself, before anything is saved.
    EXPECT_EQ(switchedTo, QStringList{"de"});
    EXPECT_EQ(page->language(), QStringLiteral("de"));
    EXPECT_EQ(page->languageMenu()->currentText(), QStringLiteral("Deutsch"));
    EXPECT_EQ(page->nameField()->text(), QStringLiteral("Anna"));
    EXPECT_EQ(page->usernameField()->text(), QStringLiteral("anna"));
    EXPECT_EQ(page->selectedColor(), QColor(0x1E, 0x88, 0xE5));
    EXPECT_EQ(historyLoads, 1);

    // A failed save comes back as the old profile: what was typed stays.
    page->nameField()->setText(QStringLiteral("Anya"));
    h.repo->saveError = QStringLiteral("boom");
    QTest::mouseClick(page->saveButton(), Qt::LeftButton);
    drainEvents();
    EXPECT_EQ(page->nameField()->text(), QStringLiteral("Anya"));
    EXPECT_EQ(w.host->currentSnackBarText(), QStringLiteral("Failed to save profile: boom"));
    // The second entry comes from pressing save. It is there although the save failed, so the
    // switch does not depend on the server's answer.
    EXPECT_EQ(switchedTo, (QStringList{"de", "de"})) << "saving applies the chosen language";
    EXPECT_EQ(historyLoads, 1);
    EXPECT_EQ(closes(), 0);
}

TEST_F(EditProfilePageTest, ARussianUiKeepsItsLanguage)
{
    // Only this value differs from the English case. The menu then shows the interface language,
    // not the German stored in the profile.
    uiLanguage = QStringLiteral("ru");
    Window w(400);
    EditProfilePage* page = makePage(w);
    User::Data d = test::profileUser().data();
    d.language = QStringLiteral("de");
    load(User(d));
    EXPECT_TRUE(switchedTo.isEmpty());
    EXPECT_EQ(page->language(), QStringLiteral("ru"));
}

TEST_F(EditProfilePageTest, ValidationStopsTheSaveAndASaveSendsTrimmedValues)
{
    Window w(400);
    EditProfilePage* page = makePage(w);
    load(test::profileUser());
    const AppLocalizations l10n = AppLocalizations::current();

    // Three characters as typed but one after trimming, so the length has to be measured on the
    // trimmed text.
    page->nameField()->setText(QStringLiteral(" a "));
    // One character over the limit; the 500 used further down is the longest bio accepted. Both
    // fields are wrong at once, so both errors have to appear from a single attempt.
    page->bioField()->setPlainText(QString(501, u'b'));
    QTest::keyClick(page->nameField(), Qt::Key_Return);  // Enter saves like the button
    drainEvents();
    EXPECT_EQ(page->nameError(), l10n.nameTooShort());
    EXPECT_EQ(page->bioError(), l10n.bioTooLong());
    EXPECT_TRUE(h.repo->sent.empty());

    // Two characters after trimming, the shortest name this test sees accepted.
    page->nameField()->setText(QStringLiteral(" ab "));
    page->bioField()->setPlainText(QString(500, u'b'));
    // The avatar is chosen by tapping the pickers.
    QTest::mouseClick(page->emojiPicker(), Qt::LeftButton, {}, page->emojiPicker()->cellRect(0).center());
    const int green = int(page->colorPicker()->colors().indexOf(QColor(0x43, 0xA0, 0x47)));
    // The swatch is found by its colour, not by a fixed position. indexOf gives -1 when the colour
    // is not offered, and the click below needs a real index.
    ASSERT_GE(green, 0);
    QTest::mouseClick(page->colorPicker(), Qt::LeftButton, {}, page->colorPicker()->swatchRect(green).center());
    page->selectLanguage(QStringLiteral("fr"));
    QTest::mouseClick(page->saveButton(), Qt::LeftButton);
    drainEvents();
    // The earlier messages must disappear once the values are valid, not just stop blocking the
    // save.
    EXPECT_TRUE(page->nameError().isEmpty());
    EXPECT_TRUE(page->bioError().isEmpty());
    ASSERT_EQ(h.repo->sent.size(), 1u);
    const User& sent = h.repo->sent[0];
    EXPECT_EQ(sent.name(), QStringLiteral("ab"));
    EXPECT_EQ(sent.bio()->size(), 500);
    EXPECT_EQ(sent.avatarEmoji(), QStringLiteral("😀"));
    EXPECT_EQ(sent.avatarColor(), QStringLiteral("#43A047"));
    EXPECT_EQ(sent.language(), QStringLiteral("fr"));
    EXPECT_EQ(switchedTo.last(), QStringLiteral("fr"));
    EXPECT_EQ(w.host->currentSnackBarText(), l10n.profileSavedSuccess());
    // The page may close a little after the snack bar appears, so this waits instead of checking
    // at once.
    EXPECT_TRUE(waitUntil([&] { return closes() == 1; }));
}

TEST_F(EditProfilePageTest, ASaveRefusedForFundsOpensTheFundsDialog)
{
    Window w(400);
    // Has to happen before the page is built, because the page receives the navigator in its
    // context.
    nav.reset();
    EditProfilePage* page = makePage(w);
    load(test::profileUser());
    h.repo->saveError = QStringLiteral("Insufficient funds");
    page->save();
    drainEvents();
    EXPECT_EQ(w.host->modalCount(), 0) << "without a navigator there is no wallet to offer";
    // The refusal is also not passed off as an ordinary save failure: no snack bar appears.
    EXPECT_TRUE(w.host->currentSnackBarText().isEmpty());

    // This refusal opens a dialog even without a navigator, so the page tells the two server texts
    // apart.
    h.repo->saveError = QStringLiteral("email_not_verified");
    page->save();
    drainEvents();
    EXPECT_EQ(w.host->modalCount(), 1);
}

TEST_F(EditProfilePageTest, UsernameDialogFiltersInputAndExplainsRefusals)
{
    // The first date is half an hour before midnight in UTC, so the expected 5 March appears only
    // when it is shown in a local time ahead of UTC. The second cannot be read as a date.
    history = {{QStringLiteral("anna_old"), QStringLiteral("2026-03-04T23:30:00Z")},
               {QStringLiteral("anna2"), QStringLiteral("never")}};
    Window w(400);
    EditProfilePage* page = makePage(w);
    load(test::profileUser());
    ASSERT_TRUE(page->historyBlock()->isVisible());
    const QList<QLabel*> untils = page->historyBlock()->findChildren<QLabel*>(QStringLiteral("reservedUntil"));
    // Two entries but one label: the unreadable one gets no "until" line, while the history block
    // itself still shows.
    ASSERT_EQ(untils.size(), 1) << "an unreadable expiry shows no date";
    EXPECT_EQ(untils[0]->text(), QStringLiteral("Until 05.03.2026"));

    QTest::mouseClick(page->changeUsernameButton(), Qt::LeftButton);
    drainEvents();
    auto* dialog = qobject_cast<UsernameChangeDialog*>(w.host->topContent());
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->parentWidget()->rect().contains(dialog->geometry())) << "the dialog fits its card at 400 px";
    const auto* price = dialog->findChild<QLabel*>(QStringLiteral("usernamePrice"));
    ASSERT_NE(price, nullptr) << "the change is paid: its price shows before it";
    EXPECT_EQ(price->text(), QStringLiteral("Changing costs 2 vantles"));
    EXPECT_TRUE(price->isVisible());
    // The dot, the space and the exclamation mark are dropped while typing; the letters around
    // them still go in.
    QTest::keyClicks(dialog->field(), QStringLiteral("new.na me!"));
    EXPECT_EQ(dialog->field()->text(), QStringLiteral("newname"));
    // Set by code, which a QLineEdit validator does not check, so the filter has to act on the
    // changed text itself. "ë" and "-" are dropped while the underscore and the digits stay,
    // giving "Zo_12".
    dialog->field()->setText(QStringLiteral("Zoë_1-2"));  // pasted text too
    EXPECT_EQ(dialog->field()->text(), QStringLiteral("Zo_12"));

    // One refusal is queued. Its capitals differ from the usual wording and the dialog still
    // recognises it, showing its own translated sentence instead of the server's text.
    changeAnswers = {QStringLiteral("Username Already Taken")};
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    drainEvents();
    EXPECT_EQ(dialog->errorText(), QStringLiteral("This username is already taken"));
    EXPECT_TRUE(dialog->confirmButton()->isEnabled());

    // The queue is empty now, so the same name is accepted on the second attempt. The dialog
    // stayed open after the refusal with the text still in the field.
    QTest::keyClick(dialog->field(), Qt::Key_Return);  // Enter confirms
    drainEvents();
    EXPECT_EQ(w.host->modalCount(), 0);
    EXPECT_EQ(page->usernameField()->text(), QStringLiteral("Zo_12"));
    EXPECT_EQ(w.host->currentSnackBarText(), QStringLiteral("Username changed successfully"));
    // Once when the form was filled and once after the successful change; the refused attempt did
    // not reload it.
    EXPECT_EQ(historyLoads, 2);
}

TEST_F(EditProfilePageTest, TheWheelOverTheLanguageMenuScrollsThePageUnlessTheMenuHasFocus)
{
    // Has to be in place before the wheel turns, since this is what keeps an unfocused menu from
    // taking them.
    WheelGuard::installOnce();
    Window w(400);
    w.root.resize(400, 300);  // short enough to scroll
    EditProfilePage* page = makePage(w);
    load(test::profileUser());
    QComboBox* menu = page->languageMenu();
    auto* area = qobject_cast<QScrollArea*>(page->findChild<QScrollArea*>());
    ASSERT_NE(area, nullptr);
    ASSERT_GT(area->verticalScrollBar()->maximum(), 0);
    // Starts at the top, so any downward scroll shows as a value above zero.
    area->verticalScrollBar()->setValue(0);
    const QString before = page->language();

    const auto turnWheel = [&] {
        const QPoint at = menu->rect().center();
        // A negative delta of 120 is one notch towards the user, which scrolls a page down and
        // moves a combo box to its next entry.
        QWheelEvent wheel(at, menu->mapToGlobal(QPointF(at)), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        // Delivered to the menu itself, not to the scroll area, so the page can move only if the
        // turn is passed on.
        QApplication::sendEvent(menu, &wheel);
    };
    turnWheel();
    EXPECT_EQ(page->language(), before) << "the language stays";
    EXPECT_GT(area->verticalScrollBar()->value(), 0) << "the page scrolls";
    // With WheelFocus the first notch would give the menu focus, and the next one would change the
    // language.
    EXPECT_NE(menu->focusPolicy(), Qt::WheelFocus);

    menu->setFocus();
    ASSERT_TRUE(menu->hasFocus());
    turnWheel();
    EXPECT_NE(page->language(), before) << "a focused menu takes the wheel";
}

TEST_F(EditProfilePageTest, TheUsernameDialogStaysWhileAChangeRuns)
{
    Window w(400);
    EditProfilePage* page = makePage(w);
    load(test::profileUser());
    QTest::mouseClick(page->changeUsernameButton(), Qt::LeftButton);
    drainEvents();
    auto* dialog = qobject_cast<UsernameChangeDialog*>(w.host->topContent());
    ASSERT_NE(dialog, nullptr);
    dialog->field()->setText(QStringLiteral("anna_new"));
    // Set before the click, because the change looks for the gate when it starts.
    slowChange = std::make_shared<Completer<bool>>();
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    drainEvents();
    ASSERT_TRUE(dialog->isBusy());
    // The dialog refuses to close while the server may still accept the name; otherwise the
    // username could change with nobody told of the outcome.
    EXPECT_FALSE(w.host->dismissTop()) << "Escape and the barrier do nothing while busy";
    EXPECT_EQ(w.host->modalCount(), 1);

    slowChange->complete(true);
    drainEvents();
    EXPECT_EQ(w.host->modalCount(), 0);
    EXPECT_EQ(page->usernameField()->text(), QStringLiteral("anna_new"));
}

TEST_F(EditProfilePageTest, AFailedLoadOffersARetryInsteadOfAnEmptyForm)
{
    Window w(400);
    h.repo->loadError = QStringLiteral("offline");
    EditProfilePage* page = makePage(w);
    h.bloc->add(LoadProfileEvent{});
    drainEvents();
    // No cached profile exists either, so there is nothing to fill the form with, and an empty
    // form could be saved over the real profile.
    EXPECT_FALSE(page->showsForm());
    ASSERT_TRUE(page->loadErrorView()->isVisible());
    // Both the retry and the load that follows read this text, so it has to be cleared before the
    // click.
    h.repo->loadError.clear();
    QTest::mouseClick(page->loadErrorView()->retryButton(), Qt::LeftButton);
    load(test::profileUser());
    EXPECT_TRUE(page->showsForm());
    EXPECT_EQ(page->nameField()->text(), QStringLiteral("Anna"));
}
