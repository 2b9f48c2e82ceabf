/*
 * Checks the text rules of the chat's input area and the widgets that apply them. The rule tests
 * call plain functions for the choice of bottom bar, the counter and the quote line of a reply.
 * The widget tests show a real composer or bottom bar, send it keys, clicks and pastes, then read
 * back text, signals and geometry, draining events first where the layout has to settle. Both
 * halves rest on the same limit of 3000 units, in which a reply's quote line counts too.
 * Clipboard, theme and time zone are shared by the whole process and affect the results.
 */
#include "support/emoji_pixels.h"
#include "texts/l10n/app_localizations.h"
#include "presentation/pages/chat/chat_composer.h"
#include "presentation/pages/chat/composer_rules.h"
#include "presentation/pages/chat/message_rules.h"
#include "presentation/widgets/overlay_host.h"
#include "support/event_loop.h"
#include "unit/store/store_fixture.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace zelmo;

namespace {

// The role goes in as its wire text, so the rows also run through `ChatRole::fromWire`. The three
// flags are positional: write, join, banned.
ChatActions actionsOf(const QString& role, bool write, bool join, bool banned)
{
    ChatActions::Data d;
    d.role = ChatRole::fromWire(role);
    d.canWrite = write;
    d.canJoin = join;
    d.isBanned = banned;
    return ChatActions(d);
}

// A sender summary is set only when a username or a name is given. With neither, the id 42 is all
// that a quote can name its author by, which gives "> @42: ".
Message from(const QString& content, std::optional<QString> username, std::optional<QString> name = std::nullopt)
{
    Message::Data d = test::makeMessage(QStringLiteral("m1"), QStringLiteral("5"), 1000, content).data();
    d.senderId = 42;
    if (username || name) {
        MessageSender::Data s;
        s.id = 42;
        s.username = username;
        s.name = name;
        d.sender = MessageSender(s);
    }
    return Message(std::move(d));
}

}  // namespace

// The rows fix the order of the checks: a ban comes first, then the right to write, which wins
// even when joining is also possible, then joining. The last two rows have the same flags and
// differ only in role: a viewer gets the read-only bar, a guest gets none.
TEST(ComposerRules, BottomBarPrecedence)
{
    struct Row {
        const char* role;
        bool write, join, banned;
        BottomBarKind kind;
    } rows[] = {
        {"member", true, false, true, BottomBarKind::banned},  // banned wins over may write
        {"member", true, true, false, BottomBarKind::input},      {"guest", false, true, false, BottomBarKind::join},
        {"viewer", false, false, false, BottomBarKind::readOnly}, {"guest", false, false, false, BottomBarKind::none},
    };
    for (const Row& r : rows)
        EXPECT_EQ(bottomBarKind(actionsOf(QString::fromLatin1(r.role), r.write, r.join, r.banned)), r.kind)
            << r.role << r.write << r.join << r.banned;
}

// Each pair of lengths sits on both sides of a threshold. One message holds 1000 units, so 1001 is
// the first length that needs two. The warning starts above 2550, which is 85 % of 3000.
TEST(ComposerRules, Counter)
{
    const auto typed = [](int n) { return QString(n, QLatin1Char('a')); };
    EXPECT_EQ(composerCounter(QString()), ComposerCounter{});
    EXPECT_EQ(composerCounter(typed(1000)), (ComposerCounter{QStringLiteral("1000 / 3000"), false}));
    EXPECT_EQ(composerCounter(typed(1001)), (ComposerCounter{QStringLiteral("1001 / 3000  •  2 / 3 msg"), false}));
    EXPECT_EQ(composerCounter(typed(2550)).warning, false);
    EXPECT_EQ(composerCounter(typed(2551)), (ComposerCounter{QStringLiteral("2551 / 3000  •  3 / 3 msg"), true}));
    // A reply: what the user typed, in the room its quote line leaves; pieces of the whole text.
    const QString quote(60, QLatin1Char('q'));
    EXPECT_EQ(composerCounter(typed(21), quote), (ComposerCounter{QStringLiteral("21 / 2940"), false}));
    EXPECT_EQ(composerCounter(QString(), quote), ComposerCounter{});
    // The two halves count different things: 950 is what was typed, while 950 + 60 = 1010 units go
    // out and need two messages.
    EXPECT_EQ(composerCounter(typed(950), quote), (ComposerCounter{QStringLiteral("950 / 2940  •  2 / 3 msg"), false}));
    // 2500 units alone would stay below the warning; the quote of 60 is what brings it on.
    EXPECT_EQ(composerCounter(typed(2500), quote).warning, true);
}

