/*
 * Drives an overlay host inside a real 800 by 600 window and checks how dialogs, bottom sheets and
 * snack bars open, close and hand over the keyboard. A modal is opened with a closer that pairs
 * its content with a result type; opening yields a task, and the task completes with the closing
 * value or with nothing after a dismissal. Mouse and key events are sent to the widgets
 * themselves, so the tests follow the path a user's input takes. Focus checks need the window to
 * be active first. Work that the host leaves for the event loop is let through with drainEvents()
 * before the next check.
 */
#include "core/theme/app_theme.h"
#include "core/theme/theme.h"
#include "presentation/widgets/overlay_host.h"
#include "support/await_task.h"
#include "support/event_loop.h"
#include "support/fake_scheduler.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace zelmo;
using zelmo::test::drainEvents;
using zelmo::test::waitUntil;

namespace {

// Gives each test its own window and host. The window is declared first because the host's
// initializer takes its address.
struct OverlayFixture : ::testing::Test {
    QWidget window;
    OverlayHost* host = new OverlayHost(&window);
    void SetUp() override
    {
        // The fixed size matters to tests that compare positions, such as a field placed at y =
        // 520 in the 600 pixel height.
        window.resize(800, 600);
        window.show();
    }
};

// Content closes only with the type its caller awaits, without conversions.
template <typename Closer, typename Value>
concept OverlayClosesWith = requires(const Closer& closer, Value value)
{
    // The expression is checked for compiling and is not run, so a refused type makes the concept
    // false instead of breaking the build.
    closer.close(std::move(value));
};
static_assert(OverlayClosesWith<OverlayCloser<QString>, QString>);
static_assert(!OverlayClosesWith<OverlayCloser<QString>, const char*>);
// An int would fit into a qint64 without loss and is refused all the same: the type has to match
// exactly.
static_assert(!OverlayClosesWith<OverlayCloser<qint64>, int>);

// A dialog content with a button that closes it with a value.
OverlayCloser<QString> confirmContent(const QString& value)
{
    // Created without a parent; the content reaches the window when its closer is passed to the
    // host.
    auto* w = new QWidget;
    const OverlayCloser<QString> closer(w);
    auto* button = new QPushButton(QStringLiteral("OK"), w);
    button->setObjectName(QStringLiteral("ok"));
    // The closer is captured by value because the local one ends with this function, while the
    // click comes later. Using w as the context ends the connection together with the content.
    QObject::connect(button, &QPushButton::clicked, w, [closer, value] { closer.close(value); });
    return closer;
}

}  // namespace

TEST_F(OverlayFixture, DialogYieldsTheValueItWasClosedWith)
{
    const OverlayCloser<QString> closer = confirmContent(QStringLiteral("yes"));
    QWidget* content = closer.content();
    auto task = host->showDialog(closer);
    // From the content alone the host can be found, which lets a widget inside a dialog reach it
    // without being handed a pointer.
    EXPECT_EQ(OverlayHost::of(content), host);
    EXPECT_EQ(host->modalCount(), 1);
    EXPECT_EQ(host->topContent(), content);
    QTest::mouseClick(content->findChild<QPushButton*>(QStringLiteral("ok")), Qt::LeftButton);
    // The click has already closed the dialog, so the task must keep the value until it is
    // awaited. With value_or() a dialog closed without a value shows up as an empty string that
    // differs from "yes".
    EXPECT_EQ(test::awaitTask(std::move(task)).value_or(QString()), QStringLiteral("yes"));
    EXPECT_EQ(host->modalCount(), 0);
}

