// The sync service with a real store, the REST client and the realtime channel against the
// stand-in server, taking the events the server pushes. Seed: Alice (1) owns chat 1 with Bob (2)
// and Carol (3); chat 3 is Alice and Bob's direct chat.
#include "integration/realtime/realtime_fixture.h"
#include "support/await_task.h"

#include "core/time/clock.h"
#include "data/local/sqlite/database.h"
#include "support/fake_scheduler.h"
#include "support/full_disk.h"
#include "support/sync_service_access.h"

#include <QDateTime>
#include <QTimer>

#include <cstdio>
#include <functional>

namespace zelmo::test {
namespace {

class SyncEventTest : public RealtimeTest {
protected:
    void SetUp() override
    {
        RealtimeTest::SetUp();
        startAsAlice();
    }
    void push(const char* frame) { server.pushFrame(1, Json::parse(frame)); }
    qint64 balance() { return test::awaitTask(db.getBalance()); }

    // Chat 3 asked for again, as a `chat_updated` makes the client do.
    const QString chat3 = QStringLiteral("/api/chats/3");
    void refreshChat3() { push(R"({"type":"chat_updated","data":{"chat_id":3}})"); }
    // The same, with the answer worked out now and sent only at releaseAnswers(chat3).
    [[nodiscard]] bool refreshChat3Held()
    {
        server.holdAnswers(chat3);
        refreshChat3();
        return waitUntil([&] { return server.heldAnswers(chat3) == 1; });
    }
};

TEST_F(SyncEventTest, ALiveMessageOrDeletionNamesAMessageOnlyByATextOrAnInteger)
{
    // 41.5, true and an object name no message: nothing is stored under their printed form, and
    // a deletion that names 41.5 or true takes nothing.
    for (const char* id : {"41.5", "true", R"({"x":1})"})
        push((std::string(R"({"type":"new_message","data":{"id":)") + id +
              R"(,"chat_id":"1","sender_id":2,"content":"a","sent_at":"2026-12-13T10:00:00.000Z"}})")
                 .c_str());
    push(
        R"({"type":"new_message","data":{"id":41,"chat_id":"1","sender_id":2,"content":"b","sent_at":"2026-12-13T10:00:01.000Z"}})");
    ASSERT_TRUE(waitUntil([&] { return hasMessage(QStringLiteral("1"), QStringLiteral("41")); }));
    for (const Message& m : messages(QStringLiteral("1")))
        EXPECT_NE(m.content(), QStringLiteral("a")) << m.id().toStdString();
    push(R"({"type":"delete_message","data":{"chat_id":1,"message_id":41.5}})");
    push(R"({"type":"delete_message","data":{"chat_id":1,"message_id":true}})");
    push(R"({"type":"new_message","data":{"id":"last","chat_id":"1","sender_id":2,"content":"c",)"
         R"("sent_at":"2026-12-13T10:00:02.000Z"}})");
    ASSERT_TRUE(waitUntil([&] { return hasMessage(QStringLiteral("1"), QStringLiteral("last")); }));
    EXPECT_TRUE(hasMessage(QStringLiteral("1"), QStringLiteral("41")));
}

TEST_F(SyncEventTest, BalanceUpdatesAreReadAsIntegers)
{
    push(R"({"type":"balance_update","data":{"balance":12.5}})");
    ASSERT_TRUE(waitUntil([&] { return balance() == 12; }));
    push(R"({"type":"balance_update","data":{"balance":"15"}})");
    ASSERT_TRUE(waitUntil([&] { return balance() == 15; }));
    push(R"({"type":"balance_update","data":{"balance":"many"}})");
    push(R"({"type":"balance_update","data":null})");
    push(R"({"type":"balance_update"})");
    push(R"({"type":"balance_update","data":{"balance":21}})");
    ASSERT_TRUE(waitUntil([&] { return balance() == 21; }));
}

TEST_F(SyncEventTest, ChatAndMessageEvents)
{
    push(R"({"type":"chat_deleted","data":{"id":"x"}})");
    push(R"({"type":"chat_deleted","data":{"chat_id":null,"id":"3"}})");
    ASSERT_TRUE(waitUntil([&] { return !chat(3).has_value(); }));
    EXPECT_TRUE(chat(1).has_value());

    push(
        R"({"type":"new_message","data":{"id":"m1","chat_id":"1","sender_id":2,"type":"image","content":"u","sent_at":"2026-12-13T10:00:00.000Z"}})");
    ASSERT_TRUE(waitUntil([&] { return chat(1)->lastMessage() == QStringLiteral("📷 Photo"); }));
    push(
        R"({"type":"update_message","data":{"id":"m1","chat_id":"1","sender_id":2,"content":"edited","sent_at":"2026-12-13T10:00:00.000Z"}})");
    ASSERT_TRUE(waitUntil([&] {
        const auto list = messages(QStringLiteral("1"));
        return std::any_of(list.begin(), list.end(),
                           [](const Message& m) { return m.content() == QStringLiteral("edited"); });
    }));
    push(R"({"type":"delete_message","data":{"message_id":null,"id":"m1"}})");
    ASSERT_TRUE(waitUntil([&] { return !hasMessage(QStringLiteral("1"), QStringLiteral("m1")); }));
    push(R"({"type":"chat_cleared","data":{"chat_id":1}})");
    ASSERT_TRUE(waitUntil([&] { return messages(QStringLiteral("1")).isEmpty(); }));

    push(R"({"type":"new_message","data":[1]})");
    ASSERT_TRUE(waitUntil([&] { return !syncLogs.isEmpty(); }));
    EXPECT_TRUE(syncLogs[0].startsWith(QStringLiteral("[SyncService] Error handling event \"new_message\": ")))
        << syncLogs[0].toStdString();
}

TEST_F(SyncEventTest, AChatAnswerOlderThanAMessageFoldedMeanwhileKeepsThatMessagesLineAndCount)
{
    // The refreshed chat is worked out before Bob's second message and stored after it.
    postAs(2, QStringLiteral("3"), QStringLiteral("before"));
    ASSERT_TRUE(waitUntil([&] { return chat(3)->lastMessage() == QStringLiteral("before"); }));
    ReplyWatch answer(chat3);
    ASSERT_TRUE(refreshChat3Held());
    postAs(2, QStringLiteral("3"), QStringLiteral("after"));
    ASSERT_TRUE(waitUntil([&] { return chat(3)->lastMessage() == QStringLiteral("after"); }));
    const qint64 count = unread(3);
    server.releaseAnswers(chat3);
    ASSERT_TRUE(answer.wait());
    EXPECT_EQ(chat(3)->lastMessage(), QStringLiteral("after"));
    EXPECT_EQ(unread(3), count);

    // An answer as new as the store's last message is the server's word.
    ReplyWatch again(chat3);
    refreshChat3();
    ASSERT_TRUE(again.wait());
    EXPECT_EQ(chat(3)->lastMessage(), QStringLiteral("after"));
    EXPECT_EQ(unread(3), count);
}

TEST_F(SyncEventTest, AChatAnswerAskedBeforeTheUserReadTheChatDoesNotBringBackItsUnreadCount)
{
    postAs(2, QStringLiteral("3"), QStringLiteral("unread"));
    ASSERT_TRUE(waitUntil([&] { return unread(3) > 0; }));
    ReplyWatch answer(chat3);
    ASSERT_TRUE(refreshChat3Held());
    // The chat is opened, read here and on the server, and closed while the answer waits.
    test::awaitTask(sync->markChatRead(QStringLiteral("3")));
    test::awaitTask(api->getMessagesForChat(QStringLiteral("3"), 1, 0));
    sync->markChatInactive(QStringLiteral("3"));
    ASSERT_EQ(unread(3), 0);
    server.releaseAnswers(chat3);
    ASSERT_TRUE(answer.wait());
    EXPECT_EQ(unread(3), 0);

    // A message after the read counts again, and the server's later answer agrees.
    postAs(2, QStringLiteral("3"), QStringLiteral("later"));
    ASSERT_TRUE(waitUntil([&] { return unread(3) == 1; }));
    ReplyWatch again(chat3);
    refreshChat3();
    ASSERT_TRUE(again.wait());
    EXPECT_EQ(unread(3), 1);
}

TEST_F(SyncEventTest, AChatAnswerAskedWhileTheChatWasOpenDoesNotCountWhatWasReadThere)
{
    // The server counts what Bob writes while the chat is open; the store does not.
    test::awaitTask(sync->markChatRead(QStringLiteral("3")));
    postAs(2, QStringLiteral("3"), QStringLiteral("read while open"));
    ASSERT_TRUE(waitUntil([&] { return chat(3)->lastMessage() == QStringLiteral("read while open"); }));
    ReplyWatch answer(chat3);
    ASSERT_TRUE(refreshChat3Held());
    // Closed before the answer comes, as the server is told what was read.
    sync->markChatInactive(QStringLiteral("3"));
    test::awaitTask(api->getMessagesForChat(QStringLiteral("3"), 1, 0));
    server.releaseAnswers(chat3);
    ASSERT_TRUE(answer.wait());
    EXPECT_EQ(unread(3), 0);
}

TEST_F(SyncEventTest, AChatAnswerAskedBeforeTheChatWasRemovedDoesNotBringItBack)
{
    ASSERT_TRUE(chat(3).has_value());
    ReplyWatch answer(chat3);
    ASSERT_TRUE(refreshChat3Held());
    push(R"({"type":"chat_deleted","data":{"chat_id":3}})");
    ASSERT_TRUE(waitUntil([&] { return !chat(3).has_value(); }));
    server.releaseAnswers(chat3);
    ASSERT_TRUE(answer.wait());
    EXPECT_FALSE(chat(3).has_value());

    // A copy asked for after the removal is stored again (the user joined once more).
    ReplyWatch again(chat3);
    refreshChat3();
    ASSERT_TRUE(again.wait());
    EXPECT_TRUE(chat(3).has_value());
}

TEST_F(SyncEventTest, ALiveMessageWaitingForItsBatchGoesInBeforeASyncAnswerThatHoldsItsEdit)
{
    // The answer is applied in the turn the live message arrives, before the message's batch.
    std::optional<QCoro::Task<bool>> applying;
    const Subscription hook = socket->stream().listen([&](const SocketEvent& e) {
        if (e.type != QLatin1String("new_message") || applying)
            return;
        applying = SyncServiceTestAccess::applySyncData(*sync, R"({"data":{"chats":[],
            "messages":[{"id":"m9","chat_id":"1","sender_id":2,"content":"edited","sent_at":"2026-12-13T10:00:00.000Z"}],
            "sync_at":"2026-12-13T10:00:01.000Z"}})");
    });
    push(
        R"({"type":"new_message","data":{"id":"m9","chat_id":"1","sender_id":2,"content":"as sent","sent_at":"2026-12-13T10:00:00.000Z"}})");
    ASSERT_TRUE(waitUntil(
        [&] { return applying && applying->isReady() && hasMessage(QStringLiteral("1"), QStringLiteral("m9")); }));
    drainEvents();
    EXPECT_EQ(messages(QStringLiteral("1")).at(0).content(), QStringLiteral("edited"));
}

