#include "store_fixture.h"
#include "support/chat_list_follow.h"
#include "support/category_log.h"
#include "presentation/pages/chats/chat_list_rules.h"

#include <functional>

namespace zelmo::test {
namespace {

using ChatsTest = StoreTest;

QList<qint64> ids(const QList<Chat>& chats)
{
    QList<qint64> out;
    for (const Chat& c : chats)
        out << c.id();
    return out;
}

TEST_F(ChatsTest, ListIsOrderedByLatestOfDraftMessageAndUpdateTimeWithTiesById)
{
    EXPECT_TRUE(run(store.getChats()).isEmpty());
    // Chats 4 and 2 share their key: the id decides, whatever the insertion order.
    run(store.upsertChats({makeChat(1, 1000), makeChat(4, 2000), makeChat(3, 3000), makeChat(2, 2000)}));
    EXPECT_EQ(ids(run(store.getChats())), (QList<qint64>{3, 4, 2, 1}));

    clock.clock().set(ms(kNow));
    run(store.saveDraft(QStringLiteral("1"), QStringLiteral("  unsent ")));
    auto chats = run(store.getChats());
    EXPECT_EQ(ids(chats), (QList<qint64>{1, 3, 4, 2}));
    EXPECT_EQ(chats[0].draftText(), QStringLiteral("  unsent "));
    EXPECT_EQ(chats[0].draftUpdatedAt(), ms(kNow));
    EXPECT_EQ(run(store.getDraft(QStringLiteral("1"))), QStringLiteral("  unsent "));

    // A blank draft still orders the chat but is not shown.
    clock.clock().set(ms(kNow + 10));
    run(store.saveDraft(QStringLiteral("2"), QStringLiteral(" \t\u3000")));
    chats = run(store.getChats());
    EXPECT_EQ(ids(chats), (QList<qint64>{2, 1, 3, 4}));
    EXPECT_EQ(chats[0].draftText(), std::nullopt);

    run(store.deleteDraft(QStringLiteral("1")));
    EXPECT_EQ(ids(run(store.getChats())), (QList<qint64>{2, 3, 4, 1}));
    EXPECT_EQ(run(store.getDraft(QStringLiteral("1"))), std::nullopt);

    // A new message lifts its chat.
    run(store.updateChatLastMessage(QStringLiteral("4"), QStringLiteral("hi"), ms(kNow + 20)));
    EXPECT_EQ(ids(run(store.getChats())), (QList<qint64>{4, 2, 3, 1}));
}

TEST_F(ChatsTest, StoredJsonWinsExceptForCounterLastLineAndTime)
{
    Chat::Data d = makeChat(9, 2000).data();
    d.unreadCount = 2;
    d.lastMessage = QStringLiteral("old");
    d.messageTtlDays = 7;
    d.type = Chat::kDirectType;
    d.peer = ChatPeer(ChatPeer::Data{.id = 42, .username = QStringLiteral("peer")});
    d.squares = {ChatSquare(ChatSquare::Data{.id = 5, .latitude = 1.5, .longitude = 2.5, .createdAt = ms(3000)})};
    const Chat chat(d);
    run(store.upsertChat(chat));
    EXPECT_EQ(run(store.getChatById(9)), chat);
    EXPECT_EQ(run(store.getChatById(10)), std::nullopt);

    run(store.updateChatLastMessage(QStringLiteral("9"), QStringLiteral("new"), ms(5000)));
    Chat read = *run(store.getChatById(9));
    EXPECT_EQ(read.unreadCount(), 3);
    EXPECT_EQ(read.lastMessage(), QStringLiteral("new"));
    EXPECT_EQ(read.messageTtlDays(), 7);
    EXPECT_EQ(read.peer(), chat.peer());
    EXPECT_EQ(read.squares(), chat.squares());
    // The time follows the message that lifted the chat, and never goes back for an older one.
    EXPECT_EQ(read.updatedAt(), ms(5000));
    EXPECT_EQ(read.lastActivityAt(), ms(5000));
    run(store.updateChatLastMessage(QStringLiteral("9"), QStringLiteral("late"), ms(4000), 0));
    EXPECT_EQ(run(store.getChats()).at(0).updatedAt(), ms(5000));

    run(store.updateChatLastMessage(QStringLiteral("9"), QStringLiteral("newer"), ms(6000), 0));
    run(store.clearUnreadCount(QStringLiteral("9")));
    read = run(store.getChats()).at(0);
    EXPECT_EQ(read.unreadCount(), 0);
    EXPECT_EQ(read.lastMessage(), QStringLiteral("newer"));

    // A server copy made before the stored message keeps that message's line and counter, and
    // its older time does not move the chat below one updated since; a copy as new replaces them.
    run(store.upsertChat(chat));
    read = run(store.getChats()).at(0);
    EXPECT_EQ(read.unreadCount(), 0);
    EXPECT_EQ(read.lastMessage(), QStringLiteral("newer"));
    run(store.upsertChats({makeChat(8, 5500), chat}));
    EXPECT_EQ(ids(run(store.getChats())), (QList<qint64>{9, 8}));
    d.updatedAt = ms(6000);
    run(store.upsertChat(Chat(d)));
    read = run(store.getChats()).at(0);
    EXPECT_EQ(read.unreadCount(), 2);
    EXPECT_EQ(read.lastMessage(), QStringLiteral("old"));
}

// Every field of a chat through the store's text (writeStoredChatText) and its draft. The binding
// names each field, so one added to Chat::Data stops the build here until it is filled below and
// the store is taught to keep it (or it is named with the fields the store does not keep).
TEST_F(ChatsTest, EveryFieldOfAChatReadsBackFromTheStore)
{
    Chat::Data d;
    auto& [id, name, description, icon, color, level, type, ownerId, messageTtlDays, username, address, unreadCount,
           lastMessage, owner, squares, polygon, holes, memberCount, pinnedMessages, createdAt, updatedAt, allowPoints,
           allowMessages, pointCreationFee, background, notificationsEnabled, autobanEnabled, peer, draftText,
           draftUpdatedAt] = d;
    id = 77;
    name = QStringLiteral("Old Town");
    description = QStringLiteral("by the river");
    icon = QStringLiteral("flag");
    color = QStringLiteral("#FF00AA");
    level = 4;
    type = 2;
    ownerId = 12;
    messageTtlDays = 14;
    username = QStringLiteral("old_town");
    address = QStringLiteral("Market square 1");
    unreadCount = 3;
    lastMessage = QStringLiteral("see you");
    owner = User(User::Data{.id = 12, .email = QStringLiteral("owner@example.test")});
    squares = {ChatSquare({.id = 1,
                           .latitude = 55.5,
                           .longitude = 37.25,
                           .level = 2,
                           .chatId = 77,
                           .createdAt = ms(1500),
                           .lastCheckin = ms(1600),
                           .vertices = QList<QList<double>>{{55.5, 37.25}, {55.75, 37.5}}})};
    polygon = {{{55.5, 37.25}, {55.75, 37.25}, {55.75, 37.5}}};
    holes = {{{55.6, 37.3}, {55.7, 37.3}, {55.7, 37.4}}};
    memberCount = 21;
    // A pinned message as the server's form reads back (its own round trip is the message's).
    pinnedMessages = {
        Message::fromJson(makeMessage(QStringLiteral("m1"), QStringLiteral("77"), 1800, QStringLiteral("pinned"))
                              .copyWith({.isPinned = true})
                              .toJson())};
    createdAt = ms(1000);
    updatedAt = ms(2000);
    allowPoints = false;
    allowMessages = false;
    pointCreationFee = 250;
    background = 3;
    notificationsEnabled = false;
    autobanEnabled = true;
    peer = ChatPeer(ChatPeer::Data{.id = 8,
                                   .username = QStringLiteral("peer"),
                                   .name = QStringLiteral("Peer"),
                                   .avatarEmoji = QStringLiteral("x"),
                                   .avatarColor = QStringLiteral("#123456"),
                                   .avatarUrl = QStringLiteral("https://example.test/a.png"),
                                   .bio = QStringLiteral("hello"),
                                   .reputationScore = -3});
    draftText = QStringLiteral("half a thought");
    draftUpdatedAt = ms(kNow);  // the draft's time is the store's clock when it is saved
    ASSERT_NE(d, Chat::Data{});

    run(store.upsertChat(Chat(d).copyWith(std::nullopt, std::nullopt)));
    run(store.saveDraft(QStringLiteral("77"), *draftText));
    // Not kept: the owner's card (Chat::toJson does not write it, and nothing reads it).
    Chat::Data expected = d;
    expected.owner = std::nullopt;
    // The stored form, whole, so that a difference reads as text. The draft lies beside it and
    // comes with the list's rows, not with a chat read alone.
    const auto check = [&](const Chat& read) {
        EXPECT_EQ(read.toJson().dump(), Chat(expected).toJson().dump());
        EXPECT_FALSE(read.owner());
    };
    const std::optional<Chat> byId = run(store.getChatById(77));
    ASSERT_TRUE(byId);
    check(*byId);
    const QList<Chat> all = run(store.getChats());
    ASSERT_EQ(all.size(), 1);
    check(all.at(0));
    EXPECT_EQ(all.at(0).draftText(), expected.draftText);
    ASSERT_TRUE(all.at(0).draftUpdatedAt());
    EXPECT_TRUE(all.at(0).draftUpdatedAt()->isAtSameMomentAs(*expected.draftUpdatedAt));
}

TEST_F(ChatsTest, DamagedJsonFallsBackToColumns)
{
    Chat::Data d = makeChat(1, 2000, QStringLiteral("Columns")).data();
    d.messageTtlDays = 7;
    d.allowPoints = false;
    d.description = QStringLiteral("desc");
    d.squares = {ChatSquare(ChatSquare::Data{.id = 5})};
    run(store.upsertChat(Chat(d)));
    run(store.upsertChat(makeChat(2, 1000)));
    run(store.getChats());  // decoded once

    const CategoryLog log("zelmo.data");
    qsizetype told = 0;
    for (const char* damaged : {"{not json", "[1, 2]", "{\"id\": \"one\"}"}) {
        SCOPED_TRACE(damaged);
        raw()->execute(QStringLiteral("UPDATE chats SET data_json = ? WHERE id = 1"), {QString::fromUtf8(damaged)});
        const Chat c = run(store.getChats()).at(0);
        // Told once for each damaged text, however often it is read, and without what it holds.
        run(store.getChats());
        run(store.getChatById(1));
        ASSERT_EQ(log.lines().size(), ++told) << log.lines().join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(log.lines().last().contains(QStringLiteral("chat 1")));
        EXPECT_FALSE(log.lines().last().contains(QStringLiteral("one")) ||
                     log.lines().last().contains(QStringLiteral("not json")));
        EXPECT_EQ(c.name(), QStringLiteral("Columns"));
        EXPECT_EQ(c.description(), QStringLiteral("desc"));
        EXPECT_FALSE(c.allowPoints());
        EXPECT_EQ(c.messageTtlDays(), 1);
        EXPECT_TRUE(c.squares().isEmpty());
        EXPECT_EQ(c.updatedAt(), ms(2000));
    }
    // Null flags read as true; a changed text is decoded again, not served from memory.
    auto db = raw();
    db->exec(QStringLiteral("UPDATE chats SET data_json = NULL, allow_messages = 5 WHERE id = 1"));
    EXPECT_FALSE(run(store.getChats()).at(0).allowMessages());
    Chat::Data renamed = makeChat(2, 1000).data();
    renamed.name = QStringLiteral("Renamed");
    renamed.messageTtlDays = 9;
    db->execute(QStringLiteral("UPDATE chats SET data_json = ?, name = ? WHERE id = 2"),
                {QString::fromUtf8(json::dump(Chat(renamed).toJson())), renamed.name});
    const Chat again = run(store.getChats()).at(1);
    EXPECT_EQ(again.name(), QStringLiteral("Renamed"));
    EXPECT_EQ(again.messageTtlDays(), 9);
}

// The whole list is read as its order alone, and each chat's row when it is read, as the row is
// then, from its columns and draft: the stored text is read only when a chat is read whole.
TEST_F(ChatsTest, TheWholeListReadsEachChatsRowWhenItIsFirstRead)
{
    QList<Chat> written;
    for (qint64 id = 1; id <= 3; ++id) {
        Chat::Data d = makeChat(id, 1000 * id).data();
        d.squares = {ChatSquare(ChatSquare::Data{.id = id, .latitude = 1.5, .longitude = 2.5, .createdAt = ms(3000)})};
        d.messageTtlDays = 7;
        if (id == 3) {  // a direct chat's row is named by its peer, whom only the text names
            d.type = Chat::kDirectType;
            d.peer = ChatPeer(ChatPeer::Data{.id = 42, .name = QStringLiteral("Peer")});
        }
        written << Chat(d);
    }
    run(store.upsertChats(written));
    run(store.saveDraft(QStringLiteral("1"), QStringLiteral("unsent")));
    const QList<qint64> order = run(store.getChatOrder());
    ASSERT_EQ(order, (QList<qint64>{1, 3, 2}));
    const QList<ChatRow> rows = rowsInOrder(store, order);
    EXPECT_EQ(rows[1], ChatRow::of(written[2]));
    EXPECT_EQ(rows[1].peer(), written[2].peer());
    EXPECT_EQ(rows[0].draftText(), QStringLiteral("unsent"));
    EXPECT_EQ(rows, rowsOf(run(store.getChats())));
    EXPECT_EQ(*run(store.getChatById(1)), written[0]);

    // A row is read from its columns: a stored text that says otherwise is read only whole.
    Chat::Data other = written[1].data();
    other.name = QStringLiteral("Only in the text");
    raw()->execute(QStringLiteral("UPDATE chats SET data_json = ? WHERE id = 2"),
                   {QString::fromUtf8(json::dump(Chat(other).toJson()))});
    EXPECT_EQ(rowsInOrder(store, {2}).at(0).name(), QStringLiteral("Chat 2"));
    EXPECT_EQ(run(store.getChatById(2))->name(), QStringLiteral("Only in the text"));

    // A row changed after the order was read is read as it is then; a chat removed by then has none.
    run(store.updateChatLastMessage(QStringLiteral("2"), QStringLiteral("new"), ms(2500)));
    run(store.deleteChat(3));
    const QList<ChatRow> later = store.readChatRows(order);
    ASSERT_EQ(later.size(), 2);
    const ChatRow& two = later[0].id() == 2 ? later[0] : later[1];
    EXPECT_EQ(two.lastMessage(), QStringLiteral("new"));
    EXPECT_EQ(two.unreadCount(), 1);
}

// A chat read from the list is what was stored when it was read, whatever the store takes later:
// its name read first (as a row paints it), then a new copy stored, it still holds every field of
// the copy it was read from, never the defaults of a row.
TEST_F(ChatsTest, AListedChatHoldsWhatWasStoredAfterALaterCopy)
{
    Chat::Data d = makeChat(5, 2000, QStringLiteral("Direct")).data();
    d.type = Chat::kDirectType;
    d.ownerId = 77;
    d.memberCount = 3;
    d.messageTtlDays = 7;
    d.description = QStringLiteral("first");
    d.peer = ChatPeer(ChatPeer::Data{.id = 42, .name = QStringLiteral("Peer")});
    const Chat stored(d);
    Chat::Data later = d;
    later.description = QStringLiteral("second");
    const std::pair<const char*, std::function<Chat()>> reads[] = {
        {"the whole list", [&] { return run(store.getChats()).at(0); }},
        {"the chat by its id", [&] { return *run(store.getChatById(5)); }},
    };
    for (const auto& [what, read] : reads) {
        SCOPED_TRACE(what);
        run(store.upsertChat(stored));
        const Chat listed = read();
        EXPECT_EQ(listed.name(), QStringLiteral("Direct"));
        run(store.upsertChat(Chat(later)));
        EXPECT_EQ(listed.ownerId(), 77);
        EXPECT_EQ(listed.memberCount(), 3);
        EXPECT_EQ(listed.messageTtlDays(), 7);
        EXPECT_EQ(listed.peer(), stored.peer());
        EXPECT_EQ(listed.description(), QStringLiteral("first"));
        EXPECT_EQ(read().description(), QStringLiteral("second"));
    }
}

// The first screen is read on its own: it is the head of the whole list, drafts and ties
// included, however many rows are asked for.
TEST_F(ChatsTest, TheFirstChatsAreTheHeadOfTheWholeList)
{
    // Chats 4 and 2 share their time; 5 and 6 are the oldest, until a draft or a message lifts them.
    run(store.upsertChats({makeChat(1, 1000), makeChat(4, 2000), makeChat(3, 3000), makeChat(2, 2000), makeChat(5, 500),
                           makeChat(6, 400)}));
    const auto expectHead = [&](const char* state) {
        SCOPED_TRACE(state);
        const QList<Chat> whole = run(store.getChats());
        ASSERT_EQ(whole.size(), 6);
        for (const qsizetype count : {1, 2, 3, 6, 7}) {
            SCOPED_TRACE(count);
            EXPECT_EQ(run(store.getFirstChatRows(count)), rowsOf(whole.mid(0, count)));
        }
    };
    expectHead("times, ties by id");
    clock.clock().set(ms(2500));
    run(store.saveDraft(QStringLiteral("6"), QStringLiteral("older than chat 3")));
    clock.clock().set(ms(kNow));
    run(store.saveDraft(QStringLiteral("5"), QStringLiteral("unsent")));
    run(store.saveDraft(QStringLiteral("1"), QStringLiteral(" ")));  // blank: it orders the chat all the same
    expectHead("drafts");
    run(store.updateChatLastMessage(QStringLiteral("4"), QStringLiteral("hi"), ms(kNow + 10)));
    run(store.deleteDraft(QStringLiteral("5")));
    expectHead("a message, a draft deleted");
}

// A batch binds each text column from the chat's JSON when it holds the text as is, and writes
// it again when the JSON had to escape it: the columns must hold the texts either way.
TEST_F(ChatsTest, TextColumnsHoldTheTextsWhetherTheJsonEscapedThemOrNot)
{
    const QString emoji = QString::fromUcs4(U"\U0001F600");
    const struct {
        QString name;
        std::optional<QString> description, username, address, lastMessage;
        QString icon, color;
    } cases[] = {
        {QStringLiteral("plain"), QStringLiteral("text"), std::nullopt, QStringLiteral("street"), std::nullopt,
         QStringLiteral("chat"), QStringLiteral("#007AFF")},
        {QStringLiteral("say \"hi\"\n"), QStringLiteral("back\\slash\t"), QStringLiteral("u"), std::nullopt,
         QStringLiteral("line\r\n"), QStringLiteral("i\"c"), QStringLiteral("#\x01")},
        {QStringLiteral("Привет ") + emoji, QStringLiteral("Ж\"Ж"), QStringLiteral("юзер"), QString(),
         QStringLiteral("\u00e9t\u00e9"), QString(), QStringLiteral("цвет")},
        {QString(), QString(), QString(), QString(), QString(), QStringLiteral("x"), QStringLiteral("y")},
    };
    QList<Chat> chats;
    for (qsizetype i = 0; i < qsizetype(std::size(cases)); ++i) {
        Chat::Data d = makeChat(i + 1, 1000 + i).data();
        d.name = cases[i].name;
        d.description = cases[i].description;
        d.username = cases[i].username;
        d.address = cases[i].address;
        d.lastMessage = cases[i].lastMessage;
        d.icon = cases[i].icon;
        d.color = cases[i].color;
        chats << Chat(std::move(d));
    }
    run(store.upsertChats(chats));
    raw()->exec(QStringLiteral("UPDATE chats SET data_json = NULL"));  // read from the columns
    const QList<Chat> read = run(store.getChats());
    ASSERT_EQ(read.size(), chats.size());
    for (const Chat& c : read) {
        const auto& e = cases[c.id() - 1];
        SCOPED_TRACE(e.name.toStdString());
        EXPECT_EQ(c.name(), e.name);
        EXPECT_EQ(c.description(), e.description);
        EXPECT_EQ(c.username(), e.username);
        EXPECT_EQ(c.address(), e.address);
        EXPECT_EQ(c.lastMessage(), e.lastMessage);
        EXPECT_EQ(c.icon(), e.icon);
        EXPECT_EQ(c.color(), e.color);
    }
}

TEST_F(ChatsTest, WritesPublishAfterwardsOnTheirChannels)
{
    std::vector<std::string> log;
    Recorder<QList<Chat>> list(store.chatsStream(), &log, "list");
    Recorder<Chat> info(store.chatInfoStream(QStringLiteral("1")), &log, "info");

    auto task = store.upsertChat(makeChat(1, 2000));
    EXPECT_TRUE(list.values.empty());  // never from inside the write
    run(std::move(task));
    drainEvents();
    EXPECT_EQ(log, (std::vector<std::string>{"list", "info"}));
    EXPECT_EQ(info.values.at(0), makeChat(1, 2000));

    // Chat 2 has no information channel; upsertChats never uses them. Writes that follow each
    // other without a turn of the loop between them are published once, with the final list.
    log.clear();
    run(store.upsertChat(makeChat(2, 3000)));
    run(store.upsertChats({makeChat(1, 4000)}));
    run(store.upsertChats({}));
    drainEvents();
    EXPECT_EQ(log, (std::vector<std::string>{"list"}));
    EXPECT_EQ(ids(list.values.back()), (QList<qint64>{1, 2}));

    // Each chat-list write publishes, also when nothing else is written.
    for (auto write : std::vector<std::function<QCoro::Task<>()>>{
             [&] { return store.deleteChat(2); },
             [&] { return store.saveDraft(QStringLiteral("1"), QStringLiteral("x")); },
             [&] { return store.deleteDraft(QStringLiteral("1")); },
             [&] { return store.clearUnreadCount(QStringLiteral("1")); }, [&] { return store.upsertChats({}); }}) {
        log.clear();
        run(write());
        drainEvents();
        EXPECT_EQ(log, (std::vector<std::string>{"list"}));
    }
    EXPECT_EQ(ids(list.values.back()), (QList<qint64>{1}));
}

// A chat whose only messages are copies not yet on the server previews the newest of them as the
// chat's screen shows it (a reply by its own text), with its time, in the list that follows the
// store as in a row read anew; a chat with a server message keeps that line.
TEST_F(ChatsTest, ARowWithOnlyUnsentCopiesPreviewsTheNewestOfThem)
{
    run(store.upsertChats({makeChat(1, 1000), makeChat(2, 2000)}));
    run(store.updateChatLastMessage(QStringLiteral("2"), QStringLiteral("from the server"), ms(2000)));
    QList<ChatRow> followed = rowsInOrder(store, run(store.getChatOrder()));
    Subscription moves =
        store.chatListUpdates().listen([&](const ChatListUpdate& update) { followChatList(followed, update, store); });
    drainEvents();
    const auto unsent = [](const char* id, const char* chat, qint64 at, const QString& content) {
        Message::Data d = makeMessage(QString::fromLatin1(id), QString::fromLatin1(chat), at, content).data();
        d.status = MessageStatus::sending;
        return Message(std::move(d));
    };
    run(store.storeOutgoing({unsent("local-a", "1", 5000, QStringLiteral("first")),
                             unsent("local-b", "1", 6000, QStringLiteral("> @carol: hi\nsecond\nline"))},
                            store.generation()));
    run(store.storeOutgoing({unsent("local-c", "2", 1500, QStringLiteral("older than the server's"))},
                            store.generation()));
    drainEvents();
    const auto rowOf = [](const QList<ChatRow>& rows, qint64 id) {
        for (const ChatRow& row : rows)
            if (row.id() == id)
                return row;
        return ChatRow();
    };
    for (const auto& [source, rows] :
         {std::pair{"followed", followed}, std::pair{"read anew", rowsInOrder(store, run(store.getChatOrder()))}}) {
        SCOPED_TRACE(source);
        const ChatRow only = rowOf(rows, 1);
        EXPECT_EQ(chatSubtitle(only, QStringLiteral("No messages")).text, QStringLiteral("second line"));
        EXPECT_EQ(only.lastActivityAt(), ms(6000));
        EXPECT_EQ(chatSubtitle(rowOf(rows, 2), QStringLiteral("No messages")).text, QStringLiteral("from the server"));
    }
}

TEST_F(ChatsTest, JsonIsStoredAsTextAndOldBlobRowsStillRead)
{
    Chat::Data d = makeChat(1, 2000).data();
    d.description = QStringLiteral("Кафе ☕");
    const Chat chat(d);
    run(store.upsertChats({chat}));
    run(store.upsertChat(makeChat(2, 1000)));
    auto db = raw();
    for (const auto& row : db->query(QStringLiteral("SELECT typeof(data_json) AS t FROM chats")))
        EXPECT_EQ(row.value(QStringLiteral("t")).toString(), QStringLiteral("text"));
    EXPECT_EQ(db->query(QStringLiteral("SELECT json_extract(data_json, '$.description') AS d FROM chats WHERE id = 1"))
                  .at(0)
                  .value(QStringLiteral("d"))
                  .toString(),
              QStringLiteral("Кафе ☕"));

    // A file written before keeps BLOBs there.
    db->exec(QStringLiteral("UPDATE chats SET data_json = CAST(data_json AS BLOB)"));
    EXPECT_EQ(db->query(QStringLiteral("SELECT typeof(data_json) AS t FROM chats WHERE id = 1"))
                  .at(0)
                  .value(QStringLiteral("t")),
              QStringLiteral("blob"));
    std::unique_ptr<LocalDatabase> freshOwned = LocalDatabase::create();  // nothing decoded in memory yet
    LocalDatabase& fresh = *freshOwned;
    run(fresh.init(platform.paths->databasesPath()));
    EXPECT_EQ(run(fresh.getChatById(1)), chat);
}

TEST_F(ChatsTest, FailedBatchAppliesNothingAndPublishesNothing)
{
    raw()->exec(QStringLiteral(
        "CREATE TRIGGER no_three BEFORE INSERT ON chats WHEN NEW.id = 3 BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    Recorder<QList<Chat>> list(store.chatsStream());
    EXPECT_THROW(run(store.upsertChats({makeChat(1, 1), makeChat(3, 1)})), AppException);
    drainEvents();
    EXPECT_TRUE(list.values.empty());
    EXPECT_TRUE(run(store.getChats()).isEmpty());
}

}  // namespace
}  // namespace zelmo::test
