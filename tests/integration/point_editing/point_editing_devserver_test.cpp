// Point editing against the stand-in server: alice edits, renames and deletes her point.
#include "core/intl/locale_id.h"
#include "core/layout/right_panel_controller.h"
#include "core/navigation/app_navigator.h"
#include "core/navigation/app_router.h"
#include "core/navigation/app_routes.h"
#include "core/theme/app_theme.h"
#include "data/datasources/api_data_source.h"
#include "data/datasources/http_client.h"
#include "data/repositories/point_editing_repository_impl.h"
#include "texts/l10n/app_localizations.h"
#include "presentation/pages/point_create/point_create_page.h"
#include "presentation/pages/point_edit/point_edit_page.h"
#include "presentation/widgets/map/map_view.h"
#include "presentation/widgets/overlay_host.h"
#include "presentation/widgets/pickers/color_picker.h"
#include "presentation/widgets/pickers/emoji_picker.h"
#include "presentation/widgets/busy_button.h"
#include "presentation/widgets/toggle_switch.h"
#include "presentation/widgets/username_editing.h"
#include "support/await_task.h"
#include "support/event_loop.h"
#include "support/fake_scheduler.h"
#include "support/stand_in_server.h"
#include "core/async/completer.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace zelmo;
using zelmo::test::awaitTask;
using zelmo::test::drainEvents;
using zelmo::test::waitUntil;

namespace {

// An answer the test hands over when it likes.
template <typename T>
QCoro::Task<T> answerOf(std::shared_ptr<Completer<T>> pending)
{
    // The pointer is taken by value, so the coroutine keeps the completer alive while it waits,
    // whatever happens to the test's own list of them.
    co_return co_await pending->future();
}

// Puts single pages into a bare window, with a real repository, data source and HTTP client behind
// them. The overlay host holds the dialogs and snack bars, and the tests compare what the page
// shows with the requests and balances the server recorded.
class PointEditingTest : public test::StandInServerTest {
protected:
    std::shared_ptr<ApiDataSource> api;
    std::shared_ptr<PointEditingRepository> points;
    AppRouter router{appRoutes(), QStringLiteral("/chats")};
    std::unique_ptr<QWidget> window;
    OverlayHost* overlay = nullptr;

    // The real router, the window asked whether it is wide.
    PageContext context()
    {
        // The navigator gets a function instead of a pointer: the window is created later, in
        // SetUp(), and its width changes between tests, so it is read at the moment of asking.
        return PageContext{standardNavigator(router, [this] { return static_cast<const QWidget*>(window.get()); })};
    }

    // The place the create tests pick: a square of chat 1.
    static PointLocationResult placeInChatOne()
    {
        // Only the coordinates and the chat are set; the rest of the square keeps its defaults.
        PointLocationResult place;
        place.latitude = 52.5219;
        place.longitude = 13.4132;
        place.square.chatId = 1;
        return place;
    }

    // The create page shown in the window with that place picked, which the server allows.
    void openCreatePageAtAllowedPlace(PointCreateMapPage*& page)
    {
        // The page goes back through the reference because ASSERT macros need a function returning
        // void. Callers wrap the call so that a failure here ends their test too.
        page = new PointCreateMapPage(context(), {points});
        window->layout()->addWidget(page);
        window->resize(420, 1400);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // The task ends when the permission check has been answered, so allowed() can be read
        // right after it.
        awaitTask(page->usePickedLocation(placeInChatOne()));
        ASSERT_EQ(page->allowed(), true);
    }

    void SetUp() override
    {
        serveTiles();
        AppLocalizations::load(LocaleId(QStringLiteral("en")));
        api = std::make_shared<ApiDataSource>(HttpClient::create(), platform.api());
        // The repository shares this data source with the tests, which also call it directly to
        // read the server's state.
        points = std::make_shared<PointEditingRepositoryImpl>(api);
        signIn(1);  // alice
        window = std::make_unique<QWidget>();
        // Giving the window to the layout installs it there, which is why the tests can add their
        // pages through window->layout().
        auto* column = new QVBoxLayout(window.get());
        column->setContentsMargins(0, 0, 0, 0);
        // The window owns the overlay host, so this pointer is dead once TearDown() resets the
        // window.
        overlay = new OverlayHost(window.get());
    }
    void TearDown() override
    {
        // The window goes first and takes its pages along. Theme and language are application-wide
        // and changed by the screenshot test, so they are put back for whichever test runs next.
        window.reset();
        AppTheme::apply(*qApp, AppTheme::light());
        AppLocalizations::load(LocaleId(QStringLiteral("en")));
        drainEvents();
    }

