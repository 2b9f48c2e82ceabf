/*
 * Exercises the shared widgets, dialogs, failure texts and chat patterns through their public
 * calls, mostly by building a real widget, sending it clicks or keys and then reading its state or
 * a picture of it. Navigation, layout and focus settle in the event loop, so several checks first
 * drain events or wait for a condition. Some tests change state that the whole process shares: the
 * current locale, the email verification status and the animation scheduler. Those tests set that
 * state back before they end, because a later test in the same run would otherwise start from it.
 */
#include "core/navigation/app_navigator.h"
#include "core/navigation/app_router.h"
#include "core/navigation/app_routes.h"
#include "core/navigation/back_navigation.h"
#include "core/theme/app_theme.h"
#include "core/theme/material_icons.h"
#include "core/theme/tokens.h"
#include "core/errors/value_errors.h"
#include "core/intl/locale_names.h"
#include "data/datasources/request_failure.h"
#include "texts/l10n/app_localizations.h"
#include "presentation/widgets/busy_button.h"
#include "presentation/widgets/chat_background.h"
#include "presentation/failure_text.h"
#include "presentation/widgets/elided_label.h"
#include "presentation/widgets/email_verification_banner.h"
#include "presentation/widgets/help_dialog.h"
#include "presentation/widgets/overlay_host.h"
#include "presentation/widgets/painted_boxes.h"
#include "presentation/widgets/scroll_form_page.h"
#include "presentation/widgets/shared_dialogs.h"
#include "support/event_loop.h"
#include "support/fake_scheduler.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace zelmo;
using zelmo::test::drainEvents;
using zelmo::test::waitUntil;

// Both recognisers look for a phrase inside a longer message, so exception prefixes and codes
// around it do no harm. The funds check ignores case, while the email check wants the lower-case
// code exactly: the same code in capitals is refused.
TEST(SharedDialogs, ErrorRecognisers)
{
    EXPECT_TRUE(isInsufficientFundsError(QStringLiteral("Exception: Insufficient Funds for this action")));
    EXPECT_TRUE(isInsufficientFundsError(QStringLiteral("INSUFFICIENT VANTLES")));
    EXPECT_FALSE(isInsufficientFundsError(QStringLiteral("not enough vantles")));
    EXPECT_TRUE(isEmailNotVerifiedError(QStringLiteral("DioException: email_not_verified (403)")));
    EXPECT_FALSE(isEmailNotVerifiedError(QStringLiteral("EMAIL_NOT_VERIFIED")));
}

