/*
 * Drives a chat screen's controller, and in some cases the whole widget, against recording fakes,
 * and checks what reaches the server, the store and the navigator. The fixture passes the fakes in
 * through deps() and context(), while the store is the real one from StoreTest. Timers end only
 * when a case fires them, so a pause is checked by its delay and not waited for. A typical case
 * sets up the fakes, starts a controller, waits for a phase or state, acts, drains the event loop
 * and compares the recorded calls.
 */
#include "core/async/completer.h"
#include "core/stream/broadcast.h"
#include "data/datasources/socket_data_source.h"
#include "domain/repositories/chat_actions_repository.h"
#include "domain/repositories/direct_message_repository.h"
#include "domain/usecases/get_chat_by_username_usecase.h"
#include "domain/usecases/get_chat_info_usecase.h"
#include "presentation/bloc/chat_info/chat_info_bloc.h"
#include "presentation/pages/chat/chat_presence.h"
#include "presentation/pages/chat/chat_screen_controller.h"
#include "presentation/pages/chat/composer_rules.h"
#include "support/await_task.h"
#include "support/event_loop.h"
#include "support/fake_scheduler.h"
#include "support/recording_navigator.h"
#include "unit/chat/chat_test_support.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace zelmo;
using zelmo::test::drainEvents;
using zelmo::test::FakeMessageRepository;
using zelmo::test::waitUntil;

namespace {

Json parse(const char* text)
{
    return Json::parse(text);
}

// The realtime channel and the chat list's marks as the screen asked for them.
class RecordingPresence final : public ChatPresence {
public:
    QStringList joined, left, readMarks, inactive, serverReads;

    void join(QString chatId) override { joined << chatId; }
    void leave(QString chatId) override { left << chatId; }
    void markRead(QString chatId) override { readMarks << chatId; }
    void markInactive(QString chatId) override { inactive << chatId; }
    // Kept apart from readMarks because the two marks follow different rules: the local one is set
    // on arriving at the newest end, the server's after a pause. The co_return is what makes this
    // body a coroutine, so it yields a finished task.
    QCoro::Task<> markReadOnServer(QString chatId) override
    {
        serverReads << chatId;
        co_return;
    }
};

// The server's side of the viewer's actions: records each request ("delete m7", "pin m7+",
// "add m1 🔥", "context p2", "block 2", "start 2") and refuses it with `failure` while one is set.
// Reactions wait for `reactionGate` when one is set; a direct chat's start answers a turn later.
class RecordingChatActions final : public ChatActionsRepository {
public:
    QStringList calls;
    // Looked at after the call is recorded, so a refused request still shows up in `calls`.
    // getMessageContext does not look at it; its failure is set through contextOffset.
    std::optional<QString> failure;
    std::shared_ptr<Completer<bool>> reactionGate;
    std::optional<qint64> contextOffset = 130;  // none: the context request fails

    // Not a coroutine itself: it builds the text and hands on the task of request(), which takes
    // its string by value, so the text lives in that coroutine's frame.
    QCoro::Task<> deleteMessage(QString messageId) override { return request(QStringLiteral("delete ") + messageId); }
    QCoro::Task<> pinMessage(QString messageId, bool pinned) override
    {
        return request(QStringLiteral("pin ") + messageId + (pinned ? QStringLiteral("+") : QStringLiteral("-")));
    }
    QCoro::Task<> reportMessage(QString messageId, QString reason) override
    {
        return request(QStringLiteral("report ") + messageId + QLatin1Char(' ') + reason);
    }
    QCoro::Task<> addReaction(QString messageId, QString emoji) override
    {
        return react(QStringLiteral("add ") + messageId + QLatin1Char(' ') + emoji);
    }
    QCoro::Task<> removeReaction(QString messageId, QString emoji) override
    {
        return react(QStringLiteral("remove ") + messageId + QLatin1Char(' ') + emoji);
    }
    QCoro::Task<qint64> getMessageContext(QString messageId, QString) override
    {
        calls << QStringLiteral("context ") + messageId;
        // Thrown inside a coroutine, the exception is kept in the task and reaches the caller when
        // it awaits.
        if (!contextOffset)
            throw AppException(QStringLiteral("no context"));
        co_return *contextOffset;
    }
    QCoro::Task<Chat> startDirectChat(qint64 userId) override
    {
        calls << QStringLiteral("start %1").arg(userId);
        // The suspension leaves a moment in which the first message is still being sent, which the
        // double Enter case needs.
        co_await test::NextTurn{};  // answered later, as a server does
        if (failure)
            throw AppException(*failure);
        co_return test::makeChat(77, 2000);
    }
    QCoro::Task<> blockUser(qint64 userId) override { return request(QStringLiteral("block %1").arg(userId)); }

    // These have no co_ keyword, so they are plain functions: the exception leaves at the call
    // itself, and no task is returned. A case that reaches one of them by mistake fails there.
    QCoro::Task<QList<FoundUser>> searchUsers(QString) override { throw unused(); }
    QCoro::Task<QList<LeaderboardEntry>> getChatLeaderboard(QString) override { throw unused(); }
    QCoro::Task<ReferralInvite> createReferralInvite(QString) override { throw unused(); }
    QCoro::Task<> leaveChat(QString) override { throw unused(); }
    QCoro::Task<> setChatNotifications(QString, bool) override { throw unused(); }
    QCoro::Task<> clearChatMessages(QString) override { throw unused(); }

private:
    static AppException unused() { return AppException(QStringLiteral("not used here")); }
    // A QCoro task starts running when it is called, so the call is recorded at once, even before
    // the returned task is awaited.
    QCoro::Task<> request(QString call)
    {
        calls << call;
        if (failure)
            throw AppException(*failure);
        co_return;
    }
    QCoro::Task<> react(QString call)
    {
        calls << call;
        // The local copy keeps the gate alive while this call waits on it, since a case puts a new
        // gate into reactionGate before it opens the old one. `failure` is read only after the
        // gate opens, so the answer is the one set at that moment.
        if (const std::shared_ptr<Completer<bool>> gate = reactionGate)
            co_await gate->future();
        if (failure)
            throw AppException(*failure);
    }
};

// The chat's information from the test's lookup; joins counted, held by `joinGate` when one is
// set (the first join takes it) and refused with `joinFailure` while one is set.
class JoiningChatRepository final : public test::LookupChatRepository {
public:
    using LookupChatRepository::LookupChatRepository;
    int joins = 0;
    std::optional<QString> joinFailure;
    std::shared_ptr<Completer<bool>> joinGate;

    QCoro::Task<> joinChatAsMember(QString) override
    {
        ++joins;
        // Taking the gate out of the field means that a later join finds none and answers without
        // waiting. joinFailure is read after the wait, so it can still be changed while the join
        // is held.
        if (const std::shared_ptr<Completer<bool>> gate = std::exchange(joinGate, nullptr))
            co_await gate->future();
        if (joinFailure)
            throw AppException(*joinFailure);
    }
};

// A direct chat's sent texts.
class RecordingDirectMessages final : public DirectMessageRepository {
public:
    // Only the text is kept. The recipient is left out, as the cases read these as what was sent
    // in the one direct chat they open.
    QStringList texts;

    QCoro::Task<Message> sendText(qint64, QString text) override
    {
        texts << text;
        co_return Message();
    }
};

// Everything a controller touches, rebuilt for each case. The controller gets a plain pointer to
// `events` and to the store, so these have to outlive it; they do, because the cases hold their
// controllers as locals that end before the fixture does. The fakes are shared pointers, so a case
// can change their answers while a controller is running.
class ChatScreenControllerTest : public test::StoreTest {
protected:
    std::shared_ptr<test::RecordingNavigator> nav = std::make_shared<test::RecordingNavigator>();
    // How often the chat left the screen (a narrow window goes back).
    int closed() const
    {
        return int(std::count_if(nav->calls.begin(), nav->calls.end(),
                                 [](const auto& c) { return c.kind == QLatin1String("pop"); }));
    }
    // The same id goes into the actions' userId, so a sender, a reaction or a ban with id 9 is the
    // viewer's own.
    static constexpr qint64 kViewer = 9;