TEST_F(SyncEventTest, ABurstOfALongAnswerIsStoredAPageATurnAndWhole)
{
    // The whole answer at once, as a bursty link hands it over: the window's events get turns
    // between its pages (a zero timer set before it runs with only part of it stored).
    std::string messagesJson;
    constexpr int kCount = 450;
    for (int i = 0; i < kCount; ++i)
        messagesJson += (i ? "," : "") + std::string(R"({"id":"b)") + std::to_string(i) +
                        R"(","chat_id":"1","sender_id":2,"content":"burst","sent_at":"2026-12-13T10:00:00.000Z"})";
    const QByteArray body = QByteArray::fromStdString(R"({"data":{"chats":[],"messages":[)" + messagesJson +
                                                      R"(],"sync_at":"2026-12-13T10:00:01.000Z"}})");
    const auto burstStored = [&] {
        int n = 0;
        for (const Message& m : messages(QStringLiteral("1")))
            n += m.id().startsWith(u'b') ? 1 : 0;
        return n;
    };
    std::optional<int> storedAtTurn;
    QTimer::singleShot(0, [&] { storedAtTurn = burstStored(); });
    EXPECT_TRUE(test::awaitTask(SyncServiceTestAccess::applySyncData(*sync, body)));
    drainEvents();
    ASSERT_TRUE(storedAtTurn.has_value());
    EXPECT_LT(*storedAtTurn, kCount);
    EXPECT_EQ(burstStored(), kCount);
}