// Each case throws a failure, and the text made from it is compared in two languages. A reason
// given as text is shown word for word in both; anything else becomes a translated sentence, with
// the status code in it when the server did answer.
TEST(FailureReader, ShowsTheServersReasonOrAPlainSentence)
{
    using Kind = RequestFailure::Kind;
    // Builds a failure that carries a response. Its own message, "The server answered with status
    // ...", appears in none of the expected texts, so a case would fail if that message leaked
    // through to the user.
    const auto answered = [](int status, Json body) {
        return RequestFailure(Kind::badStatus, {}, HttpResponse{status, std::move(body)},
                              QStringLiteral("The server answered with status %1").arg(status));
    };
    // Builds a failure with no response at all, so the kind alone has to decide the sentence. The
    // raw message, such as "Connection refused", must not be shown.
    const auto unanswered = [](Kind kind, const char* message) {
        return RequestFailure(kind, {}, std::nullopt, QString::fromLatin1(message));
    };
    // raise throws rather than returns, since the reader under test works on the exception being
    // handled. The name only labels a failed expectation.
    struct Case {
        const char* name;
        std::function<void()> raise;
        const char* english;
        const char* russian;
    };
    const std::vector<Case> cases = {
        {"answer with an error text",
         [&] {
             throw answered(402, Json{{"error", "Insufficient Vantles"}});
         },
         "Insufficient Vantles", "Insufficient Vantles"},
        {"answer without a body", [&] { throw answered(500, nullptr); },
         "The server could not complete the request (code 500).", "Сервер не смог выполнить запрос (код 500)."},
        {"answer that is not JSON", [&] { throw answered(502, Json("<html>Bad Gateway</html>")); },
         "The server could not complete the request (code 502).", "Сервер не смог выполнить запрос (код 502)."},
        {"error member that is not a text",
         [&] {
             // Here "error" holds an object instead of a string, so it can't be shown and the text
             // falls back to the status code, 400.
             throw answered(400, Json{{"error", Json{{"code", 7}}}});
         },
         "The server could not complete the request (code 400).", "Сервер не смог выполнить запрос (код 400)."},
        {"connection refused", [&] { throw unanswered(Kind::connectionError, "Connection refused"); },
         "Could not reach the server. Check your connection and try again.",
         "Не удалось связаться с сервером. Проверьте подключение и попробуйте ещё раз."},
        {"time-out", [&] { throw unanswered(Kind::timeout, "Operation canceled"); },
         "The server did not answer in time. Try again.", "Сервер не ответил вовремя. Попробуйте ещё раз."},
        {"the server's text translated by an operation", [] { throw PlainFailure(QStringLiteral("Invalid name")); },
         "Invalid name", "Invalid name"},
        {"an answer the client cannot read", [] { throw TypeError(QStringLiteral("'data' is not a map")); },
         "Something went wrong. Try again.", "Что-то пошло не так. Попробуйте ещё раз."},
        {"a fault that is not the client's own", [] { throw std::runtime_error("std::bad_variant_access"); },
         "Something went wrong. Try again.", "Что-то пошло не так. Попробуйте ещё раз."},
    };
    // Loading a language below changes the locale for the whole process, so the current one is
    // kept and set again after the loops.
    const QString before = intl::currentLocale();
    for (const char* language : {"en", "ru"}) {
        AppLocalizations::load(LocaleId(QString::fromLatin1(language)));
        for (const Case& c : cases) {
            QString shown;
            try {
                c.raise();
            } catch (...) {
                // The call takes no argument and reads the exception in flight, so it has to stay
                // inside the handler. If a case threw nothing, shown would stay empty and the
                // comparison would fail.
                shown = currentFailureText();
            }
            // Wrapping "en" in std::string makes this compare characters; two bare const char
            // pointers would compare addresses. The expected texts hold Cyrillic, hence fromUtf8.
            EXPECT_EQ(shown, QString::fromUtf8(language == std::string("en") ? c.english : c.russian))
                << language << ": " << c.name;
        }
    }
    intl::setCurrentLocale(before);
}

TEST(SharedDialogs, TopUpClosesTheDialogThenOpensTheWallet)
{
    // Declared before the window so that it is destroyed after it: the navigator handed to the
    // dialog refers to this router.
    AppRouter router(appRoutes(), QStringLiteral("/chats"));
    QWidget window;
    auto* host = new OverlayHost(&window);
    window.resize(800, 600);
    window.show();
    showInsufficientFundsDialog(host, standardNavigator(router, &window));
    ASSERT_EQ(host->modalCount(), 1);
    auto* dialog = qobject_cast<AlertDialogContent*>(host->topContent());
    ASSERT_NE(dialog, nullptr);
    // Action 1 is the one that leads to the wallet. The dialog must be gone as soon as the click
    // returns, while the route may change later, so only the location is waited for.
    QTest::mouseClick(dialog->action(1), Qt::LeftButton);
    EXPECT_EQ(host->modalCount(), 0);
    EXPECT_TRUE(waitUntil([&] { return router.location() == QStringLiteral("/wallet"); }));
    // Two entries, /chats with /wallet on top, show that the wallet was pushed; replacing the page
    // would leave one.
    EXPECT_EQ(router.stack().size(), 2u) << "pushed";

    // The same host takes a second dialog after the first has closed. Its action 0 closes it as
    // well.
    showEmailNotVerifiedDialog(host);
    dialog = qobject_cast<AlertDialogContent*>(host->topContent());
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(dialog->action(0), Qt::LeftButton);
    EXPECT_EQ(host->modalCount(), 0);
}

