/*
 * Drives ChatBloc with a fake message repository and a real local store, and checks the states it
 * emits as a chat is loaded, paged, sent to and resent. A test usually stores rows, makes the
 * bloc, adds an event, waits until the fake repository has recorded a call, completes that call's
 * reply by hand and then compares the loaded list with the store. Replies are held until a test
 * gives them, so late, repeated and failed answers can be placed at an exact moment. Two plain
 * tests cover the splitting of long texts and the paging offset, which need no bloc.
 */
#include "presentation/bloc/chat/chat_bloc.h"
#include "presentation/pages/chat/composer_rules.h"
#include "support/event_loop.h"
#include "support/full_disk.h"
#include "texts/l10n/app_localizations.h"
#include "unit/chat/chat_test_support.h"

#include <gtest/gtest.h>

namespace zelmo {
// Reaches the splitter directly, so the cases for long texts need no store, repository or event
// loop.
struct ChatBlocTestAccess {
    static QStringList splitContent(const QString& content) { return ChatBloc::splitContent(content); }
};
}  // namespace zelmo

using namespace zelmo;
using zelmo::test::drainEvents;
using zelmo::test::FakeMessageRepository;
using zelmo::test::messageRun;
using zelmo::test::waitUntil;

namespace {

// Keeps the order of the list, so comparing two results checks the sorting as well as which
// messages are present.
QStringList idsOf(const QList<Message>& list)
{
    QStringList ids;
    for (const Message& m : list)
        ids << m.id();
    return ids;
}

// Holds one bloc together with the repository and store it works on, and records what the bloc
// emits. The bloc is not made in a set-up step, because many tests must put rows in the store or
// alter its tables first.
class ChatBlocTest : public test::StoreTest {
protected:
    // Lies one second before kNow, which leaves room for "live" messages at kNewest + 1 and the
    // like. The runs made from it go back a minute per message with the newest first, so m49 of a
    // run stands at kNewest - 49 * 60'000.
    static constexpr qint64 kNewest = kNow - 1000;

    // Shared by both use cases made in makeBloc, so page requests and sends of one test are
    // recorded in the same object.
    std::shared_ptr<FakeMessageRepository> repo = std::make_shared<FakeMessageRepository>();
    std::shared_ptr<ChatBloc> bloc;
    // Each state the listener receives, in order. Some checks need the history, not the current
    // state: an error that was soon cleared, or two copies of a message that must not appear
    // together in any state.
    std::vector<ChatState> states;
    Subscription sub;
    int directSends = 0;

    // Makes the bloc and starts recording at once, before an event is added, so the first states
    // are not missed. The direct-send callback captures the fixture, which is one reason TearDown
    // closes the bloc while the fixture still exists.
    void makeBloc(QString chatId = QStringLiteral("5"), bool isDirect = false)
    {
        bloc = std::make_shared<ChatBloc>(chatId, std::make_shared<GetChatMessagesUsecase>(repo),
                                          std::make_shared<SendMessageUsecase>(repo), store,
                                          ChatBloc::DirectSend([this](qint64, QString, qint64) -> QCoro::Task<Message> {
                                              // Only counts the call and answers with an empty
                                              // message; a test reads the count to show that no
                                              // direct send was tried.
                                              ++directSends;
                                              co_return Message();
                                          }),
                                          isDirect);
        sub = bloc->listen([this](const ChatState& s) { states.push_back(s); });
    }
    void TearDown() override
    {
        // The bloc is closed first, then the requests still without an answer are ended, and last
        // the event loop runs so that whatever was waiting on them can finish while the store and
        // the repository are still alive. The pointer is null when a test stops before makeBloc.
        if (bloc)
            bloc->close();
        repo->endPending();
        drainEvents();
    }

    // Throws std::bad_variant_access if the state is not ChatLoaded, so wait for isLoaded() or a
    // later sign of loading first. Copy out a message that must outlast the next state change, as
    // the tests do with `local` and `failed`.
    const ChatLoaded& loaded() const { return std::get<ChatLoaded>(bloc->state()); }
    bool isLoaded() const { return std::holds_alternative<ChatLoaded>(bloc->state()); }
    // The send error the screen was shown (the next state change clears it).
    std::optional<QString> shownSendError() const
    {
        // Searches from the oldest state and returns the first error found, so a test that causes
        // two errors would still get the earlier one here.
        for (const ChatState& s : states) {
            if (const auto* l = std::get_if<ChatLoaded>(&s); l && l->sendError)
                return l->sendError;
        }
        return std::nullopt;
    }
    // Completes a recorded page request with a list and no error. The index counts requests from 0
    // in the order they were made.
    void answerPage(size_t call, QList<Message> list)
    {
        // A failed assertion leaves only this helper, not the test that called it. Tests therefore
        // wait for the size of pageCalls before they answer.
        ASSERT_LT(call, repo->pageCalls.size());
        repo->pageCalls[call].reply->complete({std::move(list), std::nullopt});
    }
    // Stored messages reach the store's channel before the container listens.
    void storeFirst(QList<Message> list)
    {
        // The insert is awaited, and the drain then delivers its change notice while no bloc is
        // listening. Otherwise a test could take that notice for a change made after the chat was
        // opened.
        run(store.insertMessages(std::move(list)));
        drainEvents();
    }
    // A loaded live window of the stored newest page (the server has nothing newer).
    void openLive(QList<Message> stored)
    {
        // The server answers with the same list that was stored, so nothing changes in content.
        // This uses up pageCalls[0]: in tests that start here the next page request is
        // pageCalls[1].
        storeFirst(stored);
        makeBloc();
        bloc->add(LoadChatMessagesEvent{});
        ASSERT_TRUE(waitUntil([&] { return !repo->pageCalls.empty(); }));
        answerPage(0, stored);
        // Waiting for a second state and then draining lets the answer take effect, so the test's
        // own events do not mix with the opening.
        ASSERT_TRUE(waitUntil([&] { return states.size() >= 2; }));
        drainEvents();
    }
};

}  // namespace