TEST_F(SyncEventTest, ReactionsReachTheStoredMessageAndIncompleteOnesAreSkipped)
{
    push(
        R"({"type":"new_message","data":{"id":"41","chat_id":"1","sender_id":2,"content":"hi","sent_at":"2026-12-13T10:00:00.000Z"}})");
    ASSERT_TRUE(waitUntil([&] { return hasMessage(QStringLiteral("1"), QStringLiteral("41")); }));
    const auto reactionsOf41 = [&] {
        QStringList shown;
        for (const Message& m : messages(QStringLiteral("1")))
            if (m.id() == QStringLiteral("41"))
                for (const MessageReaction& r : m.reactions())
                    shown << r.userId() + QLatin1Char(' ') + r.emoji();
        return shown;
    };
    push(R"({"type":"message_reaction","data":{"chat_id":1,"message_id":41,"user_id":3,"emoji":""}})");
    push(R"({"type":"message_reaction","data":{"chat_id":1,"message_id":41,"emoji":"🔥"}})");
    push(R"({"type":"message_reaction","data":{"chat_id":1,"message_id":41,"user_id":3,"emoji":"👍","action":"add"}})");
    ASSERT_TRUE(waitUntil([&] { return reactionsOf41() == QStringList{QStringLiteral("3 👍")}; }))
        << reactionsOf41().join(u',').toStdString();
    push(
        R"({"type":"message_reaction","data":{"chat_id":1,"message_id":"41","user_id":"3","emoji":"👍","action":"remove"}})");
    ASSERT_TRUE(waitUntil([&] { return reactionsOf41().isEmpty(); }));
}

