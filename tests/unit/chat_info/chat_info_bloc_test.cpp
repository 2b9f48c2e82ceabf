// The chat info container over a real store file and a chat repository whose answers the test
// releases one by one.
#include "core/async/completer.h"
#include "domain/repositories/chat_repository.h"
#include "domain/usecases/get_chat_by_username_usecase.h"
#include "domain/usecases/get_chat_info_usecase.h"
#include "presentation/bloc/chat_info/chat_info_bloc.h"
#include "support/event_loop.h"
#include "unit/store/store_fixture.h"

#include <gtest/gtest.h>

#include <deque>

using namespace zelmo;
using zelmo::test::drainEvents;
using zelmo::test::makeChat;
using zelmo::test::waitUntil;

namespace {

// Each look-up becomes a `Call` that stays suspended on its gate until the test answers or fails
// it by index. Indexes follow the order in which look-ups reached the repository, so a test can
// finish a later call before an earlier one. The other members are plain functions rather than
// coroutines, so their exceptions leave at the call itself and not through a task.
class ScriptedChatRepository : public ChatRepository {
public:
    struct Call {
        QString method, reference;
        std::shared_ptr<Completer<bool>> gate = std::make_shared<Completer<bool>>();
        std::optional<ChatWithActions> answer;
        std::exception_ptr error;
    };
    // Answered calls stay in the list, so an index keeps naming the same look-up for the whole
    // test.
    std::vector<std::shared_ptr<Call>> calls;

    void answer(size_t index, ChatWithActions value)
    {
        // The value is stored before the gate opens, because `wait()` dereferences it without a
        // check once it resumes. `at()` throws if the container has not made that call yet.
        calls.at(index)->answer = std::move(value);
        calls.at(index)->gate->complete(true);
    }
    void fail(size_t index, std::exception_ptr error)
    {
        calls.at(index)->error = std::move(error);
        calls.at(index)->gate->complete(true);
    }
    // Fails every call still waiting, so no task is left suspended when a test ends.
    void endPending()
    {
        // `size()` is read again on each pass, so a call added while another is being failed is
        // ended too.
        for (size_t i = 0; i < calls.size(); ++i)
            if (!calls[i]->gate->isCompleted())
                fail(i, std::make_exception_ptr(std::runtime_error("the test ended")));
    }

    QCoro::Task<ChatWithActions> getChatById(QString ref) override { return wait(QStringLiteral("id"), ref); }
    QCoro::Task<ChatWithActions> getChatByUsername(QString name) override
    {
        return wait(QStringLiteral("username"), name);
    }
    QCoro::Task<QList<Chat>> getUserChats() override { throw std::logic_error("unused"); }
    QCoro::Task<Chat> createChat(QString, QString, QString, double, double) override
    {
        throw std::logic_error("unused");
    }
    QCoro::Task<> joinChatAsMember(QString) override { throw std::logic_error("unused"); }
    QCoro::Task<TerritoryData> getTerritoryData(QString) override { throw std::logic_error("unused"); }
    QCoro::Task<> addSquare(QString, double, double) override { throw std::logic_error("unused"); }
    QCoro::Task<> attackSquare(QString, QString) override { throw std::logic_error("unused"); }
    QCoro::Task<> upgradeSquare(QString, QString) override { throw std::logic_error("unused"); }

private:
    // The parameters are taken by value, so the coroutine keeps its own copies while it is
    // suspended.
    QCoro::Task<ChatWithActions> wait(QString method, QString reference)
    {
        auto call = std::make_shared<Call>();
        call->method = method;
        call->reference = reference;
        calls.push_back(call);
        co_await call->gate->future();
        // The error is looked at first: a failed call has no answer to dereference.
        if (call->error)
            std::rethrow_exception(call->error);
        co_return *call->answer;
    }
};

ChatActions member()
{
    ChatActions::Data d;
    d.role = ChatRole::member;
    d.canWrite = true;
    return ChatActions(d);
}

class ChatInfoBlocTest : public test::StoreTest {
protected:
    std::shared_ptr<ScriptedChatRepository> repo = std::make_shared<ScriptedChatRepository>();
    std::shared_ptr<ChatInfoBloc> bloc;
    // States delivered since `SetUp()`, in order. The initial state is not among them: after one
    // unanswered load the list holds just `ChatInfoLoading`. Tests compare its size to show that
    // nothing was emitted.
    std::vector<ChatInfoState> states;
    Subscription sub;