TEST(SharedWidgets, ColorPickerRingsOnlyTheExactText)
{
    QString chosen;
    ColorPickerWidget picker({QStringLiteral("#FF6B6B"), QStringLiteral("#4ECDC4"), QStringLiteral("#45B7D1")},
                             QStringLiteral("#4ecdc4"), [&](const QString& c) { chosen = c; });
    picker.resize(200, 48);
    picker.show();
    // The picker was created with "#4ecdc4" while the swatch is "#4ECDC4". The same colour in
    // other letters does not count as selected, because the texts are compared and not the
    // colours.
    EXPECT_FALSE(picker.isRinged(1)) << "lower-case hexadecimal matches no swatch";
    picker.setSelected(QStringLiteral("#4ECDC4"));
    EXPECT_TRUE(picker.isRinged(1));
    EXPECT_FALSE(picker.isRinged(0));
    EXPECT_EQ(ColorPickerWidget::swatchColor(QStringLiteral("#FF6B6B")), QColor(0xFF, 0x6B, 0x6B));
    // The click lands in the middle of the third swatch, index 2, and the callback must receive
    // that swatch's text as it was given.
    QTest::mouseClick(&picker, Qt::LeftButton, {}, picker.swatchRect(2).center());
    EXPECT_EQ(chosen, QStringLiteral("#45B7D1"));
    // Three swatches at two per line need two rows: 40 for each row and a gap of 8 between them,
    // 88 in all.
    EXPECT_EQ(picker.heightForWidth(100), 40 + 8 + 40) << "two per line in 100 pixels";
}

TEST(SharedWidgets, BannerFollowsTheVerifiedFlag)
{
    AppRouter router(appRoutes(), QStringLiteral("/chats"));
    QWidget window;
    auto* banner = new EmailVerificationBanner(standardNavigator(router, &window), &window);
    window.show();
    EmailVerificationStatus& status = EmailVerificationStatus::instance();
    // The status is one object for the whole process, so the test begins by putting it in a known
    // state instead of relying on what ran before.
    status.setSignedOut();
    EXPECT_TRUE(banner->isHidden());
    status.setSignedIn(false);
    EXPECT_FALSE(banner->isHidden());
    QTest::mouseClick(banner, Qt::LeftButton);
    // The route change is handled in the event loop, so the location is read only after the events
    // have run.
    drainEvents();
    EXPECT_EQ(router.location(), QStringLiteral("/profile/account"));
    status.setSignedIn(true);
    EXPECT_TRUE(banner->isHidden()) << "a verified address hides it without a restart";
    // Leaves the shared status signed out for the tests that follow.
    status.setSignedOut();
}

TEST(HelpDialogs, SizeSectionsAndTint)
{
    // The width is the window's less 32, up to 520, and the height is 82% of the window's. A 500
    // by 1000 window gives 468 by 820; a 1200 by 800 window hits the width cap and gives 520 by
    // 656.
    EXPECT_EQ(helpDialogMaxSize(QSize(500, 1000)), QSize(468, 820));
    EXPECT_EQ(helpDialogMaxSize(QSize(1200, 800)), QSize(520, 656));
    // The tolerance of 0.005 is a little more than one step of an 8-bit alpha, 1/255 or about
    // 0.004, so rounding can't fail the check.
    EXPECT_NEAR(HelpDialog::tileFill(QColor(0x2E, 0x7D, 0x32), true).alphaF(), 0.18, 0.005);
    EXPECT_NEAR(HelpDialog::tileFill(QColor(0x2E, 0x7D, 0x32), false).alphaF(), 0.10, 0.005);

    QWidget window;
    auto* host = new OverlayHost(&window);
    window.resize(1200, 300);
    window.show();
    EXPECT_EQ(chatHelpSections().size(), 7u);
    EXPECT_EQ(pointsHelpSections().size(), 5u);
    showChatHelpDialog(host);
    ASSERT_EQ(host->modalCount(), 1);
    auto* dialog = qobject_cast<HelpDialog*>(host->topContent());
    ASSERT_NE(dialog, nullptr);
    // The window is 300 high and 82% of that is 246, too low for seven sections without scrolling.
    EXPECT_LE(dialog->sizeHint().height(), 246) << "a short window: the list scrolls";
    // The button is found by its object name, so renaming it in the dialog breaks this lookup.
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("helpGotIt")), Qt::LeftButton);
    EXPECT_EQ(host->modalCount(), 0);
}

