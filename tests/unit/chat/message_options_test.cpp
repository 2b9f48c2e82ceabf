/*
 * Checks which entries a chat message offers, how the pinned list changes, and how clicks in the
 * options sheet and the report dialog become signals. messageOf and rights build a message and the
 * viewer's rights, and the tests pass these to visibleMessageOptions or to a real sheet. The
 * widget tests show a widget, click or look up its children, and read the result from a signal spy
 * or from the child itself, so they need a running QApplication.
 */
#include "texts/l10n/app_localizations.h"
#include "presentation/pages/chat/message_options.h"
#include "core/theme/app_theme.h"

#include <QApplication>
#include "unit/store/store_fixture.h"

#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include "presentation/pages/chat/emoji_grid.h"
#include <QDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace zelmo;
using O = MessageOption;

namespace {

// rights() stores this id as the acting user, so messageOf(kViewer) is the viewer's own message
// and messageOf(3) is someone else's.
constexpr qint64 kViewer = 9;

// Starts from the fixture's message and overrides sender, status and pin. With summary set, the
// sender also gets a username made from the id, such as "user9"; without it, d.sender stays as the
// fixture left it.
Message messageOf(qint64 sender, MessageStatus status = MessageStatus::sent, bool pinned = false, bool summary = true,
                  const QString& id = QStringLiteral("m1"))
{
    Message::Data d = test::makeMessage(id, QStringLiteral("5"), 1000).data();
    d.senderId = sender;
    d.status = status;
    d.isPinned = pinned;
    if (summary) {
        MessageSender::Data s;
        s.id = sender;
        s.username = QStringLiteral("user%1").arg(sender);
        d.sender = MessageSender(s);
    }
    return Message(std::move(d));
}

// A plain member who may write; only the two flags vary. Both are bool, so swapped arguments would
// still compile: delete comes first, pin second.
ChatActions rights(bool del, bool pin)
{
    ChatActions::Data d;
    d.role = ChatRole::member;
    d.canWrite = true;
    d.userId = kViewer;
    d.canDeleteMessages = del;
    d.canPinMessages = pin;
    return ChatActions(d);
}

}  // namespace

TEST(MessageOptions, VisibleEntries)
{
    // Keeps sender id 3 but replaces the summary with one that has a name and no username, which
    // separates this case from a message with no summary at all.
    Message::Data unnamedData = messageOf(3).data();
    unnamedData.sender = MessageSender(MessageSender::Data{.id = 3, .name = QStringLiteral("Carol")});
    const Message unnamed(unnamedData);
    struct Row {
        const char* what;
        Message message;
        ChatActions actions;
        // Compared as a whole list, so the order of the entries is checked along with their
        // presence.
        QList<O> expected;
    } rows[] = {
        {"own failed message: resend first, delete last",
         messageOf(kViewer, MessageStatus::failed),
         rights(false, false),
         {O::resend, O::reply, O::copy, O::link, O::report, O::remove}},
        {"own sent message: no resend",
         messageOf(kViewer),
         rights(false, false),
         {O::reply, O::copy, O::link, O::report, O::remove}},
        {"another's message, may only pin: pin and moderate, no delete",
         messageOf(3),
         rights(false, true),
         {O::reply, O::copy, O::pin, O::link, O::report, O::moderate}},
        {"pinned message shows unpin; deleting right",
         messageOf(3, MessageStatus::sent, true),
         rights(true, true),
         {O::reply, O::copy, O::unpin, O::link, O::report, O::moderate, O::remove}},
        {"no sender summary: no moderation",
         messageOf(3, MessageStatus::sent, false, false),
         rights(true, false),
         {O::reply, O::copy, O::link, O::report, O::remove}},
        {"another's failed message: no resend",
         messageOf(3, MessageStatus::failed),
         rights(false, false),
         {O::reply, O::copy, O::link, O::report}},
        {"a sender without a username: no moderation (its page finds members by username)",
         unnamed,
         rights(true, false),
         {O::reply, O::copy, O::link, O::report, O::remove}},
        {"a local copy: nothing that names it on the server (pin, link, report)",
         messageOf(kViewer, MessageStatus::failed, false, true, QStringLiteral("local-1")),
         rights(true, true),
         {O::resend, O::reply, O::copy, O::remove}},
    };
    for (const Row& r : rows)
        EXPECT_EQ(visibleMessageOptions(r.message, r.actions), r.expected) << r.what;
}

