// Store publications are deferred and merged: a burst of writes gives each listened channel one
// re-read of its final state.
#include "store_fixture.h"
#include "support/chat_list_follow.h"

#include <QElapsedTimer>

#include <functional>

namespace zelmo::test {
namespace {

using PublicationsTest = StoreTest;

// Store operations finish their writes before they return: they can be started one after the
// other in one loop turn, and their tasks dropped.
void start(QCoro::Task<> task)
{
    static_cast<void>(task);
}

TEST_F(PublicationsTest, ABurstInOneTurnGivesOnePublicationOfTheFinalStatePerListenedChannel)
{
    run(store.upsertChats({makeChat(1, 1000), makeChat(2, 2000)}));
    drainEvents();  // the set-up's own publication goes out to nobody
    std::vector<std::string> log;
    Recorder<QList<Chat>> chats(store.chatsStream(), &log, "chats");
    Recorder<QList<Message>> chat1(store.messagesStream(QStringLiteral("1")), &log, "messages 1");
    Recorder<Chat> info(store.chatInfoStream(QStringLiteral("1")), &log, "info 1");
    Recorder<qint64> balance(store.balanceStream(), &log, "balance");
    Recorder<QList<Point>> favourites(store.favoritesStream(), &log, "favourites");

    for (int i = 0; i < 1000; ++i)
        start(store.updateChatLastMessage(QStringLiteral("1"), QStringLiteral("line %1").arg(i), ms(5000 + i)));
    const Chat renamed = makeChat(1, 9000, QStringLiteral("Renamed"));
    start(store.upsertChat(makeChat(1, 8000, QStringLiteral("First"))));
    start(store.upsertChat(renamed));
    start(store.insertMessage(makeMessage(QStringLiteral("a"), QStringLiteral("1"), 1)));
    start(store.insertMessage(makeMessage(QStringLiteral("b"), QStringLiteral("1"), 2)));
    start(store.insertMessage(makeMessage(QStringLiteral("c"), QStringLiteral("2"), 3)));  // nobody listens to 2
    start(store.updateBalance(10));
    start(store.updateBalance(20));
    start(store.upsertPoint(makePoint(1, 1000, true)));
    start(store.upsertPoint(makePoint(2, 2000, true)));
    EXPECT_TRUE(log.empty());  // never from inside a write
    drainEvents();

    // In the order the channels were first marked: upsertChat marks the list, then its chat.
    EXPECT_EQ(log, (std::vector<std::string>{"chats", "info 1", "messages 1", "balance", "favourites"}));
    ASSERT_EQ(chats.values.size(), 1u);
    EXPECT_EQ(chats.values[0], run(store.getChats()));
    EXPECT_EQ(chats.values[0].at(0).name(), QStringLiteral("Renamed"));
    ASSERT_EQ(chat1.values.size(), 1u);
    EXPECT_EQ(chat1.values[0].size(), 2);
    EXPECT_EQ(info.values, std::vector<Chat>{renamed});
    EXPECT_EQ(balance.values, std::vector<qint64>{20});
    ASSERT_EQ(favourites.values.size(), 1u);
    EXPECT_EQ(favourites.values[0].size(), 2);

    // Nothing more follows once the burst is published.
    log.clear();
    drainEvents();
    EXPECT_TRUE(log.empty());
}

TEST_F(PublicationsTest, APublicationNeverGoesBackInTime)
{
    run(store.upsertChats({makeChat(1, 1000)}));
    std::vector<int> seen;
    Subscription sub = store.chatsStream().listen([&](const QList<Chat>& list) {
        seen.push_back(list.at(0).lastMessage().value_or(QStringLiteral("-1")).toInt());
    });
    // Writes of rising numbers interleaved with partial turns of the loop.
    int next = 0;
    for (int round = 0; round < 40; ++round) {
        for (int i = 0; i <= round % 4; ++i, ++next)
            start(store.updateChatLastMessage(QStringLiteral("1"), QString::number(next), ms(2000 + next), 0));
        QCoreApplication::processEvents();
    }
    drainEvents();
    ASSERT_FALSE(seen.empty());
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end());  // no state twice
    EXPECT_EQ(seen.back(), next - 1);
}

TEST_F(PublicationsTest, AListenerThatSubscribesMidBurstGetsTheFinalState)
{
    run(store.upsertChats({makeChat(1, 1000)}));
    Recorder<QList<Chat>> early(store.chatsStream());
    start(store.updateChatLastMessage(QStringLiteral("1"), QStringLiteral("first"), ms(2000)));
    // A reader reads, then subscribes, as every reader does; the write before it is not yet published.
    EXPECT_EQ(run(store.getChats()).at(0).lastMessage(), QStringLiteral("first"));
    Recorder<QList<Chat>> late(store.chatsStream());
    start(store.updateChatLastMessage(QStringLiteral("1"), QStringLiteral("second"), ms(3000)));
    drainEvents();
    ASSERT_EQ(early.values.size(), 1u);
    ASSERT_EQ(late.values.size(), 1u);
    EXPECT_EQ(late.values[0].at(0).lastMessage(), QStringLiteral("second"));
    EXPECT_EQ(early.values[0], late.values[0]);
}

TEST_F(PublicationsTest, ARolledBackWriteAloneMarksNothing)
{
    run(store.upsertPoints({makePoint(1, 1000, true)}));
    drainEvents();
    raw()->exec(QStringLiteral(
        "CREATE TRIGGER no_two BEFORE INSERT ON points WHEN NEW.id = 2 BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    Recorder<QList<Point>> favourites(store.favoritesStream());
    EXPECT_THROW(run(store.upsertPoints({makePoint(3, 3000, true), makePoint(2, 2000, true)})), AppException);
    drainEvents();
    EXPECT_TRUE(favourites.values.empty());
    EXPECT_EQ(run(store.getFavoritePoints()).size(), 1);
}

TEST_F(PublicationsTest, WritesThatKeepComingArePublishedAtMostOncePerFrame)
{
    run(store.upsertChats({makeChat(1, 1000)}));
    Recorder<QList<Chat>> chats(store.chatsStream());
    QElapsedTimer elapsed;
    elapsed.start();
    int writes = 0;
    while (elapsed.elapsed() < 120) {
        start(store.updateChatLastMessage(QStringLiteral("1"), QString::number(writes), ms(2000 + writes), 0));
        ++writes;
        QCoreApplication::processEvents();
    }
    const qint64 spent = elapsed.elapsed();
    drainEvents();
    EXPECT_GT(writes, 0);
    EXPECT_LE(qint64(chats.values.size()), spent / 16 + 2) << writes << " writes in " << spent << " ms";
    EXPECT_EQ(chats.values.back().at(0).lastMessage(), QString::number(writes - 1));
}

TEST_F(PublicationsTest, AReaderFollowsTheMovesFromWhatItReadEvenWithMovesWaiting)
{
    run(store.upsertChats({makeChat(1, 4000), makeChat(2, 3000), makeChat(3, 2000), makeChat(4, 1000)}));
    Recorder<QList<Chat>> published(store.chatsStream());  // an earlier listener keeps the last list
    drainEvents();
    // A message lifts chat 4 and, in the same turn, a second listener reads and subscribes.
    start(store.updateChatLastMessage(QStringLiteral("4"), QStringLiteral("up"), ms(3500), 1));
    QList<ChatRow> followed = rowsInOrder(store, run(store.getChatOrder()));
    Subscription moves =
        store.chatListUpdates().listen([&](const ChatListUpdate& update) { followChatList(followed, update, store); });
    drainEvents();
    EXPECT_EQ(followed, rowsOf(run(store.getChats())));
    EXPECT_EQ(rowsOf(published.values.back()), followed) << "the earlier listener too";
}

TEST_F(PublicationsTest, AChatMovedInALongListIsOneMoveToItsRow)
{
    // 2,000 chats a second apart (chat 1 the oldest, at the bottom); chats 10 and 11 share a time.
    QList<Chat> chats;
    for (int i = 1; i <= 2000; ++i)
        chats << makeChat(i, 100'000 + (i == 10 ? 11 : i) * 1000);
    run(store.upsertChats(chats));
    std::vector<ChatListUpdate> updates;
    Subscription moves = store.chatListUpdates().listen([&](const ChatListUpdate& u) { updates.push_back(u); });
    drainEvents();
    QList<ChatRow> followed = rowsInOrder(store, run(store.getChatOrder()));
    updates.clear();
    const auto lastMessageAt = [&](qint64 atMs) {
        return [this, atMs](const QString& chat) {
            run(store.updateChatLastMessage(chat, QStringLiteral("m"), ms(atMs), 0));
        };
    };
    struct Case {
        const char* name;
        qint64 chat;
        std::function<void(const QString&)> write;
    } cases[] = {
        {"the bottom chat to the top", 1, lastMessageAt(10'000'000)},
        {"a chat to the middle", 2, lastMessageAt(1'100'500)},
        {"down past the chat of the same time", 11, lastMessageAt(100'000 + 9'000)},
        {"down below a few", 1500, lastMessageAt(1'595'500)},
        {"up above a few", 600, lastMessageAt(705'500)},
        // A draft is newer than every message here: its chat goes to the top, and back without it.
        {"a draft to the top", 700, [&](const QString& chat) { run(store.saveDraft(chat, QStringLiteral("typed"))); }},
        {"its draft gone, back down", 700, [&](const QString& chat) { run(store.deleteDraft(chat)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<ChatRow> before = followed;
        c.write(QString::number(c.chat));
        drainEvents();
        ASSERT_EQ(updates.size(), 1u);
        ASSERT_FALSE(updates[0].whole);
        ASSERT_EQ(updates[0].changes.size(), 1u);
        const ChatListChange change = updates[0].changes[0];  // a copy: the updates are cleared below
        EXPECT_EQ(change.row.id(), c.chat);
        ASSERT_TRUE(change.from >= 0 && change.from < before.size()) << change.from << " of " << before.size();
        EXPECT_EQ(before.at(change.from).id(), c.chat);
        followChatList(followed, updates[0], store);
        updates.clear();
        EXPECT_EQ(followed, rowsOf(run(store.getChats())));
        EXPECT_EQ(followed.at(change.to).id(), c.chat);
    }
}

// Chats stored again as they are (a sync's copies of chats it already has) move no row, also
// after the list was published whole: only what differs from what the listener holds is sent.
TEST_F(PublicationsTest, ChatsStoredAgainAsTheyArePublishNoRow)
{
    constexpr int kChats = 1200;  // a write of them all is published whole
    const auto chatsNamed = [](const QString& prefix) {
        QList<Chat> chats;
        for (int i = 1; i <= kChats; ++i)
            chats << makeChat(i, 10'000 + i * 1000, prefix + QString::number(i));
        return chats;
    };
    const QList<Chat> chats = chatsNamed(QStringLiteral("Chat "));
    const QList<Chat> renamed = chatsNamed(QStringLiteral("Renamed "));
    struct Case {
        const char* what;
        std::function<void()> write;
        QList<Chat> now;  // the first chats as they are after it
    };
    const std::vector<Case> cases = {
        {"after moves",
         [&] { start(store.updateChatLastMessage(QStringLiteral("1150"), QStringLiteral("hi"), ms(500))); }, chats},
        {"after a whole list (a draft)",
         [&] { start(store.saveDraft(QStringLiteral("1150"), QStringLiteral("typed"))); }, chats},
        {"after a whole list (every row written)", [&] { start(store.upsertChats(renamed)); }, renamed},
        {"after a page placed at once", [&] { start(store.upsertChats(renamed.mid(0, 100))); }, renamed},
        {"after a read of the order with moves waiting",
         [&] {
             start(store.updateChatLastMessage(QStringLiteral("1150"), QStringLiteral("hi"), ms(500)));
             static_cast<void>(run(store.getChatOrder()));
         },
         chats},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        run(store.clearAll());
        run(store.upsertChats(chats));
        QList<ChatRow> followed = rowsInOrder(store, run(store.getChatOrder()));
        std::vector<ChatListUpdate> updates;
        Subscription listening = store.chatListUpdates().listen([&](const ChatListUpdate& u) {
            updates.push_back(u);
            followChatList(followed, u, store);
        });
        drainEvents();
        c.write();
        drainEvents();
        updates.clear();
        // The same chats again, as they are: a page of them, then one alone.
        const QList<Chat> again = c.now.mid(0, 100);
        run(store.upsertChats(again));
        drainEvents();
        run(store.upsertChat(again.at(5)));
        drainEvents();
        for (const ChatListUpdate& u : updates)
            EXPECT_TRUE(u.changes.empty() && u.rows.empty())
                << (u.whole ? "whole, " : "") << u.changes.size() << " moves, " << u.rows.size() << " rows";
        EXPECT_EQ(followed, rowsOf(run(store.getChats())));
    }
}

// A row a listener read before its write was published holds that write: when a second write
// brings the row back as it was published, the listener is sent it again.
TEST_F(PublicationsTest, ARowReadBetweenTwoWritesThatCancelOutIsPublishedAgain)
{
    const Chat chat = makeChat(2, 2000);
    run(store.upsertChats({makeChat(1, 1000), chat}));
    std::vector<ChatListUpdate> updates;
    Subscription listening = store.chatListUpdates().listen([&](const ChatListUpdate& u) { updates.push_back(u); });
    drainEvents();
    updates.clear();
    start(store.upsertChat(makeChat(2, 2000, QStringLiteral("Renamed"))));
    const QList<ChatRow> shown = store.readChatRows({2});  // a paint in between
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].name(), QStringLiteral("Renamed"));
    start(store.upsertChat(chat));
    drainEvents();
    ASSERT_EQ(updates.size(), 1u);
    ASSERT_EQ(updates[0].changes.size(), 1u);
    EXPECT_EQ(updates[0].changes[0].row.name(), QStringLiteral("Chat 2"));
}

TEST_F(PublicationsTest, AChatListMovedRowByRowMatchesAFullRead)
{
    // Live messages re-read only their chat and move it within the last list; whole-list writes,
    // drafts and reads come between them. Every publication must equal what a fresh read gives.
    QList<Chat> chats;
    for (int i = 1; i <= 30; ++i)
        chats << makeChat(i, 1000 + (i % 7) * 10);  // equal times: the id breaks ties
    run(store.upsertChats(chats));
    run(store.saveDraft(QStringLiteral("4"), QStringLiteral("draft")));
    Recorder<QList<Chat>> published(store.chatsStream());
    drainEvents();
    // A follower of the moves alone, from a read right before it subscribed.
    QList<ChatRow> followed = rowsInOrder(store, run(store.getChatOrder()));
    int rowUpdates = 0;
    Subscription moves = store.chatListUpdates().listen([&](const ChatListUpdate& update) {
        rowUpdates += update.whole ? 0 : 1;
        followChatList(followed, update, store);
    });
    quint32 seed = 7;
    const auto next = [&seed](int n) {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 16) % quint32(n));
    };
    for (int round = 0; round < 60; ++round) {
        for (int k = 0, writes = 1 + next(5); k < writes; ++k) {
            const QString id = QString::number(1 + next(32));  // 31 and 32 are not stored
            switch (next(9)) {
            case 0: start(store.clearUnreadCount(id)); break;
            case 1: start(store.upsertChat(makeChat(1 + next(34), 500 + next(5000)))); break;
            case 8: {  // a page of chats, some new, as a sync stores them
                QList<Chat> page;
                for (int n = 1 + next(6); n > 0; --n)
                    page << makeChat(1 + next(34), 500 + next(5000));
                start(store.upsertChats(page));
                break;
            }
            case 2: start(store.deleteChat(1 + next(32))); break;
            case 3: start(store.saveDraft(id, QStringLiteral("d%1").arg(round))); break;
            default:  // older and newer messages, so chats move both ways
                start(store.updateChatLastMessage(id, QStringLiteral("m%1").arg(round), ms(900 + next(3000)), next(2)));
            }
        }
        if (round % 5 == 0)
            static_cast<void>(run(store.getChatOrder()));
        drainEvents();
        ASSERT_FALSE(published.values.empty());
        ASSERT_EQ(published.values.back(), run(store.getChats())) << "round " << round;
        ASSERT_EQ(followed, rowsOf(published.values.back())) << "round " << round;
    }
    EXPECT_GT(rowUpdates, 0) << "messages publish their chat's move, not the list";
}

}  // namespace
}  // namespace zelmo::test