// Ids past 64 bits in live notices, as in live messages: one the reader kept whole names its own
// message or user; a notice naming one the reader could only round (a message, a user or a chat)
// is refused and logged, never landing on another element.
TEST_F(SyncEventTest, LiveNoticesKeepHugeIdsExactlyOrAreRefused)
{
    push(
        R"({"type":"new_message","data":{"id":18446744073709551615,"chat_id":"1","sender_id":2,"content":"a","sent_at":"2026-12-13T10:00:00.000Z"}})");
    push(
        R"({"type":"new_message","data":{"id":18446744073709551614,"chat_id":"1","sender_id":2,"content":"b","sent_at":"2026-12-13T10:00:01.000Z"}})");
    push(
        R"({"type":"new_message","data":{"id":"99999999999999999999999999999","chat_id":"1","sender_id":2,"content":"c","sent_at":"2026-12-13T10:00:02.000Z"}})");
    const QString max = QStringLiteral("18446744073709551615");
    const QString maxLess1 = QStringLiteral("18446744073709551614");
    const QString asText = QStringLiteral("99999999999999999999999999999");
    ASSERT_TRUE(waitUntil([&] { return hasMessage(QStringLiteral("1"), asText); }));
    struct Case {
        const char* frame;
        bool refused;
    } cases[] = {
        {R"({"type":"message_reaction","data":{"chat_id":1,"message_id":18446744073709551615,"user_id":3,"emoji":"👍"}})",
         false},
        {R"({"type":"message_reaction","data":{"chat_id":1,"message_id":18446744073709551614,"user_id":18446744073709551615,"emoji":"🔥"}})",
         false},
        {R"({"type":"message_reaction","data":{"chat_id":1,"message_id":99999999999999999999999999999,"user_id":3,"emoji":"😮"}})",
         true},
        {R"({"type":"message_reaction","data":{"chat_id":1,"message_id":"99999999999999999999999999999","user_id":99999999999999999999999999998,"emoji":"😢"}})",
         true},
        {R"({"type":"message_reaction","data":{"chat_id":12345678901234567890123,"message_id":18446744073709551614,"user_id":2,"emoji":"🎉"}})",
         true},
        {R"({"type":"chat_cleared","data":{"chat_id":100000000000000000000001}})", true},
        // Last: once it is stored, every frame before it has been handled.
        {R"({"type":"message_reaction","data":{"chat_id":"1","message_id":"99999999999999999999999999999","user_id":2,"emoji":"✅"}})",
         false},
    };
    int refused = 0;
    for (const Case& c : cases) {
        push(c.frame);
        refused += c.refused ? 1 : 0;
    }
    const auto reactions = [&] {
        QStringList shown;
        for (const Message& m : messages(QStringLiteral("1")))
            for (const MessageReaction& r : m.reactions())
                shown << m.id() + QLatin1Char(' ') + r.userId() + QLatin1Char(' ') + r.emoji();
        shown.sort();
        return shown;
    };
    ASSERT_TRUE(waitUntil([&] { return !reactions().filter(asText).isEmpty(); }));
    drainEvents();
    const QStringList expected{maxLess1 + QLatin1Char(' ') + max + QStringLiteral(" 🔥"), max + QStringLiteral(" 3 👍"),
                               asText + QStringLiteral(" 2 ✅")};
    EXPECT_EQ(reactions().join(QStringLiteral(", ")).toStdString(), expected.join(QStringLiteral(", ")).toStdString());
    EXPECT_EQ(syncLogs.filter(QStringLiteral("A number too large to keep exactly")).size(), refused)
        << syncLogs.join(QLatin1Char('\n')).toStdString();
}