TEST(SharedWidgets, ScrollFormPageScrollsTheFormBetweenBarAndFooter)
{
    ScrollFormPage page(nullptr, QStringLiteral("Edit"));
    auto* footer = new QPushButton(QStringLiteral("Save"));
    page.setFooter(footer);
    // Forty rows can't fit in a page 500 high, which gives the vertical scroll bar a range to
    // check below.
    for (int i = 0; i < 40; ++i)
        page.form()->addWidget(new QLabel(QStringLiteral("Row %1").arg(i), page.body()));
    page.resize(400, 500);
    page.show();
    // Geometry is only meaningful once the layouts have run, so the events are handled before any
    // position is read.
    drainEvents();

    EXPECT_EQ(page.topBar()->title(), QStringLiteral("Edit"));
    EXPECT_EQ(page.topBar()->geometry().top(), 0);
    // QRect::bottom() is top + height - 1, the last row inside the rectangle, so the next widget
    // starts at bottom() + 1. For the same reason the footer's bottom is 499 in a page 500 high.
    EXPECT_EQ(page.scrollArea()->geometry().top(), page.topBar()->geometry().bottom() + 1);
    EXPECT_EQ(footer->geometry().bottom(), page.height() - 1) << "the footer stays under the scrolled part";
    EXPECT_GT(page.scrollArea()->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(page.scrollArea()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    // The body is exactly as wide as the viewport, so nothing is cut off at the side even though
    // the horizontal bar is turned off.
    EXPECT_EQ(page.body()->width(), page.scrollArea()->viewport()->width());
    EXPECT_EQ(page.form()->contentsMargins(), QMargins(16, 16, 16, 16));
}

TEST(SharedWidgets, SpinnersTurnOnTheAnimationTimersOnlyWhileShown)
{
    // With the fake scheduler no time passes by itself: a tick happens only when fire() is called,
    // and pendingCount() tells how many timers are armed.
    auto frames = std::make_shared<test::FakeScheduler>();
    Scheduler::setAnimations(frames);
    {
        // The inner block destroys the window and its children while the fake scheduler is still
        // installed; it is taken out only afterwards.
        QWidget window;
        auto* spinner = new BusySpinner(24, &window);
        auto* bar = new LinearBusyBar(&window);
        // Hidden explicitly, because showing the window would otherwise show this child too and
        // arm a second timer.
        bar->hide();
        EXPECT_EQ(frames->pendingCount(), 0);
        window.show();
        ASSERT_EQ(frames->pendingCount(), 1) << "the spinner ticks; the hidden bar does not";
        EXPECT_EQ(frames->entries.back()->delay, std::chrono::milliseconds(kSpinnerStepMs));
        ASSERT_TRUE(frames->fire());
        ASSERT_TRUE(frames->fire());
        EXPECT_EQ(spinner->angle(), 2 * kSpinnerStepDegrees);
        EXPECT_EQ(frames->pendingCount(), 1) << "each tick arms the next";
        spinner->hide();
        // Hiding has to cancel the armed tick and not merely ignore it, or a hidden spinner would
        // keep waking the application.
        EXPECT_EQ(frames->pendingCount(), 0);
        EXPECT_EQ(spinner->angle(), 2 * kSpinnerStepDegrees) << "a hidden spinner stands still";

        // A button whose spinner takes the icon's place turns it on the same timers.
        auto* button = new BusyButton({.spinnerSize = 16, .spinnerLook = {}, .spinnerKeepsLabel = true}, &window);
        button->setLabel(QStringLiteral("Save"));
        button->setLabelIconCode(MaterialIcons::send);
        // A child added to a window that is already visible stays hidden until it is shown itself.
        button->show();
        button->setBusy(true);
        // Setting busy a second time must not arm a second timer. The spinner above is hidden by
        // now, so the one pending entry belongs to the button.
        button->setBusy(true);
        EXPECT_EQ(frames->pendingCount(), 1);
        // The cache key identifies an icon's contents, so a different key after one tick means
        // that a new frame was set on the button.
        const qint64 before = button->icon().cacheKey();
        ASSERT_TRUE(frames->fire());
        EXPECT_NE(button->icon().cacheKey(), before);
        button->setBusy(false);
        EXPECT_EQ(frames->pendingCount(), 0);
    }
    Scheduler::setAnimations({});
}

// A title too long for its label ends in "…" after its last letter and shows its start, in either
// direction (a plain label cuts it at the edge away from its alignment: its start, in a
// right-to-left header); one that fits shows as a plain label shows it.
TEST(SharedWidgets, ElidedLabelShowsTheStartOfATextTooLongAndEndsItWithAnEllipsis)
{
    // The window's direction and the text's direction are kept apart because they can differ: the
    // first decides which edge the label aligns to, the second how the text itself is laid out.
    struct Case {
        const char* name;
        Qt::LayoutDirection interface;
        QString text;
        Qt::LayoutDirection textDirection;
        bool fits;
    };
    const QString cyrillic = QStringLiteral("Квартал 57 на берегу реки");
    const QString arabic = QStringLiteral("حي النخيل على ضفاف النهر");
    const Case cases[] = {
        {"left to right, too long", Qt::LeftToRight, cyrillic, Qt::LeftToRight, false},
        {"a left-to-right title in a right-to-left window, too long", Qt::RightToLeft, cyrillic, Qt::LeftToRight,
         false},
        {"a right-to-left title in a right-to-left window, too long", Qt::RightToLeft, arabic, Qt::RightToLeft, false},
        {"right to left, fits", Qt::RightToLeft, QStringLiteral("Кв 5"), Qt::LeftToRight, true},
    };
    // A label placed by the window's direction and laid out in the text's.
    const auto picture = [](QLabel& label, Qt::LayoutDirection interface, Qt::LayoutDirection text,
                            const QString& content) {
        label.setLayoutDirection(text);
        // Qt swaps left and right alignment in a right-to-left layout. AlignAbsolute stops that,
        // so the edge follows the window's direction even when the label has the text's.
        label.setAlignment((interface == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute |
                           Qt::AlignVCenter);
        label.setText(content);
        label.resize(90, 24);
        return label.grab().toImage();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ElidedLabel elided;
        elided.setLayoutDirection(c.interface);
        elided.setAlignment((c.interface == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute |
                            Qt::AlignVCenter);
        elided.setText(c.text);
        elided.resize(90, 24);
        const QImage shown = elided.grab().toImage();
        // Computed with the label's own font and its full width of 90 pixels. A text that fits
        // comes back unchanged, which the last check uses to confirm what the case claims.
        const QString start = elided.fontMetrics().elidedText(c.text, Qt::ElideRight, 90);
        QLabel plain;
        // Only the drawing is shortened; text() still returns the whole title.
        EXPECT_EQ(elided.text(), c.text);
        EXPECT_EQ(shown, picture(plain, c.interface, c.textDirection, start));
        // For a text that is too long, the picture must also differ from a plain label's. Without
        // this, a label that simply cut the text could go unnoticed.
        if (c.fits)
            EXPECT_EQ(start, c.text);
        else
            EXPECT_NE(shown, picture(plain, c.interface, c.interface, c.text));
    }
}

// A painted button reached by the keyboard draws a ring along its edge that stands out from what
// is drawn there otherwise, whatever its look, in both themes; focus from a click draws none.
TEST(SharedWidgets, APaintedButtonFocusedByTheKeyboardDrawsItsRing)
{
    AppTheme::installKeyboardFocusMark(*qApp);
    struct Look {
        const char* name;
        BoxLook box;
        bool childRow;  // a face of child widgets (the username link, the wide buttons)
    };
    const Look looks[] = {
        {"a link row without a fill", {}, true},
        {"filled in blue with a row", {AppColors::blue700, QColor(), Radius::md}, true},
        {"an outlined pill", {Qt::NoBrush, AppColors::neutralGrey, 24}, false},
        {"a tinted box with its text", {translucent(AppColors::neutralGrey, 30), QColor(), Radius::md}, false},
    };
    for (const ThemeData& theme : {AppTheme::light(), AppTheme::dark()}) {
        for (const Look& look : looks) {
            SCOPED_TRACE(std::string(look.name) + (theme.scheme.dark ? ", dark" : ", light"));
            QWidget window;
            AppTheme::applyTo(&window, theme);
            auto* column = new QVBoxLayout(&window);
            // A second control to hold the focus: the plain picture is taken while it has it, and
            // Tab from here moves on to the painted button.
            auto* before = new QPushButton(QStringLiteral("Before"), &window);
            auto* button = new PaintedButton(&window);
            button->setLook(look.box);
            if (look.childRow) {
                auto* row = new QHBoxLayout(button);
                row->setContentsMargins(Spacing::lg, 0, Spacing::lg, 0);
                row->addWidget(new QLabel(QStringLiteral("@oldtown"), button), 0, Qt::AlignCenter);
            } else {
                button->setText(QStringLiteral("Blocked"));
                button->setLabel(theme.scheme.onSurface, QFont::Medium, 16, 10);
            }
            button->setFixedSize(220, 48);
            column->addWidget(before);
            column->addWidget(button);
            window.show();
            // Focus goes only to widgets in the active window, so the window is made active before
            // focus is set.
            QApplication::setActiveWindow(&window);
            before->setFocus(Qt::MouseFocusReason);
            drainEvents();
            const QImage plain = button->grab().toImage();

            button->setFocus(Qt::MouseFocusReason);
            drainEvents();
            EXPECT_EQ(button->grab().toImage(), plain) << "a click gives focus without the ring";

            // Focus goes back first, so that the button next receives it from a real Tab key press
            // rather than from a click.
            before->setFocus(Qt::MouseFocusReason);
            QTest::keyClick(before, Qt::Key_Tab);
            drainEvents();
            ASSERT_TRUE(AppTheme::hasKeyboardFocus(button));
            const QImage ringed = button->grab().toImage();
            // The middle of each side, just inside the edge.
            const QPoint edges[] = {{1, 24}, {218, 24}, {110, 1}, {110, 46}};
            // The button is 220 by 48, so its pixels run from 0 to 219 and from 0 to 47; 1, 218
            // and 46 lie one pixel inside the edges.
            for (const QPoint& at : edges) {
                const QColor was = plain.pixelColor(at), is = ringed.pixelColor(at);
                // Adds up the change in red, green and blue, from 0 to 765. The limit of 150 is
                // reached, for example, when each channel moves by 50.
                const int difference = std::abs(was.red() - is.red()) + std::abs(was.green() - is.green()) +
                                       std::abs(was.blue() - is.blue());
                EXPECT_GE(difference, 150)
                    << at.x() << "," << at.y() << ": " << was.name().toStdString() << " -> " << is.name().toStdString();
            }
        }
    }
}

// A chat pattern is drawn once and recoloured per tint: each tint shows the same picture in its
// own colour, whichever tint was drawn before it, and another pattern is another picture.
TEST(ChatBackgroundPatternTest, EachTintShowsTheSamePictureInItsOwnColour)
{
    // Starts from a fully transparent image, so whatever alpha a pixel has afterwards comes from
    // the pattern alone.
    const auto draw = [](int number, const QColor& tint, bool cover) {
        QImage image(160, 120, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        paintChatBackgroundPattern(p, QRectF(image.rect()), number, tint, cover);
        return image;
    };
    for (const bool cover : {false, true}) {
        SCOPED_TRACE(cover ? "cover" : "fit");
        const QImage red = draw(2, Qt::red, cover);
        const QImage blue = draw(2, Qt::blue, cover);
        // Red is drawn again after blue, so a kept picture that had taken on the last tint would
        // show up here.
        EXPECT_EQ(draw(2, Qt::red, cover), red) << "drawn again from what is kept";
        int inked = 0;
        for (int y = 0; y < red.height(); ++y) {
            for (int x = 0; x < red.width(); ++x) {
                const QRgb r = red.pixel(x, y), b = blue.pixel(x, y);
                ASSERT_EQ(qAlpha(r), qAlpha(b)) << x << "," << y;
                if (qAlpha(r) == 0)
                    continue;
                ++inked;
                // Premultiplied: the tint's full channel equals the pixel's alpha.
                const int a = qAlpha(r);
                // A half-covered pixel with alpha 128 must read (128, 0, 0, 128) in red and (0, 0,
                // 128, 128) in blue; any other value means colour left over from another tint.
                ASSERT_EQ(r, qRgba(a, 0, 0, a)) << x << "," << y;
                ASSERT_EQ(b, qRgba(0, 0, a, a)) << x << "," << y;
            }
        }
        // The loop passes over transparent pixels, so an empty picture would satisfy it. This
        // makes sure something was drawn.
        EXPECT_GT(inked, 0);
        EXPECT_NE(draw(3, Qt::red, cover), red);
    }
}
