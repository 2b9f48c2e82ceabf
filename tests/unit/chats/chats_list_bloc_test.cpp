/*
 * Checks which states a chat list bloc emits while its store is written to, refreshed and closed.
 * The fixture hands the bloc a store and a fake sync, logs each state as a short string and
 * applies loaded updates to a row list, so tests can compare both the sequence of states and the
 * resulting order. Store writes are published later through the event loop, so tests drain it or
 * wait on a condition before checking.
 */
#include "core/async/completer.h"
#include "core/errors/app_exception.h"
#include "presentation/bloc/chats_list/chats_list_bloc.h"
#include "support/await_task.h"
#include "support/chat_list_follow.h"
#include "support/event_loop.h"
#include "unit/store/store_fixture.h"

#include <gtest/gtest.h>

using namespace zelmo;
using zelmo::test::awaitTask;
using zelmo::test::drainEvents;
using zelmo::test::waitUntil;

namespace {

QString kind(const ChatsListState& s)
{
    // The cases follow the order of the alternatives in the state variant. Any index past 2 is
    // read as an error, so a new alternative needs its own case or std::get throws.
    switch (s.index()) {
    case 0: return QStringLiteral("initial");
    case 1: return QStringLiteral("loading");
    case 2: return QStringLiteral("loaded:%1").arg(std::get<ChatsListLoaded>(s).count);
    default: return QStringLiteral("error:") + std::get<ChatsListError>(s).message;
    }
}

class ChatsListBlocTest : public test::StoreTest {
protected:
    int syncCalls = 0;
    // While empty, forceSync succeeds; once set, every later sync throws with this text.
    std::optional<QString> syncFailure;
    std::shared_ptr<ChatsListBloc> bloc;
    QStringList seen;
    // The list as a listener holds it: each state's change applied in turn, as the page does.
    QList<ChatRow> rows;
    Subscription sub;

    void SetUp() override
    {
        StoreTest::SetUp();
        bloc = std::make_shared<ChatsListBloc>(store, store, [this]() -> QCoro::Task<> { return forceSync(); });
        // Listening starts before any event is added, so seen holds the first state too. Loading
        // empties the rows but an error leaves them, because the next loaded update is applied on
        // top of what is already there.
        sub = bloc->listen([this](const ChatsListState& s) {
            seen << kind(s);
            if (const auto* loaded = std::get_if<ChatsListLoaded>(&s))
                apply(loaded->update);
            else if (std::holds_alternative<ChatsListLoading>(s))
                rows.clear();
        });
    }

    void apply(const ChatListUpdate& update) { test::followChatList(rows, update, store); }

    QList<qint64> ids() const
    {
        QList<qint64> out;
        for (const ChatRow& c : rows)
            out << c.id();
        return out;
    }
    // A test may have closed the bloc itself, so close() has to bear a second call.
    void TearDown() override { bloc->close(); }

    // The call is counted before it can throw, so failed syncs count too. As this is a coroutine,
    // the exception travels in the task and surfaces where the bloc awaits it, not at the call.
    QCoro::Task<> forceSync()
    {
        ++syncCalls;
        if (syncFailure)
            throw AppException(*syncFailure);
        co_return;
    }
};

}  // namespace

TEST_F(ChatsListBlocTest, EmptyStoreLoadsThenTheFirstSyncFillsTheList)
{
    bloc->add(LoadChatsEvent{});
    drainEvents();
    EXPECT_EQ(seen, QStringList{QStringLiteral("loading")});

    run(store.upsertChats({test::makeChat(1, 2000), test::makeChat(2, 3000)}));
    ASSERT_TRUE(waitUntil([&] { return seen.last() == QStringLiteral("loaded:2"); }));
    EXPECT_EQ(ids(), (QList<qint64>{2, 1})) << "the store's order";

    run(store.clearAll());
    EXPECT_TRUE(waitUntil([&] { return seen.last() == QStringLiteral("loaded:0"); }))
        << "an emptied store is a loaded empty list";
}

TEST_F(ChatsListBlocTest, AStoreThatHasSyncedWithNoChatsIsALoadedEmptyList)
{
    bloc->add(LoadChatsEvent{});
    drainEvents();
    EXPECT_EQ(seen, QStringList{QStringLiteral("loading")});
    // Only the sync mark is written, no chat, and that alone must turn loading into an empty
    // loaded list.
    run(store.setSyncMeta(QStringLiteral("last_sync_at"), QStringLiteral("2026-01-01T00:00:00.000Z")));
    ASSERT_TRUE(waitUntil([&] { return seen.last() == QStringLiteral("loaded:0"); })) << "a sync that wrote no chat";

    bloc->add(LoadChatsEvent{});
    drainEvents();
    EXPECT_EQ(seen.last(), QStringLiteral("loaded:0")) << "the next start";
}

TEST_F(ChatsListBlocTest, RefreshFailureShowsTheErrorAndTheNextStoreChangeRecovers)
{
    run(store.upsertChats({test::makeChat(1, 2000)}));
    drainEvents();  // the store's deferred publication goes out before the container listens
    bloc->add(LoadChatsEvent{});
    drainEvents();
    // With a chat already stored, the load goes straight to loaded, without a loading state.
    EXPECT_EQ(seen, QStringList{QStringLiteral("loaded:1")});

    bloc->add(RefreshChatsEvent{});
    drainEvents();
    EXPECT_EQ(syncCalls, 1);
    EXPECT_EQ(seen.size(), 1) << "a successful refresh emits nothing itself";

    syncFailure = QStringLiteral("network down");
    bloc->add(RefreshChatsEvent{});
    drainEvents();
    EXPECT_EQ(seen.last(), QStringLiteral("error:network down"));

    // A draft changes the row but not the count, so the state is loaded:1 again and the draft
    // itself proves that the update reached the rows kept through the error.
    run(store.saveDraft(QStringLiteral("1"), QStringLiteral("later")));
    ASSERT_TRUE(waitUntil([&] { return seen.last() == QStringLiteral("loaded:1"); }));
    EXPECT_TRUE(rows.first().hasDraft());
}