TEST_F(OverlayFixture, BarrierAndEscapeDismissOnlyWhenAllowed)
{
    const OverlayCloser<QString> lockedContent = confirmContent(QStringLiteral("a"));
    // Turns off dismissal from outside for this dialog. The tap, Escape and dismissTop() below
    // must all leave it open.
    auto locked = host->showDialog(lockedContent, {.barrierDismissible = false});
    auto* layer = window.findChild<QWidget*>(QStringLiteral("dialog"));
    ASSERT_NE(layer, nullptr);
    // The point (5, 5) is in the layer's corner, away from the content, so the click lands on the
    // barrier.
    QTest::mouseClick(layer, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::keyClick(layer, Qt::Key_Escape);
    // The return value tells the caller that nothing was closed, which matches the count staying
    // at 1.
    EXPECT_FALSE(host->dismissTop());
    EXPECT_EQ(host->modalCount(), 1);

    // A sheet on top is dismissed by a tap on the barrier; the dialog below stays.
    auto sheet = host->showBottomSheet(confirmContent(QStringLiteral("sheet")));
    auto* sheetLayer = window.findChild<QWidget*>(QStringLiteral("bottomSheet"));
    ASSERT_NE(sheetLayer, nullptr);
    QTest::mouseClick(sheetLayer, Qt::LeftButton, {}, QPoint(5, 5));
    // A dismissed sheet completes its task without a value, so a caller can tell it from a sheet
    // closed by its button, which would give "sheet".
    EXPECT_FALSE(test::awaitTask(std::move(sheet)).has_value());
    EXPECT_EQ(host->modalCount(), 1);

    // The flag bars dismissal from outside and not the content's own close, so the locked dialog
    // still ends with a value here.
    lockedContent.close(QStringLiteral("3"));
    lockedContent.close(QStringLiteral("4"));  // closed already: the first value stays
    EXPECT_EQ(test::awaitTask(std::move(locked)).value_or(QString()), QStringLiteral("3"));
}

// Enter presses the dialog's default button, or the button the keyboard moved to; a focused text
// field keeps Enter for itself.
TEST_F(OverlayFixture, EnterPressesTheDefaultOrTheFocusedButton)
{
    // Builds a fresh dialog for each round and hands its text field out through the reference. The
    // pointer is overwritten by each call and belongs to the newest dialog.
    auto makeDialog = [](QWidget*& field) {
        auto* w = new QWidget;
        auto* layout = new QHBoxLayout(w);
        field = new QLineEdit(w);
        auto* cancel = new QPushButton(QStringLiteral("Cancel"), w);
        cancel->setObjectName(QStringLiteral("cancel"));
        auto* confirm = new QPushButton(QStringLiteral("Attack"), w);
        // Confirm is the default while Cancel is not, so the closing value shows whether Enter
        // followed the default or the focus.
        confirm->setDefault(true);
        layout->addWidget(field);
        layout->addWidget(cancel);
        layout->addWidget(confirm);
        const OverlayCloser<QString> closer(w);
        QObject::connect(cancel, &QPushButton::clicked, w, [closer] { closer.close(QStringLiteral("cancel")); });
        QObject::connect(confirm, &QPushButton::clicked, w, [closer] { closer.close(QStringLiteral("confirm")); });
        return closer;
    };
    // Qt gives keyboard focus to widgets of the active window, so the setFocus() calls below
    // depend on this.
    QApplication::setActiveWindow(&window);
    QWidget* field = nullptr;

    auto opened = host->showDialog(makeDialog(field));
    QWidget* layer = window.findChild<QWidget*>(QStringLiteral("dialog"));
    ASSERT_NE(layer, nullptr);
    // The key goes to the layer and not to a button, so it is the overlay that must pass Enter on
    // to the default button.
    QTest::keyClick(layer, Qt::Key_Return);
    // Stops the test here if the dialog is still open, because the await on the next line counts
    // on it being closed.
    ASSERT_EQ(host->modalCount(), 0);
    EXPECT_EQ(test::awaitTask(std::move(opened)).value_or(QString()), QStringLiteral("confirm"));
    // Lets events left by the closed dialog run before another with the same object names opens.
    drainEvents();

    auto tabbed = host->showDialog(makeDialog(field));
    auto* cancel = host->topContent()->findChild<QPushButton*>(QStringLiteral("cancel"));
    cancel->setFocus();
    // Key_Enter is the keypad key and Key_Return the main one; the test uses both. Here "cancel"
    // is expected although Confirm is the default, so the focused button goes first.
    QTest::keyClick(cancel, Qt::Key_Enter);
    ASSERT_EQ(host->modalCount(), 0);
    EXPECT_EQ(test::awaitTask(std::move(tabbed)).value_or(QString()), QStringLiteral("cancel"));
    drainEvents();

    auto typing = host->showDialog(makeDialog(field));
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Return);
    drainEvents();
    // The field had the focus and took the key, so the default button was not pressed and the
    // dialog is still up.
    EXPECT_EQ(host->modalCount(), 1);
    // Closes by content and without a value; the result of this third dialog is not awaited.
    OverlayHost::close(host->topContent());
}

