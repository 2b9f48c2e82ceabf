#include "store_fixture.h"

#include "core/utils/text_rules.h"
#include "data/local/local_database_schema.h"
#include "data/local/sqlite/statement.h"

#include <QScopeGuard>

#include <functional>

namespace zelmo::test {
namespace {

using MessagesTest = StoreTest;

QStringList ids(const QList<Message>& messages)
{
    QStringList out;
    for (const Message& m : messages)
        out << m.id();
    return out;
}

TEST_F(MessagesTest, ReadsTheNewestFiftyNewestFirst)
{
    QList<Message> page;
    for (int i = 0; i < 60; ++i)
        page << makeMessage(QStringLiteral("m%1").arg(i), QStringLiteral("1"), 1000 + i);
    page << makeMessage(QStringLiteral("other"), QStringLiteral("2"), 5000);
    run(store.insertMessages(page));
    const auto newest = run(store.getMessages(QStringLiteral("1")));
    ASSERT_EQ(newest.size(), 50);
    EXPECT_EQ(newest.front().id(), QStringLiteral("m59"));
    EXPECT_EQ(newest.back().id(), QStringLiteral("m10"));
    EXPECT_EQ(ids(run(store.getMessages(QStringLiteral("1"), 2, 58))), (QStringList{"m1", "m0"}));
}

TEST_F(MessagesTest, RowRoundTripAndDamagedParts)
{
    Message::Data d = makeMessage(QStringLiteral("a"), QStringLiteral("1"), 2000).data();
    d.type = MessageType::image;
    d.isPinned = true;
    d.expiresAt = ms(kNow + 1000);
    d.metadata = QStringLiteral("{\"w\":1}");
    d.status = MessageStatus::failed;
    d.sender = MessageSender(MessageSender::Data{
        .id = 3, .name = QStringLiteral("Ann"), .bio = QStringLiteral("bio"), .trustLevel = 2, .isVerified = true});
    d.reactions = {MessageReaction(
        MessageReaction::Data{QStringLiteral("a"), QStringLiteral("5"), QStringLiteral("\U0001F44D"), ms(2500)})};
    run(store.insertMessage(Message(d)));

    Message read = run(store.getMessages(QStringLiteral("1"))).at(0);
    Message::Data expected = d;
    MessageSender::Data card = d.sender->data();
    card.bio.reset();  // the biography is not stored
    expected.sender = MessageSender(card);
    EXPECT_EQ(read, Message(expected));

    // Unknown names read as text/sent; damaged JSON parts drop only themselves.
    raw()->exec(QStringLiteral("UPDATE messages SET type = 'sticker', status = 'queued', sender_json = '{oops',"
                               " reactions_json = '[{\"emoji\": 5}]' WHERE id = 'a'"));
    read = run(store.getMessages(QStringLiteral("1"))).at(0);
    EXPECT_EQ(read.type(), MessageType::text);
    EXPECT_EQ(read.status(), MessageStatus::sent);
    EXPECT_EQ(read.sender(), std::nullopt);
    EXPECT_TRUE(read.reactions().isEmpty());
    EXPECT_EQ(read.content(), QStringLiteral("hello"));
    EXPECT_EQ(read.metadata(), d.metadata);
}

// Every text of a server's sender card is bounded on receipt, so the stored card stays small;
// a huge card stored before that is left unread rather than parsed on every read.
TEST_F(MessagesTest, SenderCardTextsAreBoundedAndAHugeStoredCardIsNotRead)
{
    const std::string huge(1 << 20, 'u');
    Message::Data d = makeMessage(QStringLiteral("a"), QStringLiteral("1"), 2000).data();
    d.sender = MessageSender::fromJson(Json{{"id", 2},
                                            {"name", "Ann"},
                                            {"username", huge},
                                            {"avatar_url", huge},
                                            {"avatar_emoji", huge},
                                            {"avatar_color", huge},
                                            {"bio", huge}});
    run(store.insertMessage(Message(d)));
    const auto cardSize = [this] {
        auto st = raw()->prepare(QStringLiteral("SELECT length(sender_json) FROM messages WHERE id = 'a'"));
        return st.step() ? st.int64(0) : -1;
    };
    EXPECT_LT(cardSize(), 64 * 1024);
    const MessageSender read = *run(store.getMessages(QStringLiteral("1"))).at(0).sender();
    EXPECT_EQ(read.username()->size(), kMaxNameText + 1);
    EXPECT_EQ(read.avatarUrl()->size(), kMaxLongText + 1);
    EXPECT_EQ(read.avatarEmoji()->size(), kMaxNameText + 1);
    EXPECT_EQ(read.avatarColor()->size(), kMaxNameText + 1);
    EXPECT_EQ(d.sender->bio()->size(), kMaxLongText + 1);

    raw()->execute(QStringLiteral("UPDATE messages SET sender_json = ? WHERE id = 'a'"),
                   {QString::fromStdString(R"({"id":2,"username":")" + huge + R"("})")});
    EXPECT_GT(cardSize(), 1 << 20);
    const Message stale = run(store.getMessages(QStringLiteral("1"))).at(0);
    EXPECT_EQ(stale.sender(), std::nullopt);
    EXPECT_EQ(stale.senderId(), d.senderId);
}

TEST_F(MessagesTest, ReplacePublishesOnceWithOnlyTheNewRow)
{
    run(store.insertMessage(makeMessage(QStringLiteral("tmp-1"), QStringLiteral("1"), 1000)));
    Recorder<QList<Message>> chat1(store.messagesStream(QStringLiteral("1")));
    run(store.replaceMessage(QStringLiteral("tmp-1"), makeMessage(QStringLiteral("srv-1"), QStringLiteral("1"), 1001)));
    drainEvents();
    ASSERT_EQ(chat1.values.size(), 1u);
    EXPECT_EQ(ids(chat1.values[0]), (QStringList{"srv-1"}));

    Message::Data edited =
        makeMessage(QStringLiteral("srv-1"), QStringLiteral("1"), 1001, QStringLiteral("edited")).data();
    run(store.replaceMessage(QStringLiteral("srv-1"), Message(edited)));
    const auto rows = run(store.getMessages(QStringLiteral("1")));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].content(), QStringLiteral("edited"));
}

