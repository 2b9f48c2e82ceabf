/*
 * Checks how chat messages are grouped, labelled, laid out, painted and scrolled. The pure rules
 * and the layout are called directly with hand-made messages and fixed English words, so they need
 * no widget. The view tests hand a newest-first list to the model, let the view take it in through
 * drained events or an immediate repaint, and then read row rectangles, hit parts, pixels or the
 * count of layouts computed. Their fixture replaces the view's clock and scheduler, so a test
 * moves the time first and fires the due frame afterwards.
 */
#include "support/emoji_pixels.h"
#include "core/theme/app_theme.h"
#include "core/time/clock.h"
#include "core/utils/text_rules.h"
#include "presentation/pages/chat/message_layout.h"
#include "presentation/pages/chat/message_list_model.h"
#include "presentation/pages/chat/message_list_view.h"
#include "presentation/pages/chat/row_picture_cache.h"
#include "presentation/pages/chat/message_rules.h"
#include "support/event_loop.h"
#include "support/fake_scheduler.h"
#include "unit/chat/chat_test_support.h"

#include <QAbstractItemModelTester>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QTextLayout>

#include <climits>

#include <gtest/gtest.h>

using namespace zelmo;
using zelmo::test::drainEvents;
using zelmo::test::makeMessage;
using zelmo::test::messageRun;

namespace {

// Makes the smallest message the rules need: it has no send time and no sender record, just the
// sender's id. Tests that need more take `.data()`, change the copy and build a new message from
// it.
Message from(QString id, qint64 sender, MessageType type = MessageType::text)
{
    Message::Data d;
    d.id = std::move(id);
    d.chatId = QStringLiteral("5");
    d.senderId = sender;
    d.content = QStringLiteral("x");
    d.type = type;
    return Message(std::move(d));
}

// Weekday names run from Monday to Sunday, and that order matters because the names carry no
// index. The words are fixed here so that expected labels don't depend on the loaded language.
TimeWords englishWords()
{
    return {QStringLiteral("Yesterday"),
            {QStringLiteral("Mon"), QStringLiteral("Tue"), QStringLiteral("Wed"), QStringLiteral("Thu"),
             QStringLiteral("Fri"), QStringLiteral("Sat"), QStringLiteral("Sun")}};
}

}  // namespace

// Index 0 is the newest, so a run ends towards the lower index and starts towards the higher one.
// For c1 at index 1 the newer neighbour is from sender 2 and the older one from sender 1, which
// gives endsRun true and startsRun false. The system message has the same sender id as s1 and s2,
// so its type alone must split them.
TEST(MessageRules, RunsOfOneSender)
{
    // Newest first: c c c (three of sender 1 between others), a system message splits a run.
    const QList<Message> list{from("n", 2),
                              from("c1", 1),
                              from("c2", 1),
                              from("c3", 1),
                              from("o", 3),
                              from("s1", 4),
                              from("sys", 4, MessageType::system),
                              from("s2", 4)};
    struct Case {
        int index;
        bool endsRun, startsRun;
    } cases[] = {
        {0, true, true},                     // alone between others
        {1, true, false},                    // newest of the run: avatar and tail
        {2, false, false},                   // middle: neither
        {3, false, true},                    // oldest: the label
        {4, true, true},   {5, true, true},  // the system message after it ends the run
        {6, true, true},                     // system messages stand alone
        {7, true, true},                     // and start a new one before it
    };
    for (const Case& c : cases) {
        const RunFlags f = runFlagsAt(list, c.index);
        EXPECT_EQ(f.endsRun, c.endsRun) << c.index;
        EXPECT_EQ(f.startsRun, c.startsRun) << c.index;
    }
}

// The quote and the body are judged separately. Without the colon after the name there is no
// parsed reply, yet the quote line is still dropped from the body. With no line after the quote
// the whole text stays the body. The name ends at the first colon, so "a: b" survives as quoted
// text, and blank space before the body is trimmed.
TEST(MessageRules, ReplyQuotes)
{
    struct Case {
        QString content;
        std::optional<ParsedReply> reply;
        QString body;
    } cases[] = {
        {QStringLiteral("> @anna: see you\nOK"),
         ParsedReply{QStringLiteral("anna"), QStringLiteral("see you"), QStringLiteral("OK")}, QStringLiteral("OK")},
        {QStringLiteral("> @anna: a: b\n  \n body"),
         ParsedReply{QStringLiteral("anna"), QStringLiteral("a: b"), QStringLiteral("body")}, QStringLiteral("body")},
        {QStringLiteral("> @anna see you\nOK"), std::nullopt, QStringLiteral("OK")},
        {QStringLiteral("> @anna: see you"), std::nullopt, QStringLiteral("> @anna: see you")},
        {QStringLiteral("hello\n> @anna: x"), std::nullopt, QStringLiteral("hello\n> @anna: x")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parseReply(c.content), c.reply) << c.content.toStdString();
        EXPECT_EQ(getMessageBody(c.content), c.body) << c.content.toStdString();
    }
}