    // Since this returns a value it can only use EXPECT: a page that fails to show is reported,
    // but the test goes on with it.
    PointEditPage* showPage(int width = 420)
    {
        auto* page = new PointEditPage(context(), {points}, awaitTask(api->getPointById(QStringLiteral("1"))));
        window->layout()->addWidget(page);
        window->resize(width, 1000);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // The cost box also appears after a failed cost load, so this wait ends either way; the
        // costs are settled when the page is handed back.
        EXPECT_TRUE(waitUntil([&] { return page->costLabel()->isVisible(); }));
        return page;
    }
};

}  // namespace

TEST_F(PointEditingTest, SavesTheFormWithAHiddenPhoneSentEmpty)
{
    PointEditPage* page = showPage();
    EXPECT_EQ(page->tags(), (QStringList{QStringLiteral("#coffee"), QStringLiteral("#wifi")}));  // as seeded
    EXPECT_TRUE(page->phoneSwitch()->isChecked());
    EXPECT_EQ(page->colorPicker()->selectedIndex(), -1) << "#795548 is not in the palette";
    // The later totals are compared with this one, so the test does not depend on the server's
    // base cost and commission.
    const qint64 before = page->estimatedMonthlyCost();

    // Tags: typed with spaces, a duplicate, then removed again by its chip.
    QTest::keyClicks(page->tagField(), QStringLiteral(" late night "));
    // Return turns the text into a tag: outer and inner spaces are dropped and a # is put in
    // front, so " late night " becomes "#latenight".
    QTest::keyClick(page->tagField(), Qt::Key_Return);
    EXPECT_EQ(page->tags().last(), QStringLiteral("#latenight"));
    EXPECT_TRUE(page->tagField()->text().isEmpty());
    // A tag adds 1 to the monthly cost.
    EXPECT_EQ(page->estimatedMonthlyCost(), before + 1);
    QTest::keyClicks(page->tagField(), QStringLiteral("late night"));
    QTest::keyClick(page->tagField(), Qt::Key_Return);
    // "late night" gives the same "#latenight", so the duplicate is not added: two seeded tags and
    // one new one.
    EXPECT_EQ(page->tags().size(), 3);

    page->phoneSwitch()->click();
    EXPECT_FALSE(page->phoneField()->isVisible());
    // Hiding the phone takes off 1, which cancels the 1 for the new tag and brings the total back
    // to where it began.
    EXPECT_EQ(page->estimatedMonthlyCost(), before);
    QTest::mouseClick(page->colorPicker(), Qt::LeftButton, {}, page->colorPicker()->swatchRect(0).center());
    page->nameField()->setText(QStringLiteral("  Coffee Corner 2 "));
    QTest::mouseClick(page->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return page->result().has_value(); }));
    // The result can also say that the point was deleted; get_if() gives null then, and the test
    // stops before reading a name.
    const Point* saved = std::get_if<Point>(&*page->result());
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->name(), QStringLiteral("Coffee Corner 2"));
    const Json body =
        Json::parse(lastRequest(QStringLiteral("PUT"), QStringLiteral("/api/points/1"))->body.toStdString());
    EXPECT_EQ(body["name"], "Coffee Corner 2");
    // A hidden phone goes out as an empty string, not left out and not null. The create form
    // differs here: it sends null for a phone that is switched off.
    EXPECT_EQ(body["phone"], "");
    EXPECT_EQ(body["website"], "https://coffee.example");
    EXPECT_EQ(body["color"], "#e53935");
    EXPECT_EQ(body["tags"], Json::parse(R"(["#coffee","#wifi","#latenight"])"));
}

TEST_F(PointEditingTest, AFailedCostLoadShowsTheBoxWithoutBaseCost)
{
    // Planted before the page exists, because the page asks for its base cost while showPage() is
    // still waiting.
    server.respondOnce(QStringLiteral("/api/points/1/base-cost"), 500, R"({"error":"later"})");
    PointEditPage* page = showPage();
    // Phone, website and two tags; base cost and commission stay 0.
    EXPECT_EQ(page->estimatedMonthlyCost(), 4);
    EXPECT_EQ(page->costLabel()->text(), QStringLiteral("Monthly renewal: 4 vantles"));
    EXPECT_TRUE(page->historyList()->entries().isEmpty());
}

TEST_F(PointEditingTest, BlankNameIsRefusedAndDeleteAsksFirst)
{
    PointEditPage* page = showPage();
    page->nameField()->setText(QStringLiteral("   "));
    // Return in the name field tries to save, as the button does. Three spaces count as no name,
    // so the error shows and no PUT goes out.
    QTest::keyClick(page->nameField(), Qt::Key_Return);
    EXPECT_EQ(page->nameError()->text(), QStringLiteral("Enter a point name"));
    EXPECT_FALSE(lastRequest(QStringLiteral("PUT"), QStringLiteral("/api/points/1")));

    // Cancel keeps the point; confirming deletes it and closes with "deleted".
    page->deleteButton()->click();
    ASSERT_TRUE(waitUntil([&] { return overlay->modalCount() == 1; }));
    // Closing the dialog without an answer counts as cancel. Draining the events afterwards gives
    // a wrongly sent DELETE the chance to show up before its absence is checked.
    overlay->dismissTop();
    drainEvents();
    EXPECT_FALSE(lastRequest(QStringLiteral("DELETE"), QStringLiteral("/api/points/1")));
    page->deleteButton()->click();
    ASSERT_TRUE(waitUntil([&] { return overlay->modalCount() == 1; }));
    // The seeded event at the point still holds 50 of its bank: the question says it comes back.
    const QString question = overlay->topContent()->findChild<QLabel*>(QStringLiteral("dialogText"))->text();
    EXPECT_TRUE(question.contains(AppLocalizations::current().pointEventsRefundAmount(50))) << question.toStdString();
    // The point has exactly one event, so the 50 in the question is the whole refund.
    ASSERT_EQ(awaitTask(api->getEventsForPoint(QStringLiteral("1"))).size(), 1);
    // Read just before confirming, so the difference afterwards comes from the deletion alone.
    const qint64 balance = server.balanceOf(1);
    overlay->topContent()->findChild<QPushButton*>(QStringLiteral("confirmDelete"))->click();
    ASSERT_TRUE(waitUntil([&] { return page->result().has_value(); }));
    EXPECT_TRUE(std::holds_alternative<PointDeleted>(*page->result()));
    EXPECT_TRUE(lastRequest(QStringLiteral("DELETE"), QStringLiteral("/api/points/1")));
    EXPECT_EQ(server.balanceOf(1), balance + 50) << "the event's bank is refunded, as deleting the event does";
    const QDate today = QDate::currentDate();
    const QList<WalletTransaction> month = awaitTask(api->getTransactions(today.month(), today.year()));
    ASSERT_FALSE(month.isEmpty());
    // The refund is expected as the first entry of the current month, ahead of what the wallet
    // held before.
    EXPECT_EQ(month.first().type(), QStringLiteral("event_refund"));
    EXPECT_EQ(month.first().amount(), 50);
}

// The delete question says only what applies to the one deleting: no penalty paid to oneself as
// the chat's owner, and the amount the events' banks give back (the stand-in refunds those banks
// and nothing of what was paid for the point), without contradicting itself.
TEST_F(PointEditingTest, TheDeleteQuestionSaysOnlyWhatAppliesAndTheAmountRefunded)
{
    const AppLocalizations l10n = AppLocalizations::current();
    // One row for the chat's owner and one for a plain member. The owner would pay the penalty to
    // herself, so her text leaves it out; an empty refund stands for a point without events.
    const struct {
        const char* who;
        qint64 user;
        const char* point;
        bool penalty;
        std::optional<int> refund;
        QString question;
    } cases[] = {
        {"alice, owner of Old Town, her point with an event holding 50", 1, "1", false, 50,
         QStringLiteral("Delete this point? What you paid for the point is not refunded.\n\nIts events are deleted as "
                        "well; 50 Vantles left in their banks will be refunded.")},
        {"bob, a member, his point without events", 2, "2", true, std::nullopt,
         QStringLiteral("Delete this point? The chat owner will receive the full monthly commission as a penalty. "
                        "What you paid for the point is not refunded.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.who);
        // Signing in again changes the user for the same data source, so the page below is built
        // for the one deleting.
        signIn(c.user);
        auto* page = new PointEditPage(context(), {points}, awaitTask(api->getPointById(QString::fromLatin1(c.point))));
        window->layout()->addWidget(page);
        window->resize(420, 1000);
        window->show();
        page->deleteButton()->click();
        ASSERT_TRUE(waitUntil([&] { return overlay->modalCount() == 1; }, 10000));
        const QString question = overlay->topContent()->findChild<QLabel*>(QStringLiteral("dialogText"))->text();
        // Fixes the whole text. The checks after it go part by part, so a failure also tells which
        // sentence is wrong or contradicts another.
        EXPECT_EQ(question, c.question);
        EXPECT_TRUE(question.startsWith(l10n.deletePointQuestion())) << question.toStdString();
        EXPECT_EQ(question.contains(l10n.deletePointPenalty()), c.penalty) << question.toStdString();
        EXPECT_TRUE(question.contains(l10n.deletePointNoRefund())) << question.toStdString();
        EXPECT_FALSE(question.contains(l10n.pointEventsRefunded())) << "the amount, not a vague promise";
        // Without a refund there is no amount to look for; for that row the comparison of the
        // whole text rules one out.
        if (c.refund) {
            EXPECT_TRUE(question.contains(l10n.pointEventsRefundAmount(*c.refund))) << question.toStdString();
        }
        // The question is dismissed, not confirmed, so the points stay. It also has to be gone
        // before the next round, whose wait for one modal would otherwise be met by the old
        // dialog.
        overlay->dismissTop();
        drainEvents();
        // Deleting the page takes it out of the window's layout, so the next user's page stands
        // there alone.
        delete page;
    }
}

TEST_F(PointEditingTest, UsernameChangeShowsErrorsAndListsTheOldName)
{
    PointEditPage* page = showPage();
    EXPECT_EQ(page->usernameField()->text(), QStringLiteral("coffeecorner"));
    QTest::mouseClick(page->findChild<QPushButton*>(QStringLiteral("changeUsernameButton")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return overlay->modalCount() == 1; }));
    QWidget* dialog = overlay->topContent();
    auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("usernameInput"));
    field->setText(QStringLiteral("oldtown"));  // a chat's name
    QTest::keyClick(field, Qt::Key_Return);
    auto* error = dialog->findChild<QLabel*>(QStringLiteral("usernameError"));
    // The label exists from the start and is only hidden, so it can be fetched first and waited
    // for after the server's refusal.
    ASSERT_TRUE(waitUntil([&] { return error->isVisible(); }));
    EXPECT_EQ(error->text(), QStringLiteral("This username is already taken"));
    // A refusal leaves the dialog open, so the same field takes the second try.
    field->setText(QStringLiteral("coffee_2"));
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return page->usernameField()->text() == QStringLiteral("coffee_2"); }));
    // The history is filled separately from the name field, so it needs a wait of its own.
    ASSERT_TRUE(waitUntil([&] { return !page->historyList()->entries().isEmpty(); }));
    EXPECT_EQ(page->historyList()->entries().first().username, QStringLiteral("coffeecorner"));
}