TEST_F(MessagesTest, BatchPublishesOncePerChatInFirstAppearanceOrder)
{
    std::vector<std::string> log;
    Recorder<QList<Message>> chat1(store.messagesStream(QStringLiteral("1")), &log, "1");
    Recorder<QList<Message>> chat2(store.messagesStream(QStringLiteral("2")), &log, "2");
    auto task = store.insertMessages({makeMessage(QStringLiteral("a"), QStringLiteral("1"), 1),
                                      makeMessage(QStringLiteral("b"), QStringLiteral("2"), 2),
                                      makeMessage(QStringLiteral("c"), QStringLiteral("1"), 3)});
    EXPECT_TRUE(log.empty());
    run(std::move(task));
    drainEvents();
    EXPECT_EQ(log, (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(ids(chat1.values.at(0)), (QStringList{"c", "a"}));

    log.clear();
    run(store.insertMessages({}));
    run(store.deleteMessage(QStringLiteral("missing")));
    drainEvents();
    EXPECT_TRUE(log.empty());

    run(store.deleteMessage(QStringLiteral("b")));
    run(store.deleteMessagesByChatId(QStringLiteral("1")));
    run(store.insertMessage(makeMessage(QStringLiteral("d"), QStringLiteral("3"), 4)));  // nobody listens to 3
    drainEvents();
    EXPECT_EQ(log, (std::vector<std::string>{"2", "1"}));
    EXPECT_TRUE(chat2.values.back().isEmpty());
    EXPECT_TRUE(chat1.values.back().isEmpty());
}

TEST_F(MessagesTest, AFoldedBatchCountsNewMessagesOnceAndMovesEachChatAsOneUpdatePerMessageWould)
{
    run(store.upsertChats({makeChat(1, 1000), makeChat(2, 1000)}));
    run(store.insertMessage(makeMessage(QStringLiteral("old"), QStringLiteral("1"), 4000)));
    const auto entry = [](const char* id, const char* chat, qint64 at, const char* preview) {
        return LocalDatabase::IncomingMessage{
            makeMessage(QString::fromLatin1(id), QString::fromLatin1(chat), at, QStringLiteral("new text")),
            QString::fromLatin1(preview), 1};
    };
    const QList<QString> absent = run(store.foldIncomingMessages({
        entry("y", "8", 2000, "Y"),  // a chat the store does not hold
        entry("a", "1", 5000, "A"),
        entry("old", "1", 4000, "OLD"),  // stored before: counted when it came first
        entry("b", "2", 3000, "B"),
        entry("a", "1", 5000, "A"),  // twice in one batch: counted once
        entry("c", "1", 4500, "C"),  // the chat's last entry, though not its newest
        entry("x", "9", 6000, "X"),  // nor this one
        entry("z", "8", 2100, "Z"),
    }));
    EXPECT_EQ(absent, (QList<QString>{"8", "9"}));  // in the order they first came

    const QList<Chat> chats = run(store.getChats());
    ASSERT_EQ(chats.size(), 2);
    EXPECT_EQ(chats[0].id(), 1);
    EXPECT_EQ(chats[0].unreadCount(), 2);
    EXPECT_EQ(chats[0].lastMessage(), QStringLiteral("C"));
    EXPECT_EQ(chats[0].updatedAt(), ms(5000));  // lifted by the newest, never lowered
    EXPECT_EQ(chats[1].unreadCount(), 1);
    EXPECT_EQ(chats[1].lastMessage(), QStringLiteral("B"));
    EXPECT_EQ(chats[1].updatedAt(), ms(3000));
    // Every message of a held chat is stored, a repeated one as its latest copy; the others leave
    // no rows.
    EXPECT_EQ(ids(run(store.getMessages(QStringLiteral("1")))), (QStringList{"a", "c", "old"}));
    EXPECT_EQ(run(store.getMessages(QStringLiteral("1"))).at(2).content(), QStringLiteral("new text"));
    EXPECT_TRUE(run(store.getMessages(QStringLiteral("9"))).isEmpty());
    EXPECT_TRUE(run(store.getMessages(QStringLiteral("8"))).isEmpty());
}

TEST_F(MessagesTest, ALiveMessageASyncAlreadyStoredLeavesTheNewerLastLine)
{
    // A sync stored three messages of one millisecond and the server's line for the newest;
    // the live copy of an older one is folded afterwards.
    Chat::Data synced = makeChat(1, 9000).data();
    synced.lastMessage = QStringLiteral("soak 999");
    synced.unreadCount = 3;
    run(store.upsertChats({Chat(synced)}));
    run(store.insertSyncedMessages({makeMessage(QStringLiteral("997"), QStringLiteral("1"), 9000),
                                    makeMessage(QStringLiteral("998"), QStringLiteral("1"), 9000),
                                    makeMessage(QStringLiteral("999"), QStringLiteral("1"), 9000)}));
    const auto entry = [](const char* id, const char* preview) {
        return LocalDatabase::IncomingMessage{makeMessage(QString::fromLatin1(id), QStringLiteral("1"), 9000),
                                              QString::fromLatin1(preview), 1};
    };
    const auto line = [&] {
        const Chat chat = run(store.getChats()).at(0);
        return std::pair{chat.lastMessage().value_or(QString()).toStdString(), chat.unreadCount()};
    };

    run(store.foldIncomingMessages({entry("997", "soak 997")}));
    EXPECT_EQ(line(), std::pair(std::string("soak 999"), qint64(3)));
    run(store.foldIncomingMessages({entry("999", "soak 999 again"), entry("998", "soak 998")}));
    EXPECT_EQ(line(), std::pair(std::string("soak 999"), qint64(3)));
    // The newest message, delivered again, still sets the line; a new one moves it as before.
    run(store.foldIncomingMessages({entry("999", "soak 999 again")}));
    EXPECT_EQ(line(), std::pair(std::string("soak 999 again"), qint64(3)));
    run(store.foldIncomingMessages({entry("1000", "soak 1000")}));
    EXPECT_EQ(line(), std::pair(std::string("soak 1000"), qint64(4)));
}

TEST_F(MessagesTest, APageDoesNotBringBackWhatTheServerDeletedButDoesBringBackWhatTheStoreDropped)
{
    const auto m = [](const char* id, const char* chat, qint64 at) {
        return makeMessage(QString::fromLatin1(id), QString::fromLatin1(chat), at);
    };
    run(store.insertMessages(
        {m("a", "1", 1000), m("b", "1", 2000), m("c", "2", 3000), m("old", "3", kNow - 49LL * 3600 * 1000)}));
    run(store.deleteMessage(QStringLiteral("a")));
    run(store.deleteMessage(QStringLiteral("never-stored")));
    run(store.deleteMessagesByChatId(QStringLiteral("2")));
    run(store.cleanupExpiredMessages());  // dropped for age, not deleted by the server
    ASSERT_TRUE(run(store.getMessages(QStringLiteral("3"))).isEmpty());

    // A page answered before those deletions.
    run(store.insertMessages({m("a", "1", 1000), m("b", "1", 2000), m("never-stored", "1", 2500), m("c", "2", 3000),
                              m("old", "3", kNow - 49LL * 3600 * 1000)}));
    EXPECT_EQ(ids(run(store.getMessages(QStringLiteral("1")))), (QStringList{"b"}));
    EXPECT_TRUE(run(store.getMessages(QStringLiteral("2"))).isEmpty());
    EXPECT_EQ(ids(run(store.getMessages(QStringLiteral("3")))), (QStringList{"old"}));

    // Another account's store starts with nothing deleted.
    run(store.clearAll());
    run(store.insertMessages({m("a", "1", 1000)}, store.generation()));
    EXPECT_EQ(ids(run(store.getMessages(QStringLiteral("1")))), (QStringList{"a"}));
}

TEST_F(MessagesTest, AWriteBegunBeforeTheStoreWasClearedIsRefused)
{
    const StoreGeneration before = store.generation();
    run(store.clearAll());
    const StoreGeneration after = store.generation();
    run(store.upsertChats({makeChat(1, 1000)}, std::nullopt, before));
    run(store.insertMessages({makeMessage(QStringLiteral("a"), QStringLiteral("1"), 1000)}, before));
    run(store.updateBalance(500, before));
    EXPECT_TRUE(run(store.getChats()).isEmpty());
    EXPECT_TRUE(run(store.getMessages(QStringLiteral("1"))).isEmpty());
    EXPECT_EQ(run(store.getBalance()), 0);

    // Begun after the clearing: taken. Naming no session is taken only until the first clearing:
    // a writer that forgot its generation writes nothing for the next account.
    run(store.insertMessages({makeMessage(QStringLiteral("a"), QStringLiteral("1"), 1000)}, after));
    run(store.insertMessage(makeMessage(QStringLiteral("b"), QStringLiteral("1"), 2000)));
    run(store.saveDraft(QStringLiteral("1"), QStringLiteral("typed before")));
    run(store.setMapCache(QStringLiteral("k"), {}, {}));
    EXPECT_EQ(ids(run(store.getMessages(QStringLiteral("1")))), (QStringList{"a"}));
    EXPECT_FALSE(run(store.getDraft(QStringLiteral("1"))).has_value());
    EXPECT_FALSE(run(store.getMapCache(QStringLiteral("k"))).has_value());
}

TEST_F(MessagesTest, AClearedChatKeepsOutWhatAPageOrAnswerStampedBeforeItButTakesLiveMessages)
{
    Chat::Data d = makeChat(1, kNow - 5000).data();
    d.lastMessage = QStringLiteral("before");
    run(store.upsertChats({Chat(d)}));
    run(store.insertMessages(
        {makeMessage(QStringLiteral("a"), QStringLiteral("1"), kNow - 5000, QStringLiteral("before"))}));
    run(store.deleteMessagesByChatId(QStringLiteral("1")));  // heard at kNow, the server's clock as this one
    EXPECT_EQ(run(store.getChatById(1))->lastMessage(), std::nullopt) << "a clearing leaves no line";

    const auto m = [](const char* id, qint64 at) {
        return makeMessage(QString::fromLatin1(id), QStringLiteral("1"), at);
    };
    run(store.insertMessages({m("page-old", kNow - 4000), m("page-new", kNow + 1000)}));
    run(store.insertSyncedMessages({m("sync-old", kNow - 3000), m("sync-new", kNow + 2000)}));
    run(store.replaceMessage(QStringLiteral("local-1"), m("sent-old", kNow - 2000)));
    run(store.foldIncomingMessages({{m("live", kNow - 1000), QStringLiteral("live"), 1}}));
    EXPECT_EQ(ids(run(store.getMessages(QStringLiteral("1")))), (QStringList{"sync-new", "page-new", "live"}));

    // Another account's store remembers no clearing.
    run(store.clearAll());
    run(store.insertMessages({m("page-old", kNow - 4000)}, store.generation()));
    EXPECT_EQ(ids(run(store.getMessages(QStringLiteral("1")))), (QStringList{"page-old"}));
}

// The device's clock steps two minutes ahead after the sync measured the server's: a clear heard
// then does not keep out what the server stamped after it, in a page or a catch-up.
TEST_F(MessagesTest, AClearAfterTheDeviceClockSteppedAheadKeepsLaterMessages)
{
    using namespace std::chrono_literals;
    run(store.upsertChats({makeChat(1, 1000)}));
    store.setServerClockOffset(0ms);
    clock.clock().advanceMicroseconds(120'000'000);
    run(store.deleteMessagesByChatId(QStringLiteral("1")));
    const auto m = [](const char* id, qint64 at) {
        return makeMessage(QString::fromLatin1(id), QStringLiteral("1"), at);
    };
    run(store.insertMessages({m("before", kNow - 1000), m("page-after", kNow + 60'000)}));
    run(store.insertSyncedMessages({m("sync-after", kNow + 61'000)}));
    EXPECT_EQ(ids(run(store.getMessages(QStringLiteral("1")))), (QStringList{"sync-after", "page-after"}));
}

TEST_F(MessagesTest, AnEditOfTheNewestMessageMovesTheChatsLineWhicheverWayItComes)
{
    const auto edit = [](const char* id, qint64 at, const char* text) {
        return makeMessage(QString::fromLatin1(id), QStringLiteral("1"), at, QString::fromLatin1(text));
    };
    const std::vector<std::pair<const char*, std::function<QCoro::Task<>(Message)>>> paths = {
        {"live edit", [this](Message m) { return store.insertMessage(std::move(m), store.generation()); }},
        {"page", [this](Message m) { return store.insertMessages({std::move(m)}, store.generation()); }},
        {"sync answer", [this](Message m) { return store.insertSyncedMessages({std::move(m)}, store.generation()); }},
    };
    for (const auto& [name, write] : paths) {
        SCOPED_TRACE(name);
        run(store.clearAll());
        run(store.upsertChats({makeChat(1, 1000)}, std::nullopt, store.generation()));
        run(store.foldIncomingMessages({{edit("older", 1000, "older"), QStringLiteral("older"), 0},
                                        {edit("newest", 2000, "original"), QStringLiteral("original"), 0}},
                                       store.generation()));
        const auto line = [&] { return run(store.getChatById(1))->lastMessage().value_or(QString()); };
        ASSERT_EQ(line(), QStringLiteral("original"));
        run(write(edit("older", 1000, "older, edited")));
        EXPECT_EQ(line(), QStringLiteral("original")) << "an older message is not the line";
        run(write(edit("newest", 2000, "edited")));
        EXPECT_EQ(line(), QStringLiteral("edited"));
    }
}

TEST_F(MessagesTest, ReactionsChangeOneUserAtATime)
{
    // As the server sends it: user ids as numbers, times in UTC.
    const Message read = Message::fromJson(Json::parse(R"({"id":"r","chat_id":"1","sender_id":2,"content":"hi",
        "sent_at":"2025-05-01T10:00:00Z","reactions":[{"message_id":"r","user_id":2,"emoji":"🔥",
        "created_at":"2025-05-01T10:00:01Z"}]})"));
    run(store.insertMessage(read));
    const auto shown = [&] {
        QStringList out;
        const QList<Message> stored = run(store.getMessages(QStringLiteral("1")));
        for (const MessageReaction& r : stored.first().reactions())
            out << r.userId() + QLatin1Char(':') + r.emoji();
        return out;
    };
    struct Step {
        const char* user;
        const char* emoji;
        bool remove;
        QStringList after;
    } steps[] = {
        {"1", "👍", false, {"2:🔥", "1:👍"}}, {"1", "👍", false, {"2:🔥", "1:👍"}},  // once
        {"1", "😢", false, {"2:🔥", "1:😢"}},                                     // in place of the user's other one
        {"1", "👍", true, {"2:🔥", "1:😢"}},                                      // not there: nothing
        {"1", "😢", true, {"2:🔥"}},         {"2", "🔥", true, {}},
    };
    for (const Step& s : steps) {
        EXPECT_TRUE(run(store.updateMessageReaction(QStringLiteral("r"), QString::fromUtf8(s.user),
                                                    QString::fromUtf8(s.emoji), s.remove)));
        EXPECT_EQ(shown(), s.after) << s.user << s.emoji << s.remove;
    }
    EXPECT_FALSE(
        run(store.updateMessageReaction(QStringLiteral("none"), QStringLiteral("1"), QStringLiteral("👍"), false)));
}

// How a local copy was stored: still sending, failed without an answer, or refused.
enum class Kept { sending, unconfirmed, refused };

struct LocalCopy {
    const char* id;
    qint64 at;
    Kept kept = Kept::unconfirmed;
};

class LocalCopiesTest : public StoreTest {
protected:
    static Message local(const LocalCopy& c, const char* content = "late")
    {
        Message::Data d =
            makeMessage(QString::fromLatin1(c.id), QStringLiteral("1"), c.at, QString::fromLatin1(content)).data();
        d.status = c.kept == Kept::sending ? MessageStatus::sending : MessageStatus::failed;
        return Message(d);
    }
    static Message server(const char* id, qint64 at, const char* content = "late")
    {
        return makeMessage(QString::fromLatin1(id), QStringLiteral("1"), at, QString::fromLatin1(content));
    }
    // Stored before its request left, then settled as the row says.
    void keep(LocalDatabase& db, const LocalCopy& c, const char* content = "late")
    {
        keep(db, local(c, content), c.kept);
    }
    void keep(LocalDatabase& db, const Message& m, Kept kept)
    {
        run(db.storeOutgoing({m}, db.generation()));
        if (kept != Kept::sending)
            run(db.settleFailedSend(m.id(), kept == Kept::refused, {}, db.generation()));
    }
};

TEST_F(LocalCopiesTest, TheServersCopyReplacesOneCopyWhoseOutcomeIsUnknown)
{
    using namespace std::chrono_literals;
    struct Case {
        const char* what;
        QList<LocalCopy> before;
        Message arriving;
        QStringList after;
        std::chrono::milliseconds serverAhead = 0ms;
        const char* localText = "late";
    } cases[] = {
        {"unconfirmed, within the send's window: replaced", {{"local-a", 10'000}}, server("7", 70'000), {"7"}},
        {"still sending: replaced", {{"local-a", 10'000, Kept::sending}}, server("7", 70'000), {"7"}},
        {"refused: kept", {{"local-a", 10'000, Kept::refused}}, server("7", 70'000), {"7", "local-a"}},
        {"only one copy is replaced, the oldest",
         {{"local-a", 10'000}, {"local-b", 11'000}},
         server("7", 70'000),
         {"7", "local-b"}},
        {"a refused copy is passed over for an unconfirmed one",
         {{"local-a", 10'000, Kept::refused}, {"local-b", 11'000}},
         server("7", 70'000),
         {"7", "local-a"}},
        {"other text: kept", {{"local-a", 10'000}}, server("7", 70'000, "other"), {"7", "local-a"}},
        {"stored before the send started: kept", {{"local-a", 100'000}}, server("7", 60'000), {"local-a", "7"}},
        {"long after: kept", {{"local-a", 10'000}}, server("7", 400'000), {"7", "local-a"}},
        // The server's stamp 60 s before the send is its own clock, a minute behind this device's.
        {"a server clock behind: read on the device's clock",
         {{"local-a", 100'000}},
         server("7", 60'000),
         {"7"},
         -60'000ms},
        {"a server clock ahead", {{"local-a", 10'000}}, server("7", 400'000), {"7"}, 120'000ms},
    };
    for (const Case& c : cases) {
        // A fresh session each: a clearing would keep out the older server copies that follow.
        run(store.clearAll());
        store.setServerClockOffset(c.serverAhead);
        for (const LocalCopy& copy : c.before)
            keep(store, copy, c.localText);
        run(store.insertMessage(c.arriving, store.generation()));
        EXPECT_EQ(ids(run(store.getMessages(QStringLiteral("1")))), c.after) << c.what;
        // The same server message once more (a page, a sync) replaces nothing more.
        run(store.insertMessage(c.arriving, store.generation()));
        EXPECT_EQ(ids(run(store.getMessages(QStringLiteral("1")))), c.after) << c.what << ", again";
    }
    store.setServerClockOffset(0ms);

    // Only a copy in the message's own chat, of the same sender; a batch goes by the same rule.
    Message::Data otherSender = local({"local-s", 10'000, Kept::sending}).data();
    otherSender.senderId = 4;
    Message::Data otherChat = local({"local-o", 10'000}).data();
    otherChat.chatId = QStringLiteral("2");
    run(store.clearAll());
    run(store.insertMessages({Message(otherSender), local({"local-q", 10'500, Kept::sending})}, store.generation()));
    keep(store, Message(otherChat), Kept::unconfirmed);
    run(store.insertMessages({server("8", 70'000)}, store.generation()));
    EXPECT_EQ(ids(run(store.getMessages(QStringLiteral("1")))), (QStringList{"8", "local-s"}));
    EXPECT_EQ(ids(run(store.getMessages(QStringLiteral("2")))), (QStringList{"local-o"}));

    // The send's own answer replaces its copy and no other.
    run(store.clearAll());
    keep(store, {"local-a", 10'000, Kept::sending});
    keep(store, {"local-b", 11'000});
    run(store.confirmSend(QStringLiteral("local-a"), server("70", 12'000), {}, store.generation()));
    EXPECT_EQ(ids(run(store.getMessages(QStringLiteral("1")))), (QStringList{"70", "local-b"}));
}

// Two sends of one text whose copies and answers cross: each answer is final, and undoes a
// pairing the rule made before it came.
TEST_F(LocalCopiesTest, ASendsOwnAnswerUndoesAPairingWithAnotherSend)
{
    const QString chat = QStringLiteral("1");
    const auto shown = [&] { return ids(run(store.getMessages(chat))); };
    keep(store, {"local-a", 10'000, Kept::sending});
    keep(store, {"local-b", 11'000, Kept::sending});
    // b's copy comes first and pairs with the older send, a.
    run(store.insertMessage(server("72", 11'050), store.generation()));
    EXPECT_EQ(shown(), (QStringList{"72", "local-b"}));
    // b's answer names it: a is pending again.
    run(store.confirmSend(QStringLiteral("local-b"), server("72", 11'050), {}, store.generation()));
    EXPECT_EQ(shown(), (QStringList{"72", "local-a"}));
    // a's request was lost: it fails, and no copy answers it.
    EXPECT_EQ(run(store.settleFailedSend(QStringLiteral("local-a"), false, {}, store.generation())),
              LocalDatabase::SendSettled::failed);
    EXPECT_EQ(shown(), (QStringList{"72", "local-a"}));

    // Crossed both ways: a copy of b pairs with a, a copy of a then with b; a's answer names a's
    // copy, so b's copy pairs again, with b.
    run(store.clearAll());  // a fresh session: a clearing keeps out older server copies
    keep(store, {"local-a", 20'000, Kept::sending});
    keep(store, {"local-b", 21'000, Kept::sending});
    run(store.insertMessage(server("82", 21'050), store.generation()));
    run(store.insertMessage(server("81", 21'060), store.generation()));
    EXPECT_EQ(shown(), (QStringList{"81", "82"}));
    run(store.confirmSend(QStringLiteral("local-b"), server("82", 21'050), {}, store.generation()));
    EXPECT_EQ(shown(), (QStringList{"81", "82"})) << "a is answered by the copy b no longer stands for";
    EXPECT_EQ(run(store.settleFailedSend(QStringLiteral("local-a"), false, {}, store.generation())),
              LocalDatabase::SendSettled::answered);
    EXPECT_EQ(shown(), (QStringList{"81", "82"}));

    // A refused send leaves its pairing: the copy answers the other send.
    run(store.clearAll());  // a fresh session: a clearing keeps out older server copies
    keep(store, {"local-a", 30'000, Kept::sending});
    keep(store, {"local-b", 31'000, Kept::sending});
    run(store.insertMessage(server("91", 31'050), store.generation()));
    EXPECT_EQ(run(store.settleFailedSend(QStringLiteral("local-a"), true, {}, store.generation())),
              LocalDatabase::SendSettled::failed);
    EXPECT_EQ(shown(), (QStringList{"91", "local-a"}));
    EXPECT_EQ(run(store.settleFailedSend(QStringLiteral("local-b"), false, {}, store.generation())),
              LocalDatabase::SendSettled::answered);

    // The server deletes a copy: the send it stood for goes with it.
    run(store.deleteMessage(QStringLiteral("91"), store.generation()));
    EXPECT_EQ(shown(), (QStringList{"local-a"}));
    EXPECT_EQ(run(store.settleFailedSend(QStringLiteral("local-b"), false, {}, store.generation())),
              LocalDatabase::SendSettled::absent);
}

// A copy the server made before a live change (a send's answer, a page or a sync answer on its
// way) does not take back what the change brought; one asked for after it does.
TEST_F(LocalCopiesTest, AnOlderCopyKeepsWhatChangedLiveSinceItWasAskedFor)
{
    const QString chat = QStringLiteral("1");
    run(store.upsertChats({makeChat(1, 1000)}));
    const auto stored = [&](const char* id) {
        std::unique_ptr<LocalDatabase> nextOwned = LocalDatabase::create();  // as the next run reads the file
        LocalDatabase& next = *nextOwned;
        awaitTask(next.init(platform.paths->databasesPath()));
        for (const Message& m : awaitTask(next.getMessages(chat, 500)))
            if (m.id() == QLatin1String(id))
                return m;
        return Message();
    };
    const auto react = [&](const char* id) {
        run(store.updateMessageReaction(QString::fromLatin1(id), QStringLiteral("5"), QStringLiteral("👍"), false,
                                        store.generation()));
    };
    enum class Via { answer, page, sync };
    for (const Via via : {Via::answer, Via::page, Via::sync}) {
        const std::string what = via == Via::answer ? "answer" : via == Via::page ? "page" : "sync";
        run(store.clearAll());
        const StoreGeneration asked = store.generation();
        run(store.upsertChats({makeChat(1, 1000)}, std::nullopt, asked));
        const Message copy = server("70", 20'000);
        // The live copy comes first, then a pin and a reaction, all before the older copy lands.
        run(store.storeOutgoing({local({"local-a", 20'000, Kept::sending})}, asked));
        const StoreGeneration askedBefore = store.generation();
        run(store.insertMessage(copy, asked));
        run(store.insertMessage(copy.copyWith({.isPinned = true}), asked));
        react("70");
        if (via == Via::answer)
            run(store.confirmSend(QStringLiteral("local-a"), copy, {}, askedBefore));
        else if (via == Via::page)
            run(store.insertMessages({copy}, askedBefore));
        else
            run(store.insertSyncedMessages({copy}, askedBefore));
        const Message kept = stored("70");
        EXPECT_EQ(kept.reactions().size(), 1) << what;
        EXPECT_TRUE(kept.isPinned()) << what;
    }
    // A page asked for after the changes is the newer word: the reaction went meanwhile.
    run(store.insertMessages({server("70", 20'000)}, store.generation()));
    EXPECT_TRUE(stored("70").reactions().isEmpty());
    EXPECT_FALSE(stored("70").isPinned());
}

// The device's clock steps after the server's offset was measured: the window around a request
// is read on the server's clock all the same, and a check after a lost answer takes the stored
// server copy unless it answers another send.
TEST_F(LocalCopiesTest, AStepOfTheDeviceClockMovesNoWindow)
{
    using namespace std::chrono_literals;
    struct SteppedClock : Clock {
        qint64 stepUs = 0;
        qint64 nowMicroseconds() const override { return SystemClock().nowMicroseconds() + stepUs; }
    };
    const auto clock = std::make_shared<SteppedClock>();
    const QString chat = QStringLiteral("1");
    const auto shown = [&] { return ids(run(store.getNewestPage(chat))); };
    const auto sendNow = [&](const char* id) {
        Message::Data d = makeMessage(QString::fromLatin1(id), chat, DateTime::now().millisecondsSinceEpoch(),
                                      QStringLiteral("stepped"))
                              .data();
        d.status = MessageStatus::sending;
        run(store.storeOutgoing({Message(d)}, store.generation()));
        run(store.markSendAttempt(QString::fromLatin1(id), store.generation()));
    };
    const auto serverCopy = [&](const char* id) {
        return makeMessage(QString::fromLatin1(id), chat, SystemClock().nowMicroseconds() / 1000,
                           QStringLiteral("stepped"));
    };
    for (const std::chrono::milliseconds step : std::initializer_list<std::chrono::milliseconds>{30s, 10min, -6min}) {
        SCOPED_TRACE(step.count());
        run(store.clearAll());
        Clock::install(nullptr);
        store.setServerClockOffset(0ms);
        clock->stepUs = std::chrono::duration_cast<std::chrono::microseconds>(step).count();
        Clock::install(clock);
        // The live copy pairs with the send on its way.
        sendNow("local-live");
        run(store.insertMessage(serverCopy("70"), store.generation()));
        EXPECT_EQ(shown(), QStringList{"70"});
        EXPECT_EQ(run(store.settleFailedSend(QStringLiteral("local-live"), false, {}, store.generation())),
                  LocalDatabase::SendSettled::answered);
        // A copy the store held before the check (here, from just before the request) answers it.
        run(store.insertMessages({serverCopy("71")}, store.generation()));
        sendNow("local-checked");
        EXPECT_EQ(run(store.settleFailedSend(QStringLiteral("local-checked"), false, {}, store.generation())),
                  LocalDatabase::SendSettled::failed);
        EXPECT_EQ(run(store.checkSendAgainst(QStringLiteral("local-checked"), {}, store.generation())),
                  std::optional<QString>(QStringLiteral("71")));
        // Copies that answered other sends, by pairing, by a check or by the send's own answer, do not.
        sendNow("local-answered");
        run(store.confirmSend(QStringLiteral("local-answered"), serverCopy("72"), {}, store.generation()));
        sendNow("local-lost");
        run(store.settleFailedSend(QStringLiteral("local-lost"), false, {}, store.generation()));
        EXPECT_EQ(run(store.checkSendAgainst(QStringLiteral("local-lost"), {}, store.generation())), std::nullopt);
        EXPECT_EQ(shown(), (QStringList{"local-lost", "72", "71", "70"}));
    }
    Clock::install(nullptr);
}

// The device's clock is ahead of the server's. A send made before this run measured the offset
// pairs with its server copy whichever comes first: the copy, the measurement (a sync answer
// stores its messages before its server time is read), or a sleep of the machine; also when the
// device's clock was put right between runs, so the kept offset is hours stale.
TEST_F(LocalCopiesTest, ASendPairsWhateverTheClocksDid)
{
    using namespace std::chrono_literals;
    const QString chat = QStringLiteral("1");
    const auto steady = std::make_shared<ManualSteadyClock>();
    SteadyClock::install(steady);
    const auto restore = qScopeGuard([] { SteadyClock::install(nullptr); });
    enum class Step { measure, signOut, nextRun, clockPutRight, copyArrives, copyArrivesLive, sleep20min, send, fails };
    struct Case {
        const char* what;
        std::chrono::milliseconds ahead;  // the device's clock ahead of the server's when the case begins
        std::vector<Step> steps;
    } cases[] = {
        {"offset measured by the last run", 1h, {Step::measure, Step::nextRun, Step::send, Step::copyArrives}},
        {"measured by the last run, then signed out",
         1h,
         {Step::measure, Step::signOut, Step::nextRun, Step::send, Step::copyArrives}},
        {"measured after the copy came", 1h, {Step::send, Step::copyArrives, Step::measure}},
        {"measured after the send, before the copy", 1h, {Step::send, Step::measure, Step::copyArrives}},
        {"measured, then the machine slept", 1h, {Step::measure, Step::sleep20min, Step::send, Step::copyArrives}},
        {"kept offset 3 h stale, the send answered 500 before any measurement",
         3h,
         {Step::measure, Step::nextRun, Step::clockPutRight, Step::send, Step::fails, Step::copyArrivesLive}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new file each: nothing measured in it yet.
        FakePlatform here;
        auto db = LocalDatabase::create();
        run(db->init(here.paths->databasesPath()));
        clock.clock().set(ms(kNow));
        std::chrono::milliseconds ahead = c.ahead;
        const auto serverNow = [&] { return DateTime::now().millisecondsSinceEpoch() - qint64(ahead / 1ms); };
        const QString localId = QStringLiteral("local-%1").arg(++n);
        for (const Step step : c.steps) {
            switch (step) {
            case Step::measure: db->setServerClockOffset(-ahead); break;
            case Step::signOut: run(db->clearAll()); break;
            case Step::nextRun:
                db = LocalDatabase::create();
                run(db->init(here.paths->databasesPath()));
                break;
            case Step::clockPutRight:
                // The device's clock stepped back to the server's while the client was closed.
                clock.clock().advanceMicroseconds(-qint64(ahead / 1us));
                ahead = 0ms;
                break;
            case Step::sleep20min:
                // The device's clock and the boot clock go on while the machine sleeps.
                clock.clock().advanceMicroseconds(20LL * 60 * 1'000'000);
                steady->advanceMilliseconds(20LL * 60 * 1000);
                break;
            case Step::send: {
                Message::Data d = makeMessage(localId, chat, DateTime::now().millisecondsSinceEpoch()).data();
                d.status = MessageStatus::sending;
                run(db->storeOutgoing({Message(d)}, db->generation()));
                run(db->markSendAttempt(localId, db->generation()));
                break;
            }
            case Step::fails:
                // The server stored it and answered 500 all the same.
                run(db->settleFailedSend(localId, false, {}, db->generation()));
                break;
            case Step::copyArrives:
                run(db->insertSyncedMessages({makeMessage(QStringLiteral("70"), chat, serverNow() + 900)},
                                             db->generation()));
                break;
            case Step::copyArrivesLive:
                run(db->insertMessage(makeMessage(QStringLiteral("70"), chat, serverNow() + 900), db->generation()));
                break;
            }
        }
        EXPECT_EQ(ids(run(db->getNewestPage(chat))), QStringList{"70"});
    }
}

TEST_F(LocalCopiesTest, SendsLeftSendingByAnEarlierRunFailOnceUnconfirmed)
{
    keep(store, {"local-old", 10'000, Kept::sending});
    keep(store, {"local-no", 11'000, Kept::refused});
    {
        Message::Data elsewhere = local({"local-2", 12'000, Kept::sending}).data();
        elsewhere.chatId = QStringLiteral("2");
        run(store.insertMessage(Message(elsewhere)));
    }
    const auto statusOf = [](LocalDatabase& db, const QString& chat, const char* id) {
        for (const Message& m : awaitTask(db.getMessages(chat)))
            if (m.id() == QLatin1String(id))
                return m.status();
        return MessageStatus::sent;
    };

    // The next run over the same file.
    std::unique_ptr<LocalDatabase> nextOwned = LocalDatabase::create();
    LocalDatabase& next = *nextOwned;
    run(next.init(platform.paths->databasesPath()));
    run(next.failInterruptedSends(QStringLiteral("1")));
    EXPECT_EQ(statusOf(next, QStringLiteral("1"), "local-old"), MessageStatus::failed);
    EXPECT_EQ(statusOf(next, QStringLiteral("2"), "local-2"), MessageStatus::sending) << "its chat is not open";
    EXPECT_FALSE(run(next.isKnownFailedSend(QStringLiteral("local-old")))) << "the server may have it";
    EXPECT_TRUE(run(next.isKnownFailedSend(QStringLiteral("local-no"))));

    // A send of this run started after the chat opened is not touched by opening it again.
    keep(next, {"local-now", 13'000, Kept::sending});
    run(next.failInterruptedSends(QStringLiteral("1")));
    EXPECT_EQ(statusOf(next, QStringLiteral("1"), "local-now"), MessageStatus::sending);

    // The server's copy of the interrupted send takes its place.
    run(next.insertMessage(server("9", 20'000)));
    EXPECT_EQ(ids(run(next.getMessages(QStringLiteral("1")))), (QStringList{"9", "local-now", "local-no"}));
}

TEST_F(MessagesTest, AFloodedChatKeepsItsNewestMessagesOnly)
{
    constexpr int kept = LocalDatabase::kKeptPerChat;
    const QString flooded = QStringLiteral("1");
    run(store.upsertChats({makeChat(1, 1000)}));
    Message failed = makeMessage(QStringLiteral("local-1"), flooded, 10, QStringLiteral("unsent"));
    failed = failed.copyWith({.status = MessageStatus::failed});
    run(store.insertMessages({failed, makeMessage(QStringLiteral("quiet"), QStringLiteral("2"), 20)}));
    // A flood: live batches and server pages, each in its own transaction.
    const int total = kept + 3 * LocalDatabase::kTrimEvery + 7;
    for (int first = 0; first < total; first += 50) {
        QList<LocalDatabase::IncomingMessage> batch;
        QList<Message> page;
        for (int i = first; i < std::min(first + 50, total); ++i) {
            Message m = makeMessage(QStringLiteral("f%1").arg(i), flooded, 1000 + i);
            if (i % 2)
                batch.push_back({m, QStringLiteral("x"), 1});
            else
                page.push_back(m);
        }
        run(store.foldIncomingMessages(batch));
        run(store.insertMessages(page));
    }
    const auto count = [&](const QString& chatId) {
        return raw()
            ->query(QStringLiteral("SELECT COUNT(*) AS n FROM messages WHERE chat_id = ?"), {chatId})
            .at(0)
            .value(QStringLiteral("n"))
            .toInt();
    };
    EXPECT_GE(count(flooded), kept + 1);  // the kept ones and the unsent copy
    EXPECT_LE(count(flooded), kept + LocalDatabase::kTrimEvery + 1);
    const QList<Message> stored = run(store.getMessages(flooded, 5000));
    EXPECT_EQ(stored.first().id(), QStringLiteral("f%1").arg(total - 1));
    EXPECT_EQ(stored.at(kept - 1).id(), QStringLiteral("f%1").arg(total - kept));
    EXPECT_EQ(stored.last().id(), QStringLiteral("local-1")) << "an unsent copy stays to be resent";
    EXPECT_EQ(count(QStringLiteral("2")), 1) << "other chats are left alone";
}

// Ids past 64 bits as the wire brings them: one kept exactly is its own row; one the reader could
// only round is refused, never stored as another message's row.
TEST_F(MessagesTest, HugeIdsAreKeptApartOrRefused)
{
    run(store.upsertChats({makeChat(1, 1000)}));
    struct Case {
        const char* id;
        const char* chatId;
        const char* stored;  // nullptr: refused
    } cases[] = {
        {"99999999999999999999999999999", "1", nullptr},
        {"99999999999999999999999999998", "1", nullptr},
        {"18446744073709551615", "1", "18446744073709551615"},
        {"18446744073709551614", "1", "18446744073709551614"},
        {"\"99999999999999999999999999999\"", "1", "99999999999999999999999999999"},
        {"\"99999999999999999999999999998\"", "1", "99999999999999999999999999998"},
        {"5", "12345678901234567890123", nullptr},
    };
    QList<LocalDatabase::IncomingMessage> live;
    for (const Case& c : cases) {
        const QByteArray frame = QByteArray(R"({"id":)") + c.id + R"(,"chat_id":)" + c.chatId +
                                 R"(,"sender_id":2,"content":"hi","sent_at":"2025-05-01T10:00:00Z"})";
        std::optional<Message> read;
        try {
            read = Message::fromJson(json::parse(frame));
        } catch (const std::exception&) {
        }
        EXPECT_EQ(read.has_value(), c.stored != nullptr) << c.id;
        if (read)
            live.push_back({*read, QStringLiteral("hi"), 1});
    }
    run(store.foldIncomingMessages(live));
    std::unique_ptr<LocalDatabase> nextOwned = LocalDatabase::create();
    LocalDatabase& next = *nextOwned;
    run(next.init(platform.paths->databasesPath()));
    QStringList expected;
    for (const Case& c : cases)
        if (c.stored)
            expected << QString::fromLatin1(c.stored);
    QStringList rows = ids(run(next.getMessages(QStringLiteral("1"))));
    rows.sort();
    expected.sort();
    EXPECT_EQ(rows, expected);
    EXPECT_EQ(
        raw()->query(QStringLiteral("SELECT COUNT(*) AS n FROM messages")).at(0).value(QStringLiteral("n")).toInt(),
        expected.size());
}

// A first sync of a long chat counts toward the bound as every other way in does.
TEST_F(MessagesTest, ASyncedChatKeepsItsNewestMessagesOnly)
{
    constexpr int kept = LocalDatabase::kKeptPerChat;
    const QString chat = QStringLiteral("1");
    run(store.upsertChats({makeChat(1, 1000)}));
    QList<Message> answer;
    for (int i = 0; i < 1300; ++i)
        answer.push_back(makeMessage(QStringLiteral("s%1").arg(i), chat, 1000 + i));
    // Stored a page at a time, as the sync reads its answer.
    for (qsizetype first = 0; first < answer.size(); first += 500)
        run(store.insertSyncedMessages(answer.mid(first, 500)));
    std::unique_ptr<LocalDatabase> nextOwned = LocalDatabase::create();
    LocalDatabase& next = *nextOwned;
    run(next.init(platform.paths->databasesPath()));
    const QList<Message> stored = run(next.getMessages(chat, 5000));
    EXPECT_GE(stored.size(), kept);
    EXPECT_LE(stored.size(), kept + LocalDatabase::kTrimEvery);
    EXPECT_EQ(stored.first().id(), QStringLiteral("s1299"));
}

TEST_F(MessagesTest, CleanupRuleTable)
{
    constexpr qint64 hour = 3'600'000;
    struct Case {
        const char* id;
        qint64 sentAgo;
        std::optional<qint64> expiresIn;
        bool pinned;
        const char* content;
        bool kept;
    };
    const Case cases[] = {
        {"pinned-week-old", 7 * 24 * hour, std::nullopt, true, "x", true},
        {"unpinned-49h", 49 * hour, std::nullopt, false, "x", false},
        {"unpinned-47h", 47 * hour, std::nullopt, false, "x", true},
        {"expired-1ms", hour, -1, true, "x", false},
        {"expires-later-old", 30 * 24 * hour, hour, false, "x", true},
        {"empty-content-1s", 1000, std::nullopt, true, "", false},
        // What the user sent stays until the server has it, however old.
        {"local-sending-49h", 49 * hour, std::nullopt, false, "x", true},
        {"local-unconfirmed-49h", 49 * hour, std::nullopt, false, "x", true},
        {"local-failed-49h", 49 * hour, std::nullopt, false, "x", true},
    };
    for (const Case& c : cases) {
        const QString id = QString::fromLatin1(c.id);
        Message::Data d = makeMessage(id, QStringLiteral("1"), kNow - c.sentAgo, QString::fromLatin1(c.content)).data();
        d.isPinned = c.pinned;
        if (c.expiresIn)
            d.expiresAt = ms(kNow + *c.expiresIn);
        if (!id.startsWith(QLatin1String("local-"))) {
            run(store.insertMessage(Message(d)));
            continue;
        }
        run(store.storeOutgoing({Message(d)}));
        if (!id.contains(QLatin1String("sending")))
            run(store.settleFailedSend(id, id.contains(QLatin1String("failed"))));
    }
    Recorder<QList<Message>> chat1(store.messagesStream(QStringLiteral("1")));
    run(store.cleanupExpiredMessages());
    drainEvents();
    EXPECT_TRUE(chat1.values.empty());
    // As the next run finds the file.
    std::unique_ptr<LocalDatabase> nextOwned = LocalDatabase::create();
    LocalDatabase& next = *nextOwned;
    run(next.init(platform.paths->databasesPath()));
    const QStringList left = ids(run(next.getMessages(QStringLiteral("1"))));
    for (const Case& c : cases)
        EXPECT_EQ(left.contains(QString::fromLatin1(c.id)), c.kept) << c.id;
}

// The search matches what was typed, character for character (ASCII letters in either case),
// and reads each hit's chat through the chats' key.
TEST_F(MessagesTest, SearchMatchesTheQueryAsTyped)
{
    Chat::Data chat = makeChat(7, 2000, QStringLiteral("Old Town")).data();
    chat.color = QStringLiteral("#2196F3");
    chat.icon = QStringLiteral("castle");
    chat.type = Chat::kDirectType;
    const QString market = QStringLiteral("Market opens at NINE"), sale = QStringLiteral("50% off today"),
                  clock = QStringLiteral("nine o'clock"), underscore = QStringLiteral("a_b"), x = QStringLiteral("axb"),
                  quoted = QStringLiteral("say \"hi\" to C:\\temp"), cyrillic = QStringLiteral("Привет, мир 🌍");
    run(store.upsertChat(Chat(chat)));
    run(store.insertMessages({
        makeMessage(QStringLiteral("m1"), QStringLiteral("7"), 1000, market),
        makeMessage(QStringLiteral("m2"), QStringLiteral("7"), 2000, sale),
        makeMessage(QStringLiteral("m3"), QStringLiteral("99"), 3000, clock),
        makeMessage(QStringLiteral("m4"), QStringLiteral("7"), 4000, underscore),
        makeMessage(QStringLiteral("m5"), QStringLiteral("7"), 5000, x),
        makeMessage(QStringLiteral("m6"), QStringLiteral("7"), 6000, quoted),
        makeMessage(QStringLiteral("m7"), QStringLiteral("7"), 7000, cyrillic),
    }));

    const struct {
        QString query;
        QStringList contents;
    } cases[] = {
        {QStringLiteral("nine"), {clock, market}},  // either case, newest first
        {QStringLiteral("%"), {sale}},
        {QStringLiteral("0%"), {sale}},
        {QStringLiteral("a_b"), {underscore}},
        {QStringLiteral("_"), {underscore}},
        {QStringLiteral("o'clock"), {clock}},
        {QStringLiteral("\"hi\""), {quoted}},
        {QStringLiteral("C:\\t"), {quoted}},
        {QStringLiteral("\\"), {quoted}},
        {QStringLiteral("x'; DROP TABLE messages; --"), {}},
        {QStringLiteral("мир"), {cyrillic}},
        {QStringLiteral("Привет"), {cyrillic}},
        {QStringLiteral("🌍"), {cyrillic}},
        {QStringLiteral("b"), {x, underscore}},  // the table is still there
    };
    for (const auto& c : cases) {
        QStringList found;
        for (const StoredMessageMatch& hit : run(store.searchMessages(c.query)))
            found << hit.content;
        EXPECT_EQ(found.join(QStringLiteral(" | ")).toStdString(), c.contents.join(QStringLiteral(" | ")).toStdString())
            << c.query.toStdString();
    }

    const QList<StoredMessageMatch> lone = run(store.searchMessages(QStringLiteral("o'clock")));
    ASSERT_EQ(lone.size(), 1);
    EXPECT_EQ(lone[0].chatId, QStringLiteral("99"));
    EXPECT_EQ(lone[0].chatName, std::nullopt) << "no stored chat";
    EXPECT_EQ(lone[0].chatType, std::nullopt);
    EXPECT_EQ(lone[0].sentAt, ms(3000));
    const StoredMessageMatch inTown = run(store.searchMessages(QStringLiteral("market"))).at(0);
    EXPECT_EQ(inTown.chatName, QStringLiteral("Old Town"));
    EXPECT_EQ(inTown.chatColor, QStringLiteral("#2196F3"));
    EXPECT_EQ(inTown.chatIcon, QStringLiteral("castle"));
    EXPECT_EQ(inTown.chatType, Chat::kDirectType);
    EXPECT_EQ(run(store.searchMessages(QStringLiteral("b"), 1)).size(), 1) << "the limit";

    // A sent time that is no integer is no time at all, not "now".
    raw()->exec(QStringLiteral("UPDATE messages SET sent_at = 12.5 WHERE id = 'm5'"));
    EXPECT_EQ(run(store.searchMessages(QStringLiteral("axb"))).at(0).sentAt, std::nullopt);
}

// What a search answers, as "chat: content" lines.
QStringList found(const QList<StoredMessageMatch>& matches)
{
    QStringList out;
    for (const StoredMessageMatch& m : matches)
        out << m.chatId + QStringLiteral(": ") + m.content;
    return out;
}

// The search as it was, a LIKE over every stored message, run on the file itself: the answer every
// search must give.
QStringList searchedByWholeTableLike(sql::Database& db, QString text, int limit = 50)
{
    text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
        .replace(QLatin1Char('%'), QStringLiteral("\\%"))
        .replace(QLatin1Char('_'), QStringLiteral("\\_"));
    QStringList out;
    for (const auto& row : db.query(LocalDatabaseSchema::messageSearchQuery(),
                                    {QString(QStringLiteral("%") + text + QStringLiteral("%")), limit}))
        out << row.value(QStringLiteral("chat_id")).toString() + QStringLiteral(": ") +
                   row.value(QStringLiteral("content")).toString();
    return out;
}

// Through every way the store writes messages (new, edited, replaced, deleted, a chat cleared or
// removed, trimmed, cleaned up, sent and paired, everything emptied), the search answers what a
// LIKE over the whole table answers: the same rows in the same order, letters in any case,
// non-ASCII text, and texts shorter than the index reads.
TEST_F(MessagesTest, SearchAnswersAsALikeOverEveryMessageAfterEveryKindOfWrite)
{
    const QStringList queries = {QStringLiteral("hello"),  QStringLiteral("HELLO"),  QStringLiteral("привет"),
                                 QStringLiteral("ПРИВЕТ"), QStringLiteral("Привет"), QStringLiteral("é"),
                                 QStringLiteral("É"),      QStringLiteral("lo"),     QStringLiteral("o"),
                                 QStringLiteral("50%"),    QStringLiteral("a_b"),    QStringLiteral("🌍 w"),
                                 QStringLiteral("\"q\""),  QStringLiteral("edited"), QStringLiteral("filler 10"),
                                 QStringLiteral("café"),   QStringLiteral("CAFÉ"),   QStringLiteral("ß")};
    const auto compare = [&](const char* step) {
        SCOPED_TRACE(step);
        drainEvents();
        const std::shared_ptr<sql::Database> db = raw();
        for (const QString& q : queries)
            EXPECT_EQ(found(run(store.searchMessages(q))).join(QStringLiteral(" | ")).toStdString(),
                      searchedByWholeTableLike(*db, q).join(QStringLiteral(" | ")).toStdString())
                << q.toStdString();
        EXPECT_NO_THROW(db->exec(
            QStringLiteral("INSERT INTO messages_search (messages_search, rank) VALUES ('integrity-check', 1)")));
    };
    for (qint64 id : {1, 2, 3, 4})
        run(store.upsertChat(makeChat(id, 1000)));
    const qint64 young = kNow - 60'000;
    run(store.insertMessages({
        makeMessage(QStringLiteral("a1"), QStringLiteral("1"), young + 1, QStringLiteral("Hello there")),
        makeMessage(QStringLiteral("a2"), QStringLiteral("1"), young + 2, QStringLiteral("say hello, HELLO")),
        makeMessage(QStringLiteral("a3"), QStringLiteral("1"), young + 3, QStringLiteral("Привет, мир 🌍 world")),
        makeMessage(QStringLiteral("a4"), QStringLiteral("2"), young + 4, QStringLiteral("ПРИВЕТ всем")),
        makeMessage(QStringLiteral("a5"), QStringLiteral("2"), young + 5, QStringLiteral("café, CAFÉ, é É")),
        makeMessage(QStringLiteral("a6"), QStringLiteral("2"), young + 6, QStringLiteral("50% off a_b \"q\"")),
        makeMessage(QStringLiteral("a7"), QStringLiteral("3"), young + 7, QStringLiteral("hello from a chat to go")),
        makeMessage(QStringLiteral("a8"), QStringLiteral("4"), young + 8, QStringLiteral("Straße")),
        makeMessage(QStringLiteral("99"), QStringLiteral("1"), young + 9, QStringLiteral("hello, never edited")),
    }));
    compare("stored");

    Message edited = makeMessage(QStringLiteral("a1"), QStringLiteral("1"), young + 1, QStringLiteral("edited away"));
    run(store.insertSyncedMessages({edited}));
    run(store.replaceMessage(QStringLiteral("a2"), makeMessage(QStringLiteral("a2b"), QStringLiteral("1"), young + 2,
                                                               QStringLiteral("replaced, edited"))));
    compare("edited and replaced");

    run(store.deleteMessage(QStringLiteral("a3")));
    run(store.deleteMessagesByChatId(QStringLiteral("2")));
    run(store.removeChat(3));
    compare("deleted, a chat cleared, a chat removed");

    QList<Message> flood;
    for (int i = 0; i < LocalDatabase::kKeptPerChat + LocalDatabase::kTrimEvery; ++i)
        flood << makeMessage(QStringLiteral("f%1").arg(i), QStringLiteral("4"), young - 1000 + i,
                             QStringLiteral("filler %1").arg(i));
    run(store.insertMessages(flood));
    ASSERT_LT(run(store.getMessages(QStringLiteral("4"), 5000)).size(), flood.size()) << "trimmed";
    compare("trimmed");

    run(store.insertMessages({makeMessage(QStringLiteral("old"), QStringLiteral("1"), kNow - 3 * 86'400'000,
                                          QStringLiteral("hello from three days ago"))}));
    run(store.cleanupExpiredMessages());
    compare("cleaned up");

    Message::Data mine =
        makeMessage(QStringLiteral("local-1"), QStringLiteral("1"), young + 20, QStringLiteral("hello, sent by me"))
            .data();
    run(store.storeOutgoing({Message(mine)}));
    compare("sending");
    run(store.confirmSend(QStringLiteral("local-1"), makeMessage(QStringLiteral("500"), QStringLiteral("1"), young + 21,
                                                                 QStringLiteral("hello, sent by me"))));
    compare("sent and paired");

    // A page stores what is new to the store in one statement: a page longer than one statement
    // takes, with a stored message edited, one id twice (the later copy stands) and the server copy
    // of a send; then a live batch with a repeat and an edit.
    run(store.storeOutgoing({makeMessage(QStringLiteral("local-2"), QStringLiteral("1"), young + 40,
                                         QStringLiteral("hello, answered in a page"))}));
    QList<Message> page;
    for (int i = 0; i < 150; ++i)
        page << makeMessage(QStringLiteral("p%1").arg(i), QStringLiteral("1"), young + 100 + i,
                            QStringLiteral("hello from page row %1").arg(i));
    page.insert(40, makeMessage(QStringLiteral("99"), QStringLiteral("1"), young + 9,
                                QStringLiteral("hello, edited in a page")));
    page.insert(90, makeMessage(QStringLiteral("p7"), QStringLiteral("1"), young + 107, QStringLiteral("p7, again")));
    page.insert(120, makeMessage(QStringLiteral("501"), QStringLiteral("1"), young + 41,
                                 QStringLiteral("hello, answered in a page")));
    run(store.insertSyncedMessages(page));
    compare("a long page");
    const auto searched = [&](const char* text) {
        return found(run(store.searchMessages(QString::fromUtf8(text)))).join(QStringLiteral(" | ")).toStdString();
    };
    EXPECT_EQ(searched("again"), "1: p7, again");
    EXPECT_EQ(searched("answered in a page"), "1: hello, answered in a page") << "the send's copy paired";
    const auto live = [&](const char* id, const char* text) {
        return MessageStore::IncomingMessage{.message = makeMessage(QString::fromLatin1(id), QStringLiteral("1"),
                                                                    young + 300, QString::fromLatin1(text)),
                                             .preview = QString::fromLatin1(text)};
    };
    run(store.foldIncomingMessages(
        {live("l1", "live hello"), live("p3", "p3, edited live"), live("l1", "live hello, again")}));
    compare("a live batch");
    EXPECT_EQ(searched("live"), "1: p3, edited live | 1: live hello, again");

    run(store.clearAll());
    run(store.upsertChats({makeChat(1, 1000)}, std::nullopt, store.generation()));
    run(store.insertMessages(
        {makeMessage(QStringLiteral("n1"), QStringLiteral("1"), young + 30, QStringLiteral("hello again"))},
        store.generation()));
    compare("emptied, then a new account's message");
    EXPECT_EQ(searched("hello"), "1: hello again") << "only the new account's message";
}

// In a store of thousands of messages the search reads the newest ones first and the index only
// when they hold no page: either way it answers what a LIKE over the whole table answers. Texts
// held by many of the newest messages, by few, by many older ones only (more than a page), texts
// of one or two characters (at a text's end, a whole text, letters in other cases), send times
// shared by several messages, paired local copies among them.
TEST_F(MessagesTest, SearchAnswersAsALikeOverEveryMessageInALargeStore)
{
    const std::shared_ptr<sql::Database> db = raw();
    db->exec(QStringLiteral("BEGIN"));
    for (int c = 1; c <= 6; ++c)
        db->execute(
            QStringLiteral("INSERT INTO chats (id, name, owner_id, created_at, updated_at) VALUES (?, ?, 2, 1, 1)"),
            {c, QStringLiteral("Chat %1").arg(c)});
    constexpr int kCount = 5000;
    for (int i = 0; i < kCount; ++i) {
        QStringList words{QStringLiteral("line %1").arg(i)};
        if (i % 10 == 0)
            words << QStringLiteral("Common");
        if (i % 97 == 0)
            words << QStringLiteral("sparse");
        if (i < 1500 && i % 7 == 0)
            words << QStringLiteral("older");
        if (i % 501 == 0)
            words << QStringLiteral("zq");  // at the text's end
        if (i % 1201 == 0)
            words = QStringList{i % 2 ? QStringLiteral("É") : QStringLiteral("жq")};  // a whole text
        if (i % 333 == 0)
            words << QStringLiteral("Straße é ЖИЗНЬ");
        // Ids of several lengths, three messages to a send time; every 50th a local copy paired.
        const QString id = i % 3 ? QString::number(i) : QStringLiteral("m%1").arg(i);
        db->execute(QStringLiteral("INSERT INTO messages (id, chat_id, sender_id, content, sent_at, paired_with)"
                                   " VALUES (?, ?, 3, ?, ?, ?)"),
                    {id, QString::number(i % 7 + 1), words.join(QLatin1Char(' ')), kNow - 3'600'000 + i / 3,
                     i % 50 == 1 ? QVariant(QStringLiteral("x")) : QVariant()});
    }
    db->exec(QStringLiteral("COMMIT"));

    const QStringList queries = {QStringLiteral("Common"), QStringLiteral("COMMON"), QStringLiteral("mon"),
                                 QStringLiteral("sparse"), QStringLiteral("older"),  QStringLiteral("line 4"),
                                 QStringLiteral("zq"),     QStringLiteral("ZQ"),     QStringLiteral("q"),
                                 QStringLiteral("É"),      QStringLiteral("é"),      QStringLiteral("ж"),
                                 QStringLiteral("Ж"),      QStringLiteral("жи"),     QStringLiteral("ß"),
                                 QStringLiteral("e 1"),    QStringLiteral(""),       QStringLiteral("absent")};
    for (const QString& q : queries) {
        for (const int limit : {50, 1, 400}) {
            EXPECT_EQ(found(run(store.searchMessages(q, limit))).join(QStringLiteral(" | ")).toStdString(),
                      searchedByWholeTableLike(*db, q, limit).join(QStringLiteral(" | ")).toStdString())
                << q.toStdString() << " " << limit;
        }
    }
}

// The search's worker keeps its reader from one search to the next, but never past the file the
// store has open: a store opened over a file made again in the same place is searched there.
TEST_F(MessagesTest, SearchReadsTheFileTheStoreHasOpenNow)
{
    run(store.insertMessage(
        makeMessage(QStringLiteral("a1"), QStringLiteral("1"), 1000, QStringLiteral("hello, first"))));
    ASSERT_EQ(found(run(store.searchMessages(QStringLiteral("hello")))).join(QLatin1Char('|')).toStdString(),
              "1: hello, first");
    const QString dir = platform.paths->databasesPath();
    store.closeForTesting();
    sql::Database::deleteDatabase(LocalDatabase::filePath(dir));
    const std::unique_ptr<LocalDatabase> next = LocalDatabase::create();
    run(next->init(dir));
    run(next->insertMessage(
        makeMessage(QStringLiteral("b1"), QStringLiteral("2"), 2000, QStringLiteral("hello, second"))));
    EXPECT_EQ(found(run(next->searchMessages(QStringLiteral("hello")))).join(QLatin1Char('|')).toStdString(),
              "2: hello, second");
}

// The opening clean-up deletes exactly the rows the rule deleted when it read every message: each
// kind of expiry, pin, age, empty text and send state, against the same rule as one whole-table
// DELETE on the same file.
TEST_F(MessagesTest, CleanUpDeletesWhatTheWholeTableRuleDeleted)
{
    constexpr qint64 twoDays = 172'800'000;
    const std::shared_ptr<sql::Database> db = raw();
    const QStringList kinds = {QStringLiteral("7"), QStringLiteral("local-sending"), QStringLiteral("local-failed"),
                               QStringLiteral("local-unconfirmed"), QStringLiteral("local-sent")};
    int n = 0;
    for (const QString& kind : kinds) {
        for (const QVariant& expires : {QVariant(), QVariant(kNow - 1), QVariant(kNow), QVariant(kNow + 1)}) {
            for (const int pinned : {0, 1}) {
                for (const qint64 sent : {kNow - twoDays - 1, kNow - twoDays, kNow - 1}) {
                    for (const char* content : {"", "x"}) {
                        const QString status =
                            kind.startsWith(QLatin1String("local-")) ? kind.mid(6) : QStringLiteral("sent");
                        db->execute(QStringLiteral("INSERT INTO messages (id, chat_id, sender_id, content, is_pinned,"
                                                   " sent_at, expires_at, status) VALUES (?, '1', 3, ?, ?, ?, ?, ?)"),
                                    {QString(kind + QLatin1Char('-') + QString::number(n++)),
                                     QString::fromLatin1(content), pinned, sent, expires, status});
                    }
                }
            }
        }
    }
    const auto kept = [&db] {
        QStringList out;
        for (const auto& row : db->query(QStringLiteral("SELECT id FROM messages ORDER BY id")))
            out << row.value(QStringLiteral("id")).toString();
        return out;
    };
    const QStringList all = kept();
    db->exec(QStringLiteral("BEGIN"));
    db->execute(QStringLiteral("DELETE FROM messages"
                               " WHERE ((expires_at IS NOT NULL AND expires_at < ?)"
                               " OR (expires_at IS NULL AND is_pinned = 0 AND sent_at < ?)"
                               " OR (content IS NULL OR content = ''))"
                               " AND NOT (id >= 'local-' AND id < 'local.' AND status <> 'sent')"),
                {kNow, kNow - twoDays});
    const QStringList keptByWholeTableRule = kept();
    db->exec(QStringLiteral("ROLLBACK"));
    ASSERT_EQ(kept(), all);
    ASSERT_GT(keptByWholeTableRule.size(), 0);
    ASSERT_LT(keptByWholeTableRule.size(), all.size());

    run(store.cleanupExpiredMessages());
    EXPECT_EQ(kept(), keptByWholeTableRule);
    EXPECT_NO_THROW(
        db->exec(QStringLiteral("INSERT INTO messages_search (messages_search, rank) VALUES ('integrity-check', 1)")));
}

// The hits' chats are found through the chats' key, not by reading every chat for each message.
TEST_F(MessagesTest, SearchFindsChatsThroughTheirKey)
{
    const std::shared_ptr<sql::Database> db = raw();
    sql::Statement plan =
        db->prepare(QStringLiteral("EXPLAIN QUERY PLAN ") + LocalDatabaseSchema::messageSearchQuery());
    QStringList steps;
    while (plan.step())
        steps << plan.text(3);
    const QString text = steps.join(QLatin1Char('\n'));
    EXPECT_TRUE(text.contains(QStringLiteral("SEARCH c USING INTEGER PRIMARY KEY"))) << text.toStdString();
}

// The search index's segments, from its structure record: the cookie, a mark in newer versions of
// the format, then the number of levels and of segments as varints.
qint64 searchIndexSegments(sql::Database& db)
{
    const QByteArray record = db.query(QStringLiteral("SELECT block FROM messages_search_data WHERE id = 10"))
                                  .value(0)
                                  .value(QStringLiteral("block"))
                                  .toByteArray();
    int at = record.mid(4, 4) == QByteArray("\xff\x00\x00\x01", 4) ? 8 : 4;
    qint64 value = 0;
    for (int field = 0; field < 2; ++field) {
        value = 0;
        for (int i = 0; i < 9 && at < record.size(); ++i) {
            const auto byte = static_cast<unsigned char>(record[at++]);
            value = i == 8 ? (value << 8) | byte : (value << 7) | (byte & 0x7f);
            if (i < 8 && !(byte & 0x80))
                break;
        }
    }
    return value;
}

// Whether a pass of the event loop delivers anything but its own marker.
bool somethingScheduled()
{
    detail::EventCounter counter;
    QCoreApplication::instance()->installEventFilter(&counter);
    bool reached = false;
    QMetaObject::invokeMethod(
        &counter, [&reached] { reached = true; }, Qt::QueuedConnection);
    while (!reached)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::instance()->removeEventFilter(&counter);
    return counter.seen > 1;
}

// Opening a chat stores its newest answer, a few messages, in one turn. That turn writes those
// messages and no merging of the search index, however many messages came before (left to
// itself, the index merged hundreds of pages inside such a write every few answers); the index
// merges on later turns of the event loop, in steps, until nothing is left and nothing more is
// scheduled, and the search answers as before.
TEST_F(MessagesTest, AStoredAnswerWritesItsOwnPagesAndTheIndexMergesOnLaterTurns)
{
    constexpr int kFilled = 2000;
    constexpr int kAnswers = 300;
    QList<Chat> chats;
    for (int c = 1; c <= kFilled + kAnswers; ++c)
        chats << makeChat(c, 1000);
    run(store.upsertChats(chats));
    // A first sync's pages, a turn of the loop after each, as the sync stores them.
    QList<Message> page;
    for (int i = 0; i < kFilled * 10; ++i) {
        page << makeMessage(QString::number(10'000'000 + i), QString::number(i / 10 + 1), kNow - 1'000'000 + i,
                            QStringLiteral("Message %1 of the chat, about the fountain in the square").arg(i));
        if (page.size() == 50) {
            run(store.insertSyncedMessages(page));
            page.clear();
            QCoreApplication::processEvents();
        }
    }
    runUntilQuiet(60'000);

    // A reader holds the journal from its start, so that it grows by each commit's pages.
    LocalDatabase::waitForCheckpointsForTesting();
    raw()->exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    run(store.saveDraft(QStringLiteral("1"), QStringLiteral("a draft")));
    const std::shared_ptr<sql::Database> holder = raw();
    holder->exec(QStringLiteral("BEGIN"));
    holder->query(QStringLiteral("SELECT count(*) FROM sync_meta"));
    const auto journalPages = [this] { return QFileInfo(filePath() + QStringLiteral("-wal")).size() / (4096 + 24); };
    // An answer of ten new messages, stored within the call as the chat's opening stores it.
    const auto storeAnswer = [&](int k) {
        QList<Message> answer;
        for (int j = 0; j < 10; ++j)
            answer << makeMessage(QStringLiteral("o%1-%2").arg(k).arg(j), QString::number(kFilled + 1 + k),
                                  kNow - 500'000 + k * 10 + j,
                                  QStringLiteral("Opened chat %1, line %2, by the fountain").arg(k).arg(j));
        std::exception_ptr error;
        const qint64 before = journalPages();
        const QCoro::Task<> stored = detail::captureVoid(store.insertMessages(answer), &error);
        EXPECT_TRUE(stored.isReady() && !error);
        return journalPages() - before;
    };
    // Its rows and their indexes' pages, a new segment of the search index and the chat's row.
    constexpr qint64 kBound = 64;
    qint64 worst = 0;
    int worstAt = -1;
    for (int k = 0; k < kAnswers - 12; ++k) {
        const qint64 pages = storeAnswer(k);
        if (pages > worst) {
            worst = pages;
            worstAt = k;
        }
        drainEvents();
    }
    EXPECT_LE(worst, kBound) << "answer " << worstAt << " of " << kAnswers - 12;

    // Answers stored with no turn between them leave a segment each, merged later.
    const qint64 merged = searchIndexSegments(*raw());
    for (int k = kAnswers - 12; k < kAnswers; ++k)
        EXPECT_LE(storeAnswer(k), kBound) << "answer " << k;
    const qint64 left = searchIndexSegments(*raw());
    EXPECT_GE(left, merged + 12);
    runUntilQuiet(60'000);
    const std::shared_ptr<sql::Database> db = raw();
    EXPECT_LT(searchIndexSegments(*db), left);
    EXPECT_FALSE(somethingScheduled());
    const qint64 changed = db->totalChanges();
    db->execute(LocalDatabaseSchema::searchIndexMergeStep(), {64});
    EXPECT_LT(db->totalChanges() - changed, 2) << "a step more finds nothing to merge";
    for (const QString& q : {QStringLiteral("fountain"), QStringLiteral("Opened chat 29"), QStringLiteral("line 3,")})
        EXPECT_EQ(found(run(store.searchMessages(q, 400))).join(QStringLiteral(" | ")).toStdString(),
                  searchedByWholeTableLike(*db, q, 400).join(QStringLiteral(" | ")).toStdString())
            << q.toStdString();
    EXPECT_NO_THROW(
        db->exec(QStringLiteral("INSERT INTO messages_search (messages_search, rank) VALUES ('integrity-check', 1)")));
}

}  // namespace
}  // namespace zelmo::test