TEST_F(ChatsListBlocTest, LoadingTwiceLeavesOneSubscription)
{
    run(store.upsertChats({test::makeChat(1, 2000)}));
    drainEvents();  // the store's deferred publication goes out before the container listens
    // Two loads are queued back to back and a third follows once they have settled, covering both
    // a pending and an established subscription.
    bloc->add(LoadChatsEvent{});
    bloc->add(LoadChatsEvent{});
    drainEvents();
    bloc->add(LoadChatsEvent{});
    drainEvents();
    EXPECT_EQ(store.chatListUpdates().listenerCount(), 1);

    seen.clear();
    run(store.upsertChat(test::makeChat(2, 5000)));
    ASSERT_TRUE(waitUntil([&] { return !seen.isEmpty(); }));
    // Gives a duplicate state time to arrive before the exact comparison.
    drainEvents();
    EXPECT_EQ(seen, QStringList{QStringLiteral("loaded:2")}) << "one store change, one state";
}

TEST_F(ChatsListBlocTest, AStoreChangeReachesTheListenersWithinTheStoresPublication)
{
    run(store.upsertChats({test::makeChat(1, 2000)}));
    drainEvents();  // the store's deferred publication goes out before the container listens
    bloc->add(LoadChatsEvent{});
    drainEvents();
    // Subscribed after the container, so called after it within the same publication.
    std::optional<QStringList> seenThen;
    // Copies seen at the moment of the call: had the bloc put off its own state to a later turn,
    // the copy would hold only loaded:1.
    const Subscription after = store.chatListUpdates().listen([&](const ChatListUpdate&) { seenThen = seen; });
    run(store.upsertChat(test::makeChat(2, 5000)));
    ASSERT_TRUE(waitUntil([&] { return seenThen.has_value(); }));
    EXPECT_EQ(*seenThen, (QStringList{QStringLiteral("loaded:1"), QStringLiteral("loaded:2")}));
    drainEvents();
    EXPECT_EQ(seen, *seenThen) << "one state per change";
}

TEST_F(ChatsListBlocTest, ClosedContainerDropsStoreDeliveries)
{
    bloc->add(LoadChatsEvent{});
    drainEvents();
    run(store.upsertChat(test::makeChat(1, 2000)));  // published, not yet delivered
    bloc->close();
    drainEvents();
    EXPECT_EQ(seen, QStringList{QStringLiteral("loading")});
    EXPECT_EQ(store.chatListUpdates().listenerCount(), 0);
}

TEST_F(ChatsListBlocTest, RefreshTriggerReachesOnlyListenersAndIsNotReplayed)
{
    ChatsListBloc::triggerRefresh();  // nobody listens: nothing happens, nothing is kept
    drainEvents();
    int heard = 0;
    Subscription listener = ChatsListBloc::refreshStream().listen([&](const Unit&) { ++heard; });
    // A trigger kept from before the subscription would be delivered here.
    drainEvents();
    EXPECT_EQ(heard, 0);
    ChatsListBloc::triggerRefresh();
    drainEvents();
    EXPECT_EQ(heard, 1);
}

TEST_F(ChatsListBlocTest, ALongListShowsItsFirstScreenThenTheWholeListFollowingTheStore)
{
    QList<Chat> chats;
    for (qint64 id = 1; id <= 300; ++id)
        chats << test::makeChat(id, id * 1000);
    run(store.upsertChats(chats));
    drainEvents();

    bloc->add(LoadChatsEvent{});
    // No drain here, as it could let the rest of the list in before the first screen is checked.
    ASSERT_TRUE(waitUntil([&] { return !seen.isEmpty(); }));
    EXPECT_EQ(seen, QStringList{QStringLiteral("loaded:40")}) << "the first screen alone";
    QList<qint64> newest;
    for (qint64 id = 300; id > 260; --id)
        newest << id;
    EXPECT_EQ(ids(), newest);

    // A write before the rest is read is in the whole list.
    run(store.upsertChat(test::makeChat(5, 900'000)));
    ASSERT_TRUE(waitUntil([&] { return seen.last() == QStringLiteral("loaded:300"); }));
    drainEvents();
    QList<qint64> whole{5};
    for (qint64 id = 300; id >= 1; --id) {
        if (id != 5)
            whole << id;
    }
    EXPECT_EQ(ids(), whole);

    // Then the store's moves apply to it.
    run(store.upsertChat(test::makeChat(7, 950'000)));
    // The count stays at 300, so seen.last() could not tell this change from the previous state;
    // the wait is on the first id instead.
    ASSERT_TRUE(waitUntil([&] { return ids().first() == 7; }));
    EXPECT_EQ(ids().size(), 300);
    EXPECT_EQ(ids().mid(1, 2), (QList<qint64>{5, 300}));
    EXPECT_EQ(store.chatListUpdates().listenerCount(), 1);
}