TEST_F(PointEditingTest, CreationChecksThePlaceThenPostsTheForm)
{
    auto* page =
        new PointCreateMapPage(context(), {std::make_shared<PointEditingRepositoryImpl>(
                                              std::make_shared<ApiDataSource>(HttpClient::create(), platform.api()))});
    window->layout()->addWidget(page);
    window->resize(420, 1400);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // Nothing is asked before a place is picked, and the form stays hidden.
    drainEvents();
    EXPECT_FALSE(page->formView()->isVisible());
    EXPECT_FALSE(lastRequest(QStringLiteral("GET"), QStringLiteral("/api/points/check-permissions")));

    // A refusal: the reason's text, the refusal view, and no form.
    server.respondOnce(QStringLiteral("/api/points/check-permissions"), 200,
                       R"({"data":{"allowed":false,"reason":"You have no permission here"}})");
    // The planted refusal answers this first pick. Picking the same place again below asks anew
    // and gets the server's own answer.
    awaitTask(page->usePickedLocation(placeInChatOne()));
    EXPECT_EQ(page->allowed(), false);
    EXPECT_TRUE(page->refusalView()->isVisible());
    // The user sees the application's own text, not the server's "You have no permission here".
    EXPECT_EQ(overlay->currentSnackBarText(),
              QStringLiteral("You don't have permission to create points in this chat"));

    // Old Town is alice's: allowed, with the server's costs.
    overlay->clearSnackBars();
    awaitTask(page->usePickedLocation(placeInChatOne()));
    ASSERT_EQ(page->allowed(), true);
    EXPECT_TRUE(page->formView()->isVisible());
    const auto check = lastRequest(QStringLiteral("GET"), QStringLiteral("/api/points/check-permissions"));
    EXPECT_EQ(check->queryValue(QStringLiteral("chat_id")), QStringLiteral("1"));
    // The preview shows the emoji chosen now, not the one of the pick.
    Q_EMIT page->emojiPicker()->emojiPicked(QString::fromUtf8("☕"));
    ASSERT_EQ(page->previewMap()->markers().size(), 1);
    EXPECT_EQ(page->previewMap()->markers().first().look, QString::fromUtf8("emoji:☕"));
    // Taken after the place was allowed, so it already holds the costs the server named for that
    // square.
    const qint64 base = page->totalCost();
    QTest::keyClicks(page->tagField(), QStringLiteral("late night"));
    QTest::keyClick(page->tagField(), Qt::Key_Return);
    // On a new point the phone starts switched off, so this click brings up the field for typing.
    page->phoneSwitch()->click();
    QTest::keyClicks(page->phoneField(), QStringLiteral("+49 30 9"));
    // The tag and the phone add 1 each.
    EXPECT_EQ(page->totalCost(), base + 2);
    EXPECT_TRUE(page->breakdownLabel()->text().endsWith(QStringLiteral("2"))) << "the tag and the phone";
    page->phoneSwitch()->click();  // off again: the phone is not sent
    page->nameField()->setText(QStringLiteral("  Night Kiosk "));
    QTest::mouseClick(page->createButton(), Qt::LeftButton);
    // A successful creation moves on to the new point's route, so the location tells that the POST
    // was answered.
    ASSERT_TRUE(waitUntil([&] { return router.location().startsWith(QStringLiteral("/point/")); }));
    const Json body =
        Json::parse(lastRequest(QStringLiteral("POST"), QStringLiteral("/api/points"))->body.toStdString());
    EXPECT_EQ(body["name"], "Night Kiosk");
    // The number typed earlier is still in the field, but the switch decides: off means null.
    EXPECT_TRUE(body["phone"].is_null());
    // No colour was chosen in this test, so this is the form's own default.
    EXPECT_EQ(body["color"], "#ff5722");
    EXPECT_EQ(body["tags"], Json::parse(R"(["#latenight"])"));
    EXPECT_DOUBLE_EQ(body["latitude"].get<double>(), 52.5219);
}

// Every extra the monthly cost counts shows in the breakdown: its parts add up to the total.
TEST_F(PointEditingTest, TheCostBreakdownsPartsAddUpToTheTotalForEachExtra)
{
    PointCreateMapPage* page = nullptr;
    ASSERT_NO_FATAL_FAILURE(openCreatePageAtAllowedPlace(page));
    // Adds up each run of digits in a text: "Monthly renewal: 4 vantles" gives 4. It knows no
    // separators, so "1,000" would count as 1 + 0; the costs here have to stay below such
    // grouping.
    auto sumOf = [](const QString& text) {
        qint64 sum = 0;
        for (const QRegularExpressionMatch& m : QRegularExpression(QStringLiteral("\\d+")).globalMatch(text))
            sum += m.captured().toLongLong();
        return sum;
    };
    // Return is what turns typed text into a tag; the phone and website fields get the same key
    // press.
    auto type = [](QLineEdit* field, const char* text) {
        QTest::keyClicks(field, QString::fromLatin1(text));
        QTest::keyClick(field, Qt::Key_Return);
    };
    // The extras pile up on one page, so their order matters: the row for the website is checked
    // with both tags and the phone still in place.
    const struct {
        const char* extra;
        std::function<void()> add;
    } extras[] = {
        {"none", [] {}},
        {"a tag", [&] { type(page->tagField(), "wifi"); }},
        {"a second tag", [&] { type(page->tagField(), "late"); }},
        {"a phone",
         [&] {
             page->phoneSwitch()->click();
             type(page->phoneField(), "+49 30 9");
         }},
        {"a website",
         [&] {
             page->websiteSwitch()->click();
             type(page->websiteField(), "kiosk.example");
         }},
    };
    // Below any real total, so the first row, which adds nothing, passes even if the total is 0.
    qint64 last = -1;
    for (const auto& e : extras) {
        SCOPED_TRACE(e.extra);
        e.add();
        drainEvents();
        // Strictly greater: an extra that cost nothing would fail here, even if the labels still
        // agreed with the total.
        EXPECT_GT(page->totalCost(), last);
        last = page->totalCost();
        EXPECT_EQ(sumOf(page->costLabel()->text()), page->totalCost());
        // The breakdown lists the parts, so an extra that counts in the total but has no part of
        // its own makes this sum too small.
        EXPECT_EQ(sumOf(page->breakdownLabel()->text()), page->totalCost())
            << page->breakdownLabel()->text().toStdString();
    }
}

// The website is checked as it is typed: an http or https address, or a bare host taken as https.
// Anything else is named wrong under the field in the user's language, costs nothing and is not
// sent; the stand-in's balance moves only for what was sent, by the total the page showed.
TEST_F(PointEditingTest, AWebsiteIsCheckedWhereItIsTypedAndOnlyAnAddressIsCharged)
{
    const struct {
        const char* typed;
        const char* sent;  // nullptr: refused
    } cases[] = {
        {"https://kiosk.example/menu?day=1", "https://kiosk.example/menu?day=1"},
        {"http://kiosk.example", "http://kiosk.example"},
        {"  kiosk.example  ", "https://kiosk.example"},
        {"javascript:alert(1)", nullptr},
        {"file:///etc/passwd", nullptr},
        {"kiosk example.com", nullptr},
        {"https://kiosk .example", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        PointCreateMapPage* page = nullptr;
        ASSERT_NO_FATAL_FAILURE(openCreatePageAtAllowedPlace(page));
        // Taken before the website is switched on, as the measure for what the website itself
        // costs.
        const qint64 withoutWebsite = page->totalCost();
        page->nameField()->setText(QStringLiteral("Kiosk"));
        page->websiteSwitch()->click();
        QTest::keyClicks(page->websiteField(), QString::fromLatin1(c.typed));
        drainEvents();
        // May be null as long as nothing was wrong, which is why both branches below test the
        // pointer before using it.
        const auto* error = page->findChild<QLabel*>(QStringLiteral("websiteError"));
        // Forgets the POST of an earlier case, which the refused cases would otherwise find and
        // take for their own.
        server.clearRequests();
        const qint64 balance = server.balanceOf(1);
        // Read before the click, because the charge is compared with what the user saw when
        // pressing the button.
        const qint64 shown = page->totalCost();
        QTest::mouseClick(page->createButton(), Qt::LeftButton);
        if (c.sent) {
            EXPECT_TRUE(!error || !error->isVisible());
            // A valid website adds exactly 1.
            EXPECT_EQ(shown, withoutWebsite + 1);
            ASSERT_TRUE(waitUntil([&] { return router.location().startsWith(QStringLiteral("/point/")); }));
            const Json body =
                Json::parse(lastRequest(QStringLiteral("POST"), QStringLiteral("/api/points"))->body.toStdString());
            EXPECT_EQ(body["website"], c.sent);
            EXPECT_EQ(server.balanceOf(1), balance - shown) << "charged what was shown";
        } else {
            // Gives a wrongly sent POST time to go out before the test checks that there is none.
            drainEvents();
            ASSERT_TRUE(error && error->isVisible()) << "told under the field";
            EXPECT_EQ(error->text(), AppLocalizations::current().websiteInvalid());
            EXPECT_EQ(shown, withoutWebsite) << "nothing charged for it";
            EXPECT_FALSE(lastRequest(QStringLiteral("POST"), QStringLiteral("/api/points")));
            EXPECT_EQ(server.balanceOf(1), balance);
        }
        // The next case starts on a fresh page, and the route goes back to the chats. Otherwise
        // its wait for a /point/ location would be met at once by the point created here.
        delete page;
        router.go(QStringLiteral("/chats"));
    }
}

TEST_F(PointEditingTest, PickerTakesOnlyPlacesInsideOwnedSquares)
{
    auto* picker = new PointLocationPicker(context(), 52.5219, 13.4132, 15, QString::fromUtf8("🏪"), points);
    window->layout()->addWidget(picker);
    window->resize(600, 600);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    ASSERT_TRUE(waitUntil([&] { return !picker->squares().isEmpty(); }));
    // The view is narrower than 0.02° in latitude: the query was widened.
    const auto query = lastRequest(QStringLiteral("GET"), QStringLiteral("/api/maps/squares"));
    ASSERT_TRUE(query);
    // Each square that was loaded is drawn as one polygon.
    EXPECT_EQ(picker->mapView()->polygons().size(), picker->squares().size());

    std::optional<PointLocationResult> picked;
    QObject::connect(picker, &PointLocationPicker::picked, [&](const PointLocationResult& r) { picked = r; });
    // The signal is sent by hand to give exact coordinates, which a click on a pixel could not.
    // This place lies about 0.18° north and 0.49° east of the map's centre, outside the squares.
    Q_EMIT picker->mapView()->mapTapped({52.70, 13.90});
    EXPECT_FALSE(picked);
    EXPECT_EQ(overlay->currentSnackBarText(),
              QStringLiteral("A point can only be added inside an existing chat square"));
    // 0.004° from the cell centre on both axes still counts; the tapped place is returned.
    Q_EMIT picker->mapView()->mapTapped({52.521, 13.411});
    ASSERT_TRUE(picked);
    EXPECT_DOUBLE_EQ(picked->latitude, 52.521);
    // The chat comes from the square that was hit, not from the tap.
    EXPECT_EQ(picked->square.chatId, 1);
}

TEST_F(PointEditingTest, ThePickerFitsItsWindowWithItsControls)
{
    auto* page = new PointCreateMapPage(context(), {points});
    window->layout()->addWidget(page);
    // One page is resized through all the widths, so the picker is opened and closed again in each
    // round and laid out for the width at hand.
    for (int width : {400, 800, 1280}) {
        window->resize(width, 800);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        drainEvents();
        auto* veilText = page->findChild<QLabel*>(QStringLiteral("previewVeilText"));
        ASSERT_TRUE(veilText && veilText->isVisible());
        // The text keeps its white whatever the palette of the theme says.
        EXPECT_EQ(veilText->palette().color(veilText->foregroundRole()), QColor(Qt::white));
        // mkpath() also succeeds when the folder is already there, so a repeated run still writes
        // the image.
        if (width == 400 && QDir().mkpath(QStringLiteral(ZELMO_BINARY_DIR "/artifacts/point_editing")))
            window->grab().save(QStringLiteral(ZELMO_BINARY_DIR "/artifacts/point_editing/create_unpicked_400.png"));
        QTest::mouseClick(page->findChild<MapView*>(), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return overlay->modalCount() == 1; }));
        // Null if some other dialog opened, which stops the test before its parts are measured.
        auto* picker = qobject_cast<PointLocationPicker*>(overlay->topContent());
        ASSERT_TRUE(picker);
        drainEvents();
        // All rectangles are mapped into window coordinates; the widgets have different parents,
        // and their own positions could not be compared.
        const QRect inWindow(picker->mapTo(window.get(), QPoint(0, 0)), picker->size());
        EXPECT_TRUE(window->rect().contains(inWindow)) << width;
        for (const char* name : {"pickerMyLocation", "pickerClose"}) {
            auto* button = picker->findChild<QToolButton*>(QString::fromLatin1(name));
            ASSERT_TRUE(button && button->isVisibleTo(window.get())) << name;
            const QRect r(button->mapTo(window.get(), QPoint(0, 0)), button->size());
            EXPECT_TRUE(inWindow.contains(r)) << name << " at " << width;
        }
        const QRect map(picker->mapView()->mapTo(window.get(), QPoint(0, 0)), picker->mapView()->size());
        EXPECT_TRUE(inWindow.contains(map)) << width;
        // At 1280 the map has to be wider than 640.
        EXPECT_GT(map.width(), width / 2) << "the map takes the window, not a dialog's width";
        if (width == 400 && QDir().mkpath(QStringLiteral(ZELMO_BINARY_DIR "/artifacts/point_editing")))
            window->grab().save(QStringLiteral(ZELMO_BINARY_DIR "/artifacts/point_editing/picker_400.png"));
        QTest::mouseClick(picker->findChild<QToolButton*>(QStringLiteral("pickerClose")), Qt::LeftButton);
        // The next round waits for one modal, so a picker still open here would be measured at its
        // old size.
        ASSERT_TRUE(waitUntil([&] { return overlay->modalCount() == 0; }));
    }
}

TEST_F(PointEditingTest, ThePickerLoadsAfterEveryEndedMoveAndKeepsOnlyTheNewestAnswers)
{
    auto* picker = new PointLocationPicker(context(), 52.5219, 13.4132, 15, QString::fromUtf8("🏪"), points);
    auto pause = std::make_shared<test::FakeScheduler>();
    // The fake scheduler ends the pause only when told to. It and the source below are set before
    // the window is shown, because the first layout already starts a load.
    picker->setScheduler(pause);
    // One entry for each load, in the order they were asked for, so the test can answer them in
    // another order.
    std::vector<std::shared_ptr<Completer<QList<PointSquareData>>>> loads;
    picker->setSquaresSource([&](GeoPoint, GeoPoint) {
        loads.push_back(std::make_shared<Completer<QList<PointSquareData>>>());
        return answerOf(loads.back());
    });
    window->layout()->addWidget(picker);
    window->resize(600, 600);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // The first load comes without a pause; fire() has not been called yet.
    ASSERT_TRUE(waitUntil([&] { return loads.size() == 1; })) << "the first layout loads";
    // The my-location button's jump and a double-click zoom each load once they end.
    picker->mapView()->controller()->move({52.5300, 13.4000}, 15);
    // The ended move has only scheduled its load, so one task is pending and the count of loads
    // stays at 1 until fire().
    ASSERT_TRUE(waitUntil([&] { return pause->pendingCount() == 1; }));
    EXPECT_EQ(loads.size(), 1u) << "nothing loads before the pause ends";
    pause->fire();
    ASSERT_TRUE(waitUntil([&] { return loads.size() == 2; }));
    QTest::mouseDClick(picker->mapView(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return pause->pendingCount() == 1; }));
    pause->fire();
    // Three loads are now open and none has been answered.
    ASSERT_TRUE(waitUntil([&] { return loads.size() == 3; }));

    auto square = [](double lat, double lng, int chatId) {
        return PointSquareData::fromJson(
            Json{{"latitude", lat}, {"longitude", lng}, {"chat_id", chatId}, {"chat_color", "#4CAF50"}});
    };
    // The newest load is answered first. After it come an empty list for the second and two
    // squares for the first: had either been taken, the picker would hold 0 or 2 squares instead
    // of the 1 of chat 7.
    loads[2]->complete({square(52.5315, 13.4015, 7)});
    drainEvents();
    loads[1]->complete({});
    loads[0]->complete({square(52.5219, 13.4132, 1), square(52.5119, 13.4132, 1)});
    drainEvents();
    ASSERT_EQ(picker->squares().size(), 1) << "older answers arriving late are dropped";
    EXPECT_EQ(picker->squares().first().chatId, 7);
    EXPECT_EQ(picker->mapView()->polygons().size(), 1);
}

