// The socket side and the test hooks.
#include "devserver_fixture.h"

namespace zelmo::test {
namespace {

// Drives the dev server through real sockets and HTTP calls and checks which frames reach whom,
// then the hooks that let a test force answers, push frames and read the request log. A typical
// test opens its sockets first, changes something over HTTP, and waits until the frame has
// arrived. To show that a frame was not sent, it first waits for a frame that must come and then
// drains the event loop. The steps within a test build on each other, so their order matters.
class DevServerSocket : public DevServerTest {};

TEST_F(DevServerSocket, ChangesArePushedToMembersAndToSocketsThatJoined)
{
    auto bobSocket = openSocket(bob());
    auto daveSocket = openSocket(dave());  // not a member of chat 1
    auto carolSocket = openSocket(carol());
    bobSocket->send(Json{{"type", "register_user"}, {"data", {{"user_id", 2}}}});
    daveSocket->send(Json{{"type", "join_chat"}, {"data", {{"chatId", "1"}}}});
    // Both frames must have reached the server before the message is posted. Otherwise Dave's join
    // could still be under way and he would miss the push.
    ASSERT_TRUE(waitUntil([&] { return server.receivedFrames().size() == 2; }));
    EXPECT_EQ(server.receivedFrames()[0].userId, 2);
    EXPECT_EQ(server.receivedFrames()[0].frame["type"], "register_user");

    ASSERT_EQ(call("POST", "/messages", alice(), Json{{"chat_id", "1"}, {"content", "ping"}}).status, 201);
    // Carol has sent no frame at all, so her copy shows that membership alone is enough, without
    // registering or joining.
    ASSERT_TRUE(waitUntil([&] {
        return bobSocket->has("new_message") && daveSocket->has("new_message") && carolSocket->has("new_message");
    }));
    EXPECT_EQ(bobSocket->first("new_message")["data"]["content"], "ping");
    EXPECT_EQ(bobSocket->first("new_message")["data"]["chat_id"], "1");

    // After leaving, the outsider gets nothing more of that chat.
    daveSocket->send(Json{{"type", "leave_chat"}, {"data", {{"chatId", "1"}}}});
    ASSERT_TRUE(waitUntil([&] { return server.receivedFrames().size() == 3; }));
    ASSERT_EQ(call("POST", "/messages/3/reactions", alice(), Json{{"emoji", "👍"}}).status, 200);
    ASSERT_TRUE(waitUntil([&] { return bobSocket->has("message_reaction"); }));
    const Json reaction = bobSocket->first("message_reaction")["data"];
    EXPECT_EQ(reaction["action"], "add");
    EXPECT_EQ(reaction["emoji"], "👍");
    // The emoji is part of the path, so it goes out as its percent-encoded UTF-8 bytes: 👍 becomes
    // %F0%9F%91%8D.
    ASSERT_EQ(
        call("DELETE", QByteArray("/messages/3/reactions/" + QUrl::toPercentEncoding(QStringLiteral("👍"))), alice())
            .status,
        200);
    // first() would keep returning the "add" frame. This collects the reaction frames anew on each
    // call, so the wait below can see the second one arrive.
    auto reactions = [&] {
        QList<Json> out;
        for (const Json& f : bobSocket->frames)
            if (f["type"] == "message_reaction")
                out.append(f["data"]);
        return out;
    };
    ASSERT_TRUE(waitUntil([&] { return reactions().size() == 2; }));
    EXPECT_EQ(reactions().last()["action"], "remove");
    EXPECT_TRUE(bobSocket->has("update_message"));
    drainEvents();
    EXPECT_FALSE(daveSocket->has("message_reaction"));
}

TEST_F(DevServerSocket, DirectChatFramesReachOnlyItsMembers)
{
    auto bobSocket = openSocket(bob());
    auto carolSocket = openSocket(carol());
    carolSocket->send(Json{{"type", "join_chat"}, {"data", {{"chatId", "3"}}}});
    // The join attempt has to be in before the message goes out, or Carol's silence would prove
    // nothing about the membership check.
    ASSERT_TRUE(waitUntil([&] { return server.receivedFrames().size() == 1; }));
    ASSERT_EQ(call("POST", "/messages", alice(), Json{{"chat_id", "3"}, {"content", "secret"}}).status, 201);
    ASSERT_TRUE(waitUntil([&] { return bobSocket->has("new_message"); }));
    drainEvents();
    // An empty list is stricter than a missing new_message: the refused join must not have
    // produced a frame either.
    EXPECT_TRUE(carolSocket->frames.isEmpty());
}

TEST_F(DevServerSocket, BadTokensAreRefusedAndRevocationForcesLogout)
{
    auto refused = openSocket(QStringLiteral("not-a-token"), false);
    ASSERT_TRUE(waitUntil([&] { return refused->closed; }));
    EXPECT_EQ(server.socketCount(), 0);

    const QString first = login("alice@zelmo.test", "alice-pass-1");
    const QString second = login("alice@zelmo.test", "alice-pass-1");
    auto firstSocket = openSocket(first);
    auto secondSocket = openSocket(second);
    // The second session makes the request and stays logged in; the first one is the one that must
    // be told to leave.
    ASSERT_EQ(call("DELETE", "/auth/sessions/all", second).status, 200);
    ASSERT_TRUE(waitUntil([&] { return firstSocket->has("force_logout"); }));
    // Comparing the whole frame also fixes that "data" is present as null rather than left out.
    EXPECT_EQ(firstSocket->first("force_logout"), Json({{"type", "force_logout"}, {"data", nullptr}}));
    drainEvents();
    EXPECT_FALSE(secondSocket->has("force_logout"));
}

TEST_F(DevServerSocket, PushFrameAndDropConnectionsHooks)
{
    auto aliceSocket = openSocket(alice());
    auto bobSocket = openSocket(bob());
    server.pushFrame(1, Json{{"type", "qr_activated"}, {"data", {{"event_id", 1}, {"reward", 5}}}});
    server.pushFrame(DevServer::AllUsers, Json{{"type", "chat_deleted"}, {"data", {{"chat_id", 9}}}});
    // Alice gets the frame addressed to user 1 and the one for all users, Bob only the latter:
    // hence 2 and 1.
    ASSERT_TRUE(waitUntil([&] { return aliceSocket->frames.size() == 2 && bobSocket->frames.size() == 1; }));
    EXPECT_EQ(aliceSocket->frames[0]["type"], "qr_activated");
    EXPECT_EQ(bobSocket->frames[0]["type"], "chat_deleted");

    server.dropConnections();
    ASSERT_TRUE(waitUntil([&] { return aliceSocket->closed && bobSocket->closed && server.socketCount() == 0; }));
}

class DevServerHooks : public DevServerTest {};

TEST_F(DevServerHooks, RespondOnceOverridesTheNextAnswerOnly)
{
    const QString token = alice();
    // Forced answers for one path queue up and are used in the order they were added. The hook
    // takes the full path with /api, which call() adds by itself.
    server.respondOnce(QStringLiteral("/api/chats"), 200, "<html>maintenance</html>", "text/html");
    server.respondOnce(QStringLiteral("/api/chats"), 200, "{\"data\": [");
    server.respondOnce(QStringLiteral("/api/chats"), 500, "{\"error\":\"boom\"}");
    const auto html = call("GET", "/chats", token);
    EXPECT_EQ(html.body, "<html>maintenance</html>");
    EXPECT_TRUE(html.json.is_null());
    // A cut-off body with status 200 must arrive byte for byte, so that clients can be tested
    // against broken JSON.
    EXPECT_EQ(call("GET", "/chats", token).body, "{\"data\": [");
    const auto failed = call("GET", "/chats", token);
    EXPECT_EQ(failed.status, 500);
    EXPECT_EQ(failed.error(), "boom");
    // The three forced answers are used up, so this call reaches the normal handler again.
    EXPECT_EQ(call("GET", "/chats", token).status, 200);
}

TEST_F(DevServerHooks, RequestLogKeepsDecodedQueriesHeadersAndBodies)
{
    server.clearRequests();
    const QString token = alice();
    call("GET", QByteArray("/users/search?q=" + QUrl::toPercentEncoding(QStringLiteral("a b+c"))), token);
    call("POST", "/messages/1/report", token, Json{{"reason", "spam"}});
    const auto log = server.requests();
    // Exactly two entries also means that fetching the token after the clear left nothing in the
    // log.
    ASSERT_EQ(log.size(), 2);
    EXPECT_EQ(log[0].method, "GET");
    EXPECT_EQ(log[0].path, "/api/users/search");
    EXPECT_EQ(log[0].queryValue(QStringLiteral("q")), "a b+c");
    EXPECT_EQ(log[0].header("authorization"), "Bearer " + token.toUtf8());
    EXPECT_EQ(log[1].body, R"({"reason":"spam"})");
    EXPECT_EQ(log[1].header("Content-Type"), "application/json");
}

TEST_F(DevServerHooks, UpdateManifestIsServedFromTheDownloadsDirectory)
{
    // The downloads lie outside /api, so the request is made directly instead of through call().
    QNetworkReply* reply = nam.get(QNetworkRequest(QUrl(server.origin() + "/downloads/versions.json")));
    ASSERT_TRUE(waitUntil([&] { return reply->isFinished(); }));
    const QByteArray body = reply->readAll();
    const Json manifest = Json::parse(body.constBegin(), body.constEnd(), nullptr, false);
    EXPECT_TRUE(manifest["platforms"]["macos"].is_object());
    reply->deleteLater();
}

}  // namespace
}  // namespace zelmo::test