// Each row is built into a reply and parsed back, so builder and parser have to agree on the
// format. The quote must stay on one line, since a line break ends it: that is why breaks in the
// quoted text turn into spaces, with "\r\n" giving one and not two. A reply to a reply loses its
// old quote line first, so quotes never nest.
TEST(ComposerRules, ReplyText)
{
    const QString hundred = QString(100, QLatin1Char('a'));
    struct Row {
        const char* what;
        Message replied;
        QString expected;
    } rows[] = {
        {"quote cut at 60 units, username first", from(hundred, QStringLiteral("bob"), QStringLiteral("Bob")),
         QStringLiteral("> @bob: ") + QString(60, QLatin1Char('a')) + QStringLiteral("\nyes")},
        {"name when no username", from(QStringLiteral("hi"), std::nullopt, QStringLiteral("Bob")),
         QStringLiteral("> @Bob: hi\nyes")},
        {"sender id without a summary", from(QStringLiteral("hi"), std::nullopt), QStringLiteral("> @42: hi\nyes")},
        {"a reply quotes only its own text", from(QStringLiteral("> @carol: old\nnew words"), QStringLiteral("bob")),
         QStringLiteral("> @bob: new words\nyes")},
        {"line breaks become spaces", from(QStringLiteral("one\ntwo\r\nthree"), QStringLiteral("bob")),
         QStringLiteral("> @bob: one two three\nyes")},
    };
    for (const Row& r : rows) {
        const QString built = buildReplyText(r.replied, QStringLiteral("yes"));
        EXPECT_EQ(built, r.expected) << r.what;
        const auto parsed = parseReply(built);
        // Must stop the test here, because the result is dereferenced next.
        ASSERT_TRUE(parsed) << r.what;
        EXPECT_EQ(parsed->body, QStringLiteral("yes")) << r.what << ": the quote does not spill into the body";
    }
    // The preview has its own limit, 80 units and then an ellipsis, while the quote that is sent
    // stops at 60 without one.
    EXPECT_EQ(replyPreview(from(hundred, std::nullopt)), QString(80, QLatin1Char('a')) + QStringLiteral("…"));
    EXPECT_EQ(composerEmoji().size(), 80);
    EXPECT_EQ(composerEmoji().first(), QStringLiteral("😀"));
    EXPECT_EQ(composerEmoji().last(), QStringLiteral("🌸"));
}

// Follows two signals that tell the sources of a change apart: `edited` for keys,
// `textSetSilently` for text put in by the program. An emoji from the picker has to raise the
// second and leave the first alone.
TEST(ChatComposerWidget, EmojiGoesInAtTheCursorWithoutCountingAsTyping)
{
    ChatComposer composer;
    composer.resize(400, 300);
    composer.show();
    // Keyboard focus exists only in an active window; without this the check of
    // `QApplication::focusWidget()` below could not hold.
    QApplication::setActiveWindow(&composer);
    composer.field()->setFocus();
    QSignalSpy edited(&composer, &ChatComposer::edited);
    QSignalSpy silent(&composer, &ChatComposer::textSetSilently);
    QTest::keyClicks(composer.field(), QStringLiteral("ab"));
    EXPECT_EQ(edited.count(), 2);
    QTextCursor cursor = composer.field()->textCursor();
    // Between "a" and "b", so that an insertion at the cursor can be told from one at the end.
    cursor.setPosition(1);
    composer.field()->setTextCursor(cursor);

    QTest::mouseClick(composer.emojiToggle(), Qt::LeftButton);
    ASSERT_TRUE(composer.emojiPickerShown());
    // Lets the grid that was just shown get its geometry before the position of a cell is worked
    // out.
    test::drainEvents();
    EmojiGrid* grid = composer.emojiGrid();
    QTest::mouseClick(grid, Qt::LeftButton, {}, grid->cellRect(30).center().toPoint());  // 👍
    EXPECT_EQ(composer.field()->text(), QStringLiteral("a👍b"));
    // The emoji takes two UTF-16 units, so the cursor moves from 1 to 1 + 2 = 3.
    EXPECT_EQ(composer.field()->textCursor().position(), 3) << "the cursor sits after the emoji";
    EXPECT_EQ(edited.count(), 2) << "an inserted emoji does not restart the draft timer";
    ASSERT_EQ(silent.count(), 1);
    EXPECT_EQ(silent.last().at(0).toString(), QStringLiteral("a👍b"));
    EXPECT_TRUE(composer.emojiPickerShown()) << "the picker stays open";
    ASSERT_EQ(QApplication::focusWidget(), composer.field()) << "typing goes on in the field";
    // The key goes to whichever widget has the focus, not to the field directly, so it would miss
    // the field if the click on the grid had taken the focus away.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("c"));
    EXPECT_EQ(composer.field()->text(), QStringLiteral("a👍cb"));

    // Mouse events of a scrolling text widget arrive at its viewport, so the click is sent there.
    QTest::mouseClick(composer.field()->viewport(), Qt::LeftButton);
    EXPECT_FALSE(composer.emojiPickerShown()) << "a tap in the field hides the picker";
}