TEST_F(PointEditingTest, APermissionAnswerForAnOlderPickIsDropped)
{
    auto* page = new PointCreateMapPage(context(), {points});
    std::vector<std::shared_ptr<Completer<PointPlacement>>> checks;
    // Replaces the question to the server and keeps each check open, so the test decides which
    // pick is answered first.
    page->setPermissionCheck([&](QString, double, double, qint64) {
        checks.push_back(std::make_shared<Completer<PointPlacement>>());
        return answerOf(checks.back());
    });
    window->layout()->addWidget(page);
    window->resize(420, 1400);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    PointLocationResult first, second;
    first.latitude = 52.5219;
    first.longitude = 13.4132;
    first.square.chatId = 1;
    // The second pick differs in latitude and chat, so it is a new place and not a repeat.
    second = first;
    second.latitude = 52.5119;
    second.square.chatId = 2;
    // Both tasks run up to their permission check as soon as they are called, so two checks are
    // open before either task is awaited.
    QCoro::Task<> a = page->usePickedLocation(first);
    QCoro::Task<> b = page->usePickedLocation(second);
    ASSERT_EQ(checks.size(), 2u);
    // The newer pick is allowed first; the refusal for the older one arrives when the form is
    // already showing.
    checks[1]->complete(PointPlacement::fromJson(
        Json{{"allowed", true}, {"base_cost", 3}, {"chat_commission", 2}, {"square_level", 2}}));
    awaitTask(std::move(b));
    checks[0]->complete(
        PointPlacement::fromJson(Json{{"allowed", false}, {"reason", "Point creation is not allowed here"}}));
    // The older call still has to finish, although its answer changes nothing.
    awaitTask(std::move(a));
    drainEvents();
    EXPECT_EQ(page->allowed(), true);
    // The late answer must not leave the page checking either.
    EXPECT_FALSE(page->isChecking());
    // Base cost 3 and commission 2 make 5; the square level of 2 in the same answer is not added.
    EXPECT_EQ(page->totalCost(), 5);
    EXPECT_TRUE(page->formView()->isVisible());
    EXPECT_TRUE(overlay->currentSnackBarText().isEmpty()) << "no refusal for a place no longer picked";
}