    std::shared_ptr<FakeMessageRepository> repo = std::make_shared<FakeMessageRepository>();
    // The draft's, the delete's and the read mark's pauses end when a test says so.
    std::shared_ptr<test::FakeScheduler> timers = std::make_shared<test::FakeScheduler>();
    Broadcast<SocketEvent> events;
    std::shared_ptr<RecordingPresence> presence = std::make_shared<RecordingPresence>();
    std::shared_ptr<RecordingChatActions> server = std::make_shared<RecordingChatActions>();
    std::shared_ptr<RecordingDirectMessages> direct = std::make_shared<RecordingDirectMessages>();
    // Counted in makeChatBloc, to show that a repeated update of the chat does not build a second
    // bloc.
    int blocsMade = 0;
    int loads = 0;
    // The chat's information (`chat` and `actions` as they are when asked) and the joins.
    std::shared_ptr<JoiningChatRepository> chats =
        std::make_shared<JoiningChatRepository>([this](QString) -> QCoro::Task<ChatWithActions> {
            ++loads;
            co_return ChatWithActions{chat, actions};
        });
    // Declared after the repository whose lambda reads it. That holds because the lambda runs only
    // when information is asked for, long after construction; a case can therefore replace `chat`
    // or `actions` up to the moment it opens the screen.
    Chat chat = test::makeChat(5, 2000, QStringLiteral("Old Town"));
    ChatActions actions;

    // Each page request is answered at once with an empty page, so a chat is loaded without
    // further help. A case that needs the loading state sets autoPage to nullptr and answers
    // through pageCalls. The viewer begins as a member who may write.
    void SetUp() override
    {
        StoreTest::SetUp();
        repo->autoPage = [](qint64, qint64) { return QList<Message>{}; };
        ChatActions::Data a;
        a.role = ChatRole::member;
        a.canWrite = true;
        a.userId = kViewer;
        actions = ChatActions(a);
    }

    // Calls the test left waiting fail, and what they start ends, before the store goes.
    void TearDown() override
    {
        repo->endPending();
        drainEvents();
    }

    // Each call gives a new set of dependencies over the same fakes, so two screens opened in one
    // case share the server, the store and the recorded calls. The two factories capture the
    // fixture and build a fresh bloc on every call.
    ChatScreenDeps deps()
    {
        ChatScreenDeps d;
        d.store = &store;
        d.makeChatInfoBloc = [this] {
            return std::make_shared<ChatInfoBloc>(std::make_shared<GetChatInfoUsecase>(chats),
                                                  std::make_shared<GetChatByUsernameUsecase>(chats), store);
        };
        d.makeChatBloc = [this](QString id, bool isDirect) {
            ++blocsMade;
            return std::make_shared<ChatBloc>(id, std::make_shared<GetChatMessagesUsecase>(repo),
                                              std::make_shared<SendMessageUsecase>(repo), store, ChatBloc::DirectSend(),
                                              isDirect);
        };
        d.socketEvents = &events;
        d.presence = presence;
        d.actions = server;
        d.chats = chats;
        d.directMessages = direct;
        return d;
    }
    PageContext context() { return PageContext{.navigator = nav, .scheduler = timers}; }

    // Opens a chat and returns once it has left the loading phase. The extra drain lets work
    // queued by that change land, so that a case does not take it for the effect of its own
    // action. The wait is an EXPECT because gtest's ASSERT macros need a function returning void.
    std::unique_ptr<ChatScreenController> open(ChatScreenArgs args = {QStringLiteral("5"), std::nullopt})
    {
        auto c = std::make_unique<ChatScreenController>(context(), deps(), std::move(args));
        c->start();
        EXPECT_TRUE(waitUntil([&] { return c->phase() != ChatScreenController::Phase::loading; }));
        drainEvents();
        return c;
    }
    // Null while there is no bloc yet or its state is another one. The pointer leads into the
    // bloc's current state, so the cases ask again after each change and do not keep it.
    static const ChatLoaded* loadedOf(const ChatScreenController& c)
    {
        return c.chatBloc() ? std::get_if<ChatLoaded>(&c.chatBloc()->state()) : nullptr;
    }
    // Reads the store and not the controller, and is empty when the chat has no draft, which is
    // how deletion is checked.
    std::optional<QString> storedDraft() { return run(store.getDraft(QStringLiteral("5"))); }
};

}  // namespace

TEST_F(ChatScreenControllerTest, ARepeatedChatUpdateMakesOneContainerAndOneJoin)
{
    auto c = open({QStringLiteral("5"), std::nullopt});
    EXPECT_EQ(c->title(), QStringLiteral("Old Town"));
    ASSERT_TRUE(c->chatBloc());
    // The stored chat changes its title and its time from 2000 to 3000 but carries no actions. The
    // new title proves that the update arrived; only then do the counts of one below mean that it
    // caused no second bloc, join or read mark.
    run(store.upsertChat(test::makeChat(5, 3000, QStringLiteral("New Town"))));
    ASSERT_TRUE(waitUntil([&] { return c->title() == QStringLiteral("New Town"); }));
    EXPECT_EQ(blocsMade, 1);
    EXPECT_EQ(presence->joined, QStringList{QStringLiteral("5")});
    EXPECT_EQ(presence->readMarks, QStringList{QStringLiteral("5")});
    EXPECT_TRUE(c->actions().canWrite()) << "a store update keeps the actions";

    // Stopping gives back what starting took: one leave and one inactive mark for the chat joined
    // above.
    c->stop();
    EXPECT_EQ(presence->left, QStringList{QStringLiteral("5")});
    EXPECT_EQ(presence->inactive, QStringList{QStringLiteral("5")});
}

TEST_F(ChatScreenControllerTest, RealtimeEventsOfOtherChatsAreIgnored)
{
    auto c = open();
    ASSERT_TRUE(waitUntil([&] { return loadedOf(*c) != nullptr; }));
    // The two messages differ in id, text and chat, and only the second belongs to chat 5.
    // Published as events, neither may reach the list or the store; written to the store, both are
    // there but only m2 belongs in this chat's list.
    const char* other =
        R"({"id":"m1","chat_id":"99","sender_id":3,"content":"elsewhere","sent_at":"2023-11-14T22:13:00Z"})";
    const char* mine = R"({"id":"m2","chat_id":"5","sender_id":3,"content":"here","sent_at":"2023-11-14T22:13:00Z"})";
    events.publish(SocketEvent::decode(QStringLiteral("new_message"), parse(other)));
    events.publish(SocketEvent::decode(QStringLiteral("new_message"), parse(mine)));
    drainEvents();
    // Live messages reach the list through the store, which the sync service fills.
    EXPECT_TRUE(loadedOf(*c)->messages.isEmpty());
    EXPECT_TRUE(run(store.getMessages(QStringLiteral("5"))).isEmpty());
    run(store.insertMessages({Message::fromJson(parse(other)), Message::fromJson(parse(mine))}));
    ASSERT_TRUE(waitUntil([&] { return loadedOf(*c)->messages.size() == 1; }));
    EXPECT_EQ(loadedOf(*c)->messages.first().id(), QStringLiteral("m2"));

    // Here the chat id is a number, where the messages above have it as a string. No user is
    // named, which in chat 5 would mean the viewer, so the chat id alone is what keeps this ban
    // away.
    events.publish(SocketEvent::decode(QStringLiteral("user_banned"), parse(R"({"chat_id":99,"is_permanent":true})")));
    drainEvents();
    EXPECT_FALSE(c->actions().isBanned());
}

