#include "support/emoji_pixels.h"
#include "core/theme/tokens.h"
#include "core/utils/color_utils.h"
#include "presentation/pages/chats/chat_list_model.h"
#include "presentation/pages/chats/chat_list_rules.h"
#include "presentation/pages/chats/chat_list_view.h"
#include "presentation/widgets/chat_flag_avatar.h"
#include "unit/chats/held_rows.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QPersistentModelIndex>
#include <QStyleOptionViewItem>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace zelmo;

namespace {

Chat chatWith(const std::function<void(Chat::Data&)>& edit)
{
    Chat::Data d;
    d.id = 42;
    d.name = QStringLiteral("Old Town");
    d.ownerId = 1;
    d.updatedAt = DateTime::local(2026, 3, 5, 12, 0);
    edit(d);
    return Chat(std::move(d));
}

ChatPeer peer(std::optional<QString> name, std::optional<QString> username)
{
    ChatPeer::Data d;
    d.id = 2;
    d.name = std::move(name);
    d.username = std::move(username);
    return ChatPeer(std::move(d));
}

Point pointWith(qint64 id, QString name)
{
    Point::Data d;
    d.id = id;
    d.name = std::move(name);
    return Point(std::move(d));
}

}  // namespace

TEST(ChatRowRules, NavigationKeyAndWhetherARowOpens)
{
    struct Case {
        const char* what;
        std::optional<QString> username, address;
        qint64 id;
        QString key;
        bool opens;
    } cases[] = {
        {"username first", QStringLiteral("oldtown"), QStringLiteral("Main st"), 42, QStringLiteral("oldtown"), true},
        {"address without username", std::nullopt, QStringLiteral("Main st"), 42, QStringLiteral("Main st"), true},
        {"empty username falls to the id", QStringLiteral(""), QStringLiteral("Main st"), 42, QStringLiteral("42"),
         true},
        {"neither: the id", std::nullopt, std::nullopt, 42, QStringLiteral("42"), true},
        {"id 0 opens nothing", std::nullopt, std::nullopt, 0, QStringLiteral("0"), false},
    };
    for (const Case& c : cases) {
        const Chat chat = chatWith([&](Chat::Data& d) {
            d.username = c.username;
            d.address = c.address;
            d.id = c.id;
        });
        EXPECT_EQ(chatNavigationKey(chat), c.key) << c.what;
        EXPECT_EQ(isOpenableChatKey(chatNavigationKey(chat)), c.opens) << c.what;
    }
    EXPECT_FALSE(isOpenableChatKey(QString()));
}

TEST(ChatRowRules, DirectChatsAreTitledByThePeer)
{
    struct Case {
        const char* what;
        qint64 type;
        std::optional<ChatPeer> peer;
        QString title;
    } cases[] = {
        {"peer name", Chat::kDirectType, peer(QStringLiteral("Bob"), QStringLiteral("bob")), QStringLiteral("Bob")},
        {"no name: username", Chat::kDirectType, peer(std::nullopt, QStringLiteral("bob")), QStringLiteral("bob")},
        {"blank name: username", Chat::kDirectType, peer(QStringLiteral(""), QStringLiteral("bob")),
         QStringLiteral("bob")},
        {"neither: chat name", Chat::kDirectType, peer(std::nullopt, std::nullopt), QStringLiteral("Old Town")},
        {"no peer: chat name", Chat::kDirectType, std::nullopt, QStringLiteral("Old Town")},
        {"group chats keep their name", 0, peer(QStringLiteral("Bob"), std::nullopt), QStringLiteral("Old Town")},
    };
    for (const Case& c : cases) {
        const Chat chat = chatWith([&](Chat::Data& d) {
            d.type = c.type;
            d.peer = c.peer;
        });
        EXPECT_EQ(chatDisplayTitle(ChatRow::of(chat)), c.title) << c.what;
    }
}