// Every dialog opens with a focused, ringed button, so Enter does what the ring shows: the safe
// one beside a destructive choice (also when the content asked for the destructive one), else
// the default button or the only one.
TEST_F(OverlayFixture, ADialogOpensOnAButtonAndTheSafeOneBesideADestructiveChoice)
{
    // The two ways a button can mark itself as destructive, by text colour or by fill, next to a
    // plain one. Both have to steer the focus to Cancel.
    enum class Look { plain, failureText, destructiveFill };
    struct Case {
        const char* name;
        Look yesLook;
        bool yesDefault;
        // Whether the content sets the focus on Yes before the dialog opens.
        bool askForYes;
        bool withCancel;
        // The value the dialog closes with. Enter is sent to whichever button has the focus, so
        // this also names the button that was focused.
        const char* expected;
    };
    // In the second row Yes is both the default and filled as destructive, and Cancel exists, so
    // Cancel must win. In the last row nothing is marked as default, but Yes is the one button
    // there and takes the focus.
    const Case cases[] = {
        {"log out: red text, no default", Look::failureText, false, false, true, "cancel"},
        {"delete: red fill, the default", Look::destructiveFill, true, false, true, "cancel"},
        {"asked for the destructive one", Look::failureText, false, true, true, "cancel"},
        {"top up: the default", Look::plain, true, false, true, "yes"},
        {"a lone OK", Look::plain, false, false, false, "yes"},
    };
    QApplication::setActiveWindow(&window);
    // Activation can arrive later through the event loop, and without an active window
    // focusWidget() would be null for each case.
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == &window; }));
    for (const Case& c : cases) {
        auto* content = new QWidget;
        const OverlayCloser<QString> closer(content);
        auto* row = new QHBoxLayout(content);
        if (c.withCancel) {
            auto* cancel = new QPushButton(QStringLiteral("Cancel"), content);
            QObject::connect(cancel, &QPushButton::clicked, content,
                             [closer] { closer.close(QStringLiteral("cancel")); });
            row->addWidget(cancel);
        }
        auto* yes = new QPushButton(QStringLiteral("Yes"), content);
        yes->setDefault(c.yesDefault);
        if (c.yesLook == Look::failureText)
            Theme::setColorRole(yes, Theme::ColorRole::failure);
        else if (c.yesLook == Look::destructiveFill)
            Theme::setVariant(yes, Theme::ButtonVariant::destructive);
        QObject::connect(yes, &QPushButton::clicked, content, [closer] { closer.close(QStringLiteral("yes")); });
        row->addWidget(yes);
        // The content is not shown yet, so this is a wish that the host finds when it opens the
        // dialog. It must not win over the rule for destructive buttons.
        if (c.askForYes)
            yes->setFocus();
        auto opened = host->showDialog(closer);
        // The cast gives null both when nothing has the focus and when something other than a push
        // button has it, so one check covers both.
        auto* focused = qobject_cast<QPushButton*>(QApplication::focusWidget());
        ASSERT_NE(focused, nullptr) << c.name;
        EXPECT_TRUE(AppTheme::hasKeyboardFocus(focused)) << c.name << ": the focus shows";
        QTest::keyClick(focused, Qt::Key_Return);
        ASSERT_EQ(host->modalCount(), 0) << c.name;
        EXPECT_EQ(test::awaitTask(std::move(opened)).value_or(QString()), QLatin1String(c.expected)) << c.name;
        drainEvents();
    }
}