TEST(MessageOptions, PinnedListCycling)
{
    // Reduces a list to its ids in order, so a mismatch prints as short strings.
    const auto ids = [](const PinnedList& list) {
        QStringList out;
        for (const Message& m : list.messages)
            out << m.id();
        return out;
    };
    // Newest pin first, with the index on the last entry, "a". That position lets the cases below
    // show when the index survives and when it no longer fits.
    PinnedList three{{messageOf(1, MessageStatus::sent, true, true, QStringLiteral("c")),
                      messageOf(1, MessageStatus::sent, true, true, QStringLiteral("b")),
                      messageOf(1, MessageStatus::sent, true, true, QStringLiteral("a"))},
                     2};
    // The message goes in with isPinned false and comes out pinned, so pinnedAfter sets the flag
    // on the copy it stores. The list was c, b, a; adding d keeps it at three entries by dropping
    // a.
    const PinnedList fourth =
        pinnedAfter(three, messageOf(1, MessageStatus::sent, false, true, QStringLiteral("d")), true);
    EXPECT_EQ(ids(fourth), (QStringList{"d", "c", "b"})) << "the new pin first, the oldest dropped";
    EXPECT_TRUE(fourth.messages.first().isPinned());
    EXPECT_EQ(fourth.index, 2) << "pinning keeps the banner index";

    // Removing "a" leaves two entries with valid indexes 0 and 1, so the old index 2 falls back to
    // 0.
    const PinnedList unpinned = pinnedAfter(three, three.messages.at(2), false);
    EXPECT_EQ(ids(unpinned), (QStringList{"c", "b"}));
    EXPECT_EQ(unpinned.index, 0) << "the index past the end resets";

    // "b" is already in the list, so it is moved and not added: the count stays at three and "a"
    // isn't pushed out.
    const PinnedList repinned = pinnedAfter(three, three.messages.at(1), true);
    EXPECT_EQ(ids(repinned), (QStringList{"b", "c", "a"})) << "pinning a listed message moves it first, once";
}

TEST(MessageOptions, ReportNeedsAReason)
{
    ReportReasonDialog dialog;
    dialog.show();
    ASSERT_EQ(dialog.reasons().size(), 7);
    EXPECT_FALSE(dialog.reportButton()->isEnabled());
    QSignalSpy chosen(&dialog, &ReportReasonDialog::reasonChosen);
    // A disabled button ignores the click, so the spy must still be empty; the count of 1 further
    // down then belongs to the second click alone.
    QTest::mouseClick(dialog.reportButton(), Qt::LeftButton);
    EXPECT_EQ(chosen.count(), 0);
    // Index 3 is the fourth reason, and its reported value is "drugs". Reordering the reasons
    // changes what this click reports.
    dialog.reasons().at(3)->click();
    EXPECT_TRUE(dialog.reportButton()->isEnabled());
    QTest::mouseClick(dialog.reportButton(), Qt::LeftButton);
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.first().at(0).toString(), QStringLiteral("drugs"));
}

