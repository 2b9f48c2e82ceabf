/*
 * Drives a real check-in dialog inside a shown window and checks what it displays, what it sends
 * and what it finally answers. The fixture's open() starts a detached coroutine that awaits the
 * dialog and writes its answer to a shared optional, while the use case behind the dialog talks to
 * a scripted repository. A test sets the script first, then opens the dialog, acts on it and waits
 * for the optional to fill. That optional and the script outlive a single dialog, so a test that
 * opens several has to reset the answer in between.
 */
#include "core/async/completer.h"
#include "core/async/detached.h"
#include "core/navigation/app_navigator.h"
#include "core/navigation/app_router.h"
#include "core/navigation/app_routes.h"
#include "data/datasources/request_failure.h"
#include "domain/repositories/checkin_repository.h"
#include "domain/usecases/checkin_usecase.h"
#include "texts/l10n/app_localizations.h"
#include "core/theme/app_theme.h"
#include "presentation/pages/map/checkin_dialog.h"
#include "presentation/widgets/overlay_host.h"
#include "presentation/widgets/shared_dialogs.h"
#include "support/event_loop.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace zelmo;
using zelmo::test::drainEvents;
using zelmo::test::waitUntil;

namespace {

// The fixture keeps one instance for the whole test and open() wraps it in a new use case each
// time, so the recorded calls and any unused refusals carry over from one dialog to the next.
class FakeCheckins : public CheckinRepository {
public:
    // An empty optional makes the counter request fail. The default reads as 2 used out of a limit
    // of 5, which is the free case of the usage test.
    std::optional<DailyCheckins> counters = DailyCheckins{2, 3, 5};
    std::vector<std::exception_ptr> refusals;  // one per attempt, then success
    // While set, every check-in waits for it to complete. Null lets the call run through without
    // suspending.
    std::shared_ptr<Completer<bool>> gate;
    struct Call {
        QString chatId;
        double lat, lng;
        bool notify;
    };
    QList<Call> calls;

    QCoro::Task<CheckinResult> createCheckin(QString chatId, double latitude, double longitude, bool notify) override
    {
        // Recorded ahead of the gate and the refusals, so an attempt that is held back or refused
        // is counted too.
        calls.append({chatId, latitude, longitude, notify});
        if (gate)
            co_await gate->future();
        // The front refusal is removed before it is thrown, so the next attempt meets the
        // following one. With two queued, attempts one and two fail and the third succeeds.
        if (!refusals.empty()) {
            auto e = refusals.front();
            refusals.erase(refusals.begin());
            std::rethrow_exception(e);
        }
        // A fixed answer that does not depend on counters. It is one check-in further than the
        // default: 3 instead of 2 in the first place and 2 instead of 3 in the second.
        co_return CheckinResult{Checkin(), DailyCheckins{3, 2, 5}};
    }
    QCoro::Task<DailyCheckins> getDailyCheckinCount() override
    {
        // Thrown inside a coroutine, so the failure reaches the caller when it awaits the task.
        if (!counters)
            throw AppException(QStringLiteral("offline"));
        co_return *counters;
    }
};

// Packs the failure into an exception_ptr without throwing it, so a test can queue it in refusals
// or hand it straight to checkinErrorMessage. The status goes into both the response and the
// message.
std::exception_ptr refusal(int status, Json body)
{
    HttpRequest request;
    request.method = "POST";
    return std::make_exception_ptr(
        RequestFailure(RequestFailure::Kind::badStatus, request, HttpResponse{status, std::move(body)},
                       QStringLiteral("The request returned an invalid status code of %1.").arg(status)));
}

Chat chat(qint64 id, QString name)
{
    Chat::Data d;
    d.id = id;
    d.name = std::move(name);
    return Chat(std::move(d));
}

// The list and the shared pointers are taken by value because the coroutine goes on after its
// caller has returned. The window and result are plain pointers and must outlive the dialog, which
// is why tests end the dialog before they return.
QCoro::Task<> openInto(QWidget* window, QList<Chat> chats, std::shared_ptr<CheckinUsecase> usecase,
                       std::shared_ptr<AppNavigator> navigator, std::optional<bool>* result)
{
    auto dialog = showCheckinDialog(OverlayHost::of(window), std::move(chats), 40.71234, -74.00567, std::move(usecase),
                                    std::move(navigator));
    *result = co_await std::move(dialog);
}

// GoogleTest builds a new fixture for each test, so the script and the answer start fresh there
// but not between two dialogs of one test.
struct CheckinDialogTest : ::testing::Test {
    QWidget window;
    OverlayHost* host = new OverlayHost(&window);
    AppRouter router{appRoutes(), QStringLiteral("/chats")};
    std::shared_ptr<FakeCheckins> repo = std::make_shared<FakeCheckins>();
    // Empty while the dialog is open, true after a check-in, false after a cancel, a dismissal or
    // a refusal that closes the dialog. A value left from an earlier dialog would end the next
    // wait at once.
    std::optional<bool> result;
    const AppLocalizations l10n = AppLocalizations::current();