TEST_F(ChatScreenControllerTest, BanEventsChangeOnlyTheViewersActions)
{
    // Ids come as numbers or as strings, and both have to match. A ban that names no user is meant
    // for the viewer, and one without is_permanent counts as temporary. A permanent ban gives the
    // role banned, a temporary one the role viewer, and neither may write. User 12 is not the
    // viewer, so that row leaves the member's role alone.
    struct Case {
        const char* what;
        const char* data;
        ChatRole role;
        bool banned;
    } cases[] = {
        {"permanent, no user named", R"({"chat_id":5,"is_permanent":true,"reason":"spam"})", ChatRole::banned, true},
        {"temporary, the viewer", R"({"chat_id":"5","user_id":9,"is_permanent":false})", ChatRole::viewer, true},
        {"no permanence given", R"({"chat_id":5,"user_id":"9"})", ChatRole::viewer, true},
        {"another member", R"({"chat_id":5,"user_id":12,"is_permanent":true})", ChatRole::member, false},
    };
    for (const Case& k : cases) {
        auto c = open();
        events.publish(SocketEvent::decode(QStringLiteral("user_banned"), parse(k.data)));
        drainEvents();
        EXPECT_EQ(c->actions().role(), k.role) << k.what;
        EXPECT_EQ(c->actions().isBanned(), k.banned) << k.what;
        EXPECT_EQ(c->actions().userId(), std::optional<qint64>(kViewer)) << k.what;
        ASSERT_TRUE(c->chatInfoBloc() && c->chatInfoBloc()->loaded()) << k.what;
        // The bloc holds its own copy of the actions. If only the controller's copy changed, the
        // next publication of the chat's information could bring the old role back.
        EXPECT_EQ(c->chatInfoBloc()->loaded()->actions.role(), k.role) << k.what << ": the information follows";
        if (k.banned) {
            EXPECT_FALSE(c->actions().canWrite()) << k.what;
            // Lifting the ban brings back the role and the right to write that the viewer had
            // before it, for permanent and temporary bans alike.
            events.publish(SocketEvent::decode(QStringLiteral("user_unbanned"), parse(R"({"chat_id":5,"user_id":9})")));
            drainEvents();
            EXPECT_EQ(c->actions().role(), ChatRole::member) << k.what;
            EXPECT_TRUE(c->actions().canWrite()) << k.what;
        }
    }
    EXPECT_EQ(bannedActions(actions, true, QStringLiteral("r"), std::nullopt).banReason(), QStringLiteral("r"));
}

TEST_F(ChatScreenControllerTest, DraftsAreRestoredWithoutSavingAndSavedAfterAPause)
{
    run(store.saveDraft(QStringLiteral("5"), QStringLiteral("half a thought")));
    auto c = open();
    ASSERT_TRUE(waitUntil([&] { return c->draft().text() == QStringLiteral("half a thought"); }));
    // The draft was stored at kNow. Moving the clock on by 5 s means that a second write would
    // leave a later updated_at, so the unchanged time below proves that none took place.
    clock.clock().advanceMicroseconds(5'000'000);
    EXPECT_EQ(timers->pendingCount(), 0) << "a restored draft is not saved again";
    drainEvents();
    // The restored text was not written again (its time would have moved).
    auto db = raw();
    auto row = db->prepare(QStringLiteral("SELECT updated_at FROM drafts WHERE chat_id = '5'"));
    ASSERT_TRUE(row.step());
    EXPECT_EQ(row.int64(0), kNow);

    // Two edits within one pause leave a single timer, and it saves the latest text. Firing it by
    // hand stands for the 400 ms running out.
    c->draft().edit(QStringLiteral("a whole"));
    c->draft().edit(QStringLiteral("a whole thought"));
    drainEvents();
    EXPECT_EQ(storedDraft(), QStringLiteral("half a thought")) << "not before the pause";
    ASSERT_EQ(timers->pendingCount(), 1) << "typing again restarts the pause";
    EXPECT_EQ(timers->entries.back()->delay, std::chrono::milliseconds(400));
    ASSERT_TRUE(timers->fire());
    ASSERT_TRUE(waitUntil([&] { return storedDraft() == QStringLiteral("a whole thought"); }));

    // Text of spaces only counts as no draft: the stored one is deleted and not replaced by
    // blanks.
    c->draft().edit(QStringLiteral("   "));
    ASSERT_TRUE(timers->fire());
    ASSERT_TRUE(waitUntil([&] { return !storedDraft(); })) << "blank text deletes the draft";

    // Stopping inside the pause has to do two things: cancel the timer, so that nothing fires for
    // a closed screen, and save at once, or the last words would be lost.
    c->draft().edit(QStringLiteral("last words"));
    c->stop();
    EXPECT_EQ(timers->pendingCount(), 0);
    drainEvents();
    EXPECT_EQ(storedDraft(), QStringLiteral("last words")) << "saved on close within the pause";
}

// A draft typed before sign-out never reaches the next account's store, whichever way its save
// comes: the pause ending, or the screen closing after the store was emptied.
TEST_F(ChatScreenControllerTest, ADraftTypedBeforeSignOutIsNotKeptForTheNextAccount)
{
    // The store is emptied after typing and before the save. In the first round the timer fires
    // while the screen is open; in the second it is still pending when stop() comes, which would
    // otherwise save as in the case above.
    for (const bool pauseEnds : {true, false}) {
        auto c = open();
        c->draft().edit(QStringLiteral("for the old account"));
        run(store.clearAll());
        if (pauseEnds) {
            ASSERT_TRUE(timers->fire());
        }
        c->stop();
        c.reset();
        drainEvents();
        EXPECT_FALSE(storedDraft()) << (pauseEnds ? "after the pending save fired" : "after the screen closed");
        // Counts the rows of the whole table, so a draft written under another chat's id would be
        // noticed too.
        auto rows = raw()->query(QStringLiteral("SELECT COUNT(*) AS n FROM drafts"));
        EXPECT_EQ(rows.at(0).value(QStringLiteral("n")).toInt(), 0);
    }
}

TEST_F(ChatScreenControllerTest, OpeningAtAMessageLoadsTheWindowAroundIt)
{
    // An offset counts back from the newest message. A message at 130 is asked for from 105, so
    // that 25 newer ones come with it; one at 10 would give -15 and is asked for from 0. When the
    // context request fails, the newest page is loaded, also at 0.
    struct Case {
        std::optional<qint64> offset;
        std::optional<qint64> requested;  // the page's offset; none: the newest page
    } cases[] = {{130, 105}, {10, 0}, {std::nullopt, 0}};
    for (const Case& k : cases) {
        server->contextOffset = k.offset;
        std::vector<qint64> offsets;
        // Replaces the fixture's answer with one that notes each offset. Only the first matters,
        // because later requests may follow as the list fills.
        repo->autoPage = [&offsets](qint64, qint64 offset) {
            offsets.push_back(offset);
            return QList<Message>{};
        };
        auto c = open({QStringLiteral("5"), QStringLiteral("Old Town"), QStringLiteral("m130")});
        ASSERT_TRUE(waitUntil([&] { return !offsets.empty(); }));
        EXPECT_EQ(offsets.front(), *k.requested);
        // Only a window that starts above 0 leaves newer messages outside it, and hasNewer has to
        // say so. For 130 there are 105 of them.
        if (k.offset && *k.offset > 25) {
            EXPECT_TRUE(loadedOf(*c) && loadedOf(*c)->hasNewer);
        }
    }
}

