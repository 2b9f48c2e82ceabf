// Chats, messages and sync through real HTTP, with the rights checks that refuse.
#include "devserver_fixture.h"

#include <functional>

namespace zelmo::test {
namespace {

class DevServerChats : public DevServerTest {};

// Alice, who owns chat 1, reads the list and single chats, then Dave reads chats 1 and 2, where he
// is a guest and a banned user. The actions block is computed for whoever asks, so the same chat
// gives different answers.
TEST_F(DevServerChats, ChatListAndLookupCarryTheShapesTheClientReads)
{
    const QString token = alice();
    const auto list = call("GET", "/chats", token);
    ASSERT_EQ(list.status, 200);
    ASSERT_EQ(list.json["data"].size(), 3u);
    for (const Json& c : list.json["data"]) {
        EXPECT_TRUE(c["id"].is_number_integer());
        EXPECT_TRUE(c["name"].is_string());
        EXPECT_TRUE(c["owner_id"].is_number_integer());
    }
    // A direct chat is described from the viewer's side: for Alice the peer is user 2 and the chat
    // carries his name. The same request from Bob could not pass these lines.
    const auto direct = call("GET", "/chats/3", token);
    EXPECT_EQ(direct.json["data"]["chat"]["type"], 4);
    EXPECT_EQ(direct.json["data"]["chat"]["peer"]["id"], 2);
    EXPECT_EQ(direct.json["data"]["chat"]["name"], "Bob");

    // The username route has to lead to the same chat as id 1, with the viewer's rights beside it.
    const auto byName = call("GET", "/routing/chat/oldtown", token);
    EXPECT_EQ(byName.json["data"]["chat"]["id"], 1);
    EXPECT_EQ(byName.json["data"]["actions"]["role"], "owner");
    EXPECT_EQ(byName.json["data"]["actions"]["can_manage_territory"], true);
    EXPECT_EQ(byName.json["data"]["chat"]["pinned_messages"].size(), 1u);

    const auto guest = call("GET", "/chats/1", dave());
    EXPECT_EQ(guest.json["data"]["actions"]["role"], "guest");
    EXPECT_EQ(guest.json["data"]["actions"]["can_write"], false);
    EXPECT_EQ(guest.json["data"]["actions"]["can_join"], true);
    // A ban does not hide the chat: Dave still gets an answer, and it names his state so the
    // client can show it.
    const auto banned = call("GET", "/chats/2", dave());
    EXPECT_EQ(banned.json["data"]["actions"]["is_banned"], true);
    EXPECT_EQ(banned.json["data"]["actions"]["role"], "banned");
}

TEST_F(DevServerChats, SentMessagesComeBackInPagesAndInSync)
{
    const QString token = bob();
    // Set one second back so that the message and the deletion below surely fall after it, while
    // the seeded messages must not. The sync later expects exactly one message.
    const QString since = QDateTime::currentDateTimeUtc().addSecs(-1).toString(Qt::ISODateWithMs);
    // The id and sent_at are the client's own. 1700000000000 ms lies in November 2023, long before
    // since, yet the sync must return this message, so the client's time cannot be what sync
    // selects by.
    const auto sent = call("POST", "/messages", token,
                           Json{{"id", "local-1"},
                                {"chat_id", "1"},
                                {"sender_id", 2},
                                {"content", "fresh"},
                                {"type", "text"},
                                {"is_pinned", false},
                                {"sent_at", 1700000000000LL},
                                {"expires_at", nullptr}});
    ASSERT_EQ(sent.status, 201) << sent.body.toStdString();
    const Json msg = sent.json["data"];
    EXPECT_NE(msg["id"], "local-1");  // the server's own id
    EXPECT_EQ(msg["chat_id"], "1");
    EXPECT_EQ(msg["sender_id"], 2);
    EXPECT_EQ(msg["sender"]["name"], "Bob");

    const auto page = call("GET", "/messages/chat/1?limit=2&offset=0", token);
    // The size is asserted first because the next line indexes into the page.
    ASSERT_EQ(page.json["data"].size(), 2u);
    EXPECT_EQ(page.json["data"][0]["id"], msg["id"]);  // newest first
    const auto older = call("GET", "/routing/chat/oldtown/messages?limit=50&offset=2", token);
    EXPECT_EQ(older.json["data"].size(), 4u);  // five seeded, the fresh one, two pages back
    // The offset counts from the newest message. With five seeded and one fresh, message 1 is the
    // oldest of six, so five stand before it and the offset is 5.
    const auto context = call("GET", "/messages/1/context?chat=1", token);
    EXPECT_EQ(context.json["data"]["offset"], 5);

    // Done after the paging and context checks, whose counts rest on all six messages being there.
    // Bob may delete message 2, while the rights test has him refused for message 1.
    EXPECT_EQ(call("DELETE", "/messages/2", token).status, 200);
    // The time holds colons, so it is percent-encoded before it goes into the query.
    const auto sync = call("GET", QByteArray("/sync?since=" + QUrl::toPercentEncoding(since)), token);
    ASSERT_EQ(sync.status, 200);
    const Json& d = sync.json["data"];
    ASSERT_EQ(d["messages"].size(), 1u);
    EXPECT_EQ(d["messages"][0]["content"], "fresh");
    // Ids are strings here, as in the messages. Comparing the whole array also proves that nothing
    // else is reported as deleted.
    EXPECT_EQ(d["deleted_message_ids"], Json::array({"2"}));
    EXPECT_EQ(d["balance"], 120);
    EXPECT_TRUE(d["sync_at"].is_string());
    // Only the chat that changed since then; from long ago, all three of Bob's.
    ASSERT_EQ(d["chats"].size(), 1u);
    EXPECT_EQ(d["chats"][0]["id"], 1);
    const auto all = call("GET", "/sync?since=2020-01-01T00:00:00.000Z", token);
    EXPECT_EQ(all.json["data"]["chats"].size(), 3u);
}

// The list and sync answers are written as text, a chat and a message at a time: each reads as the
// same object the single answers build, whatever its texts hold.
TEST_F(DevServerChats, WrittenListsHoldTheSameChatsAndMessagesAsSingleAnswers)
{
    const QString token = alice();
    const QString since = QDateTime::currentDateTimeUtc().addSecs(-1).toString(Qt::ISODateWithMs);
    // Mixes characters JSON must escape (quotes, backslash, tab, newline, a control byte) with
    // ones it may carry raw (slash, DEL, accented and Cyrillic letters, an emoji of four UTF-8
    // bytes). A hand-written writer that gets one wrong gives either unparsable text or a
    // different string.
    const std::string awkward = "\"quoted\" back\\slash/ tab\t line\n \x01 \x7f ünï 🌳 Квартал";
    ASSERT_EQ(
        call("PUT", "/chats/1", token, Json{{"name", "Old \"town\" 🌳"}, {"description", awkward}, {"color", "#43A047"}})
            .status,
        200);
    // The order matters further down: the awkward text is sent first, so it must be first in the
    // sync. The last text adds the remaining short escapes, carriage return, backspace and form
    // feed.
    for (const std::string& content : {awkward, std::string("plain"), std::string("край\r\b\f")}) {
        const auto sent = call("POST", "/messages", token,
                               Json{{"id", "local"},
                                    {"chat_id", "1"},
                                    {"sender_id", 1},
                                    {"content", content},
                                    {"type", "text"},
                                    {"is_pinned", false},
                                    {"sent_at", 1700000000000LL},
                                    {"expires_at", nullptr}});
        ASSERT_EQ(sent.status, 201) << sent.body.toStdString();
    }
    // Fetched after the edit and all three messages, so that it shows the same state of the chat
    // as the list and the sync that are compared with it.
    const Json single = call("GET", "/chats/1", token).json["data"]["chat"];
    const auto list = call("GET", "/chats", token);
    ASSERT_EQ(list.status, 200);
    const auto listed =
        std::find_if(list.json["data"].begin(), list.json["data"].end(), [](const Json& c) { return c["id"] == 1; });
    ASSERT_NE(listed, list.json["data"].end());
    // Json is ordered_json, whose objects compare as sequences. Both writers must therefore give
    // the same members with the same values in the same order; a moved member fails here too.
    EXPECT_EQ(*listed, single);

    const auto sync = call("GET", QByteArray("/sync?since=" + QUrl::toPercentEncoding(since)), token);
    ASSERT_EQ(sync.status, 200) << sync.body.toStdString();
    const Json& d = sync.json["data"];
    ASSERT_EQ(d["chats"].size(), 1u);
    EXPECT_EQ(d["chats"][0], single);
    EXPECT_EQ(d["chats"][0]["description"], awkward);
    const Json page = call("GET", "/messages/chat/1?limit=3&offset=0", token).json["data"];
    // Three messages were sent and the page below asks for three, so both sides hold the same set.
    // Index 0 of the sync is then compared with page[2], the oldest.
    ASSERT_EQ(d["messages"].size(), 3u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(d["messages"][i], page[2 - i]);  // the page is newest first
    EXPECT_EQ(d["messages"][0]["content"], awkward);
}

// A user has at most one reaction on a message: a new emoji replaces their old one.
TEST_F(DevServerChats, AReactionReplacesTheUsersPreviousOne)
{
    // Returns the bare status, and always targets message 3, so the calls below differ just in
    // user and emoji.
    const auto react = [&](const QString& token, const char* emoji) {
        return call("POST", "/messages/3/reactions", token, Json{{"emoji", emoji}}).status;
    };
    // The local variable is already in scope in its own initialiser and hides the method of that
    // name, so this-> is needed to reach it.
    const QString alice = this->alice();
    ASSERT_EQ(react(alice, "👍"), 200);
    ASSERT_EQ(react(alice, "❤️"), 200);
    ASSERT_EQ(react(bob(), "👍"), 200);
    ASSERT_EQ(react(alice, "❤️"), 200);  // again: nothing changes
    const auto page = call("GET", "/messages/chat/1?limit=50&offset=0", alice);
    // Stays null if message 3 is not on the page, which the array check after the loop then
    // reports.
    Json reactions;
    for (const Json& m : page.json["data"])
        if (m["id"] == "3")
            reactions = m["reactions"];
    ASSERT_TRUE(reactions.is_array());
    // Flattened to "user:emoji" strings so that one comparison checks the number of reactions, who
    // holds which and their order. Alice sent three requests but may appear once, with the later
    // emoji; sending it again must not toggle it off.
    QStringList held;
    for (const Json& r : reactions)
        held << QString::number(r["user_id"].get<qint64>()) + QLatin1Char(':') +
                    QString::fromStdString(r["emoji"].get<std::string>());
    EXPECT_EQ(held, (QStringList{QString::fromUtf8("1:❤️"), QString::fromUtf8("2:👍")}));
}

TEST_F(DevServerChats, RightsAreCheckedPerChat)
{
    struct Case {
        const char* what;
        QString token;
        QByteArray method;
        QString path;
        Json body;
        int status;
    };
    // Goes to chat 2, where Dave is banned and Carol is a guest. She moderates chat 1 only, so her
    // rights there must not carry over.
    const Json message{{"chat_id", "2"}, {"content", "hi"}, {"type", "text"}};
    // Roles are refused with 403. Two rows differ: an owner who leaves gets 400, and a request
    // without a token gets 401. The null bodies mark requests that send none.
    const Case cases[] = {
        {"banned member writes", dave(), "POST", "/messages", message, 403},
        {"guest writes", carol(), "POST", "/messages", message, 403},
        {"member edits profile", bob(), "PUT", "/chats/1",
         Json{{"name", "Mine"}, {"description", nullptr}, {"color", "#112233"}}, 403},
        {"outsider reads a direct chat", carol(), "GET", "/messages/chat/3?limit=5&offset=0", nullptr, 403},
        {"member clears the chat", bob(), "DELETE", "/messages/chat/1", nullptr, 403},
        {"member deletes another's message", bob(), "DELETE", "/messages/1", nullptr, 403},
        {"member pins", bob(), "POST", "/messages/1/pin", Json{{"is_pinned", false}}, 403},
        {"moderator bans the owner", carol(), "POST", "/chats/1/members/1/ban", Json{{"is_permanent", true}}, 403},
        {"member sees bans", alice(), "GET", "/chats/2/bans", nullptr, 403},
        {"owner leaves", alice(), "DELETE", "/chats/1/leave", nullptr, 400},
        {"no token", QString(), "GET", "/chats", nullptr, 401},
    };
    for (const Case& c : cases) {
        // A null body has to take the byte overload. Through the Json overload it would be dumped
        // and sent as the four letters null with a JSON content type.
        const auto a = c.body.is_null() ? call(c.method, c.path, c.token) : call(c.method, c.path, c.token, c.body);
        EXPECT_EQ(a.status, c.status) << c.what;
        EXPECT_FALSE(a.error().empty()) << c.what;
    }
    // The moderator may delete a member's message and pin.
    EXPECT_EQ(call("DELETE", "/messages/2", carol()).status, 200);
    // Bob was refused this very request in the table above, so the role alone makes the
    // difference.
    EXPECT_EQ(call("POST", "/messages/1/pin", carol(), Json{{"is_pinned", false}}).status, 200);
}

// Another user's record in a chat, map, member or block answer is their public card: their e-mail,
// wallet and language are theirs alone. Bob asks; the viewer's own record may carry his.
TEST_F(DevServerChats, NoAnswerHandsOutAnotherUsersPrivateFields)
{
    const QString token = bob();
    // Gives the block list an entry. Without it that answer would name nobody and fail the count
    // at the end of the loop.
    ASSERT_EQ(call("POST", "/users/me/blocks/4", token).status, 200);
    // Different kinds of answer that embed user records: lists, single chats, the map, members,
    // territory, sync and blocks. A new route that returns users belongs here too.
    const QString paths[] = {
        QStringLiteral("/chats"),
        QStringLiteral("/chats/1"),
        QStringLiteral("/chats/3"),
        QStringLiteral("/routing/chat/oldtown"),
        QStringLiteral("/maps/chats?sw_lat=52&sw_lng=13&ne_lat=53&ne_lng=14"),
        QStringLiteral("/chats/1/members"),
        QStringLiteral("/chats/2/members"),
        QStringLiteral("/chats/1/territory"),
        QStringLiteral("/users/1/chats"),
        QStringLiteral("/sync?since=2020-01-01T00:00:00.000Z"),
        QStringLiteral("/users/me/blocks"),
    };
    const char* privateKeys[] = {"email", "balance", "language", "email_verified"};
    for (const QString& path : paths) {
        SCOPED_TRACE(path.toStdString());
        const auto a = call("GET", path, token);
        ASSERT_EQ(a.status, 200) << a.body.toStdString();
        // Searches the raw text, so an address is found under whatever key it stands, even outside
        // the records the walk recognises. Bob's own address is left out because he may see it.
        for (const char* email : {"alice@zelmo.test", "carol@zelmo.test", "dave@zelmo.test"})
            EXPECT_FALSE(a.body.contains(email)) << email;
        int others = 0;
        // A std::function because the lambda has to call itself by name. It visits arrays and
        // objects at each depth and ignores plain values.
        std::function<void(const Json&)> walk = [&](const Json& j) {
            if (j.is_array()) {
                for (const Json& e : j)
                    walk(e);
                return;
            }
            if (!j.is_object())
                return;
            // A user's record: a card, an owner, a member's user.
            if (j.contains("avatar_emoji") && j.value("id", Json(0)) != Json(2)) {
                // Reached for objects with an avatar_emoji whose id is not 2, Bob's own. A record
                // without an id reads as 0 and so counts as someone else's.
                ++others;
                for (const char* key : privateKeys)
                    EXPECT_FALSE(j.contains(key)) << key << " of user " << j.value("id", Json(0)).dump();
            }
            // Runs for a matched record as well, so a user nested inside another user's record is
            // also checked.
            for (const auto& [key, value] : j.items())
                walk(value);
        };
        walk(a.json["data"]);
        // Keeps the test from passing on nothing: an answer without other users would meet the key
        // checks without ever running them.
        EXPECT_GT(others, 0) << "the answer names other users";
    }
}

TEST_F(DevServerChats, BadInputGetsAnErrorTextNeverACrash)
{
    const QString token = alice();
    // The body is raw bytes, not Json, because broken JSON could not be built as a Json value.
    // Rows with {} send no body.
    struct Case {
        const char* what;
        QByteArray method;
        QString path;
        QByteArray body;
        int status;
    } cases[] = {
        {"malformed JSON", "POST", "/messages", "{\"chat_id\": ", 400},
        {"array body", "POST", "/messages", "[1,2]", 400},
        {"content of the wrong kind", "POST", "/messages", R"({"chat_id":"1","content":5})", 400},
        {"unknown chat", "POST", "/messages", R"({"chat_id":"999","content":"x"})", 404},
        {"unknown chat username", "GET", "/routing/chat/nosuchchat", {}, 404},
        {"non-numeric id", "GET", "/chats/abc/members", {}, 404},
        {"unknown message", "DELETE", "/messages/424242", {}, 404},
        {"bad paging", "GET", "/messages/chat/1?limit=-5&offset=x", {}, 400},
        {"bad since", "GET", "/sync?since=yesterday", {}, 400},
        {"float where an integer goes", "PATCH", "/chats/1/ttl", R"({"days":1.5})", 400},
        {"unknown route", "GET", "/nothing/here", {}, 404},
        {"wrong method", "PATCH", "/chats", {}, 405},
        {"oversize body", "POST", "/messages", QByteArray(2 * 1024 * 1024, 'x'), 413},
    };
    // The statuses separate the causes: a known path with the wrong method is 405, an unknown one
    // 404. The oversize body is 2097152 letters x, which is not JSON either, yet it must give 413
    // and not 400, so size has to be judged before the content.
    for (const auto& c : cases) {
        const auto a = call(c.method, c.path, token, c.body);
        EXPECT_EQ(a.status, c.status) << c.what;
        EXPECT_FALSE(a.error().empty()) << c.what;
    }
    EXPECT_EQ(call("GET", "/users/me", token).status, 200);  // still serving
}

}  // namespace
}  // namespace zelmo::test