TEST(ChatRowRules, SubtitleShowsDraftThenPreviewThenNoMessages)
{
    const QString none = QStringLiteral("No messages yet");
    struct Case {
        const char* what;
        std::optional<QString> draft, preview;
        bool isDraft;
        QString text;
    } cases[] = {
        {"draft wins, line breaks become spaces", QStringLiteral("see\nyou\r\nthere"), QStringLiteral("hi"), true,
         QStringLiteral("see you there")},
        {"blank draft is no draft", QStringLiteral("  \n "), QStringLiteral("hi"), false, QStringLiteral("hi")},
        {"preview", std::nullopt, QStringLiteral("hi"), false, QStringLiteral("hi")},
        {"nothing", std::nullopt, std::nullopt, false, none},
        {"empty preview", std::nullopt, QStringLiteral(""), false, none},
        {"a reply shows its own text", std::nullopt, QStringLiteral("> @carol: Who has the keys?\nI do"), false,
         QStringLiteral("I do")},
        {"a preview's line breaks become spaces", std::nullopt, QStringLiteral("two\nlines"), false,
         QStringLiteral("two lines")},
        {"a quote without its own line is shown as it is", std::nullopt, QStringLiteral("> @carol: hm"), false,
         QStringLiteral("> @carol: hm")},
    };
    for (const Case& c : cases) {
        const Chat chat = chatWith([&](Chat::Data& d) {
            d.draftText = c.draft;
            d.draftUpdatedAt = DateTime::local(2026, 3, 5, 13, 0);
            d.lastMessage = c.preview;
        });
        const ChatSubtitle s = chatSubtitle(ChatRow::of(chat), none);
        EXPECT_EQ(s.isDraft, c.isDraft) << c.what;
        EXPECT_EQ(s.text, c.text) << c.what;
    }
}