// The keyboard goes back to the control that opened a dialog, also when that control was
// disabled while its work ran and Qt had moved the focus on to the next one.
TEST_F(OverlayFixture, ClosingGivesTheKeyboardBackToTheOpenerThatWasBusy)
{
    // Created before the other button, so it comes first in the tab order and Qt moves on to "buy
    // 300" when this one is disabled.
    auto* opener = new QPushButton(QStringLiteral("buy 100"), &window);
    auto* next = new QPushButton(QStringLiteral("buy 300"), &window);
    opener->setGeometry(0, 0, 100, 30);
    next->setGeometry(0, 40, 100, 30);
    // Children added to a window that is already visible stay hidden until they are shown, and a
    // hidden button could not hold the focus.
    opener->show();
    next->show();
    QApplication::setActiveWindow(&window);
    opener->setFocus();
    ASSERT_TRUE(waitUntil([&] { return opener->hasFocus(); }));

    // Busy while a dialog opens, free again when it closes.
    opener->setEnabled(false);
    // The rest of the test rests on this: at the moment the dialog opens, the focus is on the
    // wrong button.
    ASSERT_TRUE(next->hasFocus()) << "Qt moves the focus off a disabled control";
    auto dialog = host->showDialog(confirmContent(QStringLiteral("ok")));
    // Must come before the dismissal, since a disabled control cannot take the focus back.
    opener->setEnabled(true);
    host->dismissTop();
    test::awaitTask(std::move(dialog));
    EXPECT_TRUE(opener->hasFocus());

    // Busy and free again before the dialog opens.
    opener->setEnabled(false);
    // Enabling a control again does not return the focus to it, so the keyboard is still on "buy
    // 300" when the second dialog opens. The host has to remember the opener from before.
    opener->setEnabled(true);
    auto later = host->showDialog(confirmContent(QStringLiteral("ok")));
    host->dismissTop();
    test::awaitTask(std::move(later));
    EXPECT_TRUE(opener->hasFocus());
}

TEST_F(OverlayFixture, ClosingTheWindowReleasesWaitingCallers)
{
    auto pending = host->showBottomSheet(confirmContent(QStringLiteral("x")));
    // The sheet is still open, so its caller is waiting. The host must complete that task on its
    // way out, or the caller would wait for good.
    delete host;  // what happens when the window goes
    host = nullptr;
    EXPECT_FALSE(test::awaitTask(std::move(pending)).has_value());
}

TEST_F(OverlayFixture, ClosingGivesTheKeyboardBackToWhereItWas)
{
    // A control ahead of the field in the tab order: where Qt would put the focus on its own.
    auto* first = new QPushButton(QStringLiteral("first"), &window);
    // Second in the tab order on purpose: a focus that merely fell to the first control would not
    // pass the final checks.
    auto* field = new QLineEdit(&window);
    first->setGeometry(0, 0, 100, 30);
    field->setGeometry(0, 40, 200, 30);
    first->show();
    field->show();
    QApplication::setActiveWindow(&window);
    field->setFocus();
    ASSERT_TRUE(waitUntil([&] { return field->hasFocus(); }));

    auto sheet = host->showBottomSheet(confirmContent(QStringLiteral("a")));
    EXPECT_FALSE(field->hasFocus());
    // A dialog opened from inside the sheet hands the keyboard back to the sheet's button.
    auto* sheetButton = host->topContent()->findChild<QPushButton*>(QStringLiteral("ok"));
    sheetButton->setFocus();
    // A plain widget will do as content when no typed result is wanted. The label has no button
    // that could close it, so it is dismissed through the host.
    auto dialog = host->showDialog(new QLabel(QStringLiteral("inner")));
    host->dismissTop();
    test::awaitTask(std::move(dialog));
    // Focus is handed back one level at a time: from the dialog to the sheet here, and from the
    // sheet to the window's field below.
    EXPECT_TRUE(sheetButton->hasFocus());

    QTest::mouseClick(sheetButton, Qt::LeftButton);
    test::awaitTask(std::move(sheet));
    EXPECT_TRUE(field->hasFocus());
    EXPECT_FALSE(first->hasFocus());
}