TEST_F(SyncEventTest, TheSyncPointFollowsAppliedLiveMessagesButNotPastAFailedEvent)
{
    const auto sentAt = [&](const QString& id) {
        for (const Message& m : messages(QStringLiteral("1")))
            if (m.id() == id)
                return std::optional<DateTime>(m.sentAt());
        return std::optional<DateTime>();
    };
    // Just before the message's own time: the next start asks for nothing it already has. The
    // point also stays some seconds behind the server's clock, as estimated from the sync's
    // answer and this device's clock since: a minute passes on the device's clock.
    ScopedFixedClock clock(DateTime::now().addMicroseconds(60'000'000));
    // The moved point is written a moment later, when fake time has passed the write interval.
    auto timers = std::make_shared<FakeScheduler>();
    sync->setScheduler(timers);
    const auto writeDuePoint = [&] {
        timers->advance(SyncPoint::kWriteInterval);
        drainEvents();
    };
    const auto pointBefore = [&](const QString& id) {
        return sentAt(id)->addMilliseconds(-1).toUtc().toIso8601String();
    };
    const QString first = postAs(2, QStringLiteral("1"), QStringLiteral("first"));
    ASSERT_TRUE(waitUntil([&] { return SyncServiceTestAccess::syncPointWriteDue(*sync); }));
    ASSERT_TRUE(sentAt(first));
    EXPECT_NE(lastSyncAt(), pointBefore(first)) << "written only once the interval has passed";
    writeDuePoint();
    EXPECT_EQ(lastSyncAt(), pointBefore(first));

    // A chat refresh that fails: the point waits for a sync to cover it.
    server.respondOnce(QStringLiteral("/api/chats/1"), 500, R"({"error":"down"})");
    push(R"({"type":"chat_updated","data":{"chat_id":1}})");
    ASSERT_TRUE(waitUntil([&] { return !syncLogs.filter(QStringLiteral("Failed to refresh chat 1")).isEmpty(); }));
    const QString held = postAs(2, QStringLiteral("1"), QStringLiteral("held"));
    ASSERT_TRUE(waitUntil([&] { return chat(1)->lastMessage() == QStringLiteral("held"); }));
    drainEvents();
    EXPECT_FALSE(SyncServiceTestAccess::syncPointWriteDue(*sync));
    writeDuePoint();
    EXPECT_EQ(lastSyncAt(), pointBefore(first));

    test::awaitTask(sync->forceSync());
    const std::optional<QString> synced = lastSyncAt();
    EXPECT_NE(synced, pointBefore(first));
    clock.clock().advanceMicroseconds(60'000'000);
    const QString after = postAs(2, QStringLiteral("1"), QStringLiteral("after"));
    ASSERT_TRUE(waitUntil([&] { return SyncServiceTestAccess::syncPointWriteDue(*sync); }));
    writeDuePoint();
    ASSERT_TRUE(sentAt(after));
    EXPECT_EQ(lastSyncAt(), pointBefore(after)) << "after sync point " << synced.value_or(QString()).toStdString();
}