// Emoji typed or put into the field are drawn from the colour emoji font whatever the text's
// script, without counting as typing: the face an Arabic interface gets has monochrome glyphs of its
// own for ❤ and the smileys.
TEST(ChatComposerWidget, EmojiInTheFieldAreDrawnInColourInEveryScript)
{
    ChatComposer composer;
    composer.setLayoutDirection(Qt::RightToLeft);
    composer.field()->setFont(QFont(QStringLiteral("DejaVu Sans")));
    composer.resize(400, 300);
    composer.show();
    QSignalSpy edited(&composer, &ChatComposer::edited);
    for (const char* text : {"مرحبا 😀 و ❤️ للجميع", "Hello 😀 and ❤️ to all",
                             "Привет 😀 и ❤️ всем"}) {
        SCOPED_TRACE(text);
        composer.field()->setTextSilently(QString::fromUtf8(text));
        test::drainEvents();
        const test::EmojiPixels drawn = test::emojiPixels(composer.field()->viewport()->grab().toImage());
        // A monochrome glyph is painted in the text's colour, so yellow and red in such amounts
        // can come only from colour glyphs. The two counts are separate because a face in colour
        // says nothing about the heart.
        EXPECT_GT(drawn.yellow, 20) << "the face in colour";
        EXPECT_GT(drawn.red, 20) << "the heart in colour";
    }
    // Checked once after all three texts: neither setting the text nor choosing the emoji's font
    // may look like typing, or each would raise `edited`.
    EXPECT_EQ(edited.count(), 0);
}

TEST(ChatComposerWidget, TheFieldHoldsAtMost3000Units)
{
    QWidget window;
    // The overlay host shares the composer's window and is where the notice about a cut paste is
    // looked for. Both are children of `window`, which deletes them.
    auto* host = new OverlayHost(&window);
    ChatComposer& composer = *new ChatComposer(&window);
    window.resize(400, 200);
    composer.resize(400, 200);
    window.show();
    ComposerTextEdit* field = composer.field();
    QGuiApplication::clipboard()->setText(QStringLiteral("yz"));
    field->paste();
    EXPECT_EQ(host->currentSnackBar(), nullptr) << "a paste that fits says nothing";
    field->setTextSilently(QString(2999, QLatin1Char('x')));
    // The paste goes in at the cursor, so the cursor is put behind the existing text for the check
    // of the ending to make sense.
    field->moveCursor(QTextCursor::End);

    field->paste();  // would be the 3000th and 3001st unit
    EXPECT_EQ(field->text().size(), 3000);
    // With 2999 units in place there is room for one: "y" goes in and "z" is dropped.
    EXPECT_TRUE(field->text().endsWith(QStringLiteral("xy"))) << "a paste is trimmed to the room left";
    ASSERT_NE(host->currentSnackBar(), nullptr) << "and the cut is told";
    EXPECT_TRUE(host->currentSnackBarText().contains(QStringLiteral("3000")))
        << host->currentSnackBarText().toStdString();

    QTest::keyClicks(field, QStringLiteral("q"));
    EXPECT_EQ(field->text().size(), 3000) << "a typed 3001st unit is refused";
    EXPECT_EQ(composer.counter()->text(), QStringLiteral("3000 / 3000  •  3 / 3 msg"));

    // The field is full, yet this key must be accepted: the selection is removed by the same step,
    // so the result has 1 unit and not 3001.
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("q"));
    EXPECT_EQ(field->text(), QStringLiteral("q")) << "typing over a selection replaces it";
    EXPECT_EQ(composer.counter()->text(), QStringLiteral("1 / 3000"));

    // A reply's quote line goes out with the text: the limit counts it, the counter shows what
    // was typed in the room the quote leaves.
    const Message replied = from(QString(100, QLatin1Char('a')), QStringLiteral("bob"));
    // Measured with an empty body, this is what the quote costs: 8 units for "> @bob: " and the 60
    // quoted ones at the least. The expected room is derived from it and so follows any change of
    // the quote's format.
    const int quote = int(buildReplyText(replied, QString()).size());
    composer.setReply(replied);
    EXPECT_EQ(composer.counter()->text(), QStringLiteral("1 / ") + QString::number(3000 - quote));
    // Text set by the program is kept whole even when it is longer than the room beside the quote;
    // only further typing is refused, and nothing already there is cut.
    field->setTextSilently(QString(2990, QLatin1Char('x')));
    field->moveCursor(QTextCursor::End);
    QTest::keyClicks(field, QStringLiteral("q"));
    EXPECT_EQ(field->text().size(), 2990) << "no room left beside the quote";
    // Without the reply the full 3000 are available again, so the same key that was just refused
    // now makes 2991.
    composer.setReply(std::nullopt);
    QTest::keyClicks(field, QStringLiteral("q"));
    EXPECT_EQ(field->text().size(), 2991);
}