TEST_F(ChatScreenControllerTest, TheFirstDirectMessageIsKeptUntilTheChatTakesIt)
{
    // A peer without a chat so far: the id "dm-2" is a stand-by for user 2, and the screen settles
    // in directEmpty, not in loaded, until a chat has been started.
    ChatScreenArgs args{QStringLiteral("dm-2"), QStringLiteral("Bob"), std::nullopt, 2,
                        ChatMode::direct,       QStringLiteral("bob")};
    server->failure = QStringLiteral("no");
    auto c = std::make_unique<ChatScreenController>(context(), deps(), args);
    c->start();
    ASSERT_TRUE(waitUntil([&] { return c->phase() == ChatScreenController::Phase::directEmpty; }));
    EXPECT_EQ(c->title(), QStringLiteral("Bob"));

    QSignalSpy cleared(&c->draft(), &ChatDraft::cleared);
    QSignalSpy snack(&c->outbox(), &ChatOutbox::firstMessageFailed);
    QSignalSpy started(&c->outbox(), &ChatOutbox::directChatStarted);
    // Sending is two steps, starting the chat and then sending the text into it. The refusal hits
    // the first step, so no text goes out, the failure is told once and the draft is not cleared.
    test::awaitTask(c->outbox().sendFirstDirectMessage(QStringLiteral("  hi Bob  ")));
    EXPECT_EQ(snack.size(), 1);
    EXPECT_EQ(snack.first().first().toString(), QStringLiteral("Не удалось отправить сообщение"));
    EXPECT_EQ(cleared.size(), 0) << "the typed text stays";
    EXPECT_TRUE(direct->texts.isEmpty());

    server->failure.reset();
    QSignalSpy running(&c->outbox(), &ChatOutbox::firstMessageSendingChanged);
    // The first call runs up to the server's delayed answer and returns with its task unfinished,
    // so the sending flag is already set when the second call comes. That one ends without
    // sending, which leaves one text, one start and exactly two changes of the flag, on and off.
    auto first = c->outbox().sendFirstDirectMessage(QStringLiteral("  hi Bob  "));
    EXPECT_TRUE(c->outbox().isSendingFirstMessage());
    test::awaitTask(c->outbox().sendFirstDirectMessage(QStringLiteral("  hi Bob  ")));  // a double Enter
    test::awaitTask(std::move(first));
    EXPECT_FALSE(c->outbox().isSendingFirstMessage());
    ASSERT_EQ(running.size(), 2);
    EXPECT_TRUE(running.at(0).at(0).toBool());
    EXPECT_FALSE(running.at(1).at(0).toBool());
    // The spaces around the typed text are trimmed before it is sent.
    EXPECT_EQ(direct->texts, QStringList{QStringLiteral("hi Bob")}) << "sent once, in the new chat";
    ASSERT_EQ(started.size(), 1);
    // The id is that of the chat the server made, 77, and no longer "dm-2", so the listener can
    // open the real chat.
    EXPECT_EQ(started.first().first().toString(), QStringLiteral("77"));
    EXPECT_EQ(cleared.size(), 1);
}

TEST_F(ChatScreenControllerTest, TheChatIsMarkedReadOncePerArrivalAtTheNewestEnd)
{
    auto c = open();
    ASSERT_TRUE(waitUntil([&] { return loadedOf(*c) != nullptr; }));
    // Opening the chat has already marked it read once, so that mark is cleared to count the
    // arrivals alone.
    presence->readMarks.clear();
    // 0 and 40 are still at the newest end where the chat opened, so they mark nothing. 500 and
    // 900 are away from it, 60 arrives, and 10 stays. 300 leaves again and 80 arrives a second
    // time, which makes two marks.
    for (qreal offset : {0.0, 40.0, 500.0, 900.0, 60.0, 10.0, 300.0, 80.0})
        c->readingPosition().onScroll(offset, 5000);
    EXPECT_EQ(presence->readMarks.size(), 2) << "on arriving at 60 and again at 80";
}

TEST_F(ChatScreenControllerTest, OthersMessagesAreToldReadToTheServerOnceThingsAreQuiet)
{
    auto c = open();
    ASSERT_TRUE(waitUntil([&] { return loadedOf(*c) != nullptr; }));
    // Publishes a message event only and writes nothing to the store, so what follows comes from
    // the socket path.
    const auto arrive = [&](const char* id, qint64 sender) {
        events.publish(SocketEvent::decode(QStringLiteral("new_message"), Json{{"id", id},
                                                                               {"chat_id", "5"},
                                                                               {"sender_id", sender},
                                                                               {"content", "hi"},
                                                                               {"sent_at", "2023-11-14T22:13:00Z"}}));
        drainEvents();
    };
    arrive("own", kViewer);
    EXPECT_EQ(timers->pendingCount(), 0) << "the viewer's own message is no news to the server";
    // The second message restarts the 2000 ms pause of the first, so a burst of messages costs the
    // server one request.
    arrive("a", 3);
    arrive("b", 3);
    ASSERT_EQ(timers->pendingCount(), 1) << "each message restarts the pause";
    EXPECT_EQ(timers->entries.back()->delay, std::chrono::milliseconds(2000));
    ASSERT_TRUE(timers->fire());
    EXPECT_EQ(presence->serverReads, QStringList{QStringLiteral("5")});

    // Scrolled away when the pause ends: told on the way back to the newest end.
    arrive("c", 3);
    // The pause ends while the viewer is reading further back, so nothing is told, but the debt
    // stays: the count is still 1 after the timer and becomes 2 on scrolling back, without another
    // message or timer.
    c->readingPosition().onScroll(500, 5000);
    ASSERT_TRUE(timers->fire());
    EXPECT_EQ(presence->serverReads.size(), 1);
    c->readingPosition().onScroll(0, 5000);
    EXPECT_EQ(presence->serverReads.size(), 2);

    // Closing at the newest end tells what is still unread.
    arrive("d", 3);
    // stop() does not wait for the pause. It cancels the timer and tells the server itself, as the
    // viewer is at the newest end and "d" is still owed.
    c->stop();
    EXPECT_EQ(presence->serverReads.size(), 3);
    EXPECT_EQ(timers->pendingCount(), 0);
}

TEST_F(ChatScreenControllerTest, ReactionEventsToggleOneUsersEmoji)
{
    Message::Data d = test::makeMessage(QStringLiteral("m"), QStringLiteral("5"), kNow).data();
    // User 3 has 👍 and user 4 has 🔥. Each check below starts again from this message, since
    // applyReactionEvent returns a list and leaves the message as it was.
    d.reactions = {MessageReaction({QStringLiteral("m"), QStringLiteral("3"), QStringLiteral("👍"), test::ms(1)}),
                   MessageReaction({QStringLiteral("m"), QStringLiteral("4"), QStringLiteral("🔥"), test::ms(2)})};
    const Message m(d);
    const auto emojis = [](const QList<MessageReaction>& list) {
        QStringList out;
        for (const MessageReaction& r : list)
            out << r.userId() + r.emoji();
        return out;
    };
    // A user has at most one reaction. Removing takes away that user's own and leaves user 4's;
    // adding the same emoji again does not double it; adding 😂 drops the old 👍 and puts the new
    // one at the end.
    EXPECT_EQ(emojis(applyReactionEvent(m, "3", "👍", "remove", test::ms(5))), QStringList{"4🔥"});
    EXPECT_EQ(emojis(applyReactionEvent(m, "3", "👍", "add", test::ms(5))), (QStringList{"3👍", "4🔥"}));
    EXPECT_EQ(emojis(applyReactionEvent(m, "3", "😂", "add", test::ms(5))), (QStringList{"4🔥", "3😂"}));
}