TEST_F(OverlayFixture, SnackBarsQueueWithTheirColoursAndPlainText)
{
    // The markup is there to check that a message is shown as typed and not rendered as rich text.
    host->showSnackBar(SnackBar::failure(QStringLiteral("<b>boom</b>")));
    host->showSnackBar(SnackBar::success(QStringLiteral("saved")));
    SnackBar plain;
    plain.text = QStringLiteral("hello");
    host->showSnackBar(plain);

    // Guards the lines below, which read through the options without checking again.
    ASSERT_TRUE(host->currentSnackBarOptions());
    EXPECT_EQ(host->currentSnackBarText(), QStringLiteral("<b>boom</b>"));
    EXPECT_EQ(host->currentSnackBarOptions()->background, QColor(0xF4, 0x43, 0x36));
    EXPECT_EQ(host->currentSnackBarOptions()->duration, std::chrono::milliseconds(4000));
    auto* label = host->currentSnackBar()->findChild<QLabel*>(QStringLiteral("snackBarText"));
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    // Three were shown and the current one does not count as queued, so 3 - 1 = 2.
    EXPECT_EQ(host->queuedSnackBars(), 2);

    host->hideCurrentSnackBar();
    // The next message takes its place on a later turn of the event loop, not within the hide
    // call.
    drainEvents();
    EXPECT_EQ(host->currentSnackBarText(), QStringLiteral("saved"));
    EXPECT_EQ(host->currentSnackBarOptions()->background, QColor(0x4C, 0xAF, 0x50));

    host->hideCurrentSnackBar();
    drainEvents();
    EXPECT_EQ(host->currentSnackBarText(), QStringLiteral("hello"));
    // The background is optional, and a message that sets none leaves it empty.
    EXPECT_FALSE(host->currentSnackBarOptions()->background);  // the theme's colour

    host->clearSnackBars();
    drainEvents();
    EXPECT_EQ(host->currentSnackBar(), nullptr);
}

TEST_F(OverlayFixture, SnackBarGoesAwayByItselfAfterItsDuration)
{
    auto timers = std::make_shared<test::FakeScheduler>();
    // Set before the first message so that its timer goes to the fake scheduler, where the test
    // decides when it fires.
    host->setScheduler(timers);
    SnackBar quick;
    quick.text = QStringLiteral("short");
    quick.duration = std::chrono::milliseconds(1500);
    host->showSnackBar(quick);
    SnackBar next;
    next.text = QStringLiteral("next");
    host->showSnackBar(next);
    // Two messages but one timer: the time of a queued message does not start to run until it is
    // on screen.
    ASSERT_EQ(timers->pendingCount(), 1);
    EXPECT_EQ(timers->entries.front()->delay, std::chrono::milliseconds(1500));
    EXPECT_EQ(host->currentSnackBarText(), QStringLiteral("short"));

    // Stands in for the 1500 ms passing, so the test does not wait.
    ASSERT_TRUE(timers->fire());
    EXPECT_EQ(host->currentSnackBar(), nullptr);
    drainEvents();
    EXPECT_EQ(host->currentSnackBarText(), QStringLiteral("next")) << "the queued one follows on the next turn";
    // Hiding it by hand cancels its timer.
    host->hideCurrentSnackBar();
    // A timer left behind could later act on a message that is already gone.
    EXPECT_EQ(timers->pendingCount(), 0);
}

TEST_F(OverlayFixture, SnackBarsStayAboveAMessageField)
{
    auto* field = new QWidget(&window);
    // Covers y = 520 to the window's foot, as 520 + 80 = 600. A bar whose bottom edge is beyond
    // 520 therefore overlaps the field.
    field->setGeometry(0, 520, 800, 80);
    field->show();
    host->showSnackBar(SnackBar{QStringLiteral("over the field?")});
    ASSERT_TRUE(host->currentSnackBar());
    EXPECT_GT(host->currentSnackBar()->geometry().bottom(), 520) << "by default at the window's foot";
    host->clearSnackBars();
    drainEvents();

    // Registers the field without naming a host. Until this call the field was an ordinary widget
    // that a bar could cover, as checked above.
    OverlayHost::keepClearOfSnackBars(field);
    host->showSnackBar(SnackBar{QStringLiteral("above the field")});
    ASSERT_TRUE(host->currentSnackBar());
    EXPECT_LT(host->currentSnackBar()->geometry().bottom(), 520);
    host->clearSnackBars();
    drainEvents();

    // A snack bar already up when the field appears (a page that opens a chat and says so).
    field->hide();
    SnackBar created{QStringLiteral("chat created")};
    created.duration = std::chrono::minutes(1);  // still up however slow the machine
    host->showSnackBar(created);
    ASSERT_TRUE(host->currentSnackBar());
    // While the registered field is hidden it takes no room, so the bar sits at the foot again.
    EXPECT_GT(host->currentSnackBar()->geometry().bottom(), 520);
    field->show();
    // No events are drained in between: the bar has to move as soon as the field is shown.
    EXPECT_LT(host->currentSnackBar()->geometry().bottom(), 520);
}
