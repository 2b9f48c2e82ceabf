// Wallet, events, notifications, profiles, usernames and search.
#include "devserver_fixture.h"

namespace zelmo::test {
namespace {

// Follows money and identity of the seeded users through the API: topping up, paying out event
// rewards, notifications and bans, then profile changes, usernames and search. The tests read
// results back by a second route, such as the server's own balance, a socket frame or another
// endpoint, so an answer that merely claims success is not enough. Starting balances are 500 for
// Alice and 120 for Bob, and the expected numbers are running totals from there. Sockets are
// opened before the action whose push they wait for.
class DevServerAccount : public DevServerTest {};

TEST_F(DevServerAccount, TopUpThroughThePaymentPageCreditsTheWallet)
{
    const QString token = alice();
    const auto wallet = call("GET", "/wallet", token);
    EXPECT_EQ(wallet.json["data"]["user_id"], 1);
    EXPECT_EQ(wallet.json["data"]["balance"], 500);
    EXPECT_TRUE(wallet.json["data"]["updated_at"].is_string());
    EXPECT_EQ(call("GET", "/wallet/transactions?year=2026&month=2", token).json["data"].size(), 2u);
    // There is no month 13, and the server says so instead of returning an empty month.
    EXPECT_EQ(call("GET", "/wallet/transactions?year=2026&month=13", token).status, 400);

    auto socket = openSocket(token);
    const auto init = call("POST", "/wallet/robokassa/init", token, Json{{"coins", 100}});
    ASSERT_EQ(init.status, 200);
    const QUrl payment(QString::fromStdString(init.json["data"]["payment_url"].get<std::string>()));
    // Checked before the link is opened: the payment page must belong to the dev server, so the
    // test never leaves it.
    ASSERT_TRUE(payment.toString().startsWith(server.origin()));
    // The link is absolute and is opened as a browser would open it, without the token and JSON
    // handling of call(). Opening it is what completes the payment.
    QNetworkReply* page = nam.get(QNetworkRequest(payment));
    ASSERT_TRUE(waitUntil([&] { return page->isFinished(); }));
    EXPECT_EQ(page->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    page->deleteLater();
    ASSERT_TRUE(waitUntil([&] { return socket->has("balance_update"); }));
    // 500 + 100 coins = 600, first as pushed and then as stored.
    EXPECT_EQ(socket->first("balance_update")["data"]["balance"], 600);
    EXPECT_EQ(server.balanceOf(1), 600);
    // Written as the wallet screen knows it, with the invoice.
    const QDate today = QDateTime::currentDateTimeUtc().date();
    // Year and month are taken in UTC, so the query does not slip into a neighbouring month
    // through the local time zone.
    const Json month =
        call("GET", QStringLiteral("/wallet/transactions?year=%1&month=%2").arg(today.year()).arg(today.month()), token)
            .json["data"];
    // Guards the index below; the new payment is expected as the first entry.
    ASSERT_FALSE(month.empty());
    EXPECT_EQ(month[0]["type"], "robokassa");
    // The link has one query parameter, and everything after its "=" is the invoice number: "k=7"
    // would give 7. The wallet entry must name the same invoice.
    EXPECT_EQ(month[0]["related_entity_id"], payment.query().section(QLatin1Char('='), 1).toLongLong());
    // The link pays once.
    QNetworkReply* again = nam.get(QNetworkRequest(payment));
    ASSERT_TRUE(waitUntil([&] { return again->isFinished(); }));
    EXPECT_EQ(again->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 404);
    again->deleteLater();

    // Dave's address is unverified, which blocks paying before any link is made.
    EXPECT_EQ(call("POST", "/wallet/robokassa/init", dave(), Json{{"coins", 100}}).error(), "email_not_verified");
}

TEST_F(DevServerAccount, EventParticipationByQrCodePaysFromTheBank)
{
    const QString alice = this->alice();
    const QString bob = this->bob();
    const auto created = call("POST", "/events", alice,
                              Json{{"title", "Tasting"},
                                   {"description", "Beans"},
                                   {"point_id", 1},
                                   {"reward_per_participant", 10},
                                   {"max_participants", 2},
                                   {"starts_at", "2026-01-01T10:00:00.000Z"},
                                   {"ends_at", "2030-01-01T10:00:00.000Z"}});
    ASSERT_EQ(created.status, 201) << created.body.toStdString();
    const qint64 id = created.json["data"]["id"];
    // The whole possible reward is set aside at creation: 10 for each of 2 participants makes 20,
    // leaving Alice 500 - 20 = 480.
    EXPECT_EQ(created.json["data"]["bank_balance"], 20);
    EXPECT_EQ(server.balanceOf(1), 480);
    // The reward is 0, so the refusal cannot come from Bob's balance; he may not hold an event at
    // this point.
    EXPECT_EQ(call("POST", "/events", bob,
                   Json{{"title", "Mine"},
                        {"description", ""},
                        {"point_id", 1},
                        {"reward_per_participant", 0},
                        {"max_participants", 1},
                        {"starts_at", "2026-01-01T10:00:00.000Z"},
                        {"ends_at", "2026-01-02T10:00:00.000Z"}})
                  .status,
              403);

    auto bobSocket = openSocket(bob);
    const auto qr = call("POST", QStringLiteral("/events/%1/qr").arg(id), bob);
    ASSERT_EQ(qr.status, 200);
    const QDateTime qrEnds =
        QDateTime::fromString(QString::fromStdString(qr.json["data"]["expires_at"]), Qt::ISODateWithMs);
    // A code is valid for 60 seconds, with 2 seconds of tolerance for the request.
    EXPECT_NEAR(QDateTime::currentDateTimeUtc().secsTo(qrEnds), 60, 2) << "a code lives as long as the client shows it";
    const Json scanBody{{"token", qr.json["data"]["token"]}};
    // Bob's refused attempt must not use up the code, since Alice scans the same one next.
    EXPECT_EQ(call("POST", "/events/scan", bob, scanBody).status, 403);  // only the organiser scans
    const auto scan = call("POST", "/events/scan", alice, scanBody);
    ASSERT_EQ(scan.status, 200) << scan.body.toStdString();
    // The code alone tells the server who takes part: Alice sends no user id and gets Bob's, 2.
    EXPECT_EQ(scan.json["data"], Json({{"reward", 10}, {"participant_user_id", 2}}));
    ASSERT_TRUE(waitUntil([&] { return bobSocket->has("qr_activated"); }));
    EXPECT_EQ(bobSocket->first("qr_activated")["data"], Json({{"event_id", id}, {"reward", 10}}));
    // A code works once. Within its 60 seconds the second scan fails because it was used, not
    // because it ran out.
    EXPECT_EQ(call("POST", "/events/scan", alice, scanBody).error(), "Invalid or expired QR code");

    const auto list = call("GET", "/events/point/1", bob);
    // One seeded event and the new one, which is listed second.
    ASSERT_EQ(list.json["data"].size(), 2u);
    EXPECT_EQ(list.json["data"][1]["has_participated"], true);
    // Participants are listed as text ids, unlike the numeric id in the scan's answer.
    EXPECT_EQ(list.json["data"][1]["participants"], Json::array({"2"}));
    EXPECT_EQ(call("DELETE", QStringLiteral("/events/%1").arg(id), alice).status, 200);
    // 20 - 10 paid to Bob leaves 10 in the bank: 480 + 10 = 490.
    EXPECT_EQ(server.balanceOf(1), 490);  // the unspent bank comes back
}

TEST_F(DevServerAccount, NotificationsAreListedCountedAndPushedOnABan)
{
    const QString alice = this->alice();
    // Alice has two notifications, but one of them is already read.
    EXPECT_EQ(call("GET", "/notifications/unread-count", alice).json["data"]["count"], 1);
    const auto list = call("GET", "/notifications", alice);
    ASSERT_EQ(list.json["data"].size(), 2u);
    EXPECT_EQ(list.json["data"][0]["id"], 1);
    EXPECT_EQ(call("PUT", "/notifications/1/read", alice).status, 200);
    EXPECT_EQ(call("GET", "/notifications/unread-count", alice).json["data"]["count"], 0);
    // Another user's notification is answered like one that does not exist, so the answer does not
    // reveal it.
    EXPECT_EQ(call("PUT", "/notifications/3/read", alice).status, 404);  // Bob's
    EXPECT_EQ(call("DELETE", "/notifications/2", alice).status, 200);
    EXPECT_EQ(call("GET", "/notifications", alice).json["data"].size(), 1u);

    // Carol (moderator) bans Bob for a day: Bob is told on the socket and gets a notification.
    auto bobSocket = openSocket(bob());
    ASSERT_EQ(call("POST", "/chats/1/members/2/ban", carol(),
                   Json{{"is_permanent", false}, {"reason", "spam"}, {"duration_hours", 24}})
                  .status,
              200);
    // Two separate frames: user_banned for the ban itself and new_notification for the entry in
    // the list.
    ASSERT_TRUE(waitUntil([&] { return bobSocket->has("user_banned") && bobSocket->has("new_notification"); }));
    EXPECT_EQ(bobSocket->first("user_banned")["data"]["is_permanent"], false);
    EXPECT_EQ(bobSocket->first("new_notification")["data"]["type"], "temp_banned");
    // A ban takes effect at once, and the token is still accepted: 403, not a login error.
    EXPECT_EQ(call("POST", "/messages", bob(), Json{{"chat_id", "1"}, {"content", "hi"}}).status, 403);
    const auto bans = call("GET", "/chats/1/bans", alice);
    ASSERT_EQ(bans.json["data"].size(), 1u);
    EXPECT_EQ(bans.json["data"][0]["banned_user"]["username"], "bob");
    // Alice lifts a ban that Carol set, so lifting is not tied to whoever imposed it.
    ASSERT_EQ(call("DELETE", "/chats/1/members/2/ban", alice).status, 200);
    ASSERT_TRUE(waitUntil([&] { return bobSocket->has("user_unbanned"); }));
    // Posting works again without rejoining, so the ban did not cost Bob his membership.
    EXPECT_EQ(call("POST", "/messages", bob(), Json{{"chat_id", "1"}, {"content", "back"}}).status, 201);
}

TEST_F(DevServerAccount, ProfilesUsernamesAndSearch)
{
    const QString bob = this->bob();
    // Alongside the editable fields the body carries an email and a score. They are ignored, not
    // refused: the status is 200 and both keep their old values.
    const auto updated = call("PUT", "/users/me", bob,
                              Json{{"id", 2},
                                   {"email", "evil@x"},
                                   {"name", "Robert"},
                                   {"bio", nullptr},
                                   {"avatar_color", "#123456"},
                                   {"reputation_score", 9999}});
    ASSERT_EQ(updated.status, 200);
    EXPECT_EQ(updated.json["data"]["name"], "Robert");
    EXPECT_EQ(updated.json["data"]["email"], "bob@zelmo.test");  // not the profile's to change
    EXPECT_EQ(updated.json["data"]["reputation_score"], 100);

    // Names are shared between users and chats, which is why Bob cannot take "oldtown". The
    // successful row comes last, so the refusals before it are all tried while he is still "bob".
    struct Case {
        const char* username;
        int status;
        const char* error;
    } cases[] = {
        {"alice", 409, "Username is already taken"},
        {"oldtown", 409, "Username is already taken"},
        {"no spaces", 400, "Invalid username"},
        {"x", 400, "Invalid username"},
        {"robert", 200, ""},
    };
    for (const auto& c : cases) {
        const auto a = call("PUT", "/users/me/username", bob, Json{{"username", c.username}});
        EXPECT_EQ(a.status, c.status) << c.username;
        EXPECT_EQ(a.error(), c.error) << c.username;
    }
    // 120 - 2 = 118; the four refused attempts were free.
    EXPECT_EQ(server.balanceOf(2), 118) << "only the change that happened cost 2";
    // Only the capital letter differs. It counts as the name he already has, and the later read
    // still shows "robert".
    EXPECT_EQ(call("PUT", "/users/me/username", bob, Json{{"username", "Robert"}}).status, 200);
    EXPECT_EQ(server.balanceOf(2), 118) << "the same name again costs nothing";
    // A change costs 2, so 1 is just too little.
    server.setBalance(2, 1);
    const auto poor = call("PUT", "/users/me/username", bob, Json{{"username", "bobby"}});
    EXPECT_EQ(poor.status, 402);
    EXPECT_EQ(poor.error(), "Insufficient Vantles");
    EXPECT_EQ(call("GET", "/users/me", bob).json["data"]["username"], "robert") << "a refused change changes nothing";
    // The change from "bob" to "robert" left the old name in the history, with a date until which
    // it is reserved.
    const Json reserved = call("GET", "/users/me/username-history", bob).json["data"][0];
    EXPECT_EQ(reserved["username"], "bob");
    const QDateTime until = QDateTime::fromString(QString::fromStdString(reserved["expires_at"]), Qt::ISODateWithMs);
    EXPECT_NEAR(QDateTime::currentDateTimeUtc().daysTo(until), 30, 1) << "reserved as long as the clients say";
    EXPECT_EQ(call("PUT", "/users/me/username", carol(), Json{{"username", "bob"}}).error(),
              "Username is already taken");  // reserved for its former owner
    // Bob's balance is still 1, less than a change costs, so taking back a reserved name does not
    // need the usual price.
    EXPECT_EQ(call("POST", "/users/me/username/restore", bob, Json{{"username", "bob"}}).json["data"]["username"],
              "bob");
    // Only a name from the user's own history can be restored, even if nobody else uses it.
    EXPECT_EQ(call("POST", "/users/me/username/restore", bob, Json{{"username", "zzz_never"}}).error(),
              "Username cannot be restored");

    // The leading @ is accepted and is not part of the name looked up.
    EXPECT_EQ(call("GET", "/routing/user/@carol", bob).json["data"]["id"], 3);
    // Points and chats are resolved through the same address, so the answer has to say which kind
    // was found.
    EXPECT_EQ(call("GET", "/routing/resolve/coffeecorner", bob).json["data"]["entity_type"], "point");
    EXPECT_EQ(call("GET", "/routing/resolve/riverside", bob).json["data"]["entity_type"], "chat");
    EXPECT_EQ(call("GET", "/users/search?q=car", bob).json["data"][0]["username"], "carol");
    EXPECT_EQ(call("GET", "/users/1/reputation", bob).json["data"]["global_score"], 140);
    EXPECT_EQ(call("GET", "/users/2/chats", bob).json["data"].size(), 2u);  // not the direct chat

    // Bob blocks Alice, and it is her message into their direct chat that is then refused.
    ASSERT_EQ(call("POST", "/users/me/blocks/1", bob).status, 200);
    EXPECT_EQ(call("GET", "/users/me/blocks", bob).json["data"][0]["id"], 1);
    EXPECT_EQ(call("POST", "/messages", alice(), Json{{"chat_id", "3"}, {"content", "hi"}}).error(),
              "You cannot message this user");

    const auto search = call("GET", "/search?q=o&type=all");  // no token needed
    ASSERT_EQ(search.status, 200);
    // Search results lie at the top level of the answer, not under "data" as in most calls here.
    EXPECT_TRUE(search.json["chats"].is_array());
    // At most 5 users are returned for the combined search.
    EXPECT_LE(search.json["users"].size(), 5u);
    // Points in search results name their latitude "lat", where the requests for creating points
    // use "latitude".
    EXPECT_EQ(search.json["points"][0]["lat"], 52.5221);
}

}  // namespace
}  // namespace zelmo::test