TEST(ChatRowRules, TimeIsHoursTodayElseDayAndMonthByCalendarDate)
{
    // Europe/Berlin moves to summer time on 29 March 2026: that day has 23 hours.
    struct Case {
        const char* what;
        DateTime moment, now;
        QString label;
    } cases[] = {
        {"today", DateTime::local(2026, 3, 29, 0, 30), DateTime::local(2026, 3, 29, 23, 50), QStringLiteral("00:30")},
        {"yesterday 23:59 on the short day", DateTime::local(2026, 3, 28, 23, 59), DateTime::local(2026, 3, 29, 0, 5),
         QStringLiteral("28.03")},
        {"yesterday 23:59, 22 hours before", DateTime::local(2026, 3, 28, 23, 59), DateTime::local(2026, 3, 29, 22, 59),
         QStringLiteral("28.03")},
        {"UTC moment shown in local time", DateTime::utc(2026, 3, 29, 22, 30), DateTime::local(2026, 3, 30, 9, 0),
         QStringLiteral("00:30")},
        {"same day a year before", DateTime::local(2025, 3, 29, 10, 0), DateTime::local(2026, 3, 29, 10, 0),
         QStringLiteral("29.03")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(chatTimeLabel(c.moment, c.now), c.label) << c.what;
}

TEST(ChatRowRules, UnreadBadgeColourFollowsNotifications)
{
    struct Case {
        const char* what;
        qint64 unread;
        bool notifications;
        bool visible;
        QColor color;
        QString text;
    } cases[] = {
        {"count 0 keeps an empty space", 0, true, false, QColor(), QString()},
        {"blue", 3, true, true, QColor(33, 150, 243), QStringLiteral("3")},
        {"muted: grey", 12, false, true, QColor(158, 158, 158), QStringLiteral("12")},
    };
    for (const Case& c : cases) {
        const UnreadBadge b = unreadBadge(ChatRow::of(chatWith([&](Chat::Data& d) {
            d.unreadCount = c.unread;
            d.notificationsEnabled = c.notifications;
        })));
        EXPECT_EQ(b.visible, c.visible) << c.what;
        EXPECT_EQ(b.color, c.color) << c.what;
        EXPECT_EQ(b.text, c.text) << c.what;
    }
}

TEST(PointsTab, OwnPointsWinOverFavourites)
{
    const PointLists lists =
        mergePoints({pointWith(1, "Mine"), pointWith(2, "Both")}, {pointWith(2, "Both"), pointWith(3, "Liked")});
    ASSERT_EQ(lists.own.size(), 2);
    ASSERT_EQ(lists.favorites.size(), 1);
    EXPECT_EQ(lists.favorites[0].id(), 3);
    EXPECT_TRUE(mergePoints({}, {}).isEmpty());
}

TEST(Colours, UnreadableColoursTakeTheirFallbackAndNeverThrow)
{
    struct Case {
        const char* text;
        std::optional<QRgb> rgba;
    } cases[] = {
        {"#2196F3", 0xFF2196F3}, {"2196f3", 0xFF2196F3}, {"#802196F3", 0x802196F3}, {"#ZZZZZZ", std::nullopt},
        {"", std::nullopt},      {"#FFF", std::nullopt}, {"red", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto color = parseHexColor(QString::fromLatin1(c.text));
        EXPECT_EQ(color.has_value(), c.rgba.has_value()) << c.text;
        if (color && c.rgba) {
            EXPECT_EQ(color->rgba(), *c.rgba) << c.text;
        }
    }
    EXPECT_EQ(pointColor(QStringLiteral("##FF5722")), QColor(0xFF, 0x57, 0x22));
    EXPECT_EQ(pointColor(QStringLiteral("#nothex")), AppColors::deepOrange);

    // The avatar of a chat whose colour is unreadable is painted in the fallback colour.
    for (bool direct : {false, true}) {
        QImage image(64, 50, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        {
            QPainter p(&image);
            EXPECT_NO_THROW(paintChatFlagAvatar(
                p, QPointF(0, 0), 40, ChatAvatarSpec{QStringLiteral("#nope!"), QStringLiteral("chat"), direct},
                Qt::white));
        }
        // A point of the cloth (or the circle) away from the icon in the middle.
        const QColor sample = image.pixelColor(direct ? 25 : 44, direct ? 4 : 10);
        EXPECT_EQ(sample.rgb(), AppColors::defaultChat.rgb()) << "direct " << direct;
    }
}

namespace {

// The chat's row painted at a width, as the list view paints it.
QImage paintedRow(const ChatRow& chat, int width, Qt::LayoutDirection direction, const QFont& font = QFont())
{
    test::HeldRows held;
    ChatListModel model(held.reader());
    model.setOrder(held.hold(QList<ChatRow>{chat}));
    ChatRowDelegate delegate(model, {});
    QStyleOptionViewItem option;
    option.font = font;
    option.direction = direction;
    option.rect = QRect(0, 0, width, ChatRowDelegate::rowHeight(option.font));
    QImage image(option.rect.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setLayoutDirection(direction);  // as a painter on the list's viewport has it
    delegate.paint(&p, option, model.index(0, 0));
    return image;
}

// The columns where two images differ (empty when they are the same).
std::pair<int, int> differingColumns(const QImage& a, const QImage& b)
{
    int left = a.width(), right = -1;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (a.pixel(x, y) != b.pixel(x, y)) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    return {left, right};
}

}  // namespace

// User text reads in its own direction while the row keeps the interface's start edge: in an
// Arabic interface "Hey?" keeps its "?" at its right end, on the row's right; an Arabic text in an
// English interface keeps its "?" at its left end, on the row's left.
TEST(ChatRowPainting, UserTextKeepsItsOwnDirectionAtTheInterfacesStartEdge)
{
    struct Case {
        const char* what;
        Qt::LayoutDirection interface;
        QString text;  // shown once ending in "?", once in "."
        bool inTitle;
    } cases[] = {
        {"Latin preview, Arabic interface", Qt::RightToLeft, QStringLiteral("Hey Alice, coffee later"), false},
        {"Latin title, Arabic interface", Qt::RightToLeft, QStringLiteral("Coffee club"), true},
        {"Arabic preview, English interface", Qt::LeftToRight, QStringLiteral("مرحبا أليس، قهوة لاحقا"), false},
        {"Arabic title, English interface", Qt::LeftToRight, QStringLiteral("نادي القهوة"), true},
    };
    constexpr int kWidth = 400;
    for (const Case& c : cases) {
        const auto withEnd = [&](QChar end) {
            return chatWith([&](Chat::Data& d) {
                d.name = c.inTitle ? c.text + end : QStringLiteral("Old Town");
                d.lastMessage = c.inTitle ? QStringLiteral("Hello") : c.text + end;
            });
        };
        const ChatRow asked = ChatRow::of(withEnd(QLatin1Char('?')));
        const auto [left, right] =
            differingColumns(paintedRow(asked, kWidth, c.interface),
                             paintedRow(ChatRow::of(withEnd(QLatin1Char('.'))), kWidth, c.interface));
        ASSERT_LE(left, right) << c.what;
        ChatListModel model(nullptr);
        const ChatRowDelegate::Layout layout = ChatRowDelegate(model, {}).layoutFor(asked, kWidth, QFont());
        const QRectF box = c.inTitle ? layout.title : layout.subtitle;
        // The text's start edge: the row's right in a right-to-left row (its boxes are mirrored). The
        // texts differ in their last character only; laid out in the wrong direction that character
        // lands at the far end and the start edge shows the same in both.
        const qreal startEdge = c.interface == Qt::RightToLeft ? kWidth - box.left() : box.left();
        const qreal nearEdge = c.interface == Qt::RightToLeft ? right + 1 : left;
        EXPECT_NEAR(nearEdge, startEdge, 3)
            << c.what << ": the end mark belongs at the start edge, not at the text's far end";
    }
}

// Emoji in a preview are drawn from the colour emoji font whatever the text's script: the face an
// Arabic interface gets has monochrome glyphs of its own for ❤ and the smileys.
TEST(ChatRowPainting, EmojiInAPreviewAreDrawnInColourInEveryScript)
{
    for (const char* text : {"مرحبا 😀 و ❤️", "Hello 😀 and ❤️"}) {
        const QImage row =
            paintedRow(ChatRow::of(chatWith([&](Chat::Data& d) { d.lastMessage = QString::fromUtf8(text); })), 400,
                       Qt::RightToLeft, QFont(QStringLiteral("DejaVu Sans")));
        const test::EmojiPixels drawn = test::emojiPixels(row);
        EXPECT_GT(drawn.yellow, 10) << text << ": the face in colour";
        EXPECT_GT(drawn.red, 10) << text << ": the heart in colour";
    }
}

namespace {

Chat listedChat(qint64 id, QString lastMessage)
{
    return chatWith([&](Chat::Data& d) {
        d.id = id;
        d.name = QStringLiteral("Chat %1").arg(id);
        d.lastMessage = std::move(lastMessage);
    });
}

ChatRow listedRow(qint64 id, QString lastMessage)
{
    return ChatRow::of(listedChat(id, std::move(lastMessage)));
}

QList<qint64> idsOf(const ChatListModel& model)
{
    return model.ids();
}

}  // namespace

// A row's shaped texts are kept per chat and width: a chat whose text changed must be painted
// anew, never from the texts kept for its old version.
TEST(ChatRowPainting, AKeptRowIsPaintedAgainWhenItsChatOrWidthChanges)
{
    test::HeldRows held;
    ChatListModel model(held.reader());
    model.setOrder(held.hold({listedRow(1, QStringLiteral("See you at eight"))}));
    ChatRowDelegate delegate(model, {});
    const auto paint = [&](int width) {
        QStyleOptionViewItem option;
        option.rect = QRect(0, 0, width, ChatRowDelegate::rowHeight(option.font));
        QImage image(option.rect.size(), QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        delegate.paint(&p, option, model.index(0, 0));
        return image;
    };
    const QImage first = paint(400);
    EXPECT_EQ(paint(400), first) << "painted again from what it kept";
    EXPECT_EQ(paint(400), paintedRow(model.rowAt(0), 400, Qt::LeftToRight));
    model.setOrder(held.hold({listedRow(1, QStringLiteral("Running late, sorry"))}));
    const QImage changed = paint(400);
    EXPECT_NE(changed, first);
    EXPECT_EQ(changed, paintedRow(model.rowAt(0), 400, Qt::LeftToRight));
    EXPECT_EQ(paint(300), paintedRow(model.rowAt(0), 300, Qt::LeftToRight));
}

// The store's moves arrive as one row move each, never a reset; with a pace, what comes within
// it waits and only the newest order is applied when it has passed.
TEST(ChatListModelUpdates, StoreMovesAreSingleRowMovesAndThePaceHoldsWhatComesWithinIt)
{
    test::HeldRows held;
    ChatListModel model(held.reader());
    QList<Chat> chats;
    for (qint64 id = 1; id <= 5; ++id)
        chats << listedChat(id, QStringLiteral("line %1").arg(id));
    model.setOrder(held.hold(chats));
    int moves = 0, resets = 0, changes = 0, inserts = 0, removals = 0;
    QObject::connect(&model, &QAbstractItemModel::rowsMoved, [&] { ++moves; });
    QObject::connect(&model, &QAbstractItemModel::modelReset, [&] { ++resets; });
    QObject::connect(&model, &QAbstractItemModel::dataChanged, [&] { ++changes; });
    QObject::connect(&model, &QAbstractItemModel::rowsInserted, [&] { ++inserts; });
    QObject::connect(&model, &QAbstractItemModel::rowsRemoved, [&] { ++removals; });

    ChatListUpdate lifted;
    lifted.changes = {{listedRow(4, QStringLiteral("new")), 3, 0}};
    model.applyUpdate(lifted);
    EXPECT_EQ(idsOf(model), (QList<qint64>{4, 1, 2, 3, 5}));
    EXPECT_EQ(model.rowAt(0).lastMessage(), QStringLiteral("new"));
    EXPECT_EQ(std::tuple(moves, changes, resets), std::tuple(1, 1, 0));

    ChatListUpdate others;
    others.changes = {{listedRow(6, QStringLiteral("hi")), -1, 0},
                      {listedRow(2, QString()), 3, -1},
                      {listedRow(1, QStringLiteral("again")), 2, 2}};
    model.applyUpdate(others);
    EXPECT_EQ(idsOf(model), (QList<qint64>{6, 4, 1, 3, 5}));
    EXPECT_EQ(std::tuple(inserts, removals, resets), std::tuple(1, 1, 0));

    model.setPace(std::chrono::milliseconds(200));
    ChatListUpdate first;
    first.changes = {{listedRow(5, QStringLiteral("five")), 4, 0}};
    model.applyUpdate(first);  // after a quiet spell: at once
    EXPECT_EQ(idsOf(model), (QList<qint64>{5, 6, 4, 1, 3}));
    ChatListUpdate second;
    second.changes = {{listedRow(3, QStringLiteral("three")), 4, 0}};
    model.applyUpdate(second);
    ChatListUpdate third;
    third.changes = {{listedRow(1, QStringLiteral("one")), 4, 0}};
    model.applyUpdate(third);
    EXPECT_TRUE(model.hasWaitingList());
    EXPECT_EQ(idsOf(model), (QList<qint64>{5, 6, 4, 1, 3})) << "within the pace nothing moves";
    const int movesBefore = moves;
    QElapsedTimer waited;
    waited.start();
    while (model.hasWaitingList() && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    EXPECT_EQ(idsOf(model), (QList<qint64>{1, 3, 5, 6, 4}));
    EXPECT_EQ(resets, 0);
    EXPECT_LE(moves - movesBefore, 2);
}

// A row whose read failed paints as its id alone that once, and is read again at its next paint.
TEST(ChatListModelUpdates, ARowWhoseReadFailedIsReadAgainWhenNextShown)
{
    test::HeldRows held;
    const QList<qint64> order = held.hold({listedRow(1, QStringLiteral("hello"))});
    bool failing = true;
    ChatListModel model([&](const QList<qint64>& ids) -> QList<ChatRow> {
        if (failing)
            throw std::runtime_error("database is locked");
        return held.reader()(ids);
    });
    model.setOrder(order);
    EXPECT_EQ(model.rowAt(0).lastMessage(), std::nullopt);
    failing = false;
    EXPECT_EQ(model.rowAt(0).lastMessage(), QStringLiteral("hello"));
}

// A chat that leaves is taken out at once, whatever waits for the pace: the store no longer holds
// its row, which would paint blank until the pace passed. The pace is far longer than the case.
TEST(ChatListModelUpdates, AChatThatLeftIsTakenOutWithoutWaitingForThePace)
{
    struct Case {
        const char* what;
        std::function<void(ChatListModel&)> leave;
        QList<qint64> after;
    };
    const std::vector<Case> cases = {
        {"a move that removes it",
         [](ChatListModel& model) {
             ChatListUpdate update;
             update.changes = {{listedRow(3, QString()), 3, -1}};
             model.applyUpdate(update);
         },
         {4, 2, 1}},
        {"a whole list without it",
         [](ChatListModel& model) {
             ChatListUpdate update;
             update.whole = true;
             update.order = {4, 2, 1};
             model.applyUpdate(update);
         },
         {4, 2, 1}},
    };
    for (const Case& c : cases) {
        test::HeldRows held;
        QList<Chat> chats;
        for (qint64 id = 1; id <= 4; ++id)
            chats << listedChat(id, QStringLiteral("line %1").arg(id));
        ChatListModel model(held.reader());
        model.setOrder(held.hold(chats));
        model.setPace(std::chrono::hours(1));
        ChatListUpdate first;  // applied at once, and starts the pace
        first.changes = {{listedRow(2, QStringLiteral("up")), 1, 0}};
        model.applyUpdate(first);
        ChatListUpdate waiting;  // within the pace: waits
        waiting.changes = {{listedRow(4, QStringLiteral("up too")), 3, 0}};
        model.applyUpdate(waiting);
        ASSERT_EQ(idsOf(model), (QList<qint64>{2, 1, 3, 4})) << c.what;
        c.leave(model);
        EXPECT_EQ(idsOf(model), c.after) << c.what;
    }
}

// Many moves at once (a page of a long list) are one change of layout: no row is moved one by
// one, what the view holds follows its chat, the changed rows it keeps repaint, and the rows it
// keeps are not read again when the store sent every changed row.
TEST(ChatListModelUpdates, ManyMovesAtOnceAreOneChangeOfLayout)
{
    constexpr qint64 kChats = 300;
    struct Case {
        const char* what;
        bool rowsComplete;
    };
    for (const Case c : {Case{"the store's moves", false}, Case{"the order with its changed rows", true}}) {
        test::HeldRows held;
        QList<Chat> chats;
        for (qint64 id = 1; id <= kChats; ++id)
            chats << listedChat(id, QStringLiteral("line %1").arg(id));
        QList<qint64> order = held.hold(chats);
        int reads = 0;
        ChatListModel model([&](const QList<qint64>& ids) {
            ++reads;
            return held.reader()(ids);
        });
        model.setOrder(order);
        model.rowAt(0);  // chats 1..40 kept
        const QPersistentModelIndex chat20 = model.index(19);
        // Chats 201..300 go to the top in reverse; chat 20 changes in place; one new chat on top.
        ChatListUpdate update;
        QList<qint64> expected;
        QList<ChatRow> changedRows;
        expected << 999;
        changedRows << listedRow(999, QStringLiteral("new"));
        for (qint64 id = kChats; id > 200; --id) {
            expected << id;
            changedRows << listedRow(id, QStringLiteral("moved %1").arg(id));
        }
        for (qint64 id = 1; id <= 200; ++id)
            expected << id;
        changedRows << listedRow(20, QStringLiteral("changed"));
        held.hold(changedRows);
        if (c.rowsComplete) {
            update.whole = true;
            update.rowsComplete = true;
            update.order = expected;
            update.rows = changedRows;
        } else {
            QList<qint64> now = order;
            for (const ChatRow& row : changedRows) {
                const qsizetype from = now.indexOf(row.id());
                const qsizetype placed = expected.indexOf(row.id());
                const qsizetype to = placed <= 100 ? placed : from;
                if (from >= 0)
                    now.removeAt(from);
                now.insert(to, row.id());
                update.changes.push_back({row, from, to});
            }
            ASSERT_EQ(now, expected) << "the case's moves make the expected order";
        }
        int moves = 0, changes = 0, layouts = 0, resets = 0;
        QObject::connect(&model, &QAbstractItemModel::rowsMoved, [&] { ++moves; });
        QObject::connect(&model, &QAbstractItemModel::modelReset, [&] { ++resets; });
        QObject::connect(&model, &QAbstractItemModel::layoutChanged, [&] { ++layouts; });
        QObject::connect(&model, &QAbstractItemModel::dataChanged,
                         [&](const QModelIndex& at) { changes += at.row() == chat20.row() ? 1 : 0; });
        const int readsBefore = reads;
        model.applyUpdate(update);
        EXPECT_EQ(idsOf(model), expected) << c.what;
        EXPECT_EQ(std::tuple(moves, resets, layouts), std::tuple(0, 0, 1)) << c.what;
        EXPECT_EQ(chat20.row(), expected.indexOf(20)) << c.what;
        EXPECT_EQ(model.rowAt(chat20.row()).lastMessage(), QStringLiteral("changed")) << c.what;
        EXPECT_EQ(changes, 1) << c.what;
        if (c.rowsComplete) {
            EXPECT_EQ(reads, readsBefore) << c.what;
        }
    }
}

// While the pointer holds the list, a chat lifted by a message keeps its row and shows the message
// there, and takes its place when the hold ends. The lift is no pass over a long list: the rows
// kept are not read again, and no row moves. A chat new to the list goes in at once.
TEST(ChatListModelUpdates, AMoveWhileHeldRepaintsItsRowInPlaceAndWaitsForTheHoldToEnd)
{
    constexpr qint64 kChats = 2000;
    QList<qint64> start;
    for (qint64 id = 1; id <= kChats; ++id)
        start << id;
    const auto lifted = [&](qint64 id) {
        QList<qint64> ids = start;
        ids.removeOne(id);
        ids.prepend(id);
        return ids;
    };
    struct Case {
        const char* what;
        qint64 lifted;
        qsizetype from;  // the chat's row in the store's order, -1 for a chat new to the list
        QList<qint64> held;
        QList<qint64> after;
    };
    const Case cases[] = {
        {"a chat kept and shown", 5, 4, start, lifted(5)},
        {"a chat far down", 1500, 1499, start, lifted(1500)},
        {"a chat new to the list", 9999, -1, QList<qint64>{9999} + start, QList<qint64>{9999} + start},
    };
    for (const Case& c : cases) {
        test::HeldRows held;
        QList<Chat> chats;
        for (qint64 id = 1; id <= kChats; ++id)
            chats << listedChat(id, QStringLiteral("line %1").arg(id));
        int reads = 0;
        ChatListModel model([&](const QList<qint64>& ids) {
            ++reads;
            return held.reader()(ids);
        });
        model.setOrder(held.hold(chats));
        model.setPace(ChatListModel::kLivePace);
        model.rowAt(0);  // the first rows kept, as on screen
        model.setOrderHeld(true);
        int moves = 0, layouts = 0, changedAt = -1;
        QObject::connect(&model, &QAbstractItemModel::rowsMoved, [&] { ++moves; });
        QObject::connect(&model, &QAbstractItemModel::layoutChanged, [&] { ++layouts; });
        QObject::connect(&model, &QAbstractItemModel::dataChanged,
                         [&](const QModelIndex& at) { changedAt = at.row(); });
        const ChatRow row = listedRow(c.lifted, QStringLiteral("lifted"));
        held.hold(QList<ChatRow>{row});
        const int readsBefore = reads;
        ChatListUpdate update;
        update.changes = {{row, c.from, 0}};
        model.applyUpdate(update);

        EXPECT_EQ(idsOf(model), c.held) << c.what;
        const int at = int(c.held.indexOf(c.lifted));
        EXPECT_EQ(model.rowAt(at).lastMessage(), QStringLiteral("lifted")) << c.what;
        if (c.from >= 0) {
            EXPECT_EQ(reads, readsBefore) << c.what << ": the kept rows were read again";
            EXPECT_EQ(std::tuple(moves, layouts, changedAt), std::tuple(0, 0, at)) << c.what;
        }
        model.setOrderHeld(false);
        EXPECT_EQ(idsOf(model), c.after) << c.what;
    }
}