// The pieces a text goes out as, and the counter under the composer promising as many.
TEST(ChatSplit, PiecesOfLongTextsAsTheCounterPromisesThem)
{
    // Sizes here are UTF-16 units, as QString counts them. The plain texts are built around the
    // limit of 1000 units a piece; the two with a single space are 1500 long and differ only in
    // where the space stands.
    const QString a(1000, QLatin1Char('a'));
    const QString spaceAt850 = QString(850, QLatin1Char('b')) + QLatin1Char(' ') + QString(649, QLatin1Char('c'));
    const QString spaceAt700 = QString(700, QLatin1Char('d')) + QLatin1Char(' ') + QString(799, QLatin1Char('e'));
    const QString noSpace(1500, QLatin1Char('f'));
    const QString fourThousand(4000, QLatin1Char('g'));
    // Word cuts at 701 would need a fourth piece: cuts at the limit keep it to three.
    QString words;
    // Each round adds 702 units and the text is then cut to 2900. Cutting at the spaces would use
    // up 702 units a piece, 2106 for three, and leave 794 for a fourth. Cuts at the limit give
    // 1000, 1000 and 900.
    while (words.size() < 2900)
        words += QString(701, QLatin1Char('h')) + QLatin1Char(' ');
    words = words.left(2900);
    // A character outside the basic plane across the hard cut at 1000.
    const QString pair = QString(999, QLatin1Char('i')) + QString::fromUtf8("😀") + QString(500, QLatin1Char('j'));
    // A 3000-unit reply of 60-letter words: whole words fill three pieces only to 975 units each.
    const QString reply = QString(QString(60, QLatin1Char('x')) + QLatin1Char(' ')).repeated(60).left(3000);
    // Words of 9 letters: a cut at the last space loses a unit or two and still fits in three.
    const QString shortWords = QString(QStringLiteral("wwwwwwwww ")).repeated(295).trimmed();
    // A quote line and 2940 typed units: 2970 sent, in three pieces as promised.
    const QString quote = QStringLiteral("> @bob: what do you all think\n");
    // Thirty words of 101 units make 3030, cut to 2940. With the 30 units of the quote line that
    // is 2970, only 30 short of three full pieces, so there is no room to lose units at word cuts.
    const QString typed = QString(QString(100, QLatin1Char('y')) + QLatin1Char(' ')).repeated(30).left(2940);
    // Characters outside the basic plane at every hard cut: the units cannot fill three pieces.
    QString emoji = QStringLiteral("a");
    // The single leading letter puts each pair at an odd position. The first piece holds it and
    // 499 pairs, 999 units, since a further pair would cross 1000. Two pieces of 500 pairs follow,
    // and the last letter is left over: 999 + 1000 + 1000 + 1 = 3000 units in four pieces.
    for (int i = 0; i < 1499; ++i)
        emoji += QString::fromUtf8("😀");
    emoji += QLatin1Char('b');

    // `sizes` lists the expected pieces in order, and its length is also the number the counter
    // must show. An empty `quote` means the typed text goes to the splitter as it is.
    struct Case {
        const char* what;
        QString quote;
        QString typed;
        QList<int> sizes;
    } cases[] = {
        {"exactly 1000: one piece, untrimmed", {}, QLatin1Char(' ') + a.left(999), {1000}},
        {"1001: trimmed first, then one piece", {}, QLatin1Char(' ') + a, {1000}},
        {"last space at 850 cuts there", {}, spaceAt850, {850, 649}},
        {"a space at 700 is too early: hard cut", {}, spaceAt700, {1000, 500}},
        {"no space: hard cut", {}, noSpace, {1000, 500}},
        {"4000: nothing dropped, four pieces of 1000", {}, fourThousand, {1000, 1000, 1000, 1000}},
        {"word cuts that would need a fourth piece are not taken", {}, words, {1000, 1000, 900}},
        {"a 3000-unit reply fills three pieces", {}, reply, {1000, 1000, 1000}},
        {"short words cut at spaces", {}, shortWords, {999, 999, 949}},
        {"a quoted reply near the limit", quote, typed, {1000, 1000, 970}},
        {"a surrogate pair is never split", {}, pair, {999, 502}},
        {"pairs at every cut: a fourth piece, and the counter says so", {}, emoji, {999, 1000, 1000, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // With a quote, the typed part is trimmed before it is joined on. Without one the raw text
        // is passed, so that the splitter's own trimming is tested: a space and 1000 letters come
        // out as one piece of 1000, while a space and 999 letters already fit and keep the space.
        const QString sent = c.quote + c.typed.trimmed();
        const QStringList pieces = ChatBlocTestAccess::splitContent(c.quote.isEmpty() ? c.typed : sent);
        QList<int> sizes;
        for (const QString& p : pieces)
            sizes << int(p.size());
        EXPECT_EQ(sizes, c.sizes);
        // The counter gets the typed text and the quote separately and must arrive at the same
        // number of pieces as the splitter. For a single piece it must not mention messages at
        // all; for the emoji text it must read 4 / 3.
        const QString counter = composerCounter(c.typed, c.quote).text;
        if (c.sizes.size() > 1)
            EXPECT_TRUE(counter.endsWith(QStringLiteral("  •  %1 / 3 msg").arg(c.sizes.size())))
                << counter.toStdString();
        else
            EXPECT_FALSE(counter.contains(QStringLiteral("msg"))) << counter.toStdString();
    }
    // Sizes alone do not show which characters were kept, so a few contents are compared too: the
    // untrimmed leading space, the text before the space at 850, and the emoji carried whole into
    // the second piece.
    EXPECT_EQ(ChatBlocTestAccess::splitContent(QLatin1Char(' ') + a.left(999)).first(), QLatin1Char(' ') + a.left(999));
    EXPECT_EQ(ChatBlocTestAccess::splitContent(spaceAt850).first(), spaceAt850.left(850));
    EXPECT_TRUE(ChatBlocTestAccess::splitContent(pair).at(1).startsWith(QString::fromUtf8("😀")));
    // Joining with one space gives back the text, so each cut dropped just the space it fell on:
    // 999 + 1 + 999 + 1 + 949 = 2949 units.
    EXPECT_EQ(ChatBlocTestAccess::splitContent(shortWords).join(QLatin1Char(' ')), shortWords) << "no word is cut";
}

// Two sources fill the list in turn. The stored rows appear while the server's request is still
// open, and the server's page then replaces that view.
TEST_F(ChatBlocTest, FirstLoadShowsTheStoreThenTheServersPageThroughTheStore)
{
    storeFirst(messageRun(QStringLiteral("5"), 30, kNewest - 60'000, QStringLiteral("s"), 1));
    makeBloc();
    bloc->add(LoadChatMessagesEvent{});
    ASSERT_TRUE(waitUntil([&] { return isLoaded(); }));
    EXPECT_EQ(loaded().messages.size(), 30);
    EXPECT_FALSE(loaded().hasMore) << "a first page under 50 has no older page";

    // The request is already recorded but has no answer yet, so the 30 messages above can only
    // have come from the store.
    ASSERT_EQ(repo->pageCalls.size(), 1u);
    EXPECT_EQ(repo->pageCalls[0].limit, 50);
    EXPECT_EQ(repo->pageCalls[0].offset, 0);
    // The run starts at n0, a minute newer than the newest stored message. The list ends at 50
    // entries and not 80: the 30 stored rows are not added to a full page from the server.
    answerPage(0, messageRun(QStringLiteral("5"), 50, kNewest, QStringLiteral("n"), 0));
    ASSERT_TRUE(waitUntil([&] { return loaded().messages.size() == 50; }));
    EXPECT_EQ(loaded().messages.first().id(), QStringLiteral("n0"));
    EXPECT_TRUE(loaded().hasMore);
    EXPECT_EQ(loaded().nextOffset, 50);
}

// Twenty messages are fewer than a page of 50, which means the server has no older ones. A request
// to load more must then do nothing.
TEST_F(ChatBlocTest, AShortFirstPageNeverAsksForOlderOnes)
{
    openLive(messageRun(QStringLiteral("5"), 20, kNewest, QStringLiteral("m")));
    EXPECT_FALSE(loaded().hasMore);
    bloc->add(LoadMoreMessagesEvent{});
    // There is no event to wait for when the expected result is that nothing happens, so the loop
    // is drained and the count must still be 1, the request made on opening.
    drainEvents();
    EXPECT_EQ(repo->pageCalls.size(), 1u);
}

// Follows the paging offset while the server's list shifts under it. The offset is a position on
// the server, so it need not equal the number of messages shown.
TEST_F(ChatBlocTest, OlderPagesAreDeduplicatedAndSurviveANewStoredMessage)
{
    const QList<Message> newest = messageRun(QStringLiteral("5"), 50, kNewest, QStringLiteral("m"), 0);
    openLive(newest);
    ASSERT_TRUE(loaded().hasMore);

    bloc->add(LoadMoreMessagesEvent{});
    ASSERT_TRUE(waitUntil([&] { return repo->pageCalls.size() == 2; }));
    EXPECT_EQ(repo->pageCalls[1].offset, 50);
    // A message arrived meanwhile: the server's next page starts one message later, repeating m49.
    answerPage(1, messageRun(QStringLiteral("5"), 50, kNewest - 49 * 60'000, QStringLiteral("m"), 49));
    ASSERT_TRUE(waitUntil([&] { return !loaded().isLoadingMore && loaded().messages.size() > 50; }));
    EXPECT_EQ(loaded().messages.size(), 99) << "m49 listed once";
    // 50 + 50, counting the repeated m49. On the server the unseen new message and m0 to m98 now
    // take the first hundred places, so the next page rightly starts at m99.
    EXPECT_EQ(loaded().nextOffset, 100);

    // A new message in the store: the list keeps its older pages (no gap before the next page).
    run(store.insertMessage(test::makeMessage(QStringLiteral("new"), QStringLiteral("5"), kNewest + 1000)));
    ASSERT_TRUE(waitUntil([&] { return loaded().messages.first().id() == QStringLiteral("new"); }));
    EXPECT_EQ(loaded().messages.size(), 100);
    EXPECT_EQ(loaded().messages.last().id(), QStringLiteral("m98"));
    // Does not move to 101: the shift caused by this message was already in the last page. The
    // list now holds the same hundred messages that come before offset 100 on the server.
    EXPECT_EQ(loaded().nextOffset, 100);
}

// A window opened around an older message is cut off from the newest end. It keeps its own start
// offset, which has to grow with each new message, or the newer pages would be asked from the
// wrong place.
TEST_F(ChatBlocTest, WindowsAroundAMessageAndBackToTheNewest)
{
    makeBloc();
    bloc->add(LoadMessagesAroundEvent(QStringLiteral("t"), 105));
    ASSERT_TRUE(waitUntil([&] { return repo->pageCalls.size() == 1; }));
    EXPECT_TRUE(std::holds_alternative<ChatLoading>(bloc->state()));
    EXPECT_EQ(repo->pageCalls[0].offset, 105);
    answerPage(0, messageRun(QStringLiteral("5"), 50, kNewest - 105 * 60'000, QStringLiteral("w"), 105));
    ASSERT_TRUE(waitUntil([&] { return isLoaded(); }));
    // The target's id is taken from the event. The answered page holds w105 onwards and no "t",
    // yet the id is still passed on in the state.
    EXPECT_EQ(loaded().targetMessageId, QStringLiteral("t"));
    EXPECT_TRUE(loaded().hasNewer);
    EXPECT_EQ(loaded().startOffset, 105);
    EXPECT_EQ(loaded().nextOffset, 155);

    // An older window ignores the store and only counts realtime messages.
    run(store.insertMessage(test::makeMessage(QStringLiteral("live"), QStringLiteral("5"), kNewest + 1)));
    // Lets the store's notice for "live" go by before the states are counted, so that the count
    // below covers only the three realtime messages.
    drainEvents();
    const size_t before = states.size();
    for (int i = 0; i < 3; ++i)
        bloc->add(
            NewMessageEvent(test::makeMessage(QStringLiteral("rt%1").arg(i), QStringLiteral("5"), kNewest + 2 + i)));
    // 105 + 3: each arrival pushes the window one place further from the newest message.
    ASSERT_TRUE(waitUntil([&] { return loaded().startOffset == 108; }));
    drainEvents();
    EXPECT_EQ(states.size(), before + 1) << "messages that arrive together move the window once";
    EXPECT_EQ(loaded().messages.size(), 50);
    EXPECT_FALSE(loaded().targetMessageId) << "cleared by the next copy";

    bloc->add(LoadNewerMessagesEvent{});
    ASSERT_TRUE(waitUntil([&] { return repo->pageCalls.size() == 2; }));
    EXPECT_EQ(repo->pageCalls[1].limit, 50);
    // The window starts at 108, so the page of 50 just before it covers 58 to 107 and joins it
    // without a gap or an overlap.
    EXPECT_EQ(repo->pageCalls[1].offset, 58);
}

// The window starts closer to the newest end than one page, so the request is shortened to the 30
// messages that are left. Asking for 50 from offset 0 would fetch 20 of the window's own messages
// again.
TEST_F(ChatBlocTest, NewerPageFromOffset30ReachesTheNewestEnd)
{
    makeBloc();
    bloc->add(LoadMessagesAroundEvent(QStringLiteral("t"), 30));
    ASSERT_TRUE(waitUntil([&] { return repo->pageCalls.size() == 1; }));
    answerPage(0, messageRun(QStringLiteral("5"), 50, kNewest - 30 * 60'000, QStringLiteral("w"), 30));
    ASSERT_TRUE(waitUntil([&] { return isLoaded(); }));

    bloc->add(LoadNewerMessagesEvent{});
    ASSERT_TRUE(waitUntil([&] { return repo->pageCalls.size() == 2; }));
    EXPECT_EQ(repo->pageCalls[1].limit, 30);
    EXPECT_EQ(repo->pageCalls[1].offset, 0);
    // The newest of the older window is repeated in the answer and listed once.
    QList<Message> newer = messageRun(QStringLiteral("5"), 30, kNewest, QStringLiteral("w"), 0);
    // Adds w30 as the 31st entry of the answer. With the 50 of the window that makes 81 entries,
    // of which one is a repeat, hence the 80 expected below.
    newer << loaded().messages.first();
    answerPage(1, newer);
    ASSERT_TRUE(waitUntil([&] { return !loaded().isLoadingNewer && loaded().startOffset == 0; }));
    EXPECT_FALSE(loaded().hasNewer);
    EXPECT_EQ(loaded().messages.size(), 80);
    EXPECT_EQ(loaded().messages.first().id(), QStringLiteral("w0"));

    // Live again: the store's changes reach the list.
    run(store.insertMessage(test::makeMessage(QStringLiteral("live"), QStringLiteral("5"), kNewest + 1)));
    EXPECT_TRUE(waitUntil([&] { return loaded().messages.first().id() == QStringLiteral("live"); }));
}

// Follows one message from its local copy to the confirmed one. The local copy must give way in
// the same state in which the server's copy appears, both in the list and in the store.
TEST_F(ChatBlocTest, SendShowsTheLocalCopyThenOnlyTheServersCopy)
{
    QList<Message> stored = messageRun(QStringLiteral("5"), 3, kNewest, QStringLiteral("m"));
    // The oldest stored message is given sender 9 with a name. The message sent below carries just
    // the id 9, so its name can only come from this one.
    Message::Data own = stored[2].data();
    own.senderId = 9;
    own.sender = MessageSender(MessageSender::Data{.id = 9, .name = QStringLiteral("Me")});
    stored[2] = Message(own);
    openLive(stored);

    Message::Data tpl;
    tpl.chatId = QStringLiteral("5");
    tpl.senderId = 9;
    tpl.content = QStringLiteral("hello there");
    bloc->add(SendMessageEvent(Message(tpl)));
    ASSERT_TRUE(waitUntil([&] { return repo->sendCalls.size() == 1; }));
    const Message local = loaded().messages.first();
    EXPECT_TRUE(local.id().startsWith(QStringLiteral("local-")));
    EXPECT_EQ(local.status(), MessageStatus::sending);
    ASSERT_TRUE(local.sender());
    EXPECT_EQ(local.sender()->name(), QStringLiteral("Me")) << "borrowed from an earlier message of the sender";
    // The local id stays on this side: what goes to the repository has no id.
    EXPECT_TRUE(repo->sendCalls[0].message.id().isEmpty());

    Message::Data server = tpl;
    server.id = QStringLiteral("900");
    server.sentAt = test::ms(kNewest + 5);
    repo->sendCalls[0].reply->complete({Message(server), std::nullopt});
    ASSERT_TRUE(waitUntil([&] { return loaded().messages.first().id() == QStringLiteral("900"); }));
    drainEvents();
    const Message confirmed = loaded().messages.first();
    EXPECT_EQ(confirmed.status(), MessageStatus::sent);
    ASSERT_TRUE(confirmed.sender()) << "the server's copy keeps the local sender card";
    // Goes through the whole history, because a state that showed both copies for a moment would
    // not be visible in the final one.
    for (const ChatState& s : states) {
        if (const auto* l = std::get_if<ChatLoaded>(&s)) {
            const QStringList ids = idsOf(l->messages);
            EXPECT_FALSE(ids.contains(local.id()) && ids.contains(QStringLiteral("900"))) << "both copies shown";
        }
    }
    EXPECT_EQ(idsOf(loaded().messages),
              (QStringList{QStringLiteral("900"), QStringLiteral("m0"), QStringLiteral("m1"), QStringLiteral("m2")}));
    const QList<Message> inStore = run(store.getMessages(QStringLiteral("5")));
    EXPECT_EQ(inStore.first().id(), QStringLiteral("900"));
}

// Covers a send that ends in an error with no status. The message stays in the list and in the
// store as failed, and a resend goes on with that same entry and does not create a new one.
TEST_F(ChatBlocTest, AFailedSendIsKeptAndResentWithItsIdAndTime)
{
    openLive(messageRun(QStringLiteral("5"), 2, kNewest, QStringLiteral("m")));
    Message::Data tpl;
    tpl.chatId = QStringLiteral("5");
    tpl.senderId = 9;
    tpl.content = QStringLiteral("try me");
    bloc->add(SendMessageEvent(Message(tpl)));
    ASSERT_TRUE(waitUntil([&] { return repo->sendCalls.size() == 1; }));
    repo->sendCalls[0].reply->complete({std::nullopt, QStringLiteral("email_not_verified")});
    // Without a status the outcome is unknown: the newest page is asked once.
    ASSERT_TRUE(waitUntil([&] { return repo->pageCalls.size() == 2; }));
    answerPage(1, messageRun(QStringLiteral("5"), 2, kNewest, QStringLiteral("m")));
    ASSERT_TRUE(waitUntil([&] { return shownSendError().has_value(); }));
    EXPECT_TRUE(shownSendError()->contains(QStringLiteral("email_not_verified")));
    // Copied before the resend, so that the id and the time can be compared with those of the
    // entry after it.
    const Message failed = loaded().messages.first();
    EXPECT_EQ(failed.status(), MessageStatus::failed);
    drainEvents();
    // Read after the drain, since the failed status has to reach the store as well as the list to
    // outlast this bloc.
    const QList<Message> inStore = run(store.getMessages(QStringLiteral("5")));
    ASSERT_FALSE(inStore.isEmpty());
    EXPECT_EQ(inStore.first().id(), failed.id());
    EXPECT_EQ(inStore.first().status(), MessageStatus::failed);

    // The resend first looks whether the server stored it after all: it did not.
    bloc->add(ResendMessageEvent(failed));
    ASSERT_TRUE(waitUntil([&] { return repo->pageCalls.size() == 3; }));
    EXPECT_EQ(repo->pageCalls[2].offset, 0);
    answerPage(2, messageRun(QStringLiteral("5"), 2, kNewest, QStringLiteral("m")));
    ASSERT_TRUE(waitUntil([&] { return repo->sendCalls.size() == 2; }));
    // Same id and same time, so the message keeps its place in the list; only its status goes back
    // to sending, and the earlier error is gone.
    const Message again = loaded().messages.first();
    EXPECT_EQ(again.id(), failed.id());
    EXPECT_EQ(again.sentAt(), failed.sentAt());
    EXPECT_EQ(again.status(), MessageStatus::sending);
    EXPECT_FALSE(loaded().sendError);
}

// The text of 2500 units splits into three pieces. When the first fails, sending on would leave
// the receiver with a text that lacks its beginning, so the other two are held back and marked
// failed as well.
TEST_F(ChatBlocTest, AFailedPieceStopsTheRestAndKeepsItForAResend)
{
    openLive(messageRun(QStringLiteral("5"), 2, kNewest, QStringLiteral("m")));
    Message::Data tpl;
    tpl.chatId = QStringLiteral("5");
    tpl.senderId = 9;
    tpl.content = QString(1000, QLatin1Char('a')) + QString(1000, QLatin1Char('b')) + QString(500, QLatin1Char('c'));
    bloc->add(SendMessageEvent(Message(tpl)));
    ASSERT_TRUE(waitUntil([&] { return repo->sendCalls.size() == 1; }));
    repo->sendCalls[0].reply->complete({std::nullopt, QStringLiteral("timeout")});
    ASSERT_TRUE(waitUntil([&] { return repo->pageCalls.size() == 2; }));
    answerPage(1, messageRun(QStringLiteral("5"), 2, kNewest, QStringLiteral("m")));
    ASSERT_TRUE(waitUntil([&] { return shownSendError().has_value(); }));
    drainEvents();
    EXPECT_EQ(repo->sendCalls.size(), 1u) << "later pieces are not sent";
    // Three pieces fail but the user is to be told once, so exactly one of the recorded states may
    // carry an error.
    int errors = 0;
    for (const ChatState& st : states)
        errors += std::get_if<ChatLoaded>(&st) && std::get<ChatLoaded>(st).sendError ? 1 : 0;
    EXPECT_EQ(errors, 1) << "one message";
    QString kept;
    // The list runs from newest to oldest, so the pieces come up as c, b, a. Putting each in front
    // of the ones before it restores the typed order.
    for (const Message& m : loaded().messages) {
        if (m.status() == MessageStatus::failed)
            kept.prepend(m.content());
    }
    EXPECT_EQ(kept, tpl.content) << "all pieces kept, failed, oldest first";
    // The two stored messages and the three failed pieces.
    EXPECT_EQ(run(store.getMessages(QStringLiteral("5"))).size(), 5);
}

// A timeout does not tell whether the server took the message. The look at the newest page before
// a resend finds the copy there and prevents a second send.
TEST_F(ChatBlocTest, TheServersCopyOfATimedOutSendTakesItsPlace)
{
    openLive(messageRun(QStringLiteral("5"), 2, kNewest, QStringLiteral("m")));
    Message::Data tpl;
    tpl.chatId = QStringLiteral("5");
    tpl.senderId = 9;
    tpl.content = QStringLiteral("slow");
    bloc->add(SendMessageEvent(Message(tpl)));
    ASSERT_TRUE(waitUntil([&] { return repo->sendCalls.size() == 1; }));
    repo->sendCalls[0].reply->complete({std::nullopt, QStringLiteral("timeout")});
    ASSERT_TRUE(waitUntil([&] { return repo->pageCalls.size() == 2; }));
    answerPage(1, messageRun(QStringLiteral("5"), 2, kNewest, QStringLiteral("m")));
    ASSERT_TRUE(waitUntil([&] { return shownSendError().has_value(); }));
    const Message failed = loaded().messages.first();

    // The server stored it all the same; a resend finds it there and sends nothing.
    Message::Data copy = failed.data();
    // The copy has another id and a time 30 seconds later, and shares the rest with the failed
    // message. The match must therefore hold without an equal id and in spite of the different
    // clock time.
    copy.id = QStringLiteral("901");
    copy.status = MessageStatus::sent;
    copy.sentAt = DateTime::fromMillisecondsSinceEpoch(failed.sentAt().millisecondsSinceEpoch() + 30'000);
    bloc->add(ResendMessageEvent(failed));
    ASSERT_TRUE(waitUntil([&] { return repo->pageCalls.size() == 3; }));
    answerPage(2, QList<Message>{Message(copy)} + messageRun(QStringLiteral("5"), 2, kNewest, QStringLiteral("m")));
    ASSERT_TRUE(waitUntil([&] { return loaded().messages.first().id() == QStringLiteral("901"); }));
    drainEvents();
    EXPECT_EQ(repo->sendCalls.size(), 1u);
    EXPECT_EQ(idsOf(loaded().messages),
              (QStringList{QStringLiteral("901"), QStringLiteral("m0"), QStringLiteral("m1")}));
    // The store must match the list, so the row under the local id has to be gone there too and
    // not come back on the next opening.
    EXPECT_EQ(idsOf(run(store.getMessages(QStringLiteral("5")))), idsOf(loaded().messages));
}

TEST_F(ChatBlocTest, AnUnreadableStoreShowsTheErrorNotASpinner)
{
    // Renaming the table makes the bloc's reads fail. It is done before the bloc exists, so the
    // first load already meets the error.
    raw()->exec(QStringLiteral("ALTER TABLE messages RENAME TO messages_gone"));
    makeBloc();
    bloc->add(LoadChatMessagesEvent{});
    ASSERT_TRUE(waitUntil([&] { return !states.empty() && std::holds_alternative<ChatError>(states.back()); }));
    // The load ends at the failed read; no page is requested from the server.
    EXPECT_TRUE(repo->pageCalls.empty());
}

// The server knows nothing of entries whose id starts with "local-". If they were counted, the
// next page would start too far back and skip as many messages.
TEST(ChatPaging, TheOffsetCountsOnlyServerMessages)
{
    // All times are 0, so the result can depend on the ids alone. In the third case below two of
    // four entries are local, wherever they stand, and the offset is 2.
    const auto list = [](QStringList ids) {
        QList<Message> out;
        for (const QString& id : ids)
            out << test::makeMessage(id, QStringLiteral("5"), 0);
        return out;
    };
    struct Case {
        QStringList ids;
        qint64 offset;
    } cases[] = {
        {{}, 0},
        {{QStringLiteral("1"), QStringLiteral("2")}, 2},
        {{QStringLiteral("local-a"), QStringLiteral("1"), QStringLiteral("local-b"), QStringLiteral("2")}, 2},
        {{QStringLiteral("local-a")}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChatBloc::serverOffset(list(c.ids)), c.offset) << c.ids.join(QLatin1Char(',')).toStdString();
}

// The id "dm-7" is not a number, so the send must fail before it reaches the server by either
// route, and the message must stay in the list as failed.
TEST_F(ChatBlocTest, DirectChatsNeedANumericId)
{
    storeFirst({});
    bloc = nullptr;
    makeBloc(QStringLiteral("dm-7"), true);
    // Page requests are answered at once with an empty list, so the test need not answer them one
    // by one.
    repo->autoPage = [](qint64, qint64) { return QList<Message>{}; };
    bloc->add(LoadChatMessagesEvent{});
    ASSERT_TRUE(waitUntil([&] { return isLoaded(); }));
    Message::Data tpl;
    tpl.chatId = QStringLiteral("dm-7");
    tpl.senderId = 9;
    tpl.content = QStringLiteral("hi");
    bloc->add(SendMessageEvent(Message(tpl)));
    ASSERT_TRUE(waitUntil([&] { return shownSendError().has_value(); }));
    EXPECT_TRUE(shownSendError()->contains(QStringLiteral("DM chats must be addressed by numeric id")));
    EXPECT_EQ(loaded().messages.first().status(), MessageStatus::failed);
    EXPECT_EQ(directSends, 0);
    EXPECT_TRUE(repo->sendCalls.empty());
}

// Two rules that hold on a live list: a message whose id is already listed is not added again, and
// at most three messages stay pinned.
TEST_F(ChatBlocTest, RealtimeDuplicatesAndTheFourthPin)
{
    QList<Message> stored = messageRun(QStringLiteral("5"), 5, kNewest, QStringLiteral("m"));
    openLive(stored);
    bloc->add(NewMessageEvent(stored[0]));
    drainEvents();
    EXPECT_EQ(loaded().messages.size(), 5) << "an already listed id changes nothing";

    // Pinned from the oldest to the newest. The fourth pin, m1, pushes out m4, and the rest are
    // listed below in the order of the list, not in the order they were pinned.
    for (const char* id : {"m4", "m3", "m2", "m1"})
        bloc->add(PinMessageEvent(QString::fromLatin1(id), true));
    drainEvents();
    QStringList pinned;
    for (const Message& m : loaded().messages) {
        if (m.isPinned())
            pinned << m.id();
    }
    EXPECT_EQ(pinned, (QStringList{QStringLiteral("m1"), QStringLiteral("m2"), QStringLiteral("m3")}))
        << "the oldest of four unpinned";
}

// A full page is opened so that older messages can be asked for, and that request is left without
// an answer while the list is replaced.
TEST_F(ChatBlocTest, MoreNewMessagesThanAPageStartTheListAgainFromTheStore)
{
    openLive(messageRun(QStringLiteral("5"), ChatBloc::kPageSize, kNewest, QStringLiteral("m")));
    bloc->add(LoadMoreMessagesEvent{});
    ASSERT_TRUE(waitUntil([&] { return repo->pageCalls.size() == 2; }));

    // Sixty arrive at once: the listed messages no longer join the store's newest page.
    const QList<Message> burst = messageRun(QStringLiteral("5"), 60, kNow + 3'600'000, QStringLiteral("n"));
    // The oldest of the sixty, n59, lies 59 minutes before the newest and so still a minute after
    // kNow; all are newer than m0. The store's newest page is n0 to n49, which would leave n50 to
    // n59 missing between it and the old list. So the list starts afresh.
    run(store.insertMessages(burst));
    ASSERT_TRUE(waitUntil([&] { return loaded().messages.first().id() == QStringLiteral("n0"); }));
    // The older page asked for the old list comes too late to join it.
    answerPage(1, messageRun(QStringLiteral("5"), ChatBloc::kPageSize, kNewest - 50 * 60'000, QStringLiteral("o")));
    drainEvents();
    EXPECT_EQ(idsOf(loaded().messages), idsOf(burst.mid(0, ChatBloc::kPageSize))) << "no gap, nothing older";
    EXPECT_TRUE(loaded().hasMore);
    EXPECT_EQ(loaded().nextOffset, ChatBloc::kPageSize);
    // The late answer is dropped, but the loading mark must not stay set, or the list could no
    // longer ask for older pages.
    EXPECT_FALSE(loaded().isLoadingMore);

    // One more arrival joins the list as usual.
    run(store.insertMessage(test::makeMessage(QStringLiteral("n-next"), QStringLiteral("5"), kNow + 4'000'000)));
    ASSERT_TRUE(waitUntil([&] { return loaded().messages.first().id() == QStringLiteral("n-next"); }));
    EXPECT_EQ(loaded().messages.size(), ChatBloc::kPageSize + 1);
}

// A reader away from the newest end while a catch-up is stored in two writes: the window counts
// both, so its newer pages start where its newest message is and none of the catch-up is skipped.
TEST_F(ChatBlocTest, ACatchUpStoredInTwoWritesWhileTheReaderIsAwayIsCountedWhole)
{
    // After this the window starts at offset 0 and follows the store. The event below takes it off
    // the newest end, and the drain makes sure that has happened before the first write.
    openLive(messageRun(QStringLiteral("5"), ChatBloc::kPageSize, kNewest, QStringLiteral("m")));
    bloc->add(ReaderAtNewestEndEvent(false));
    drainEvents();

    run(store.insertMessages(messageRun(QStringLiteral("5"), 60, kNow + 3'600'000, QStringLiteral("n"))));
    drainEvents();
    ASSERT_TRUE(loaded().hasNewer);
    // All sixty are counted, although that is more than one page; a count limited to the store's
    // newest page would stop at 50.
    EXPECT_EQ(loaded().startOffset, 60);
    run(store.insertMessages(messageRun(QStringLiteral("5"), 9, kNow + 7'200'000, QStringLiteral("p"))));
    drainEvents();
    EXPECT_EQ(loaded().startOffset, 69);
    EXPECT_EQ(loaded().messages.first().id(), QStringLiteral("m0")) << "the page being read stays";

    bloc->add(LoadNewerMessagesEvent{});
    ASSERT_TRUE(waitUntil([&] { return repo->pageCalls.size() == 2; }));
    // 69 - 50 = 19, so the page covers places 19 to 68 and ends right before m0 at 69.
    EXPECT_EQ(repo->pageCalls[1].offset, 69 - ChatBloc::kPageSize);
    EXPECT_EQ(repo->pageCalls[1].limit, ChatBloc::kPageSize);
}

// A message can be stored as sending with no send behind it any more, when the program ended
// before the answer. Opening the chat must turn it into a failed one that the user can resend.
TEST_F(ChatBlocTest, ASendLeftSendingByAnEarlierRunShowsFailedAndIsResent)
{
    const QList<Message> history = messageRun(QStringLiteral("5"), 2, kNewest, QStringLiteral("m"));
    Message::Data left = test::makeMessage(QStringLiteral("local-left"), QStringLiteral("5"), kNewest + 10,
                                           QStringLiteral("were you there?"))
                             .data();
    left.senderId = 9;
    left.status = MessageStatus::sending;
    {
        // The earlier run, closed while its send waited for the answer.
        std::unique_ptr<LocalDatabase> earlierOwned = LocalDatabase::create();
        // A second database object on the same file plays the earlier run. It is destroyed at the
        // end of this block, before the bloc is made.
        LocalDatabase& earlier = *earlierOwned;
        run(earlier.init(platform.paths->databasesPath()));
        run(earlier.insertMessages(history + QList<Message>{Message(left)}));
    }
    makeBloc();
    bloc->add(LoadChatMessagesEvent{});
    ASSERT_TRUE(waitUntil([&] { return !repo->pageCalls.empty(); }));
    answerPage(0, history);
    ASSERT_TRUE(waitUntil([&] { return isLoaded() && !loaded().messages.isEmpty(); }));
    drainEvents();
    const Message shown = loaded().messages.first();
    EXPECT_EQ(shown.id(), QStringLiteral("local-left"));
    EXPECT_EQ(shown.status(), MessageStatus::failed);
    // The stored row is changed as well as the shown one.
    EXPECT_EQ(run(store.getMessages(QStringLiteral("5"))).first().status(), MessageStatus::failed);

    // Resent: the server did not have it, so it is sent, and its copy takes the local one's place.
    bloc->add(ResendMessageEvent(shown));
    ASSERT_TRUE(waitUntil([&] { return repo->pageCalls.size() == 2; }));
    answerPage(1, history);
    ASSERT_TRUE(waitUntil([&] { return repo->sendCalls.size() == 1; }));
    EXPECT_EQ(repo->sendCalls[0].message.content(), QStringLiteral("were you there?"));
    // The server's copy differs from the local one in id and status, so the change to 950 in list
    // and store shows that the row was replaced and not doubled.
    Message::Data copy = left;
    copy.id = QStringLiteral("950");
    copy.status = MessageStatus::sent;
    repo->sendCalls[0].reply->complete({Message(copy), std::nullopt});
    ASSERT_TRUE(waitUntil([&] { return loaded().messages.first().id() == QStringLiteral("950"); }));
    drainEvents();
    EXPECT_EQ(loaded().messages.first().status(), MessageStatus::sent);
    EXPECT_EQ(idsOf(run(store.getMessages(QStringLiteral("5")))),
              (QStringList{QStringLiteral("950"), QStringLiteral("m0"), QStringLiteral("m1")}));
}

namespace {

// The store's file on a disk that can run full (the store opens through it in SetUp).
class FullStoreChatTest : public ChatBlocTest {
protected:
    // Built with the fixture object, and so before gtest calls SetUp, where the store is opened.
    test::FullDisk disk;

    // From here no file may grow: every write that commits fails as on a full disk.
    void fillDisk()
    {
        // The checkpoint moves the write-ahead log into the database and cuts the log to zero
        // bytes. Without it a later write could reuse space already in the log and succeed
        // although no file may grow.
        raw()->exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        disk.setFull(true);
    }
};

}  // namespace

// Reading must go on working when writing cannot. The failed clean-up leads to a notice beside the
// messages, not to the error state that would hide them.
TEST_F(FullStoreChatTest, OpeningAChatOnAFullDiskShowsItsMessagesAndSaysTheDiskIsFull)
{
    storeFirst(messageRun(QStringLiteral("5"), 45, kNewest, QStringLiteral("s"), 0));
    // Old messages elsewhere: the clean-up on opening has rows to delete, a write.
    storeFirst(messageRun(QStringLiteral("6"), 3, kNow - 3 * 86'400'000LL, QStringLiteral("old"), 0));
    // Comes after both inserts, which still need to grow the files.
    fillDisk();

    makeBloc();
    bloc->add(LoadChatMessagesEvent{});
    // Waits for either outcome, so that an error state is reported with its text in the next line
    // and not as a mere timeout.
    ASSERT_TRUE(waitUntil([&] { return isLoaded() || std::holds_alternative<ChatError>(bloc->state()); }));
    ASSERT_TRUE(isLoaded()) << std::get<ChatError>(bloc->state()).message.toStdString();
    EXPECT_EQ(loaded().messages.size(), 45);
    const QString sentence = AppLocalizations::current().storageFull();
    EXPECT_EQ(loaded().storeNotice, sentence);

    // The server's newest page cannot be stored either: it is shown as it came, without a second notice.
    ASSERT_TRUE(waitUntil([&] { return !repo->pageCalls.empty(); }));
    answerPage(0, messageRun(QStringLiteral("5"), 50, kNewest + 60'000, QStringLiteral("n"), 0));
    ASSERT_TRUE(waitUntil([&] { return loaded().messages.first().id() == QStringLiteral("n0"); }));
    EXPECT_EQ(loaded().messages.size(), 50);
    EXPECT_TRUE(loaded().hasMore);
    // The right sentence adds 1 and any other notice adds 100, so a total of 1 means a single
    // notice with the expected text across all states.
    int notices = 0;
    for (const ChatState& s : states) {
        EXPECT_FALSE(std::holds_alternative<ChatError>(s));
        if (const auto* l = std::get_if<ChatLoaded>(&s); l && l->storeNotice)
            notices += *l->storeNotice == sentence ? 1 : 100;
    }
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(run(store.getMessages(QStringLiteral("5"))).size(), 45) << "nothing was written";
}