    void SetUp() override
    {
        // The base fixture owns `store`, which the container is given below, so its set-up comes
        // first.
        StoreTest::SetUp();
        // Both use cases share one repository, so look-ups by id and by username land in a single
        // numbered list of calls.
        bloc = std::make_shared<ChatInfoBloc>(std::make_shared<GetChatInfoUsecase>(repo),
                                              std::make_shared<GetChatByUsernameUsecase>(repo), store);
        sub = bloc->listen([this](const ChatInfoState& s) { states.push_back(s); });
    }
    void TearDown() override
    {
        // Listening stops first, so nothing is recorded during the tear-down. The container is
        // closed before the waiting calls are failed, and the drain then lets the resumed tasks
        // run to their end.
        sub.cancel();
        bloc->close();
        repo->endPending();
        drainEvents();
    }

    // Returns with the look-up recorded in `repo->calls` but still unanswered, so a test can index
    // the call straight away.
    void load(const char* reference)
    {
        bloc->add(LoadChatInfoEvent(QString::fromUtf8(reference)));
        drainEvents();
    }
    // Gives a null string while nothing is loaded, so a `waitUntil` condition can compare names
    // without checking the state first.
    QString loadedName() const
    {
        const ChatInfoLoaded* l = bloc->loaded();
        return l ? l->chat.name() : QString();
    }
};

}  // namespace

TEST_F(ChatInfoBlocTest, IntegerTextsGoToTheIdLookUpAndOtherTextsToTheUsernameLookUp)
{
    // The text must be an integer that fits 64 bits. " 7 " counts as one, though it is passed on
    // with its spaces, while the twenty nines exceed 9223372036854775807 and are looked up as a
    // username.
    const std::vector<std::pair<const char*, const char*>> table{
        {"42", "id"},  {"kitchen_club", "username"}, {"-5", "id"},
        {" 7 ", "id"}, {"12abc", "username"},        {"99999999999999999999", "username"}};
    for (size_t i = 0; i < table.size(); ++i) {
        load(table[i].first);
        // No call is answered here, so each load adds exactly one and row i of the table is call
        // i. The assertion guards the indexing below.
        ASSERT_EQ(repo->calls.size(), i + 1);
        EXPECT_EQ(repo->calls[i]->method, QString::fromLatin1(table[i].second)) << table[i].first;
        EXPECT_EQ(repo->calls[i]->reference, QString::fromUtf8(table[i].first)) << "passed on unchanged";
    }
    EXPECT_EQ(parseChatInteger(QStringLiteral("-5")), std::optional<qint64>(-5));
}

TEST_F(ChatInfoBlocTest, LoadEmitsLoadingThenLoadedAndFollowsTheStoreByNumericIdAfterAUsernameLoad)
{
    load("kitchen_club");
    ASSERT_EQ(states.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<ChatInfoLoading>(states[0]));
    repo->answer(0, {makeChat(9, 5000, QStringLiteral("Kitchen")), member()});
    ASSERT_TRUE(waitUntil([&] { return bloc->loaded() != nullptr; }));
    EXPECT_EQ(loadedName(), QStringLiteral("Kitchen"));

    // The load named a username, so this change can only be matched through id 9, which came with
    // the answer.
    run(store.upsertChat(makeChat(9, 6000, QStringLiteral("Kitchen club"))));
    ASSERT_TRUE(waitUntil([&] { return loadedName() == QStringLiteral("Kitchen club"); }));
    EXPECT_EQ(bloc->loaded()->actions, member()) << "a store change keeps the actions";
}

TEST_F(ChatInfoBlocTest, ActionUpdatesApplyOnlyWhileLoaded)
{
    ChatActions::Data banned;
    banned.role = ChatRole::banned;
    banned.isBanned = true;
    load("3");
    bloc->add(UpdateActionsEvent(ChatActions(banned)));
    drainEvents();
    EXPECT_TRUE(std::holds_alternative<ChatInfoLoading>(bloc->state())) << "ignored while loading";
    repo->answer(0, {makeChat(3, 5000), member()});
    ASSERT_TRUE(waitUntil([&] { return bloc->loaded() != nullptr; }));
    // The update sent during loading was dropped, not kept back and applied once the chat arrived.
    EXPECT_EQ(bloc->loaded()->actions, member());
    bloc->add(UpdateActionsEvent(ChatActions(banned)));
    ASSERT_TRUE(waitUntil([&] { return bloc->loaded()->actions.isBanned(); }));
    EXPECT_EQ(bloc->loaded()->chat.id(), 3);
}