// The label depends on calendar days, not on elapsed hours: 23:59 is 31 minutes before `now` and
// already "Yesterday". The midnights of 29 and 30 March lie 23 hours apart, so whole 24-hour units
// would count zero days between them. Seven days back is again a Monday like `now`, and from there
// the full date is used. 22:10 UTC is 00:10 in Berlin's summer time, hence today.
TEST(MessageRules, TimeLabels)
{
    // The tests run in Europe/Berlin; 29 March 2026 has 23 hours.
    const DateTime now = DateTime::local(2026, 3, 30, 0, 30);
    struct Case {
        DateTime time;
        QString label;
    } cases[] = {
        {DateTime::local(2026, 3, 30, 0, 5), QStringLiteral("00:05")},
        {DateTime::local(2026, 3, 29, 23, 59), QStringLiteral("Yesterday 23:59")},
        {DateTime::local(2026, 3, 29, 1, 0), QStringLiteral("Yesterday 01:00")},   // the short day
        {DateTime::local(2026, 3, 27, 9, 5), QStringLiteral("Fri 09:05")},         // 3 days
        {DateTime::local(2026, 3, 20, 9, 5), QStringLiteral("2026-03-20 09:05")},  // 10 days
        {DateTime::local(2026, 3, 24, 9, 5), QStringLiteral("Tue 09:05")},         // 6 days
        {DateTime::local(2026, 3, 23, 9, 5), QStringLiteral("2026-03-23 09:05")},  // 7 days
        {DateTime::local(2026, 4, 2, 9, 5), QStringLiteral("Thu 09:05")},          // a later date
        {DateTime::utc(2026, 3, 29, 22, 10), QStringLiteral("00:10")},             // shown in local time
    };
    // `now` is passed in rather than read from the clock, so the expected labels hold whenever the
    // test runs.
    for (const Case& c : cases)
        EXPECT_EQ(formatMessageTime(c.time, now, englishWords()), c.label) << c.label.toStdString();
}

TEST(MessageRules, ColoursAndPatterns)
{
    Message::Data d = from("1", 1).data();
    // This message has no sender record at all, so the colour must come from the fallback.
    EXPECT_EQ(senderAvatarColor(Message(d)), QColor(0x54, 0x6E, 0x7A));
    d.sender = MessageSender(MessageSender::Data{.id = 1, .avatarColor = QStringLiteral("#12ab34")});
    EXPECT_EQ(senderAvatarColor(Message(d)), QColor(0x12, 0xAB, 0x34));
    // Qt itself knows "teal" as a colour name. The fallback is expected all the same, so handing
    // the string straight to QColor would break this.
    d.sender = MessageSender(MessageSender::Data{.id = 1, .avatarColor = QStringLiteral("teal")});
    EXPECT_EQ(senderAvatarColor(Message(d)), QColor(0x54, 0x6E, 0x7A));
    // A chat's fallback is a different colour from a sender's, so the two helpers can't share one
    // default.
    EXPECT_EQ(chatColorOrDefault(QStringLiteral("nope")), QColor(0x00, 0x7A, 0xFF));
    EXPECT_EQ(chatColorOrDefault(QStringLiteral("#4CAF50")), QColor(0x4C, 0xAF, 0x50));
    // Numbers below 1 are raised to 1: both 0 and -2 give 1, while 3 passes through unchanged.
    EXPECT_EQ(backgroundPatternNumber(0), 1);
    EXPECT_EQ(backgroundPatternNumber(-2), 1);
    EXPECT_EQ(backgroundPatternNumber(3), 3);
}

TEST(MessageListModel, KeyedChangesWithoutResets)
{
    MessageListModel model;
    // The tester watches the model's signals during each change and aborts on an inconsistent one,
    // such as a row count that doesn't match the announced insertion or removal.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    const QList<Message> page = messageRun(QStringLiteral("5"), 5, 100'000'000, QStringLiteral("m"));
    model.setMessages(page);
    // One update mixes an insertion at each end, a removal in the middle and a changed row, so the
    // model has to match rows by id rather than by position.
    QList<Message> next = page;
    next.prepend(makeMessage(QStringLiteral("new"), QStringLiteral("5"), 200'000'000));
    next.append(messageRun(QStringLiteral("5"), 3, 1'000'000, QStringLiteral("old")));
    next.removeAt(3);  // m2
    // Row 1 is m0 after the prepend. It is both shifted and changed.
    next[1] = next[1].copyWith({.isPinned = true});
    model.setMessages(next);
    QStringList ids;
    for (const Message& m : model.messages())
        ids << m.id();
    EXPECT_EQ(ids, (QStringList{"new", "m0", "m1", "m3", "m4", "old0", "old1", "old2"}));
    // Rows that just shift because of the insertion and the removal must not be announced as
    // changed, or views would redo them for nothing.
    EXPECT_EQ(changed.size(), 1) << "only the pinned row changed";
    // A reset would make attached views drop what they hold about the rows, including their place.
    EXPECT_EQ(resets.size(), 0);
    EXPECT_EQ(model.rowOf(QStringLiteral("m3")), 3);

    // A reordered row (a resend sorted newer) moves.
    QList<Message> moved = next;
    // The list starts new, m0, m1, m3, m4, so this takes m4 from row 4 to the top.
    moved.move(4, 0);
    model.setMessages(moved);
    EXPECT_EQ(model.messageAt(0).id(), QStringLiteral("m4"));
    EXPECT_EQ(resets.size(), 0);
}

// Gives each test a shown view over an empty model, with time under the test's control. The view
// is declared after the model it points to, so it is destroyed before it.
class MessageListViewTest : public ::testing::Test {
protected:
    ScopedFixedClock clock{DateTime::local(2026, 3, 5, 12, 0)};
    MessageListModel model;
    std::unique_ptr<MessageListView> view;
    // The list's frames run on these; a test moves `nowMs` and fires what is due.
    std::shared_ptr<test::FakeScheduler> timers = std::make_shared<test::FakeScheduler>();
    // The view reads this through the lambda given to setTiming, so a new value counts from its
    // next reading. It is separate from `clock`: moving it doesn't change the date and time of
    // day.
    qint64 nowMs = 0;