    void SetUp() override
    {
        // Qt reports a child as visible only when its ancestors are shown too, so the isVisible()
        // checks depend on the window being up.
        window.resize(800, 600);
        window.show();
    }

    // Draining the events lets the dialog reach the top of the host before it is looked up. The
    // cast gives null when something else, or nothing, is on top.
    CheckinDialog* open(QList<Chat> chats)
    {
        detached(openInto(&window, std::move(chats), std::make_shared<CheckinUsecase>(repo),
                          standardNavigator(router, &window), &result),
                 QStringLiteral("test dialog"));
        drainEvents();
        return qobject_cast<CheckinDialog*>(host->topContent());
    }
};

}  // namespace

TEST_F(CheckinDialogTest, UsageLineCountsUpToTheLimitAndWarnsWhenPaid)
{
    // The first case has 7 check-ins against a limit of 5 and must read 5 of 5, so the shown
    // number is capped. The warning goes with a middle counter of 0, as in the first and third
    // cases.
    struct Case {
        DailyCheckins counters;
        int used, limit;
        bool paid;
    } cases[] = {
        {DailyCheckins{7, 0, 5}, 5, 5, true},
        {DailyCheckins{2, 3, 5}, 2, 5, false},
        {DailyCheckins{3, 0, 3}, 3, 3, true},
    };
    for (const Case& c : cases) {
        repo->counters = c.counters;
        CheckinDialog* dialog = open({chat(1, QStringLiteral("Old Town"))});
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(waitUntil([&] { return !dialog->isCountLoading(); }));
        EXPECT_EQ(dialog->usageText(), l10n.checkinDailyUsage(c.limit, c.used));
        auto* warning = dialog->findChild<QLabel*>(QStringLiteral("checkinPaidWarning"));
        EXPECT_EQ(warning->isVisible(), c.paid);
        const QColor usageColor =
            dialog->findChild<QLabel*>(QStringLiteral("checkinUsage"))->palette().color(QPalette::WindowText);
        EXPECT_EQ(usageColor, c.paid ? QColor(0xFF, 0x98, 0x00) : QColor(0x38, 0x8E, 0x3C));
        // The label names the middle of a hundredth-degree square. 40.71234 lies between 40.71 and
        // 40.72, giving 40.715; -74.00567 lies between -74.01 and -74.00, giving -74.005.
        EXPECT_EQ(dialog->squareText(), l10n.checkinSquareLabel(QStringLiteral("40.715"), QStringLiteral("-74.005")));
        host->dismissTop();
        // The wait has to come before the reset: an answer written after it would be taken for
        // that of the next dialog.
        ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
        EXPECT_FALSE(*result) << "dismissed";
        result.reset();
    }
}

TEST_F(CheckinDialogTest, AnUnknownCountSaysSoAndWarnsThatTheCheckInMayCost)
{
    repo->counters.reset();  // the counter request fails
    CheckinDialog* dialog = open({chat(1, QStringLiteral("Old Town"))});
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(waitUntil([&] { return !dialog->isCountLoading(); }));
    EXPECT_EQ(dialog->usageText(), l10n.checkinUsageUnknown());
    auto* warning = dialog->findChild<QLabel*>(QStringLiteral("checkinPaidWarning"));
    EXPECT_TRUE(warning->isVisible());
    EXPECT_EQ(warning->text(), l10n.checkinMayCost());
    const QColor usageColor =
        dialog->findChild<QLabel*>(QStringLiteral("checkinUsage"))->palette().color(QPalette::WindowText);
    EXPECT_EQ(usageColor, QColor(0xFF, 0x98, 0x00)) << "a warning, not green";
    EXPECT_TRUE(dialog->checkinButton()->isEnabled()) << "the check-in itself is still offered";
    host->dismissTop();  // the dialog's task ends inside the test
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
}