namespace {

// A conversation with runs of two people and the viewer, a reply, a system message and pins.
QList<Message> conversation(qint64 newestMs)
{
    // A null argument leaves the optional field unset and not empty, so the pictures also show a
    // sender without an emoji (Anna) and one without a username (the viewer). Names and emoji are
    // UTF-8, so they need fromUtf8.
    const auto sender = [](qint64 id, const char* name, const char* username, const char* emoji, const char* color) {
        MessageSender::Data s;
        s.id = id;
        s.name = QString::fromUtf8(name);
        if (username)
            s.username = QString::fromLatin1(username);
        if (emoji)
            s.avatarEmoji = QString::fromUtf8(emoji);
        if (color)
            s.avatarColor = QString::fromLatin1(color);
        return MessageSender(s);
    };
    struct Line {
        qint64 sender;
        const char* text;
        bool pinned = false;
        MessageType type = MessageType::text;
        MessageStatus status = MessageStatus::sent;
    };
    // Written oldest first. The lines cover two messages in a row by one person, a system line
    // without a sender, a quoted reply, a text long enough to wrap and a failed message. The first
    // and the sixth are pinned.
    const std::vector<Line> lines = {
        {2, "Market opens at nine tomorrow, the stalls along the river are back", true},
        {2, "Bring cash, the card readers were down last week"},
        {3, "Who is coming to the square later?"},
        {1, "Square claimed near the old bridge", false, MessageType::system},
        {9, "I will be there around six 🙂"},
        {9, "> @anna: Who is coming to the square later?\nCount me in, and Bob too", true},
        {3, "Great! Long messages wrap inside the bubble and never run past its share of the window width, "
            "which keeps the conversation readable on wide screens."},
        {9, "On my way", false, MessageType::text, MessageStatus::failed},
    };
    QList<Message> list;
    // The loop adds two minutes before it uses the time, so with 8 lines the first is sent 14
    // minutes before newestMs and the last exactly at it. Prepending then gives the list newest
    // first, from c7 down to c0.
    qint64 t = newestMs - qint64(lines.size()) * 120'000;
    int n = 0;
    for (const Line& line : lines) {
        Message::Data d;
        d.id = QStringLiteral("c%1").arg(n++);
        d.chatId = QStringLiteral("5");
        d.senderId = line.sender;
        d.content = QString::fromUtf8(line.text);
        d.type = line.type;
        d.isPinned = line.pinned;
        d.status = line.status;
        d.sentAt = test::ms(t += 120'000);
        if (line.sender == 2)
            d.sender = sender(2, "Bob", "bob", "🦊", "#E53935");
        else if (line.sender == 3)
            d.sender = sender(3, "Anna", "anna", nullptr, "#1E88E5");
        else if (line.sender == 9)
            d.sender = sender(9, "Me", nullptr, "😎", "#43A047");
        list.prepend(Message(d));
    }
    return list;
}

}  // namespace

#include "core/theme/app_theme.h"
#include <QApplication>
#include "texts/l10n/app_localizations.h"
#include "presentation/pages/chat/chat_screen.h"
#include "presentation/pages/chat/message_list_model.h"
#include "presentation/pages/chat/message_list_view.h"

#include <QDir>
#include <QLabel>

TEST_F(ChatScreenControllerTest, ScreenshotsOfAConversation)
{
    // The chat is completed before any screen opens, because its information is read from `chat`
    // at that time. Its pins are picked from the same messages that the list shows.
    Chat::Data cd = chat.data();
    cd.color = QStringLiteral("#4CAF50");
    cd.icon = QStringLiteral("🏰");
    cd.memberCount = 12;
    cd.background = 2;
    const QList<Message> messages = conversation(kNow - 60'000);
    for (const Message& m : messages)
        if (m.isPinned())
            cd.pinnedMessages << m;
    chat = Chat(cd);
    run(store.insertMessages(messages));
    drainEvents();
    // The messages are in the store and also come as the server's first page. Any further page is
    // empty, which tells the list that there is nothing older.
    repo->autoPage = [messages](qint64, qint64 offset) { return offset == 0 ? messages : QList<Message>{}; };

    const QString dir = QStringLiteral(ZELMO_BINARY_DIR "/artifacts/chat");
    QDir().mkpath(dir);
    // The widths take in a narrow, a medium and a wide window, each in light and dark. Arabic is
    // there to show the mirrored layout.
    struct Shot {
        const char* name;
        int width, height;
        bool dark;
        const char* language;
    } shots[] = {
        {"light-400-en", 400, 720, false, "en"},   {"dark-400-en", 400, 720, true, "en"},
        {"light-800-ru", 800, 720, false, "ru"},   {"dark-800-ar", 800, 720, true, "ar"},
        {"light-1280-en", 1280, 800, false, "en"}, {"dark-1280-en", 1280, 800, true, "en"},
    };
    for (const Shot& shot : shots) {
        // Language and theme belong to the whole process and not to a screen. That is why they are
        // set before each screen is built and put back to English and light after the loop, so
        // later cases do not inherit them.
        AppLocalizations::load(LocaleId(QString::fromLatin1(shot.language)));
        // The look is chosen before the screen is built, as at start-up.
        AppTheme::apply(*qApp, shot.dark ? AppTheme::dark() : AppTheme::light());
        ChatScreen screen(context(), deps(), {QStringLiteral("5"), QStringLiteral("Old Town")});
        screen.setLayoutDirection(QString::fromLatin1(shot.language) == QLatin1String("ar") ? Qt::RightToLeft
                                                                                            : Qt::LeftToRight);
        screen.resize(shot.width, shot.height);
        screen.show();
        // Waiting for all 8 rows keeps a half-filled list out of the picture; the drain after it
        // lets the layout settle before the position is checked and the picture taken.
        ASSERT_TRUE(waitUntil([&] { return screen.messageModel()->rowCount() == messages.size(); })) << shot.name;
        drainEvents();
        EXPECT_TRUE(screen.messageList()->isAtNewestEnd()) << shot.name;
        EXPECT_EQ(screen.titleLabel()->text(), QStringLiteral("Old Town"));
        const QImage image = screen.grab().toImage();
        EXPECT_TRUE(
            image.save(dir + QStringLiteral("/chat-") + QString::fromLatin1(shot.name) + QStringLiteral(".png")));
        screen.close();
    }
    AppLocalizations::load(LocaleId(QStringLiteral("en")));
    AppTheme::apply(*qApp, AppTheme::light());
}

#include "core/layout/right_panel_controller.h"

#include <QToolButton>

TEST_F(ChatScreenControllerTest, TheRightPanesChatHasNoBackButtonTheFullWindowOneHas)
{
    // Both screens get the same arguments and differ in where they sit: one inside a RightPane,
    // the other as a window of its own. isVisible() is true only when the parents are shown too,
    // so both have to be shown before the buttons are asked.
    RightPane pane;
    pane.resize(600, 600);
    auto* inPane = new ChatScreen(context(), deps(), {QStringLiteral("5"), std::nullopt});
    pane.replaceAll(inPane);
    pane.show();
    ChatScreen full(context(), deps(), {QStringLiteral("5"), std::nullopt});
    full.resize(400, 600);
    full.show();
    drainEvents();
    EXPECT_FALSE(inPane->findChild<QToolButton*>(QStringLiteral("backButton"))->isVisible());
    EXPECT_TRUE(full.findChild<QToolButton*>(QStringLiteral("backButton"))->isVisible());
}

TEST(ChatScreenRoute, ArgumentsOfTheChatRoute)
{
    // Only "dm-" followed by a number makes a direct chat: "dm-7" gives peer 7, while "dm-x" has
    // no usable number and stays a regular chat id. The route carries no title here, so the title
    // is "Chat" in each row.
    struct Case {
        const char* chatId;
        ChatMode mode;
        std::optional<qint64> peer;
    } cases[] = {
        {"42", ChatMode::regular, std::nullopt},
        {"oldtown", ChatMode::regular, std::nullopt},
        {"dm-7", ChatMode::direct, 7},
        {"dm-x", ChatMode::regular, std::nullopt},
    };
    for (const Case& c : cases) {
        RouteState s;
        s.pathParameters.insert(QStringLiteral("chatId"), QString::fromLatin1(c.chatId));
        s.queryParameters.insert(QStringLiteral("messageId"), QStringLiteral("m1"));
        const ChatScreenArgs args = ChatScreen::argsFromRoute(s);
        EXPECT_EQ(args.mode, c.mode) << c.chatId;
        EXPECT_EQ(args.peerUserId, c.peer) << c.chatId;
        EXPECT_EQ(args.title, QStringLiteral("Chat")) << c.chatId;
        EXPECT_EQ(args.messageId, QStringLiteral("m1")) << c.chatId;
    }
}

TEST_F(ChatScreenControllerTest, SendingWaitsForTheChatAndQuotesTheReply)
{
    // Without autoPage the request waits in pageCalls until it is answered further down. open()
    // would not do here, since the case needs the controller in the time before its first page.
    repo->autoPage = nullptr;  // the first page stays unanswered: the chat is loading
    auto c =
        std::make_unique<ChatScreenController>(context(), deps(), ChatScreenArgs{QStringLiteral("5"), std::nullopt});
    c->start();
    ASSERT_TRUE(waitUntil([&] { return c->chatBloc() != nullptr; }));
    QSignalSpy cleared(&c->draft(), &ChatDraft::cleared);
    c->draft().edit(QStringLiteral("early words"));
    // A refused send must leave the draft alone. Clearing it here would lose the words, as no
    // message has taken them over.
    EXPECT_FALSE(c->outbox().send(QStringLiteral("early words")));
    EXPECT_EQ(cleared.count(), 0) << "the text stays while the chat loads";
    EXPECT_EQ(c->draft().text(), QStringLiteral("early words"));

    ASSERT_TRUE(waitUntil([&] { return !repo->pageCalls.empty(); }));
    // An empty page is enough to end the loading, and canSend() turns true with it.
    repo->pageCalls.front().reply->complete({});
    ASSERT_TRUE(waitUntil([&] { return c->outbox().canSend(); }));
    EXPECT_FALSE(c->outbox().send(QStringLiteral("   "))) << "whitespace only sends nothing";

    Message::Data replied =
        test::makeMessage(QStringLiteral("r1"), QStringLiteral("5"), kNow, QStringLiteral("first\nsecond")).data();
    MessageSender::Data s;
    s.id = 3;
    s.username = QStringLiteral("bob");
    replied.sender = MessageSender(s);
    QSignalSpy replies(&c->outbox(), &ChatOutbox::replyChanged);
    // Sets off the first of the two replyChanged signals; the second comes when sending clears the
    // reply.
    c->outbox().setReplyTo(Message(replied));
    ASSERT_TRUE(c->outbox().send(QStringLiteral("  early words ")));
    EXPECT_FALSE(c->outbox().replyTo()) << "the reply is cleared by sending";
    EXPECT_EQ(replies.count(), 2);
    EXPECT_EQ(cleared.count(), 1);
    ASSERT_TRUE(waitUntil([&] { return !repo->sendCalls.empty(); }));
    const Message& sent = repo->sendCalls.front().message;
    // The quote is one line above the text, "> @name: quoted". The quoted "first\nsecond" is
    // joined with a space, since a line break in it would end the quote early, and the text itself
    // is trimmed.
    EXPECT_EQ(sent.content(), QStringLiteral("> @bob: first second\nearly words"));
    EXPECT_EQ(sent.senderId(), kViewer);
    drainEvents();
    EXPECT_FALSE(storedDraft()) << "the draft is deleted";
    // Answers the waiting send with no message and an error, so that it does not stay open beyond
    // the case.
    repo->sendCalls.front().reply->complete({std::nullopt, QStringLiteral("gone")});
    drainEvents();
}

TEST_F(ChatScreenControllerTest, JoiningTurnsTheJoinButtonIntoTheInput)
{
    ChatActions::Data a;
    a.role = ChatRole::guest;
    a.canJoin = true;
    a.userId = kViewer;
    actions = ChatActions(a);
    chats->joinFailure = QStringLiteral("full");
    // The server holds the first join until the test lets it answer.
    auto gate = std::make_shared<Completer<bool>>();
    // This join is both held and refused: it takes the gate, waits, and then finds joinFailure set
    // to "full".
    chats->joinGate = gate;
    ChatScreenController c(context(), deps(), {QStringLiteral("5"), std::nullopt});
    c.start();
    ASSERT_TRUE(waitUntil([&] { return c.phase() == ChatScreenController::Phase::loaded; }));
    // Drops the join made on opening, so that the check further down sees only the one made after
    // becoming a member.
    presence->joined.clear();
    QSignalSpy failed(&c.membership(), &ChatMembership::joinFailed);
    // The first join runs until the gate holds it, so the second finds it under way. Its task
    // still has to finish, or awaiting it below would never end, but the server is asked only
    // once.
    auto first = c.membership().join();
    auto second = c.membership().join();  // ignored while the first runs
    drainEvents();
    ASSERT_EQ(chats->joins, 1);
    gate->complete(true);
    test::awaitTask(std::move(first));
    test::awaitTask(std::move(second));
    EXPECT_EQ(chats->joins, 1);
    ASSERT_EQ(failed.count(), 1);
    EXPECT_TRUE(failed.first().at(0).toString().contains(QStringLiteral("full")));
    // After a refusal the flag has to be cleared and the button stay, or the viewer could not try
    // again.
    EXPECT_FALSE(c.membership().isJoining());
    EXPECT_EQ(bottomBarKind(c.actions()), BottomBarKind::join);

    // The gate is gone by now, so this join is answered at once. The fixture's `actions` still say
    // guest, so the member's role and the input come from the join itself and not from asking for
    // the information again.
    chats->joinFailure.reset();
    test::awaitTask(c.membership().join());
    EXPECT_EQ(bottomBarKind(c.actions()), BottomBarKind::input);
    EXPECT_EQ(c.actions().role(), ChatRole::member);
    EXPECT_EQ(c.actions().userId(), kViewer);
    EXPECT_EQ(presence->joined, QStringList{QStringLiteral("5")}) << "the realtime channel joins the chat";
    // A later change of the stored chat keeps the member's rights.
    run(store.upsertChat(test::makeChat(5, 3000, QStringLiteral("New Town"))));
    ASSERT_TRUE(waitUntil([&] { return c.title() == QStringLiteral("New Town"); }));
    EXPECT_EQ(c.actions().role(), ChatRole::member);
    EXPECT_EQ(c.chatInfoBloc()->loaded()->actions.role(), ChatRole::member);
    c.stop();
}

TEST_F(ChatScreenControllerTest, DeletingAndPinningAskTheServerFirst)
{
    server->failure = QStringLiteral("forbidden");
    ChatScreenController c(context(), deps(), {QStringLiteral("5"), std::nullopt});
    c.start();
    ASSERT_TRUE(waitUntil([&] { return c.phase() == ChatScreenController::Phase::loaded; }));
    const Message m = test::makeMessage(QStringLiteral("m7"), QStringLiteral("5"), kNow);

    // The call marks the row as being deleted and stops at the timer, so the id is there before
    // anything is awaited. The request goes out only after the timer has fired.
    auto failed = c.messageActions().deleteMessage(QStringLiteral("m7"));
    EXPECT_TRUE(c.messageActions().deletingIds().contains(QStringLiteral("m7")))
        << "the row collapses before the request";
    drainEvents();
    EXPECT_TRUE(server->calls.isEmpty()) << "nothing is asked while the row collapses";
    ASSERT_TRUE(timers->fire());
    EXPECT_FALSE(test::awaitTask(std::move(failed)));
    EXPECT_FALSE(c.messageActions().deletingIds().contains(QStringLiteral("m7")))
        << "a failed delete brings the row back";
    // The message is not pinned, so the toggle asks for a pin, recorded as "m7+". `failure` is
    // still set, and the list must stay as it was.
    EXPECT_FALSE(test::awaitTask(c.pins().togglePin(m)));
    EXPECT_TRUE(c.pins().messages().isEmpty()) << "a failed pin changes nothing";
    EXPECT_EQ(server->calls, (QStringList{QStringLiteral("delete m7"), QStringLiteral("pin m7+")}));

    // Both are reset, so the same two actions run again with only the server's answer changed.
    server->failure.reset();
    server->calls.clear();
    auto removed = c.messageActions().deleteMessage(QStringLiteral("m7"));
    ASSERT_TRUE(timers->fire());
    EXPECT_TRUE(test::awaitTask(std::move(removed)));
    EXPECT_EQ(server->calls, QStringList{QStringLiteral("delete m7")});
    EXPECT_TRUE(test::awaitTask(c.pins().togglePin(m)));
    // The pinned list holds a copy with isPinned set. `m` itself was built without the flag.
    ASSERT_EQ(c.pins().messages().size(), 1);
    EXPECT_TRUE(c.pins().messages().first().isPinned());
    EXPECT_EQ(server->calls, (QStringList{QStringLiteral("delete m7"), QStringLiteral("pin m7+")}));
    c.stop();
}

TEST_F(ChatScreenControllerTest, ReactionToggleShowsAtOnceAndRevertsWhenRefused)
{
    // The server answers each change when the test lets it.
    server->reactionGate = std::make_shared<Completer<bool>>();
    Message::Data md = test::makeMessage(QStringLiteral("m1"), QStringLiteral("5"), kNow).data();
    // The viewer has 👍 and user 3 has 😢. User 3's reaction must come through every row untouched,
    // also when the viewer picks the same emoji.
    md.reactions = {
        MessageReaction({QStringLiteral("m1"), QString::number(kViewer), QStringLiteral("👍"), DateTime::now()}),
        MessageReaction({QStringLiteral("m1"), QStringLiteral("3"), QStringLiteral("😢"), DateTime::now()})};
    const Message m(md);
    repo->autoPage = [m](qint64, qint64 offset) { return offset == 0 ? QList<Message>{m} : QList<Message>{}; };
    ChatScreenController c(context(), deps(), {QStringLiteral("5"), std::nullopt});
    c.start();
    ASSERT_TRUE(waitUntil([&] { return loadedOf(c) && loadedOf(c)->messages.size() == 1; }));
    // The load's own store write publishes once more; let it land before the optimistic changes.
    drainEvents();
    const auto emojiOf = [&] {
        QStringList out;
        for (const MessageReaction& r : loadedOf(c)->messages.first().reactions())
            out << r.userId() + QLatin1Char(':') + r.emoji();
        return out;
    };
    // The rows build on each other. The first takes away the viewer's 👍, the second gives 🔥, and
    // the third shows 😢 until the refusal brings back 🔥, the reaction from the row before.
    // Changing their order changes what is expected.
    struct Row {
        const char* what;
        const char* emoji;
        std::optional<QString> failure;
        QStringList shownAtOnce, after;
        const char* call;
        bool burst;
    } rows[] = {
        {"the same emoji removes the viewer's reaction", "👍", std::nullopt, {"3:😢"}, {"3:😢"}, "remove m1 👍", false},
        {"another emoji gives the viewer that one",
         "🔥",
         std::nullopt,
         {"3:😢", "9:🔥"},
         {"3:😢", "9:🔥"},
         "add m1 🔥",
         true},
        {"a refused change is put back",
         "😢",
         QStringLiteral("boom"),
         {"3:😢", "9:😢"},
         {"3:😢", "9:🔥"},
         "add m1 😢",
         false},
    };
    for (const Row& r : rows) {
        server->failure = r.failure;
        server->calls.clear();
        QSignalSpy burst(&c.reactions(), &ChatReactions::burst);
        auto task = c.reactions().toggle(loadedOf(c)->messages.first(), QString::fromUtf8(r.emoji));
        drainEvents();
        QStringList shown = emojiOf();
        // Sorted, because the order of reactions is not what is checked here.
        shown.sort();
        EXPECT_EQ(shown, r.shownAtOnce) << r.what << ": shown before the server answers";
        // The new gate is in place before the old one opens, so this row's request goes on and the
        // next row's will wait on its own.
        std::exchange(server->reactionGate, std::make_shared<Completer<bool>>())->complete(true);
        const std::optional<QString> result = test::awaitTask(std::move(task));
        drainEvents();
        QStringList after = emojiOf();
        after.sort();
        EXPECT_EQ(after, r.after) << r.what;
        EXPECT_EQ(result.has_value(), r.failure.has_value()) << r.what;
        EXPECT_EQ(server->calls, QStringList{QString::fromUtf8(r.call)}) << r.what;
        // Removing a reaction succeeds without a burst, and a refused one gives none either, so
        // only the second row plays it.
        ASSERT_EQ(burst.count(), r.burst ? 1 : 0)
            << r.what << ": the burst plays only when the server took an added reaction";
        if (r.burst) {
            EXPECT_EQ(burst.first().first().toString(), QString::fromUtf8(r.emoji));
        }
    }
    // A banned viewer may not react: a chip's tap asks nothing of the server and changes nothing.
    events.publish(SocketEvent::decode(QStringLiteral("user_banned"), parse(R"({"chat_id":5,"is_permanent":true})")));
    drainEvents();
    ASSERT_TRUE(c.actions().isBanned());
    server->failure.reset();
    server->calls.clear();
    const QStringList before = emojiOf();
    auto banned = c.reactions().toggle(loadedOf(c)->messages.first(), QStringLiteral("👍"));
    drainEvents();
    EXPECT_EQ(emojiOf(), before);
    // Nothing should be waiting on this gate. It is opened all the same, so that a request sent by
    // mistake ends and fails the check on the calls, where it would otherwise leave the await
    // hanging.
    server->reactionGate->complete(true);
    EXPECT_FALSE(test::awaitTask(std::move(banned)).has_value());
    EXPECT_TRUE(server->calls.isEmpty());
    c.stop();
}

TEST_F(ChatScreenControllerTest, ABannerTapGoesToThePinAndCyclesOn)
{
    Chat::Data cd = chat.data();
    // p1 is a second old and p2 about ten days, so p1 comes first, at index 0.
    Message::Data p1 =
        test::makeMessage(QStringLiteral("p1"), QStringLiteral("5"), kNow - 1000, QStringLiteral("listed pin")).data();
    p1.isPinned = true;
    Message::Data p2 =
        test::makeMessage(QStringLiteral("p2"), QStringLiteral("5"), kNow - 900'000'000, QStringLiteral("old pin"))
            .data();
    p2.isPinned = true;
    cd.pinnedMessages = {Message(p1), Message(p2)};
    chat = Chat(cd);
    server->contextOffset = 0;
    ChatScreenController c(context(), deps(), {QStringLiteral("5"), std::nullopt});
    c.start();
    ASSERT_TRUE(waitUntil([&] { return c.phase() == ChatScreenController::Phase::loaded; }));
    ASSERT_EQ(c.pins().messages().size(), 2);
    QSignalSpy jumps(&c.pins(), &ChatPins::scrollTo);
    // The argument tells whether the shown pin is in the loaded list. If it is, the list only has
    // to scroll, and the server is not asked.
    c.pins().openShown(true);  // the newest pin is listed: scroll there
    ASSERT_EQ(jumps.count(), 1);
    EXPECT_EQ(jumps.first().at(0).toString(), QStringLiteral("p1"));
    EXPECT_EQ(c.pins().index(), 0) << "only the next control moves the banner on";
    c.pins().showNext();
    EXPECT_EQ(c.pins().index(), 1);
    // With the pin outside the list, its position has to be asked for first, which is the "context
    // p2" request. p1 never causes one.
    c.pins().openShown(false);  // the older one is not: the window around it is loaded
    ASSERT_TRUE(waitUntil([&] { return !server->calls.isEmpty(); }));
    EXPECT_EQ(server->calls, QStringList{QStringLiteral("context p2")});
    // With two pins, going on from index 1 comes back to 0.
    c.pins().showNext();
    EXPECT_EQ(c.pins().index(), 0) << "the banner cycles back to the first pin";
    drainEvents();
    c.stop();
}

TEST_F(ChatScreenControllerTest, EventMapAndPointOpenInThePaneWhenWideElseOnTheRouter)
{
    struct Opened {
        QString kind, where;
    };
    // In a wide window the page itself is handed over, so the line names its class; in a narrow
    // one only the address goes to the router.
    struct Case {
        bool wide;
        QString map, point;
    } cases[] = {
        {true, QStringLiteral("pushOnTop ChatMapPage /chats/5/info/map"),
         QStringLiteral("pushOnTop PointDetailsScreen /point/42")},
        {false, QStringLiteral("push /chats/5/info/map"), QStringLiteral("push /point/42")},
    };
    for (const Case& c : cases) {
        auto opened = std::make_shared<test::RecordingNavigator>();
        opened->wide = c.wide;
        // A copy of the context with a navigator for this row alone, so the lines of the two rows
        // do not mix.
        PageContext leading = context();
        leading.navigator = opened;
        // Opened by username: the resolved id addresses the map.
        ChatScreenController controller(leading, deps(), {QStringLiteral("oldtown"), std::nullopt});
        controller.start();
        ASSERT_TRUE(waitUntil([&] { return controller.phase() == ChatScreenController::Phase::loaded; }));
        // The map's address has 5 in it although the chat was opened as "oldtown", so it is built
        // from the loaded chat and not from the arguments.
        controller.routes().openEventMap();
        controller.routes().openPoint(42);
        drainEvents();
        EXPECT_EQ(opened->lines(), (QStringList{c.map, c.point})) << c.wide;
        controller.stop();
    }
}

TEST_F(ChatScreenControllerTest, BlockingThePeerClosesTheChatOnlyWhenTheServerTookIt)
{
    // The peer has only a username, which is therefore the name shown and later told in
    // peerBlocked.
    Chat::Data direct = test::makeChat(5, 2000, QStringLiteral("Bob")).data();
    direct.type = 4;
    ChatPeer::Data peer;
    peer.id = 2;
    peer.username = QStringLiteral("bob");
    direct.peer = ChatPeer(peer);
    chat = Chat(direct);

    server->failure = QStringLiteral("HTTP 500");
    ChatScreenController controller(context(), deps(), {QStringLiteral("5"), std::nullopt});
    controller.start();
    ASSERT_TRUE(waitUntil([&] { return controller.phase() == ChatScreenController::Phase::loaded; }));
    ASSERT_EQ(controller.session().peerId, std::optional<qint64>(2));
    EXPECT_EQ(controller.session().peerDisplayName(), QStringLiteral("bob"));
    QSignalSpy told(&controller.membership(), &ChatMembership::peerBlocked);

    // The result is the failure's text, or nothing on success. After a refusal the viewer needs
    // the chat still open to try again, so neither the pop nor the signal may come.
    const std::optional<QString> failure = test::awaitTask(controller.membership().blockPeer());
    ASSERT_TRUE(failure.has_value());
    EXPECT_TRUE(failure->contains(QStringLiteral("HTTP 500"))) << failure->toStdString();
    EXPECT_EQ(closed(), 0) << "a refused block leaves the chat open";
    EXPECT_EQ(told.count(), 0);

    server->failure.reset();
    EXPECT_FALSE(test::awaitTask(controller.membership().blockPeer()).has_value());
    // One entry for the refused block and one for the accepted, so a refusal is not repeated by
    // itself.
    EXPECT_EQ(server->calls, (QStringList{QStringLiteral("block 2"), QStringLiteral("block 2")}));
    EXPECT_EQ(closed(), 1);
    ASSERT_EQ(told.count(), 1);
    EXPECT_EQ(told.first().first().toString(), QStringLiteral("bob"));
    controller.stop();
}

#include "presentation/widgets/overlay_host.h"

#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

TEST_F(ChatScreenControllerTest, TheBlockActionOfADirectChatAsksBlocksAndLeaves)
{
    // Has to run before window(), since the screen reads `chat` when it loads. With no id the chat
    // is still a direct one but its peer is unknown.
    const auto directChat = [this](std::optional<qint64> peerId) {
        Chat::Data cd = test::makeChat(5, 2000, QStringLiteral("Bob")).data();
        cd.type = 4;
        if (peerId) {
            ChatPeer::Data peer;
            peer.id = *peerId;
            peer.username = QStringLiteral("bob");
            cd.peer = ChatPeer(peer);
        }
        chat = Chat(cd);
    };
    // Builds a window as the application would, with an OverlayHost over the screen to carry
    // dialogs and snack bars. The root comes back through the reference because it owns the screen
    // and the host as Qt children; deleting it deletes both.
    const auto window = [&](QWidget*& root) {
        root = new QWidget;
        auto* column = new QVBoxLayout(root);
        column->setContentsMargins(0, 0, 0, 0);
        auto* screen = new ChatScreen(context(), deps(), {QStringLiteral("5"), QStringLiteral("Bob")});
        column->addWidget(screen);
        new OverlayHost(root);
        root->resize(400, 640);
        root->show();
        EXPECT_TRUE(waitUntil([&] { return screen->controller().phase() == ChatScreenController::Phase::loaded; }));
        drainEvents();
        return screen;
    };

    // Without the peer's id nothing is asked.
    directChat(std::nullopt);
    QWidget* root = nullptr;
    ChatScreen* screen = window(root);
    std::unique_ptr<QWidget> owner(root);
    ASSERT_TRUE(screen->blockButton()->isVisible());
    QTest::mouseClick(screen->blockButton(), Qt::LeftButton);
    drainEvents();
    // Without a known peer a confirmation would lead nowhere, so the tap shows a snack bar and
    // opens no dialog.
    OverlayHost* host = OverlayHost::of(screen);
    EXPECT_EQ(host->modalCount(), 0);
    EXPECT_EQ(host->currentSnackBarText(), QStringLiteral("Не удалось определить собеседника"));
    // The first window goes before the second is built, and the drain lets what it left in the
    // event loop end.
    owner.reset();
    drainEvents();

    directChat(2);
    screen = window(root);
    owner.reset(root);
    host = OverlayHost::of(screen);
    QTest::mouseClick(screen->blockButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return host->modalCount() == 1; }));
    QPushButton* confirm = nullptr;
    // The button is looked up by its label inside the dialog on top, so the screen's own block
    // button cannot be taken for it.
    for (QPushButton* b : host->topContent()->findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("Заблокировать"))
            confirm = b;
    ASSERT_NE(confirm, nullptr);
    QDir().mkpath(QStringLiteral(ZELMO_BINARY_DIR "/artifacts/chat"));
    EXPECT_TRUE(root->grab().save(QStringLiteral(ZELMO_BINARY_DIR "/artifacts/chat/block-dialog-400.png")));
    QTest::mouseClick(confirm, Qt::LeftButton);
    // The navigator only records the pop, so the screen and its host are still there for the snack
    // bar to be read. The single "block 2" covers the whole case and so also shows that the tap
    // without a peer sent nothing.
    ASSERT_TRUE(waitUntil([&] { return closed() == 1; }));
    EXPECT_EQ(server->calls, QStringList{QStringLiteral("block 2")}) << "asked once, for the known peer";
    EXPECT_EQ(host->currentSnackBarText(), QStringLiteral("@bob заблокирован"));