TEST(MessageOptions, SheetOffersTheEntriesAndTheEmojiGrid)
{
    MessageOptionsSheet sheet(messageOf(kViewer, MessageStatus::failed), rights(false, false));
    sheet.show();
    QSignalSpy chosen(&sheet, &MessageOptionsSheet::chosen);
    // Stops the test here on null, because the next line dereferences the button. An entry that
    // isn't offered has no button, as with pin below.
    ASSERT_NE(sheet.optionButton(O::resend), nullptr);
    EXPECT_EQ(sheet.optionButton(O::resend)->text(), QStringLiteral("Отправить повторно"));
    EXPECT_EQ(sheet.optionButton(O::pin), nullptr);
    sheet.resize(400, sheet.sizeHint().height());
    // Saving an image doesn't create missing folders, so the path must exist first.
    QDir().mkpath(QStringLiteral(ZELMO_BINARY_DIR "/artifacts/chat"));
    EXPECT_TRUE(sheet.grab().save(QStringLiteral(ZELMO_BINARY_DIR "/artifacts/chat/options-sheet-400.png")));
    // isVisible() is true only when the parents are shown too, so show() has to come before this
    // check.
    EXPECT_TRUE(sheet.findChild<QWidget*>(QStringLiteral("quickReaction"))->isVisible());
    MessageOptionsSheet local(messageOf(kViewer, MessageStatus::failed, false, true, QStringLiteral("local-1")),
                              rights(false, false));
    local.show();
    EXPECT_FALSE(local.findChild<QWidget*>(QStringLiteral("quickReaction"))->isVisible())
        << "no reactions on a local copy";
    sheet.showAllEmoji(true);
    EXPECT_TRUE(sheet.showsAllEmoji());
    zelmo::test::drainEvents();  // the grid's layout
    EmojiGrid* grid = sheet.emojiGrid();
    // The cell's rectangle depends on the finished layout, so the click must follow the drained
    // events. Cells count from 0: 33 is the 34th, and the expected emoji is tied to that place in
    // the grid.
    QTest::mouseClick(grid, Qt::LeftButton, {}, grid->cellRect(33).center().toPoint());
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.first().at(0).value<MessageOptionChoice>().emoji, QStringLiteral("🔥"));
}

TEST(MessageOptions, ABannedViewerIsOfferedNoReactions)
{
    // Takes a member's rights and changes the ban and the write flag together, leaving the other
    // rights as they were.
    ChatActions::Data d = rights(false, false).data();
    d.isBanned = true;
    d.canWrite = false;
    MessageOptionsSheet sheet(messageOf(3), ChatActions(d));
    sheet.show();
    // The reaction widgets are hidden, not left out: both lookups are dereferenced, so they must
    // still find a child by that object name.
    EXPECT_FALSE(sheet.findChild<QWidget*>(QStringLiteral("quickReaction"))->isVisible());
    EXPECT_FALSE(sheet.findChild<QWidget*>(QStringLiteral("moreReactions"))->isVisible());
    EXPECT_NE(sheet.optionButton(O::copy), nullptr) << "the other entries stay";
}

TEST(MessageOptions, PinAndUnpinShowDifferentPins)
{
    // Pin offers the outlined pin, Unpin the filled one: the outline covers far fewer pixels.
    // Drawn in the theme's muted colour, as the program draws them.
    AppTheme::apply(*qApp, AppTheme::light());
    // Counts the icon's pixels that are more than half opaque. A missing button gives -1 and a
    // blank icon gives 0, so the checks for more than 0 below catch both. The pin right is granted
    // because pin isn't offered without it.
    const auto inked = [](const Message& message, O option) {
        MessageOptionsSheet sheet(message, rights(false, true));
        QPushButton* button = sheet.optionButton(option);
        if (!button)
            return -1;
        // The pixmap can hold more than 24 by 24 real pixels on a dense screen, so the loops take
        // their limits from the image.
        const QImage image = button->icon().pixmap(24, 24).toImage();
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                count += qAlpha(image.pixel(x, y)) > 128 ? 1 : 0;
        return count;
    };
    const int pin = inked(messageOf(3), O::pin);
    const int unpin = inked(messageOf(3, MessageStatus::sent, true), O::unpin);
    ASSERT_GT(pin, 0);
    ASSERT_GT(unpin, 0);
    // Whole-number form of "pin is under 80% of unpin": with unpin at 100, 79 passes (790 < 800)
    // and 80 fails.
    EXPECT_LT(pin * 10, unpin * 8) << "pin " << pin << ", unpin " << unpin;
}