// The expected times hold only when the process runs in the Europe/Berlin zone.
TEST(ChatBottomBarWidget, BannedBarShowsReasonAndExpiryInLocalTime)
{
    // Europe/Berlin in May is two hours ahead; text that is no time is shown as given.
    EXPECT_EQ(banExpiryText(QStringLiteral("2025-05-01T10:00:00Z")), QStringLiteral("2025-05-01 12:00"));
    // In winter the offset is one hour, which here carries the time over into the next day, month
    // and year.
    EXPECT_EQ(banExpiryText(QStringLiteral("2025-12-31T23:30:00Z")), QStringLiteral("2026-01-01 00:30"));
    EXPECT_EQ(banExpiryText(QStringLiteral("soon")), QStringLiteral("soon"));

    QWidget window;
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    // The stretch takes the spare height and keeps the bar at the bottom, and the zero margins
    // give it the full 900 of the window, the width compared below.
    column->addStretch();
    auto* barInWindow = new ChatBottomBar(&window);
    column->addWidget(barInWindow);
    ChatBottomBar& bar = *barInWindow;
    window.resize(900, 400);
    window.show();
    ChatActions::Data d;
    d.role = ChatRole::member;
    // Writing is allowed on purpose: the ban has to win over it in the widget as well as in the
    // rule.
    d.canWrite = true;
    d.isBanned = true;
    d.banExpires = QStringLiteral("2025-05-01T10:00:00Z");
    bar.setActions(ChatActions(d), false);
    EXPECT_EQ(bar.kind(), BottomBarKind::banned);
    EXPECT_EQ(bar.bannedText()->text(), AppLocalizations::current().bannedFromChat());
    EXPECT_EQ(bar.banExpiry()->text(), AppLocalizations::current().banExpires(QStringLiteral("2025-05-01 12:00")));
    // Until now there was no reason and the general sentence was shown; a reason given later
    // replaces it on the same bar.
    d.banReason = QStringLiteral("Flooding");
    bar.setActions(ChatActions(d), false);
    EXPECT_EQ(bar.bannedText()->text(), QStringLiteral("Flooding"));

    // Every live update sets the actions again: each bar keeps the chat's whole width.
    for (const bool banned : {false, false, true, true}) {
        // The order covers a change from banned to input, the same state set twice, a change back,
        // and that state twice again, so both repeated and switched updates are measured.
        d.isBanned = banned;
        bar.setActions(ChatActions(d), false);
        test::drainEvents();
        EXPECT_EQ(bar.width(), 900);
        // Only one of the two bars is on view at a time, so the visible one is measured; for the
        // ban it is the widget around the text, as the text itself may be narrower.
        EXPECT_EQ(bar.composer()->isVisible() ? bar.composer()->width() : bar.bannedText()->parentWidget()->width(),
                  900);
    }
}

#include "core/theme/app_theme.h"

#include <QDir>