    // A group chat has no block action.
    owner.reset();
    drainEvents();
    // The button's visibility depends on the loaded chat, so the same arguments as before now give
    // a screen without it.
    chat = test::makeChat(5, 2000, QStringLiteral("Old Town"));
    screen = window(root);
    owner.reset(root);
    EXPECT_FALSE(screen->blockButton()->isVisible());
}

// A send that fails in a chat with nothing else in it: the snack bar telling of it sits over the
// list's bottom, where the failed bubble and its "Send again" are, and must leave them in view.
TEST_F(ChatScreenControllerTest, TheSnackBarOfAFailedSendLeavesTheFailedBubbleInView)
{
    QWidget root;
    auto* column = new QVBoxLayout(&root);
    column->setContentsMargins(0, 0, 0, 0);
    auto* screen = new ChatScreen(context(), deps(), {QStringLiteral("5"), std::nullopt});
    column->addWidget(screen);
    auto* host = new OverlayHost(&root);
    root.resize(420, 700);
    root.show();
    ASSERT_TRUE(waitUntil([&] { return screen->controller().outbox().canSend(); }));
    ASSERT_TRUE(screen->controller().outbox().send(QStringLiteral("hello")));
    ASSERT_TRUE(waitUntil([&] { return !repo->sendCalls.empty(); }));
    // No message and an error text: the bubble stays in the list as failed and the snack bar
    // appears.
    repo->sendCalls.front().reply->complete({std::nullopt, QStringLiteral("refused")});
    const auto failedId = [&] {
        for (const Message& m : screen->messageModel()->messages())
            if (m.status() == MessageStatus::failed)
                return m.id();
        return QString();
    };
    // Both are waited for, because the position means something only once the bubble has failed
    // and the snack bar is up.
    ASSERT_TRUE(waitUntil([&] { return host->currentSnackBar() != nullptr && !failedId().isEmpty(); }));
    drainEvents();
    MessageListView* list = screen->messageList();
    const QRect row = list->rowRect(failedId());
    // A null rectangle intersects nothing, so without this check a missing row would pass as not
    // covered.
    ASSERT_FALSE(row.isNull());
    // The row's place is given within the list's viewport and is moved into the window's
    // coordinates for the comparison.
    const QRect bubble(list->viewport()->mapTo(&root, row.topLeft()), row.size());
    const QRect snack = host->currentSnackBar()->geometry();
    EXPECT_FALSE(bubble.intersects(snack)) << "bubble " << bubble.top() << ".." << bubble.bottom() << ", snack bar "
                                           << snack.top() << ".." << snack.bottom();
    host->clearSnackBars();
    drainEvents();
    // y grows downwards, so a larger bottom means that the row has moved back down after the snack
    // bar had pushed it up.
    EXPECT_GT(list->rowRect(failedId()).bottom(), row.bottom()) << "the room is given back when it goes";
}