TEST_F(SyncEventTest, ChatAndPinEventsReachTheStore)
{
    // Stale local copies, so a refresh from the server shows.
    for (qint64 id : {1, 2}) {
        Chat::Data stale = chat(id)->data();
        stale.name = QStringLiteral("Stale");
        test::awaitTask(db.upsertChat(Chat(stale)));
    }
    const auto name = [&](qint64 id) { return chat(id) ? chat(id)->name() : QString(); };
    struct Case {
        const char* frame;
        std::function<bool()> stored;
    };
    const Case cases[] = {
        {R"({"type":"chat_created","data":{"id":50,"name":"Fresh","owner_id":1,"type":1,"unread_count":0}})",
         [&] { return name(50) == QStringLiteral("Fresh"); }},
        {R"({"type":"chat_updated","data":{"chat_id":2}})", [&] { return name(2) == QStringLiteral("Riverside"); }},
        {R"({"type":"chat_info_updated","data":{"chat_id":null,"id":"1"}})",
         [&] { return name(1) == QStringLiteral("Old Town"); }},
        {R"({"type":"message_pinned","data":{"id":"p1","chat_id":"1","sender_id":2,"content":"pin me","is_pinned":true,"sent_at":"2026-12-13T10:00:00.000Z"}})",
         [&] {
             const auto list = messages(QStringLiteral("1"));
             return std::any_of(list.begin(), list.end(),
                                [](const Message& m) { return m.id() == QStringLiteral("p1") && m.isPinned(); });
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame);
        push(c.frame);
        EXPECT_TRUE(waitUntil(c.stored));
    }
    EXPECT_TRUE(syncLogs.isEmpty()) << syncLogs.join(QLatin1Char('\n')).toStdString();
}

TEST_F(SyncEventTest, AChatLeftOnAnotherDeviceOrDeletedLeavesTheStoreWithItsMessages)
{
    const QString inRiverside = postAs(2, QStringLiteral("2"), QStringLiteral("river news"));
    const QString inDirect = postAs(2, QStringLiteral("3"), QStringLiteral("just us"));
    ASSERT_TRUE(waitUntil(
        [&] { return hasMessage(QStringLiteral("2"), inRiverside) && hasMessage(QStringLiteral("3"), inDirect); }));
    test::awaitTask(db.saveDraft(QStringLiteral("2"), QStringLiteral("unsent")));

    // Alice leaves Riverside from another client: the server's "chat_updated" is all this one hears.
    test::awaitTask(api->leaveChat(QStringLiteral("2")));
    ASSERT_TRUE(waitUntil([&] { return !chat(2).has_value(); }));
    EXPECT_TRUE(messages(QStringLiteral("2")).isEmpty());
    EXPECT_FALSE(test::awaitTask(db.getDraft(QStringLiteral("2"))).has_value());

    push(R"({"type":"chat_deleted","data":{"chat_id":3}})");
    ASSERT_TRUE(waitUntil([&] { return !chat(3).has_value(); }));
    EXPECT_TRUE(messages(QStringLiteral("3")).isEmpty());
    EXPECT_TRUE(chat(1).has_value());
}

TEST_F(SyncEventTest, DeletingTheLastMessageOrClearingTheHistoryKeepsThePreviewTrue)
{
    const auto preview = [&](qint64 id) { return chat(id)->lastMessage().value_or(QStringLiteral("<none>")); };
    const auto sentAt = [&](const QString& id) {
        for (const Message& m : messages(QStringLiteral("1")))
            if (m.id() == id)
                return m.sentAt().millisecondsSinceEpoch();
        return qint64(-1);
    };
    const QString first = postAs(2, QStringLiteral("1"), QStringLiteral("first"));
    // The second in a later millisecond of the server's clock (the same machine's).
    ASSERT_TRUE(waitUntil([&] { return sentAt(first) >= 0 && QDateTime::currentMSecsSinceEpoch() > sentAt(first); }));
    const QString second = postAs(2, QStringLiteral("1"), QStringLiteral("> @alice: and?\nsecond"));
    ASSERT_TRUE(waitUntil([&] { return preview(1) == QStringLiteral("second"); })) << "a reply by its own text";
    ASSERT_LT(sentAt(first), sentAt(second));
    EXPECT_EQ(chat(1)->lastActivityAt().millisecondsSinceEpoch(), sentAt(second));

    test::awaitTask(api->deleteMessage(second));  // Alice owns the chat
    ASSERT_TRUE(waitUntil([&] { return preview(1) == QStringLiteral("first"); })) << "the newest stored one";
    EXPECT_EQ(chat(1)->lastActivityAt().millisecondsSinceEpoch(), sentAt(first))
        << "the row's time follows the newest one left";

    test::awaitTask(api->clearChatMessages(QStringLiteral("1")));
    ASSERT_TRUE(waitUntil([&] { return preview(1) == QStringLiteral("<none>"); })) << "nothing is left";
}

// A change of a member's role or of the chat's settings moves the server's time of the chat, but
// brings no message: the list keeps showing and ordering the chat by the message its line shows.
TEST_F(SyncEventTest, ARoleOrSettingsChangeKeepsTheListAtTheTimeOfTheMessageItShows)
{
    const QString chat1 = QStringLiteral("1");
    const QString chatPath = QStringLiteral("/api/chats/1");
    const auto sentAt = [&](const QString& chatId, const QString& id) {
        for (const Message& m : messages(chatId))
            if (m.id() == id)
                return m.sentAt().millisecondsSinceEpoch();
        return qint64(-1);
    };
    // Waits until the server's clock (the same machine's) is past `ms`, so what it does next is later.
    const auto after = [](qint64 ms) { return waitUntil([ms] { return QDateTime::currentMSecsSinceEpoch() > ms; }); };
    struct Case {
        const char* what;
        QString line;     // Bob's message
        QString preview;  // the line the list shows for it
        QByteArray method;
        QString path;
        Json body;
    };
    const Case cases[] = {
        {"a role given", QStringLiteral("plain words"), QStringLiteral("plain words"), "PUT",
         QStringLiteral("/api/chats/1/members/3"), Json{{"role", "admin"}}},
        {"a role taken back, after a reply", QStringLiteral("> @alice: and?\nmy answer"), QStringLiteral("my answer"),
         "PUT", QStringLiteral("/api/chats/1/members/3"), Json{{"role", "member"}}},
        {"the settings", QStringLiteral("about the settings"), QStringLiteral("about the settings"), "PUT", chatPath,
         Json{{"name", "Old Town"}, {"color", "#2196F3"}, {"allow_points", false}}},
        {"the lifetime of messages", QStringLiteral("about the lifetime"), QStringLiteral("about the lifetime"),
         "PATCH", QStringLiteral("/api/chats/1/ttl"), Json{{"days", 7}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString id = postAs(2, chat1, c.line);
        ASSERT_TRUE(waitUntil([&] { return chat(1)->lastMessage() == c.preview && sentAt(chat1, id) >= 0; }));
        const qint64 shownAt = sentAt(chat1, id);
        ASSERT_EQ(chat(1)->lastActivityAt().millisecondsSinceEpoch(), shownAt);
        // A later message elsewhere: that chat stays above this one.
        ASSERT_TRUE(after(shownAt));
        const QString elsewhere = postAs(2, QStringLiteral("2"), QStringLiteral("river news"));
        ASSERT_TRUE(waitUntil([&] { return sentAt(QStringLiteral("2"), elsewhere) >= 0; }));
        ASSERT_TRUE(after(sentAt(QStringLiteral("2"), elsewhere)));

        ReplyWatch refresh(chatPath);
        ASSERT_EQ(callAs(1, c.method, c.path, c.body), 200);
        ASSERT_TRUE(refresh.wait());
        ASSERT_GT(test::awaitTask(api->getChatById(chat1)).chat.updatedAt().millisecondsSinceEpoch(),
                  sentAt(QStringLiteral("2"), elsewhere))
            << "the server moved the chat's time";
        // The next sync brings the changed chat again.
        ReplyWatch syncs(QStringLiteral("/api/sync"));
        test::awaitTask(sync->forceSync());
        ASSERT_TRUE(syncs.wait());

        EXPECT_EQ(chat(1)->lastMessage(), c.preview);
        EXPECT_EQ(chat(1)->lastActivityAt().millisecondsSinceEpoch(), shownAt);
        const QList<Chat> list = test::awaitTask(db.getChats());
        QList<qint64> order;
        for (const Chat& listed : list)
            order.push_back(listed.id());
        EXPECT_LT(order.indexOf(2), order.indexOf(1));
        for (qsizetype i = 1; i < list.size(); ++i)
            EXPECT_GE(list[i - 1].lastActivityAt().millisecondsSinceEpoch(),
                      list[i].lastActivityAt().millisecondsSinceEpoch())
                << "the order is that of the times shown";
    }
    EXPECT_TRUE(syncLogs.isEmpty()) << syncLogs.join(QLatin1Char('\n')).toStdString();
}

TEST_F(SyncEventTest, AMessageForAnUnknownChatStoresTheServersCount)
{
    test::awaitTask(db.deleteChat(1));
    const QString content = QStringLiteral("to a chat this device forgot");
    postAs(2, QStringLiteral("1"), content);
    ASSERT_TRUE(waitUntil([&] { return chat(1) && chat(1)->lastMessage() == content; }));
    drainEvents();
    const qint64 server = test::awaitTask(api->getChatById(QStringLiteral("1"))).chat.unreadCount();
    EXPECT_GE(server, 1);
    EXPECT_EQ(unread(1), server);
    const QList<Message> stored = messages(QStringLiteral("1"));
    EXPECT_TRUE(std::any_of(stored.begin(), stored.end(), [&](const Message& m) { return m.content() == content; }))
        << "stored once the chat is";
}

// A live message is stored only for a chat the store holds (or fetched because the user is in it):
// a chat the user is not in, and ids no chat has, leave no rows that a later join would show.
TEST_F(SyncEventTest, LiveMessagesForChatsTheStoreDoesNotHoldLeaveNoRows)
{
    ReplyWatch fetch(QStringLiteral("/api/chats/4"));
    int n = 0;
    for (const char* chatId : {"4", "\"4\"", "\"-5\"", "\"1 OR 1=1\"", "\"12345678901234567890123\""}) {
        const std::string frame = R"({"type":"new_message","data":{"id":"o)" + std::to_string(++n) + R"(","chat_id":)" +
                                  chatId +
                                  R"(,"sender_id":3,"content":"elsewhere","sent_at":"2026-12-13T10:00:00.000Z"}})";
        push(frame.c_str());
    }
    ASSERT_TRUE(fetch.wait());
    push(
        R"({"type":"new_message","data":{"id":"here","chat_id":"1","sender_id":2,"content":"here","sent_at":"2026-12-13T10:00:01.000Z"}})");
    ASSERT_TRUE(waitUntil([&] { return hasMessage(QStringLiteral("1"), QStringLiteral("here")); }));
    drainEvents();
    const auto rows = test::awaitTask(db.database())
                          ->query(QStringLiteral("SELECT COUNT(*) AS n FROM messages WHERE chat_id <> '1'"));
    EXPECT_EQ(rows.at(0).value(QStringLiteral("n")).toInt(), 0);
    EXPECT_FALSE(chat(4).has_value());
}

TEST_F(SyncEventTest, ALiveMessageIsFoldedInTheTurnThatDeliversItsFrame)
{
    // A call posted while the frame is delivered runs in the next turn: the message has left its
    // batch by then.
    std::optional<bool> waitingNextTurn;
    const Subscription hook = socket->stream().listen([&](const SocketEvent& e) {
        if (e.type == QLatin1String("new_message") && !waitingNextTurn)
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [&] { waitingNextTurn = SyncServiceTestAccess::foldWaits(*sync); },
                Qt::QueuedConnection);
    });
    push(
        R"({"type":"new_message","data":{"id":"turn-1","chat_id":"1","sender_id":2,"content":"now","sent_at":"2026-12-13T10:00:00.000Z"}})");
    ASSERT_TRUE(waitUntil([&] { return waitingNextTurn.has_value(); }));
    EXPECT_FALSE(*waitingNextTurn);
    drainEvents();
    EXPECT_TRUE(hasMessage(QStringLiteral("1"), QStringLiteral("turn-1")));
}

TEST_F(SyncEventTest, AFloodOfMessagesIsFoldedInBatchesWithExactCountsWhileTheLoopAnswers)
{
    const qint64 before = unread(1);
    // Every tenth frame repeats the one before it; every hundredth message is Alice's own.
    constexpr int kFrames = 10'000;
    const auto senderOf = [](int id) { return id % 100 == 50 ? 1 : 2; };
    int counted = 0;
    int distinct = 0;
    for (int i = 0; i < kFrames; ++i) {
        const int id = i % 10 == 9 ? i - 1 : i;
        if (id == i) {
            ++distinct;
            counted += senderOf(id) == 2 ? 1 : 0;
        }
    }

    QList<qint64> published;
    Subscription chats = db.chatsStream().listen([&](const QList<Chat>& list) {
        for (const Chat& c : list)
            if (c.id() == 1)
                published << c.unreadCount();
    });
    int turns = 0;
    QTimer ticker;
    ticker.setInterval(0);
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++turns; });
    ticker.start();
    const qint64 start = 1'765'000'000'000;
    for (int i = 0; i < kFrames; ++i) {
        const int id = i % 10 == 9 ? i - 1 : i;
        server.pushFrame(
            1, Json{{"type", "new_message"},
                    {"data",
                     {{"id", "flood-" + std::to_string(id)},
                      {"chat_id", "1"},
                      {"sender_id", senderOf(id)},
                      {"content", "flood " + std::to_string(id)},
                      {"sent_at",
                       DateTime::fromMillisecondsSinceEpoch(start + id, true).toIso8601String().toStdString()}}}});
    }
    ASSERT_TRUE(waitUntil([&] { return unread(1) == before + counted; }, 120'000)) << unread(1);
    drainEvents();
    EXPECT_EQ(unread(1), before + counted);
    int stored = 0;
    for (const Message& m : test::awaitTask(db.getMessages(QStringLiteral("1"), 2 * kFrames)))
        stored += m.id().startsWith(QStringLiteral("flood-")) ? 1 : 0;
    // The counts take every message; the store keeps the chat's newest ones only.
    EXPECT_GE(stored, std::min(distinct, LocalDatabase::kKeptPerChat));
    EXPECT_LE(stored, LocalDatabase::kKeptPerChat + LocalDatabase::kTrimEvery);
    EXPECT_EQ(test::awaitTask(db.getMessages(QStringLiteral("1"), 1)).at(0).id(), QStringLiteral("flood-9998"));
    EXPECT_EQ(chat(1)->lastMessage(), QStringLiteral("flood 9998"));
    // The chat list was published part-way through: the event loop turned between batches.
    EXPECT_TRUE(
        std::any_of(published.begin(), published.end(), [&](qint64 n) { return n > before && n < before + counted; }));
    EXPECT_LT(published.size(), kFrames / 20) << "publications are merged, not one per frame";
    EXPECT_GT(turns, 10);
}

TEST_F(SyncEventTest, PointEvents)
{
    push(
        R"({"type":"point_created","data":{"id":77,"name":"Kiosk","description":"","latitude":52.5,"longitude":13.4,"chat_id":1,"owner_id":2,"is_favorited":true,"favorites_count":4}})");
    const auto favourite = [&]() -> std::optional<Point> {
        for (const Point& p : test::awaitTask(db.getFavoritePoints()))
            if (p.id() == 77)
                return p;
        return std::nullopt;
    };
    ASSERT_TRUE(waitUntil([&] { return favourite().has_value(); }));
    push(R"({"type":"point_favorite_removed","data":{"point_id":"77","favorites_count":3}})");
    ASSERT_TRUE(waitUntil([&] { return !favourite().has_value(); }));
    push(R"({"type":"point_favorite_added","data":{"id":77}})");
    ASSERT_TRUE(waitUntil([&] { return favourite().has_value(); }));
    EXPECT_EQ(favourite()->favoritesCount(), 0);
    // Another member's edit carries their own favourite flag and count: this user's stay.
    push(
        R"({"type":"point_updated","data":{"id":77,"name":"Kiosk by the bridge","description":"","latitude":52.5,"longitude":13.4,"chat_id":1,"owner_id":2,"is_favorited":false,"favorites_count":1}})");
    ASSERT_TRUE(waitUntil([&] { return favourite() && favourite()->name() == QStringLiteral("Kiosk by the bridge"); }));
    EXPECT_EQ(favourite()->favoritesCount(), 0);
    push(R"({"type":"point_deleted","data":{"point_id":77.0}})");
    ASSERT_TRUE(waitUntil([&] { return !favourite().has_value(); }));
    push(R"({"type":"point_updated","data":{"id":"not a point"}})");
    ASSERT_TRUE(waitUntil([&] { return !syncLogs.isEmpty(); }));
    EXPECT_TRUE(syncLogs[0].startsWith(QStringLiteral("[SyncService] Failed to upsert point: ")));
}

}  // namespace
}  // namespace zelmo::test