// Saves the composer empty and filled, in both looks at two widths. Only the filled picture's
// saving is checked.
TEST(ChatComposerWidget, Screenshots)
{
    const QString dir = QStringLiteral(ZELMO_BINARY_DIR "/artifacts/chat");
    QDir().mkpath(dir);
    for (const bool dark : {false, true}) {
        AppTheme::apply(*qApp, dark ? AppTheme::dark() : AppTheme::light());
        for (const int width : {400, 800}) {
            ChatComposer composer;
            composer.resize(width, 100);
            composer.show();
            const QString prefix = dir + QStringLiteral("/composer-") +
                                   (dark ? QStringLiteral("dark-") : QStringLiteral("light-")) + QString::number(width);
            test::drainEvents();
            composer.grab().save(prefix + QStringLiteral("-empty.png"));
            // The replied text has 35 + 90 = 125 units, over the preview's 80, so the picture
            // shows it shortened.
            composer.setReply(
                from(QStringLiteral("Who is coming to the square later? ") + QString(90, QLatin1Char('x')),
                     QStringLiteral("anna"), QStringLiteral("Anna")));
            // Each run of five letters is replaced by "word ", also five units, so the length
            // stays 1200 while the text gains places to wrap. It is long enough for the counter's
            // second part.
            composer.field()->setTextSilently(
                QString(1200, QLatin1Char('w')).replace(QStringLiteral("wwwww"), QStringLiteral("word ")));
            composer.setEmojiPickerShown(true);
            composer.adjustSize();
            // `adjustSize` may change the width too, so the width under test is set again together
            // with the height that is wanted.
            composer.resize(width, composer.sizeHint().height());
            test::drainEvents();
            EXPECT_TRUE(composer.grab().save(prefix + QStringLiteral("-full.png")));
        }
    }
    // The loop ends in the dark look, which belongs to the application and would stay on for later
    // tests.
    AppTheme::apply(*qApp, AppTheme::light());
}

// A long text pasted into the empty field grows it at once, as typing does, in either script and
// interface direction.
TEST(ChatComposerWidget, APastedTextGrowsTheFieldAtOnce)
{
    const struct {
        Qt::LayoutDirection window;
        const char* word;
    } rows[] = {{Qt::RightToLeft, "مرحبا "},
                {Qt::RightToLeft, "Hello "},
                {Qt::LeftToRight, "Hello "},
                {Qt::LeftToRight, "مرحبا "}};
    for (const auto& r : rows) {
        ChatComposer composer;
        composer.setLayoutDirection(r.window);
        composer.resize(360, 300);
        composer.show();
        test::drainEvents();
        const int oneLine = composer.field()->height();
        QApplication::clipboard()->setText(QString::fromUtf8(r.word).repeated(30));
        composer.field()->paste();
        // Read straight after the paste with no events run in between, since the growth must not
        // wait for a later layout pass. The key typed next would bring on any growth still due, so
        // equal heights show that the paste had finished it.
        const int pasted = composer.field()->height();
        QTest::keyClicks(composer.field(), QStringLiteral("x"));
        EXPECT_GT(pasted, oneLine) << r.word << " in " << r.window;
        EXPECT_EQ(pasted, composer.field()->height()) << r.word << " in " << r.window << ": no key needed";
    }
}

// What is typed starts on the side its own script starts from, in either window direction: Arabic
// at the right (as the hint does in an Arabic window), English at the left; an empty field's
// cursor on the window's side.
TEST(ChatComposerWidget, TextStartsOnTheSideOfItsOwnScript)
{
    // The filled rows expect the same side in both windows; only the empty ones change with the
    // window's direction.
    const struct {
        Qt::LayoutDirection window;
        const char* text;
        bool atRight;
    } rows[] = {
        {Qt::RightToLeft, "مرحبا 😀", true}, {Qt::RightToLeft, "Hello", false}, {Qt::RightToLeft, "", true},
        {Qt::LeftToRight, "مرحبا", true},   {Qt::LeftToRight, "Hello", false}, {Qt::LeftToRight, "", false},
    };
    for (const auto& r : rows) {
        ChatComposer composer;
        composer.setLayoutDirection(r.window);
        composer.resize(400, 300);
        composer.show();
        composer.field()->setTextSilently(QString::fromUtf8(r.text));
        test::drainEvents();
        // This is a copy, so moving it leaves the field's own cursor alone. The start of the text
        // is measured because its side shows the paragraph's direction: right of the middle for
        // Arabic, left for English. `cursorRect` is in viewport coordinates, hence the comparison
        // with the viewport's width.
        QTextCursor start = composer.field()->textCursor();
        start.movePosition(QTextCursor::Start);
        const int x = composer.field()->cursorRect(start).x();
        EXPECT_EQ(x > composer.field()->viewport()->width() / 2, r.atRight)
            << r.text << " in " << r.window << ": " << x;
    }
}
