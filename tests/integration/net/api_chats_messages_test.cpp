/*
 * Exercises the chat and message calls of the API client against a local server, from lookups and
 * moderation to history, reactions and sync. The tests compare the recorded request with the
 * expected path, query or body, then check what the client made of the answer. Ids returned by a
 * create or send call feed the calls after it, so the order within a test matters. The last test
 * replaces single answers with damaged or oddly shaped ones and pins down which become an empty
 * result and which become a failure.
 */
#include "api_fixture.h"

using namespace zelmo;
using zelmo::test::awaitTask;

using ChatsAndMessages = zelmo::test::ApiAgainstDevServer;
using zelmo::test::failureOf;

namespace {

// Stands in for the callback that readers of arriving answers require. It finishes at once and
// takes nothing out of the reader, so elements stay waiting there and can be counted afterwards.
QCoro::Task<> storedNothing()
{
    co_return;
}

}  // namespace

TEST_F(ChatsAndMessages, ChatListLookupsAndProfile)
{
    signIn();
    const QList<Chat> chats = awaitTask(api.getUserChats());
    EXPECT_EQ(lastTarget(), QStringLiteral("GET /api/chats"));
    EXPECT_GE(chats.size(), 2);

    // A number goes straight to /api/chats, while a name goes through /api/routing/chat. Both
    // lookups must end at chat 1.
    const ChatWithActions byId = awaitTask(api.getChatById(QStringLiteral("1")));
    EXPECT_EQ(last().rawPath, QStringLiteral("/api/chats/1"));
    EXPECT_EQ(byId.chat.id(), 1);
    // A chat that comes without actions is paired with guest ones, so another role shows that the
    // actions were read from the answer.
    EXPECT_NE(byId.actions.role(), ChatRole::guest);
    const ChatWithActions byName = awaitTask(api.getChatById(QStringLiteral("oldtown")));
    EXPECT_EQ(last().rawPath, QStringLiteral("/api/routing/chat/oldtown"));
    EXPECT_EQ(byName.chat.id(), 1);
    EXPECT_EQ(awaitTask(api.getChatByUsername(QStringLiteral("riverside"))).chat.id(), 2);

    const Chat created = awaitTask(
        api.createChat(QStringLiteral("New Place"), QStringLiteral("#FF5722"), QStringLiteral("🏠"), 52.5, 13.0));
    EXPECT_EQ(lastTarget(), QStringLiteral("POST /api/chats"));
    // Type and description are not passed in the call and still go out, as 0 and null. The whole
    // longitude keeps its decimal, and the icon travels as plain UTF-8 rather than as an escape,
    // which is why it is joined on outside the raw literal.
    EXPECT_EQ(
        last().body,
        QByteArray(
            R"({"name":"New Place","description":null,"color":"#FF5722","type":0,"latitude":52.5,"longitude":13.0,"icon":")") +
            "🏠\"}");
    EXPECT_EQ(created.name(), QStringLiteral("New Place"));
    // Most calls below take the chat id as text, while updateChatTTL takes the number.
    const QString newId = QString::number(created.id());

    const Chat profile =
        awaitTask(api.updateChatProfile(newId, QStringLiteral("Renamed"), std::nullopt, QStringLiteral("#000000"),
                                        std::nullopt, 2, true, true, 3, false));
    // Two arguments above are nullopt, but the body holds a single null: the description is sent
    // as null and the other one leaves no key at all.
    EXPECT_EQ(
        last().body,
        R"({"name":"Renamed","description":null,"color":"#000000","background":2,"allow_points":true,"allow_messages":true,"point_creation_fee":3,"autoban_enabled":false})");
    EXPECT_EQ(profile.name(), QStringLiteral("Renamed"));

    // The name belongs to chat 1. Just the prefix is checked, so the server's wording may vary.
    const auto taken = failureOf<PlainFailure>(api.updateChatUsername(newId, QStringLiteral("oldtown")));
    EXPECT_TRUE(taken.toString().startsWith(QStringLiteral("Exception: ")));
    awaitTask(api.updateChatUsername(newId, QStringLiteral("newplace")));
    awaitTask(api.getChatUsernameHistory(newId));
    EXPECT_EQ(lastTarget(), QStringLiteral("GET /api/chats/") + newId + QStringLiteral("/username-history"));

    awaitTask(api.updateChatMemberSettings(QStringLiteral("1"), false));
    EXPECT_EQ(last().body, R"({"notifications_enabled":false})");
    awaitTask(api.updateChatTTL(created.id(), 7));
    EXPECT_EQ(lastTarget(), QStringLiteral("PATCH /api/chats/") + newId + QStringLiteral("/ttl"));
    EXPECT_EQ(last().body, R"({"days":7})");
    EXPECT_TRUE(awaitTask(api.createReferralInvite(QStringLiteral("1"))).token);
    awaitTask(api.getChatLeaderboard(QStringLiteral("1")));
    awaitTask(api.getChatReputation(QStringLiteral("1"), 2));
    EXPECT_EQ(last().rawPath, QStringLiteral("/api/chats/1/reputation/2"));
}

TEST_F(ChatsAndMessages, DirectChatJoinLeaveMembersAndBans)
{
    signIn();
    const Chat direct = awaitTask(api.startDirectChat(3));
    EXPECT_EQ(last().body, R"({"user_id":3})");
    // Direct chats are told apart by type 4; the chat created in the test above was sent with type
    // 0.
    EXPECT_EQ(direct.type(), 4);

    // Signing in again replaces the stored token, so the calls from here on act as this account
    // until the next signIn().
    signIn("dave@zelmo.test", "dave-pass-4");
    awaitTask(api.joinChatAsMember(QStringLiteral("oldtown")));
    EXPECT_EQ(lastTarget(), QStringLiteral("POST /api/routing/chat/oldtown/join"));
    // The answer is not used, but one that is no object still fails.
    server.respondOnce(QStringLiteral("/api/routing/chat/oldtown/join"), 200, R"({"data":[]})");
    failureOf<TypeFailure>(api.joinChatAsMember(QStringLiteral("oldtown")));
    awaitTask(api.leaveChat(QStringLiteral("1")));
    EXPECT_EQ(lastTarget(), QStringLiteral("DELETE /api/chats/1/leave"));
    // Joins again after leaving, so that the account is a member when the list is read below. A
    // numeric id takes the /api/chats route, unlike the name used before.
    awaitTask(api.joinChatAsMember(QStringLiteral("1")));
    EXPECT_EQ(last().rawPath, QStringLiteral("/api/chats/1/join"));

    signIn();
    const QList<ChatMember> members = awaitTask(api.getChatMembers(QStringLiteral("1")));
    EXPECT_GE(members.size(), 3);
    ChatMemberRights rights;
    rights.canPinMessages = true;
    awaitTask(api.updateChatMember(QStringLiteral("1"), 4, QStringLiteral("moderator"), rights));
    // Rights that were not set are sent as null instead of being left out; with one right granted,
    // the other six keys are still present.
    EXPECT_EQ(
        last().body,
        R"({"role":"moderator","can_delete_messages":null,"can_pin_messages":true,"can_manage_roles":null,"can_create_map_points":null,"can_block_users":null,"can_remove_users":null,"can_manage_banned":null})");

    awaitTask(api.banChatMember(QStringLiteral("1"), 4, true, std::nullopt, std::nullopt));
    // Here unset values are dropped: with neither reason nor duration, one key remains. The second
    // ban below passes both and sends three.
    EXPECT_EQ(last().body, R"({"is_permanent":true})");
    EXPECT_EQ(awaitTask(api.getChatBans(QStringLiteral("1"))).size(), 1);
    // Lifts the first ban so that the second one starts from an unbanned member.
    awaitTask(api.unbanChatMember(QStringLiteral("1"), 4));
    awaitTask(api.banChatMember(QStringLiteral("1"), 4, false, QStringLiteral("spam"), 24));
    EXPECT_EQ(last().body, R"({"is_permanent":false,"reason":"spam","duration_hours":24})");
    awaitTask(api.deleteUserMessages(QStringLiteral("1"), 4));
    EXPECT_EQ(lastTarget(), QStringLiteral("DELETE /api/chats/1/members/4/messages"));
}

TEST_F(ChatsAndMessages, HistorySendReactionsPinReportAndSync)
{
    signIn();
    const QList<Message> page = awaitTask(api.getMessagesForChat(QStringLiteral("1"), 50, 0));
    EXPECT_EQ(last().rawPath, QStringLiteral("/api/messages/chat/1"));
    EXPECT_EQ(last().queryValue(QStringLiteral("limit")), QStringLiteral("50"));
    EXPECT_EQ(last().queryValue(QStringLiteral("offset")), QStringLiteral("0"));
    ASSERT_FALSE(page.isEmpty());
    awaitTask(api.getMessagesForChat(QStringLiteral("oldtown"), 10, 0));
    // The name changes the route for history too, just as it does for sending below.
    EXPECT_EQ(last().rawPath, QStringLiteral("/api/routing/chat/oldtown/messages"));

    Message::Data draft;
    draft.id = QStringLiteral("local-1");
    draft.chatId = QStringLiteral("1");
    draft.senderId = 1;
    draft.content = QStringLiteral("hello & welcome");
    draft.sentAt = DateTime::fromMillisecondsSinceEpoch(1'765'000'000'000, true);
    const Message sent = awaitTask(api.sendMessage(Message(draft)));
    EXPECT_EQ(lastTarget(), QStringLiteral("POST /api/messages"));
    // The chat id stays text in the body, "1" and not 1.
    EXPECT_EQ(lastBody()["chat_id"], "1");
    EXPECT_EQ(lastBody().size(), 8u);
    EXPECT_EQ(sent.content(), QStringLiteral("hello & welcome"));
    // The server assigns its own id in place of the local one. The reaction, pin, report and
    // delete calls below must use sent.id(), as the local id means nothing to the server.
    EXPECT_NE(sent.id(), QStringLiteral("local-1"));

    draft.chatId = QStringLiteral("oldtown");
    awaitTask(api.sendMessage(Message(draft)));
    EXPECT_EQ(lastTarget(), QStringLiteral("POST /api/routing/chat/oldtown/messages"));

    // The four UTF-8 bytes of the thumbs-up sign. Adding a reaction puts them in the JSON body;
    // removing one puts them in the path, where the same bytes appear as %F0%9F%91%8D.
    const QString thumbs = QString::fromUtf8("\xF0\x9F\x91\x8D");
    awaitTask(api.addReaction(sent.id(), thumbs));
    EXPECT_EQ(lastBody()["emoji"], "\xF0\x9F\x91\x8D");
    awaitTask(api.removeReaction(sent.id(), thumbs));
    EXPECT_EQ(last().rawPath, QStringLiteral("/api/messages/") + sent.id() + QStringLiteral("/reactions/%F0%9F%91%8D"));
    awaitTask(api.pinMessage(sent.id(), false));
    EXPECT_EQ(last().body, R"({"is_pinned":false})");
    awaitTask(api.reportMessage(sent.id(), QStringLiteral("spam")));
    EXPECT_EQ(last().body, R"({"reason":"spam"})");
    EXPECT_GE(awaitTask(api.getMessageContext(sent.id(), QStringLiteral("1"))), 0);
    EXPECT_EQ(last().queryValue(QStringLiteral("chat")), QStringLiteral("1"));
    // Comes after the other uses of this message, which need it to exist.
    awaitTask(api.deleteMessage(sent.id()));
    EXPECT_EQ(lastTarget(), QStringLiteral("DELETE /api/messages/") + sent.id());
    awaitTask(api.ackEncryptedEnvelope(77));
    EXPECT_EQ(lastTarget(), QStringLiteral("DELETE /api/messages/encrypted/envelopes/77"));

    // Local time goes out as UTC with milliseconds and "Z".
    const auto sync = std::make_shared<SyncAnswerReader>(HttpClient::kDefaultMaxAnswerBytes);
    // Noon local time is expected as 11:00Z, so this check needs a local zone one hour ahead of
    // UTC on that date.
    awaitTask(api.syncSince(DateTime::local(2026, 3, 1, 12), sync, &storedNothing));
    EXPECT_EQ(last().queryValue(QStringLiteral("since")), QStringLiteral("2026-03-01T11:00:00.000Z"));
    // The reader is shared with the call and is asked about its contents after the call has
    // finished.
    EXPECT_TRUE(sync->contains("sync_at"));
    awaitTask(api.clearChatMessages(QStringLiteral("1")));
    EXPECT_EQ(lastTarget(), QStringLiteral("DELETE /api/messages/chat/1"));
}

TEST_F(ChatsAndMessages, BadAnswersGiveTheirFailuresNeverACrash)
{
    signIn();
    // respondOnce replaces the answer to one request, so a call that sent none would leave it for
    // the next. The error status decides the failure here, and the HTML is kept as a plain JSON
    // string.
    server.respondOnce(QStringLiteral("/api/chats"), 500, "<html><body>Oops</body></html>", "text/html");
    const auto html = failureOf<RequestFailure>(api.getUserChats());
    EXPECT_EQ(html.statusCode(), 500);
    EXPECT_EQ(html.response()->data, Json("<html><body>Oops</body></html>"));

    // JSON that breaks off is a RequestFailure of kind "other" despite status 200, whereas
    // complete JSON of the wrong shape below is a TypeFailure.
    server.respondOnce(QStringLiteral("/api/chats"), 200, R"({"data":[{"id":1,"na)");
    EXPECT_EQ(failureOf<RequestFailure>(api.getUserChats()).kind(), RequestFailure::Kind::other);

    server.respondOnce(QStringLiteral("/api/chats"), 200, R"({"data":{}})");
    failureOf<TypeFailure>(api.getUserChats());
    server.respondOnce(QStringLiteral("/api/chats"), 200, "<html></html>", "text/html");
    failureOf<TypeFailure>(api.getUserChats());
    // An empty body and a null "data" both mean no chats; an object in place of the list, as
    // above, does not.
    server.respondOnce(QStringLiteral("/api/chats"), 200, "");
    EXPECT_TRUE(awaitTask(api.getUserChats()).isEmpty());
    server.respondOnce(QStringLiteral("/api/chats"), 200, R"({"data":null})");
    EXPECT_TRUE(awaitTask(api.getUserChats()).isEmpty());
    // One unreadable element fails the whole list. In the table below a wrong element is still
    // counted, because elements are not turned into chats there.
    server.respondOnce(QStringLiteral("/api/chats"), 200, R"({"data":[{"id":"x","name":1}]})");
    failureOf<TypeFailure>(api.getUserChats());

    // The same answers read as they arrive: a list of elements (each read by the caller), none,
    // or the failure of the answer's kind; only an explicit list is a whole one.
    struct Streamed {
        QByteArray body;
        QByteArray contentType;
        int elements;  // -1: a TypeFailure; -2: a FormatException
        bool whole = false;
    };
    // The first row yields three waiting elements, the plain string among them, and returns true.
    // The second and third both yield none, but the return value tells an empty list (true) from a
    // missing one (false). The last row breaks off after one complete element and must fail, not
    // pass as a list of one.
    const Streamed streamed[] = {
        {R"({"data":[{"id":1},"not a chat",{"id":3}],"meta":1})", "application/json", 3, true},
        {R"({"data":[]})", "application/json", 0, true},
        {R"({"data":null})", "application/json", 0},
        {"", "application/json", 0},
        {R"({"other":[1]})", "application/json", 0},
        {R"({"success":false,"error":"Internal error"})", "application/json", 0},
        {R"({"data":{}})", "application/json", -1},
        {R"([{"id":1}])", "application/json", -1},
        {"<html></html>", "text/html", -1},
        {R"({"data":[{"id":1},{"id":)", "application/json", -2},
    };
    for (const Streamed& c : streamed) {
        // Adds the body to a failure message, which otherwise would not tell which row failed.
        SCOPED_TRACE(c.body.toStdString());
        server.respondOnce(QStringLiteral("/api/chats"), 200, c.body, c.contentType);
        // A new reader for each row; a shared one would still hold the elements of earlier rows
        // and spoil the count.
        auto reader =
            std::make_shared<SyncAnswerReader>(HttpClient::kDefaultMaxAnswerBytes, SyncAnswerReader::Shape::chatList);
        if (c.elements == -1) {
            failureOf<TypeFailure>(api.readUserChats(reader, &storedNothing));
            continue;
        }
        if (c.elements == -2) {
            EXPECT_ANY_THROW(awaitTask(api.readUserChats(reader, &storedNothing)));
            continue;
        }
        // The call has to finish before the count on the next line, since reading is what fills
        // the reader.
        EXPECT_EQ(awaitTask(api.readUserChats(reader, &storedNothing)), c.whole);
        EXPECT_EQ(int(reader->waiting(SyncAnswerReader::List::chats)), c.elements);
    }

    // A bare chat, with or without "data", pairs with the guest actions.
    server.respondOnce(QStringLiteral("/api/chats/1"), 200, R"({"id":1,"name":"Bare","owner_id":1})");
    EXPECT_EQ(awaitTask(api.getChatById(QStringLiteral("1"))).actions, ChatActions::guest());
    server.respondOnce(QStringLiteral("/api/chats/1"), 200, R"({"data":{"chat":{"id":1,"name":"B","owner_id":1}}})");
    EXPECT_EQ(awaitTask(api.getChatById(QStringLiteral("1"))).actions, ChatActions::guest());
    // Missing actions fall back to the guest ones, but actions of the wrong kind, here a list, are
    // a failure.
    server.respondOnce(QStringLiteral("/api/chats/1"), 200,
                       R"({"data":{"chat":{"id":1,"name":"B","owner_id":1},"actions":[]}})");
    failureOf<TypeFailure>(api.getChatById(QStringLiteral("1")));

    // The same answer, an object instead of a list, gives an empty leaderboard but a failure for
    // bans. The two calls follow different rules, so they cannot share one list reader unchanged.
    server.respondOnce(QStringLiteral("/api/chats/1/leaderboard"), 200, R"({"data":{}})");
    EXPECT_TRUE(awaitTask(api.getChatLeaderboard(QStringLiteral("1"))).isEmpty());
    server.respondOnce(QStringLiteral("/api/chats/1/bans"), 200, R"({"data":{}})");
    failureOf<TypeFailure>(api.getChatBans(QStringLiteral("1")));

    // History: a bare list works; "data": null means the body itself, which is no list.
    server.respondOnce(QStringLiteral("/api/messages/chat/1"), 200,
                       R"([{"id":"m","chat_id":"1","content":"c","sent_at":0}])");
    EXPECT_EQ(awaitTask(api.getMessagesForChat(QStringLiteral("1"), 50, 0)).size(), 1);
    server.respondOnce(QStringLiteral("/api/messages/chat/1"), 200, R"({"data":null})");
    failureOf<TypeFailure>(api.getMessagesForChat(QStringLiteral("1"), 50, 0));

    server.respondOnce(QStringLiteral("/api/chats/squares/check"), 200, R"({"data":[]})");
    // A wrong shape gives a PlainFailure with a fixed text here, not the TypeFailure of the list
    // calls.
    EXPECT_EQ(failureOf<PlainFailure>(api.checkSquareAvailability(52.5, 13.0)).toString(),
              QStringLiteral("Exception: Invalid response format"));
    EXPECT_EQ(last().queryValue(QStringLiteral("lat")), QStringLiteral("52.5"));
    EXPECT_EQ(last().queryValue(QStringLiteral("lng")), QStringLiteral("13.0"));
}