TEST_F(ChatInfoBlocTest, AnOlderLoadThatAnswersLastIsDroppedAndLeavesNoSubscription)
{
    load("1");
    load("2");
    // Call 1 is the load of "2" and call 0 the load of "1", so the answers arrive in reverse
    // order.
    repo->answer(1, {makeChat(2, 5000, QStringLiteral("Newer")), member()});
    ASSERT_TRUE(waitUntil([&] { return loadedName() == QStringLiteral("Newer"); }));
    repo->answer(0, {makeChat(1, 5000, QStringLiteral("Older")), member()});
    drainEvents();
    EXPECT_EQ(loadedName(), QStringLiteral("Newer"));

    // The next change must emit nothing, which cannot be waited for: the events are drained and
    // the count compared with this one.
    const size_t before = states.size();
    run(store.upsertChat(makeChat(1, 7000, QStringLiteral("Older renamed"))));
    drainEvents();
    EXPECT_EQ(states.size(), before) << "the stale load's chat is not followed";
    run(store.upsertChat(makeChat(2, 7000, QStringLiteral("Newer renamed"))));
    ASSERT_TRUE(waitUntil([&] { return loadedName() == QStringLiteral("Newer renamed"); }));
    // A second subscription left by the older load or by a repeated one would raise the count by
    // more than one.
    EXPECT_EQ(states.size(), before + 1) << "one subscription, one delivery";

    // A stale failure is dropped too.
    load("4");
    load("2");
    // The first half used calls 0 and 1, so "4" is call 2, failed below, and this load of "2" is
    // call 3.
    repo->answer(3, {makeChat(2, 8000, QStringLiteral("Again")), member()});
    ASSERT_TRUE(waitUntil([&] { return loadedName() == QStringLiteral("Again"); }));
    repo->fail(2, std::make_exception_ptr(AppException(QStringLiteral("late"))));
    drainEvents();
    EXPECT_EQ(loadedName(), QStringLiteral("Again"));
}

TEST_F(ChatInfoBlocTest, FailuresBecomeErrorsAndStoreChangesWhileInErrorAreDropped)
{
    // Chat 5 is loaded first so that there is a followed chat whose change could replace the error
    // later on.
    load("5");
    repo->answer(0, {makeChat(5, 5000, QStringLiteral("Five")), member()});
    ASSERT_TRUE(waitUntil([&] { return bloc->loaded() != nullptr; }));
    load("6");
    repo->fail(1, std::make_exception_ptr(AppException(QStringLiteral("offline"))));
    ASSERT_TRUE(waitUntil([&] { return std::holds_alternative<ChatInfoError>(bloc->state()); }));
    const auto& error = std::get<ChatInfoError>(bloc->state());
    EXPECT_EQ(error.message, QStringLiteral("offline"));
    // A plain `AppException` passes its message on and does not count as a missing chat.
    EXPECT_FALSE(error.isNotFound);
    // Store changes while in error are dropped.
    run(store.upsertChat(makeChat(5, 9000, QStringLiteral("Five renamed"))));
    drainEvents();
    EXPECT_TRUE(std::holds_alternative<ChatInfoError>(bloc->state()));
}

TEST_F(ChatInfoBlocTest, CloseCancelsTheSubscriptionAndSilencesALoadInFlight)
{
    load("8");
    repo->answer(0, {makeChat(8, 5000), member()});
    ASSERT_TRUE(waitUntil([&] { return bloc->loaded() != nullptr; }));
    // Leaves a second look-up waiting while chat 8 is already followed, so after the close both an
    // answer and a store change could still produce a state.
    load("8");
    bloc->close();
    const size_t before = states.size();
    repo->answer(1, {makeChat(8, 6000, QStringLiteral("late")), member()});
    run(store.upsertChat(makeChat(8, 7000, QStringLiteral("changed"))));
    drainEvents();
    EXPECT_EQ(states.size(), before);
}