TEST_F(CheckinDialogTest, ChatChoiceAndASuccessfulCheckInAtTheRawPosition)
{
    CheckinDialog* empty = open({});
    ASSERT_NE(empty, nullptr);
    EXPECT_FALSE(empty->checkinButton()->isEnabled()) << "no chat: only cancel works";
    QTest::mouseClick(empty->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_FALSE(*result);
    result.reset();

    CheckinDialog* single = open({chat(1, QStringLiteral("Old Town"))});
    EXPECT_EQ(single->chatChoice(), nullptr) << "one chat is named, not offered";
    EXPECT_EQ(single->findChild<QWidget*>(QStringLiteral("checkinChatName"))->toolTip(), QStringLiteral("Old Town"));
    host->dismissTop();
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    result.reset();

    CheckinDialog* dialog = open({chat(1, QStringLiteral("Old Town")), chat(2, QStringLiteral("Riverside"))});
    ASSERT_NE(dialog->chatChoice(), nullptr);
    EXPECT_EQ(dialog->selectedChat()->id(), 1) << "the first chat is preselected";
    dialog->chatChoice()->setCurrentIndex(1);
    dialog->notifyBox()->setChecked(false);
    // Set before the key press, because the fake looks at the gate when the call arrives. Without
    // it the check-in could finish before the submitting state is observed.
    repo->gate = std::make_shared<Completer<bool>>();
    QTest::keyClick(dialog, Qt::Key_Return);  // Enter checks in as the button does
    drainEvents();
    EXPECT_TRUE(dialog->isSubmitting());
    EXPECT_FALSE(dialog->cancelButton()->isEnabled());
    EXPECT_FALSE(dialog->checkinButton()->isEnabled());
    EXPECT_TRUE(dialog->checkinButton()->text().isEmpty()) << "a progress circle replaces the text";
    repo->gate->complete(true);
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_TRUE(*result);
    // The two dialogs opened earlier in this test sent nothing, so the only recorded call is this
    // one. The chat's number 2 travels as the text "2", and the position is the exact one rather
    // than the middle of the square.
    ASSERT_EQ(repo->calls.size(), 1);
    EXPECT_EQ(repo->calls[0].chatId, QStringLiteral("2"));
    EXPECT_DOUBLE_EQ(repo->calls[0].lat, 40.71234);
    EXPECT_DOUBLE_EQ(repo->calls[0].lng, -74.00567);
    EXPECT_FALSE(repo->calls[0].notify);
}

TEST_F(CheckinDialogTest, OtherRefusalsStayInTheDialogWithTheServersText)
{
    // One refusal from the server and one failure without a response, used up in this order by the
    // first two submits. The third finds the queue empty and succeeds.
    repo->refusals = {refusal(400, Json{{"error", "The place is outside the chat's territory"}}),
                      std::make_exception_ptr(AppException(QStringLiteral("socket closed")))};
    CheckinDialog* dialog = open({chat(1, QStringLiteral("Old Town"))});
    dialog->submit();
    ASSERT_TRUE(waitUntil([&] { return dialog->errorText().has_value(); }));
    EXPECT_EQ(*dialog->errorText(), QStringLiteral("The place is outside the chat's territory"));
    EXPECT_TRUE(dialog->findChild<QLabel*>(QStringLiteral("checkinErrorText"))->isVisible());
    EXPECT_TRUE(dialog->checkinButton()->isEnabled()) << "the user may try again";
    EXPECT_FALSE(result.has_value());

    dialog->submit();
    // Waits for the exact text, since merely having an error text could still be satisfied by the
    // first refusal.
    ASSERT_TRUE(waitUntil([&] { return dialog->errorText() == QStringLiteral("socket closed"); }));
    dialog->submit();
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_TRUE(*result) << "the third try succeeds";

    // Neither body offers a usable text: the first is a bare JSON string instead of an object, the
    // second has a number under "error".
    EXPECT_EQ(checkinErrorMessage(refusal(500, Json("oops"))), l10n.failureServerStatus(500))
        << "an answer without an error text gives a plain sentence with the status";
    EXPECT_EQ(checkinErrorMessage(refusal(400, Json{{"error", 42}})), l10n.failureServerStatus(400));
}

TEST_F(CheckinDialogTest, FundsAndEmailRefusalsCloseAndOpenTheSharedDialog)
{
    // Both cases use status 402, so it is the text under "error" that decides which shared dialog
    // appears.
    struct Case {
        Json body;
        QString title;
    } cases[] = {
        {Json{{"error", "Insufficient funds: 1 vantle needed"}}, l10n.insufficientFundsTitle()},
        {Json{{"error", "email_not_verified"}}, l10n.emailNotVerified()},
    };
    for (const Case& c : cases) {
        repo->refusals = {refusal(402, c.body)};
        CheckinDialog* dialog = open({chat(1, QStringLiteral("Old Town"))});
        dialog->submit();
        ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
        EXPECT_FALSE(*result);
        // The answer may be in before the shared dialog is up, so the events are drained once more
        // before looking at the top of the host.
        drainEvents();
        auto* shared = qobject_cast<AlertDialogContent*>(host->topContent());
        ASSERT_NE(shared, nullptr);
        EXPECT_EQ(shared->findChild<QLabel*>(QStringLiteral("dialogTitle"))->text(), c.title);
        // Takes the shared dialog away, so that the next case starts with nothing on top of the
        // host.
        host->dismissTop();
        drainEvents();
        result.reset();
    }
}

// The "tell the chat" box stands out from the dialog in both themes, ticked or not: on the dark
// dialog the style's box was drawn a shade off the surface and could hardly be seen.
TEST_F(CheckinDialogTest, TheNotifyBoxIsSeenInBothThemes)
{
    for (const ThemeData& theme : {AppTheme::light(), AppTheme::dark()}) {
        // The theme belongs to the whole application, so it is applied before the dialog is built
        // and the light one is put back at the end for the tests that follow.
        AppTheme::apply(*qApp, theme);
        CheckinDialog* dialog = open({chat(1, QStringLiteral("Old Town"))});
        ASSERT_TRUE(dialog);
        QCheckBox* box = dialog->notifyBox();
        for (const bool ticked : {true, false}) {
            SCOPED_TRACE(std::string(theme.scheme.dark ? "dark" : "light") + (ticked ? ", ticked" : ", clear"));
            box->setChecked(ticked);
            drainEvents();
            // Taken from the window, which draws the dialog's surface behind the box.
            const QImage drawn = window.grab(QRect(box->mapTo(&window, QPoint(0, 0)), box->size())).toImage();
            // Sampled two pixels in from the right edge at half height, away from the indicator
            // and its label. In a picture 200 wide that is x = 198.
            const QColor surface = drawn.pixelColor(drawn.width() - 2, drawn.height() / 2);
            // The box, where the style places it.
            QStyleOptionButton option;
            option.initFrom(box);
            // The style answers in the check box's own coordinates. The picture was cut at the
            // box's top left corner, so the same numbers index its pixels.
            const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
            // The largest sum of the three channel differences from the surface, between 0 and
            // 765. On a surface of (30, 30, 30) a pixel of (100, 100, 100) gives 210 and passes,
            // while (90, 90, 90) gives 180 and does not. One strong pixel is enough.
            int strongest = 0;
            // QRect's bottom() and right() are the last row and column inside the rectangle, hence
            // the inclusive comparisons.
            for (int y = indicator.top(); y <= indicator.bottom(); ++y)
                for (int x = indicator.left(); x <= indicator.right(); ++x) {
                    const QColor c = drawn.pixelColor(x, y);
                    strongest =
                        std::max(strongest, std::abs(c.red() - surface.red()) + std::abs(c.green() - surface.green()) +
                                                std::abs(c.blue() - surface.blue()));
                }
            EXPECT_GE(strongest, 200) << "surface " << surface.name().toStdString();
        }
        // Keeps a picture of each theme for a person to look at; no check depends on it. The box
        // is clear in it, because false was the last state of the loop above.
        const QString shots = QStringLiteral(ZELMO_BINARY_DIR) + QStringLiteral("/artifacts/map_page");
        QDir().mkpath(shots);
        window.grab().save(shots + QStringLiteral("/checkin_notify_%1.png").arg(theme.scheme.dark ? "dark" : "light"));
        // Ends the dialog's task while the window and result still exist, and before the next
        // theme is applied.
        OverlayHost::close(dialog);
        drainEvents();
    }
    AppTheme::apply(*qApp, AppTheme::light());
}