    // The timing is set before the view is shown, so its first paints already use the fake
    // scheduler. Draining delivers the show and resize events before a test takes its first
    // measurement.
    void SetUp() override
    {
        view = std::make_unique<MessageListView>(&model);
        view->setTiming(timers, [this] { return nowMs; });
        view->resize(420, 500);
        view->show();
        drainEvents();
    }
    // Builds `count` messages, newest first and a minute apart, numbered from `first`. Neighbours
    // have different senders, so each row is a run of its own, and texts of one to four repeats
    // vary the row lengths. Equal arguments give equal data, which the test of unchanged rows
    // relies on.
    static QList<Message> history(int count, int first, qint64 newestMs)
    {
        QList<Message> list;
        for (int i = 0; i < count; ++i) {
            Message::Data d;
            d.id = QStringLiteral("m%1").arg(first + i);
            d.chatId = QStringLiteral("5");
            d.senderId = (first + i) % 3;
            d.content = QStringLiteral("message %1 ").arg(first + i).repeated(1 + (first + i) % 4);
            // The index is widened before multiplying: as an int the product would overflow from i
            // = 35,792 on.
            d.sentAt = DateTime::fromMillisecondsSinceEpoch(newestMs - qint64(i) * 60'000);
            list << Message(d);
        }
        return list;
    }
};

TEST_F(MessageListViewTest, AnOlderPageKeepsTheReadersPlace)
{
    const qint64 newest = DateTime::local(2026, 3, 5, 11, 0).millisecondsSinceEpoch();
    QList<Message> list = history(50, 0, newest);
    model.setMessages(list);
    drainEvents();
    EXPECT_TRUE(view->isAtNewestEnd());

    // A positive distance moves towards older messages.
    view->scrollBy(600);
    const QRect before = view->rowRect(QStringLiteral("m20"));
    // Two null rectangles compare equal, so without this check the comparisons below could pass
    // with the row not on screen.
    ASSERT_FALSE(before.isNull());
    const quint64 computed = view->layoutCache().computations();

    // The second page continues the first without a gap: m49 lies 49 minutes before the newest
    // message and m50 exactly 50.
    list.append(history(50, 50, newest - 50 * 60'000));
    model.setMessages(list);
    drainEvents();
    EXPECT_EQ(view->rowRect(QStringLiteral("m20")), before) << "rows above the reader arrived: nothing moved";

    // A new message at the bottom while reading older ones does not move the view either.
    list.prepend(history(1, 1000, newest + 60'000).first());
    model.setMessages(list);
    drainEvents();
    EXPECT_EQ(view->rowRect(QStringLiteral("m20")), before);
    view->viewport()->repaint();
    // The repaint just before makes the view lay out what it shows, so the difference covers both
    // updates. Laying out the whole list again would cost about a hundred computations and fail
    // here.
    EXPECT_LE(view->layoutCache().computations() - computed, 12u)
        << "only rows that came on screen or changed their run are laid out";

    // At the newest end new messages are followed.
    view->jumpToOffset(0);
    list.prepend(history(1, 1001, newest + 120'000).first());
    model.setMessages(list);
    drainEvents();
    EXPECT_TRUE(view->isAtNewestEnd());
    const QRect newestRow = view->rowRect(QStringLiteral("m1001"));
    // The 20 pixels leave room for the space under the newest row: in a viewport 500 high its
    // bottom edge has to be at 480 or lower.
    EXPECT_GE(newestRow.bottom(), view->viewport()->height() - 20);
}

TEST_F(MessageListViewTest, UnchangedRowsAreNotLaidOutAgain)
{
    const qint64 newest = DateTime::local(2026, 3, 5, 11, 0).millisecondsSinceEpoch();
    QList<Message> list = history(30, 0, newest);
    model.setMessages(list);
    // repaint() paints before it returns, so the counter read next already includes the visible
    // rows.
    view->viewport()->repaint();
    const quint64 first = view->layoutCache().computations();
    // If nothing had been laid out, the equality below would hold for an empty reason.
    EXPECT_GT(first, 0u);
    view->viewport()->repaint();
    // The same messages as new values with equal data: nothing is redone.
    model.setMessages(history(30, 0, newest));
    view->viewport()->repaint();
    EXPECT_EQ(view->layoutCache().computations(), first);
    // A changed message is laid out again.
    list[0] = list[0].copyWith({.content = QStringLiteral("edited")});
    model.setMessages(list);
    view->viewport()->repaint();
    // Exactly one more: the edit leaves sender and time alone, so the neighbours keep their place
    // in their runs and their layouts stay valid.
    EXPECT_EQ(view->layoutCache().computations(), first + 1);
}

TEST(MessageLayout, BubblesStayWithinTheirShareOfTheWindow)
{
    const MessageFonts fonts = MessageFonts::from(QFont());
    MessageLayoutInput in;
    Message::Data d = from("1", 2).data();
    // 600 letters without a space offer no place to break between words, so the layout has to
    // break inside the word to keep the limit.
    d.content = QString(600, QLatin1Char('w')) + QStringLiteral(" tail");
    d.sender =
        MessageSender(MessageSender::Data{.id = 2, .name = QStringLiteral("Bob"), .username = QStringLiteral("bob")});
    in.message = Message(d);
    in.width = 1000;
    // The window is narrower than the row on purpose. The limit is 65% of 800, which is 520
    // pixels; taken from the row's 1000 it would be 650.
    in.windowWidth = 800;
    const MessageLayout l = layoutMessage(in, fonts, englishWords(), DateTime::now());
    EXPECT_LE(l.bubble.width(), 800 * 0.65);
    EXPECT_TRUE(l.labelIsLink);
    EXPECT_FALSE(l.avatar.isNull());
    EXPECT_TRUE(l.hasTail);
    EXPECT_GT(l.height, 40);

    in.rightToLeft = true;
    const MessageLayout rtl = layoutMessage(in, fonts, englishWords(), DateTime::now());
    // Mirroring uses the row's width, not the window's: an avatar starting at x = 8 must end at
    // 992 in the other direction.
    EXPECT_EQ(rtl.avatar.right(), 1000 - l.avatar.left()) << "mirrored";
}

// A row painted into a blank picture copies its avatar from one kept for the sender's colour and
// emoji: the row's pixels are exactly those of drawing the avatar in place, with an emoji and with
// the person mark, light and dark, left to right and right to left, at pixel ratios 1 and 2. Where
// the avatar would fall between pixels (a fractional ratio or offset) it is drawn in place.
TEST(MessageLayout, AKeptAvatarPaintsExactlyTheAvatarDrawnInPlace)
{
    const MessageFonts fonts = MessageFonts::from(QFont());
    struct Case {
        const char* name;
        std::optional<QString> emoji;
        bool dark;
        bool rightToLeft;
        qreal ratio;
        // What counts is the offset in device pixels: -3 at ratio 2 is -6, a whole number, while
        // 0.5 at ratio 1 falls between two pixels.
        qreal shift;  // the row's offset in its picture
        // Whether a kept avatar picture is expected after painting. The pixels must match in
        // either case.
        bool kept;
    };
    const Case cases[] = {
        {"emoji", QStringLiteral("🦊"), false, false, 1, 0, true},
        {"person mark", std::nullopt, false, false, 1, 0, true},
        {"dark", QStringLiteral("🦊"), true, false, 1, 0, true},
        {"right to left", QStringLiteral("🦊"), false, true, 1, 0, true},
        {"ratio 2", QStringLiteral("🦊"), false, false, 2, 0, true},
        {"ratio 2, person mark, dark", std::nullopt, true, false, 2, -3, true},
        {"ratio 1.5", QStringLiteral("🦊"), false, false, 1.5, 0, false},
        {"between pixels", std::nullopt, false, false, 1, 0.5, false},
    };
    // Both themes live outside the loop because the paint context holds a pointer to their schemes
    // while a row is painted.
    const ThemeData light = AppTheme::light();
    const ThemeData dark = AppTheme::dark();
    for (const Case& c : cases) {
        MessageLayoutInput in;
        Message::Data d = from("1", 2).data();
        d.content = QStringLiteral("see you at the old bridge");
        d.sender = MessageSender(MessageSender::Data{.id = 2, .name = QStringLiteral("Bob"), .avatarEmoji = c.emoji});
        in.message = Message(d);
        in.run = RunFlags{};
        in.width = 420;
        in.windowWidth = 420;
        in.rightToLeft = c.rightToLeft;
        const MessageLayout l = layoutMessage(in, fonts, englishWords(), DateTime::now());
        ASSERT_FALSE(l.avatar.isNull()) << c.name;
        // A new store for each case, so its size at the end tells about this case alone.
        AvatarPictures avatars;
        // Paints the whole row into a new image. A null `kept` gives the reference, with the
        // avatar drawn in place.
        const auto painted = [&](AvatarPictures* kept) {
            QImage image((QSizeF(in.width, l.height) * c.ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(c.ratio);
            // A new QImage has undefined contents, so without the fill the comparisons would
            // depend on leftover memory.
            image.fill(Qt::transparent);
            QPainter p(&image);
            p.translate(c.shift, 0);
            p.setRenderHint(QPainter::Antialiasing);
            p.setRenderHint(QPainter::TextAntialiasing);
            MessagePaintContext ctx;
            ctx.scheme = c.dark ? &dark.scheme : &light.scheme;
            ctx.dark = c.dark;
            ctx.fonts = &fonts;
            ctx.rowWidth = in.width;
            ctx.avatars = kept;
            paintMessageRow(p, in.message, l, ctx);
            return image;
        };
        const QImage inPlace = painted(nullptr);
        // Twice: the second row copies the avatar the first one kept.
        EXPECT_EQ(painted(&avatars), inPlace) << c.name;
        EXPECT_EQ(painted(&avatars), inPlace) << c.name;
        // Size 1 after two paints shows that the second row found the first one's picture instead
        // of adding its own. Size 0 shows that the avatar was not kept where it would fall between
        // pixels.
        EXPECT_EQ(avatars.size(), c.kept ? 1 : 0) << c.name;
    }
}

TEST(MessageLayout, LineBreaksStayLineBreaks)
{
    struct Case {
        QString typed, laidOut, oneLine;
    };
    // QTextLayout breaks a line at this character but not at a plain newline, which is why typed
    // breaks are converted before layout.
    const QChar sep = QChar::LineSeparator;
    // A carriage return followed by a newline is one break, and a lone carriage return is one too.
    // Breaks aren't merged: two newlines give two separators, or two spaces on one line.
    const Case cases[] = {
        {QStringLiteral("line one\nline two"), QStringLiteral("line one") + sep + QStringLiteral("line two"),
         QStringLiteral("line one line two")},
        {QStringLiteral("a\r\nb\rc"), QStringLiteral("a") + sep + QStringLiteral("b") + sep + QStringLiteral("c"),
         QStringLiteral("a b c")},
        {QStringLiteral("\n\n"), QString(2, sep), QStringLiteral("  ")},
        {QStringLiteral("plain"), QStringLiteral("plain"), QStringLiteral("plain")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(withLayoutLineBreaks(c.typed), c.laidOut) << c.typed.toStdString();
        EXPECT_EQ(onOneLine(c.typed), c.oneLine) << c.typed.toStdString();
    }

    // The bubble of a two-line text holds two lines, the body of a reply too.
    const MessageFonts fonts = MessageFonts::from(QFont());
    // The width of 1000 leaves these short texts no reason to wrap, so the count reflects the
    // typed breaks alone.
    const auto lines = [&](const QString& content) {
        MessageLayoutInput in;
        Message::Data d = from("1", 2).data();
        d.content = content;
        in.message = Message(d);
        in.width = 1000;
        in.windowWidth = 1000;
        return layoutMessage(in, fonts, englishWords(), DateTime::now()).textLayout->lineCount();
    };
    EXPECT_EQ(lines(QStringLiteral("line one line two")), 1);
    EXPECT_EQ(lines(QStringLiteral("line one\nline two")), 2);
    // The message has three typed lines, but the quoted one is not part of the body's text layout.
    EXPECT_EQ(lines(QStringLiteral("> @anna: see you\nline one\nline two")), 2);
}

TEST_F(MessageListViewTest, TheSendingClockWaitsHalfASecond)
{
    // The same id as the message's sender, which makes this one of the user's own messages.
    view->setCurrentUserId(9);
    Message::Data d;
    d.id = QStringLiteral("local-1");
    d.chatId = QStringLiteral("5");
    d.senderId = 9;
    d.content = QStringLiteral("on its way");
    d.sentAt = DateTime::now();
    d.status = MessageStatus::sending;
    const Message sending(d);
    model.setMessages({sending});
    // The wait is counted from this first paint, at `nowMs` 0.
    view->viewport()->repaint();
    EXPECT_FALSE(view->isClockShown(d.id));
    nowMs += 300;
    view->viewport()->repaint();
    EXPECT_FALSE(view->isClockShown(d.id)) << "a send answered within 500 ms never shows the clock";
    // Two paints have happened by now, and the second one must not add a timer of its own.
    ASSERT_EQ(timers->pendingCount(), 1) << "one repaint when the clock is due";
    // This is still the delay asked for at time 0. The extra millisecond puts the repaint past the
    // 500 ms limit; a timer set anew at 300 would show 201 here.
    EXPECT_EQ(timers->entries.back()->delay, std::chrono::milliseconds(501));
    // 300 + 201 = 501, the moment the pending repaint is due.
    nowMs += 201;
    ASSERT_TRUE(timers->fire());
    drainEvents();
    EXPECT_TRUE(view->isClockShown(d.id));

    // Sent: the mark goes; sending again (a resend) waits anew.
    model.setMessages({sending.copyWith({.status = MessageStatus::failed})});
    view->viewport()->repaint();
    EXPECT_FALSE(view->isClockShown(d.id));
    model.setMessages({sending});
    view->viewport()->repaint();
    // The time already stands at 501. Had the first wait been remembered across the failure, the
    // clock would show on this very paint.
    EXPECT_FALSE(view->isClockShown(d.id));
}

TEST(MessageRules, EventSquare)
{
    struct Row {
        double lat, lng, centreLat, centreLng;
    };
    // Cells are 0.01 degrees wide with their centre at 0.005: 55.7512 lies between 55.75 and
    // 55.76, so the centre is 55.755. The second row sits on cell edges and is expected in the
    // lower cell. The third needs rounding down: -33.8688 belongs to the cell from -33.87, while
    // cutting towards zero would give -33.86 and the wrong centre.
    for (const Row& r : {Row{55.7512, 37.6173, 55.755, 37.615}, Row{55.76, 37.61, 55.755, 37.605},
                         Row{-33.8688, 151.2093, -33.865, 151.205}}) {
        // The point carries latitude in x and longitude in y, and swapping them would go unnoticed
        // by the compiler.
        const QPointF c = eventSquareCentre(r.lat, r.lng);
        EXPECT_NEAR(c.x(), r.centreLat, 1e-9) << r.lat;
        EXPECT_NEAR(c.y(), r.centreLng, 1e-9) << r.lng;
    }
    const QPointF c = eventSquareCentre(55.7512, 37.6173);
    EXPECT_TRUE(isEventSquare(55.755, 37.615, c));
    // Both coordinates are 0.0005 off, half the tolerance. A neighbouring cell is 0.01 away, ten
    // times the tolerance, so the two can't be confused.
    EXPECT_TRUE(isEventSquare(55.7555, 37.6145, c)) << "within 0.001";
    EXPECT_FALSE(isEventSquare(55.745, 37.615, c)) << "the cell below";
    EXPECT_FALSE(isEventSquare(55.755, 37.625, c)) << "the cell beside";
}

TEST(MessageLayout, ReactionChipsGroupByFirstOccurrenceWithTheOwnChipMarked)
{
    const MessageFonts fonts = MessageFonts::from(QFont());
    Message::Data d = from("1", 2).data();
    d.content = QStringLiteral("hello");
    const auto reaction = [](const char* user, const char* emoji) {
        return MessageReaction(MessageReaction::Data{
            .messageId = QStringLiteral("1"), .userId = QString::fromLatin1(user), .emoji = QString::fromUtf8(emoji)});
    };
    // The first occurrences give the order of the chips: fire, thumb, laughter. Fire comes from
    // users 5 and 9, which makes its count 2. User 3 reacted twice, with laughter and thumb, so
    // two chips are marked as own.
    d.reactions = {reaction("5", "🔥"), reaction("7", "👍"), reaction("9", "🔥"), reaction("3", "😂"), reaction("3", "👍")};
    MessageLayoutInput in;
    in.message = Message(d);
    in.currentUserId = QStringLiteral("3");
    in.width = 800;
    in.windowWidth = 800;
    const MessageLayout l = layoutMessage(in, fonts, englishWords(), DateTime::now());
    ASSERT_EQ(l.chips.size(), 3);
    EXPECT_EQ(l.chips[0].emoji, QString::fromUtf8("🔥"));
    EXPECT_EQ(l.chips[1].emoji, QString::fromUtf8("👍"));
    EXPECT_EQ(l.chips[2].emoji, QString::fromUtf8("😂"));
    EXPECT_FALSE(l.chips[0].mine);
    EXPECT_TRUE(l.chips[1].mine);
    EXPECT_TRUE(l.chips[2].mine);
    EXPECT_TRUE(l.chips[0].text.contains(QLatin1Char('2'))) << l.chips[0].text.toStdString();
    EXPECT_EQ(l.hitTest(l.chips[1].rect.center()), MessageLayout::Hit::chip);

    // The count sits beside its emoji, after it in reading order, both inside the chip.
    for (const bool rtl : {false, true}) {
        in.rightToLeft = rtl;
        // The chip is copied by value because the layout it comes from is a temporary that is gone
        // after this line.
        const MessageLayout::Chip chip = layoutMessage(in, fonts, englishWords(), DateTime::now()).chips[0];
        EXPECT_TRUE(chip.rect.contains(chip.emojiRect) && chip.rect.contains(chip.countRect)) << rtl;
        EXPECT_FALSE(chip.emojiRect.intersects(chip.countRect)) << rtl;
        // The order is checked with equality allowed, so the two boxes may touch, while the check
        // above forbids an overlap.
        if (rtl)
            EXPECT_LE(chip.countRect.right(), chip.emojiRect.left());
        else
            EXPECT_GE(chip.countRect.left(), chip.emojiRect.right());
    }
}

TEST_F(MessageListViewTest, ClickingAReactionChipAsksToToggleIt)
{
    QList<Message> list = history(1, 0, DateTime::local(2026, 3, 5, 11, 0).millisecondsSinceEpoch());
    list[0] = list[0].copyWith(
        {.reactions = QList<MessageReaction>{MessageReaction(MessageReaction::Data{
             .messageId = QStringLiteral("m0"), .userId = QStringLiteral("4"), .emoji = QString::fromUtf8("👍")})}});
    model.setMessages(list);
    drainEvents();
    const QRect row = view->rowRect(QStringLiteral("m0"));
    ASSERT_FALSE(row.isNull());
    QPoint chipPoint(-1, -1);
    // The chip is looked for through hitAt, so the test needs no knowledge of the layout's
    // coordinates. The inner break leaves one line of the scan, and the condition on x then ends
    // the outer loop.
    for (int y = row.top(); y <= row.bottom() && chipPoint.x() < 0; y += 2) {
        for (int x = row.left(); x <= row.right(); x += 2) {
            if (view->hitAt({x, y}).part == MessageLayout::Hit::chip) {
                // The first hit lies on the chip's edge, and two pixels further in the click lands
                // inside it.
                chipPoint = {x + 2, y + 2};
                break;
            }
        }
    }
    ASSERT_GE(chipPoint.x(), 0) << "the chip is drawn";
    QSignalSpy toggled(view.get(), &MessageListView::reactionChipActivated);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, chipPoint);
    ASSERT_EQ(toggled.size(), 1);
    EXPECT_EQ(toggled[0][0].value<Message>().id(), QStringLiteral("m0"));
    EXPECT_EQ(toggled[0][1].toString(), QString::fromUtf8("👍"));
}

// The face fontconfig picks for an Arabic interface has monochrome glyphs of its own for ❤ and
// the smileys: chips must still draw the colour emoji, with the count beside it either way.
// Emoji inside a message's text are drawn from the colour emoji font whatever the text's script:
// the face an Arabic interface gets has monochrome glyphs of its own for ❤ and the smileys.
TEST_F(MessageListViewTest, EmojiInsideTheTextAreDrawnInColourInEveryScript)
{
    // The face is named outright so that the result doesn't depend on which one fontconfig would
    // pick on the machine.
    view->setFont(QFont(QStringLiteral("DejaVu Sans")));
    view->setLayoutDirection(Qt::RightToLeft);
    for (const char* text : {"مرحبا 😀 و ❤️ للجميع", "Hello 😀 and ❤️ to all",
                             "Привет 😀 и ❤️ всем"}) {
        SCOPED_TRACE(text);
        QList<Message> list = history(1, 0, DateTime::local(2026, 3, 5, 11, 0).millisecondsSinceEpoch());
        list[0] = list[0].copyWith({.content = QString::fromUtf8(text)});
        model.setMessages(list);
        drainEvents();
        const QRect row = view->rowRect(QStringLiteral("m0"));
        ASSERT_FALSE(row.isNull());
        // Just this row's vertical range is passed, so the pixel counts belong to the message
        // under test.
        const test::EmojiPixels drawn = test::emojiPixels(view->viewport()->grab().toImage(), row.top(), row.bottom());
        // A monochrome glyph is painted in the text's colour, so it would add neither yellow nor
        // red pixels.
        EXPECT_GT(drawn.yellow, 20) << "the face in colour";
        EXPECT_GT(drawn.red, 20) << "the heart in colour";
    }
}

TEST_F(MessageListViewTest, AReactionChipDrawsItsEmojiInColourWithTheCountBesideIt)
{
    view->setFont(QFont(QStringLiteral("DejaVu Sans")));
    QList<Message> list = history(1, 0, DateTime::local(2026, 3, 5, 11, 0).millisecondsSinceEpoch());
    QList<MessageReaction> hearts;
    // Two users with the same emoji make one chip with the count 2.
    for (const char* user : {"4", "6"})
        hearts << MessageReaction(MessageReaction::Data{.messageId = QStringLiteral("m0"),
                                                        .userId = QString::fromLatin1(user),
                                                        .emoji = QString::fromUtf8("❤️")});
    list[0] = list[0].copyWith({.reactions = hearts});
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        SCOPED_TRACE(direction == Qt::RightToLeft ? "right to left" : "left to right");
        view->setLayoutDirection(direction);
        model.setMessages(list);
        drainEvents();
        const QRect row = view->rowRect(QStringLiteral("m0"));
        ASSERT_FALSE(row.isNull());
        QRect chip;
        // Each pixel is asked for, unlike the coarser scans for a click, because the united
        // rectangle has to give the chip's exact edges.
        for (int y = row.top(); y <= row.bottom(); ++y)
            for (int x = row.left(); x <= row.right(); ++x)
                if (view->hitAt({x, y}).part == MessageLayout::Hit::chip)
                    chip |= QRect(x, y, 1, 1);
        ASSERT_FALSE(chip.isNull()) << "the chip is drawn";
        // The scan below uses widget coordinates as image coordinates, which holds at a pixel
        // ratio of 1.
        const QImage shot = view->viewport()->grab().toImage();
        // Red: the colour heart. Dark grey: the count (a monochrome heart would be dark grey too).
        int redLeft = INT_MAX, redRight = -1, darkLeft = INT_MAX, darkRight = -1;
        for (int y = chip.top(); y <= chip.bottom(); ++y) {
            // Two pixels at either side are left out so that the chip's edge isn't taken for its
            // contents.
            for (int x = chip.left() + 2; x <= chip.right() - 2; ++x) {
                const QColor c = shot.pixelColor(x, y);
                // Softened edges fall into neither group: (120, 40, 40) is not red enough for the
                // heart and too saturated for the count, while a plain grey (60, 60, 60) counts as
                // dark.
                if (c.red() > 150 && c.green() < 90 && c.blue() < 110) {
                    redLeft = std::min(redLeft, x);
                    redRight = std::max(redRight, x);
                } else if (c.lightness() < 110 && c.hsvSaturation() < 60) {
                    darkLeft = std::min(darkLeft, x);
                    darkRight = std::max(darkRight, x);
                }
            }
        }
        ASSERT_GE(redRight, 0) << "the heart is drawn in colour";
        ASSERT_GE(darkRight, 0) << "the count is drawn";
        // The outermost pixels are compared, so a single dark pixel on the heart's side fails the
        // test.
        if (direction == Qt::LeftToRight)
            EXPECT_GT(darkLeft, redRight) << "the count follows the emoji on its right";
        else
            EXPECT_LT(darkRight, redLeft) << "the count follows the emoji on its left";
    }
}

TEST_F(MessageListViewTest, ASystemMessagesMapAndPointButtonOpenTheirPages)
{
    // The preview's tiles are asked of nobody here.
    qputenv("ZELMO_TILE_HOST", "http://127.0.0.1:9/tiles");
    Message::Data d;
    d.id = QStringLiteral("s1");
    d.chatId = QStringLiteral("5");
    d.type = MessageType::system;
    d.content = QStringLiteral("Bob checked in");
    d.sentAt = DateTime::now();
    // One message carries both a checked square, for the map preview, and a point id, for the
    // button, so both parts appear in the same row.
    d.metadata = QStringLiteral(
        R"({"event":"checkin","lat":55.7512,"lng":37.6173,"squares":[{"lat":55.755,"lng":37.615}],"point_id":42})");
    model.setMessages({Message(d)});
    drainEvents();
    const QRect row = view->rowRect(QStringLiteral("s1"));
    ASSERT_FALSE(row.isNull());
    QPoint mapPoint(-1, -1), buttonPoint(-1, -1);
    // One scan looks for both parts and keeps the first hit of each, so it runs to the end instead
    // of stopping early.
    for (int y = row.top(); y <= row.bottom(); y += 2) {
        for (int x = row.left(); x <= row.right(); x += 2) {
            const MessageLayout::Hit part = view->hitAt({x, y}).part;
            // Four pixels inwards from the first hit, so the click doesn't fall on the part's
            // border.
            if (part == MessageLayout::Hit::mapPreview && mapPoint.x() < 0)
                mapPoint = {x + 4, y + 4};
            if (part == MessageLayout::Hit::openPoint && buttonPoint.x() < 0)
                buttonPoint = {x + 4, y + 4};
        }
    }
    ASSERT_GE(mapPoint.x(), 0);
    ASSERT_GE(buttonPoint.x(), 0);
    QSignalSpy map(view.get(), &MessageListView::mapPreviewActivated);
    QSignalSpy point(view.get(), &MessageListView::openPointActivated);
    QSignalSpy options(view.get(), &MessageListView::contextMenuRequested);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, mapPoint);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, buttonPoint);
    ASSERT_EQ(map.size(), 1);
    EXPECT_EQ(map[0][0].value<Message>().id(), QStringLiteral("s1"));
    ASSERT_EQ(point.size(), 1);
    // The signal's second argument is the id from the metadata, which tells the page which point
    // to open.
    EXPECT_EQ(point[0][1].toLongLong(), 42);
    // The event goes to the view itself, so the point found in the viewport has to be converted to
    // the view's coordinates.
    const QPoint menuAt = view->viewport()->mapTo(view.get(), mapPoint);
    QContextMenuEvent menu(QContextMenuEvent::Mouse, menuAt, view->mapToGlobal(menuAt));
    QCoreApplication::sendEvent(view.get(), &menu);
    EXPECT_EQ(options.size(), 0) << "system messages have no options";
    // The environment belongs to the whole process, so later tests would otherwise inherit this
    // host.
    qunsetenv("ZELMO_TILE_HOST");
}

TEST_F(MessageListViewTest, ADeletedRowCollapsesAndARefusedDeleteExpandsItAgain)
{
    model.setMessages(history(3, 0, DateTime::local(2026, 3, 5, 11, 0).millisecondsSinceEpoch()));
    drainEvents();
    const QRect newest = view->rowRect(QStringLiteral("m0"));
    const QRect middle = view->rowRect(QStringLiteral("m1"));
    const QRect oldest = view->rowRect(QStringLiteral("m2"));
    ASSERT_FALSE(middle.isNull());

    // Frames run until the collapse has taken its time.
    const auto runFrames = [&] {
        // Each round moves the time by 16 ms and fires the pending frame, until the view asks for
        // no more. The expected number is the duration divided by 16, rounded up: 100 ms, for
        // example, would take 115 / 16 = 7 frames.
        int frames = 0;
        while (timers->pendingCount() > 0) {
            nowMs += 16;
            ASSERT_TRUE(timers->fire());
            ++frames;
        }
        EXPECT_EQ(frames, (MessageListView::kCollapseMs + 15) / 16);
    };
    view->setDeletingIds({QStringLiteral("m1")});
    // Marking the row doesn't shrink it yet; the factor changes as frames run.
    EXPECT_EQ(view->rowFactor(QStringLiteral("m1")), 1);
    runFrames();
    EXPECT_EQ(view->rowFactor(QStringLiteral("m1")), 0);
    drainEvents();
    // The row is still in the model with no height, which is what allows a refused delete to bring
    // it back.
    EXPECT_EQ(view->rowRect(QStringLiteral("m1")).height(), 0);
    EXPECT_EQ(view->rowRect(QStringLiteral("m0")), newest) << "the newer row keeps its place";
    // Rows are stacked from the newest end, so the older row moves down by the full height of the
    // collapsed one. Moving it back up by that height must give its former place.
    EXPECT_EQ(view->rowRect(QStringLiteral("m2")).translated(0, -middle.height()), oldest)
        << "the older row closes the gap";

    // An id that leaves the set while its message is still in the model counts as a refused
    // delete, and the row grows back over the same number of frames.
    view->setDeletingIds({});
    runFrames();
    EXPECT_EQ(view->rowFactor(QStringLiteral("m1")), 1);
    drainEvents();
    EXPECT_EQ(view->rowRect(QStringLiteral("m1")), middle);
    EXPECT_EQ(view->rowRect(QStringLiteral("m2")), oldest);
}

TEST_F(MessageListViewTest, ScrollingToAPinBringsItsRowToTheTopThenHighlightsIt)
{
    model.setMessages(history(60, 0, DateTime::local(2026, 3, 5, 11, 0).millisecondsSinceEpoch()));
    drainEvents();
    ASSERT_TRUE(view->isAtNewestEnd());
    // An id that isn't in the list is reported by the return value, so the caller can tell that no
    // scroll started.
    EXPECT_FALSE(view->animateToMessage(QStringLiteral("elsewhere")));
    // m25 has 34 older messages above it, enough to fill the space over the viewport, so its row
    // can really reach the top.
    ASSERT_TRUE(view->animateToMessage(QStringLiteral("m25")));
    EXPECT_TRUE(view->highlightedId().isEmpty()) << "the highlight follows the scroll";
    // The test neither moves `nowMs` nor fires the fake timers here. It waits in real time, for up
    // to three seconds, until the scroll has ended and the highlight is set.
    ASSERT_TRUE(test::waitUntil([&] { return view->highlightedId() == QStringLiteral("m25"); }, 3000));
    // The top of the row rests at the list's upper padding, not at the viewport's edge.
    EXPECT_EQ(view->rowRect(QStringLiteral("m25")).top(), MessageListMetrics::padTop);
}