// Saves pictures to look at and compares them with nothing: two pages in two themes, three
// languages and two widths make 24 files. It fails only if a page does not show or an image cannot
// be saved.
TEST_F(PointEditingTest, Screenshots)
{
    const QString dir = QStringLiteral(ZELMO_BINARY_DIR "/artifacts/point_editing");
    QDir().mkpath(dir);
    for (const char* theme : {"light", "dark"}) {
        for (const char* lang : {"en", "ru", "ar"}) {
            // Theme and language are set before the pages are built, so the pages are made with
            // them from the start.
            AppTheme::apply(*qApp,
                            QLatin1String(theme) == QLatin1String("dark") ? AppTheme::dark() : AppTheme::light());
            AppLocalizations::load(LocaleId(QString::fromLatin1(lang)));
            for (int width : {400, 800}) {
                // Each page gets a frame of its own, which deletes it at the end of the round; the
                // fixture's window stays empty.
                QWidget frame;
                // The direction is set by hand for Arabic, and the widgets inside inherit it from
                // the frame.
                frame.setLayoutDirection(QLatin1String(lang) == QLatin1String("ar") ? Qt::RightToLeft
                                                                                    : Qt::LeftToRight);
                auto* column = new QVBoxLayout(&frame);
                column->setContentsMargins(0, 0, 0, 0);
                auto* page = new PointEditPage(context(), {points}, awaitTask(api->getPointById(QStringLiteral("1"))));
                column->addWidget(page);
                frame.resize(width, 1900);
                frame.show();
                ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
                // Without this wait the picture could be taken before the cost box has appeared.
                ASSERT_TRUE(waitUntil([&] { return page->costLabel()->isVisible(); }));
                drainEvents();
                // The name tells the variant, for example edit_dark_ar_800.png.
                EXPECT_TRUE(frame.grab().save(QStringLiteral("%1/edit_%2_%3_%4.png").arg(dir, theme, lang).arg(width)));
            }
            for (int width : {400, 800}) {
                QWidget frame;
                frame.setLayoutDirection(QLatin1String(lang) == QLatin1String("ar") ? Qt::RightToLeft
                                                                                    : Qt::LeftToRight);
                auto* column = new QVBoxLayout(&frame);
                column->setContentsMargins(0, 0, 0, 0);
                auto* page = new PointCreateMapPage(context(), {points});
                column->addWidget(page);
                frame.resize(width, 1400);
                frame.show();
                ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
                // The create page keeps its form hidden until a place is allowed, so one is picked
                // before the picture is taken.
                awaitTask(page->usePickedLocation(placeInChatOne()));
                drainEvents();
                EXPECT_TRUE(
                    frame.grab().save(QStringLiteral("%1/create_%2_%3_%4.png").arg(dir, theme, lang).arg(width)));
            }
        }
    }
}
