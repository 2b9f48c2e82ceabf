// Territory, points, maps and check-ins: state changes, costs, attacks over time and the pushes
// they cause.
#include "devserver_fixture.h"

#include "core/intl/locale_id.h"
#include "domain/entities/app_notification.h"
#include "domain/entities/geo_point.h"
#include "game_rules.h"
#include "texts/l10n/app_localizations.h"
#include "presentation/pages/notifications/notification_rules.h"

namespace zelmo::test {
namespace {

// Plays the territory rules through the HTTP API with the seeded users: claiming, upgrading,
// attacking and defending squares, then points, map areas and check-ins that depend on who holds a
// square. Each step is checked in the JSON answer, in the balance kept by the server and, where
// others are affected, in the frames on their sockets. Balances and ownership carry over from step
// to step within a test, so the expected numbers hold only in the order written. Attack times are
// either left long or set to zero, so no test waits for a real deadline.
class DevServerTerritory : public DevServerTest {};

// Square centres of the seeded chat 1 ("Old Town"), on the 0.01-degree grid; Riverside's square 3
// borders square 2 on the east.
constexpr double kLat = 52.525;
// A square reaches 0.005 degrees to each side of its centre, so square 1 spans longitudes 13.41 to
// 13.42 and latitudes 52.52 to 52.53.
constexpr double kSquare1Lng = 13.415;
constexpr double kSquare2Lng = 13.425;
constexpr double kCell = 0.01;

// The client offers a square exactly where the stand-in takes one: one edge for both.
TEST(WorldEdge, TheClientAndTheStandInEndTheWorldAtTheSameSquares)
{
    // The pairs straddle the edges at latitude 85 and longitude 180: the square centred on 84.995
    // ends exactly at 85, the one on 85.005 starts there. The two functions are compared with each
    // other rather than with a fixed answer, so a change to one alone shows up here.
    const struct {
        double latitude, longitude;
    } centres[] = {{84.995, 10.005}, {85.005, 10.005},  {-84.995, 0.005}, {-85.005, 0.005},  {89.995, 0.005},
                   {0.005, 179.995}, {0.005, -179.995}, {0.005, 180.005}, {0.005, -180.005}, {-89.995, -179.995}};
    for (const auto& c : centres)
        EXPECT_EQ(isOnTheWorld(c.latitude, c.longitude), devserver::rules::onTheWorld(c.latitude, c.longitude))
            << c.latitude << ", " << c.longitude;
}

TEST_F(DevServerTerritory, ClaimingAndUpgradingSquares)
{
    // The local variable hides the fixture method of the same name, even in its own initializer,
    // so the call needs this->.
    const QString alice = this->alice();
    auto bobSocket = openSocket(bob());
    const auto territory = call("GET", "/routing/chat/oldtown/territory", alice);
    ASSERT_EQ(territory.status, 200);
    // Two squares side by side have 2 * 4 sides, two of which face each other, which leaves 6
    // neighbours.
    EXPECT_EQ(territory.json["data"]["squares"].size(), 2u);
    // Five free neighbours and Riverside's square on the border.
    EXPECT_EQ(territory.json["data"]["adjacentSquares"].size(), 6u);

    // The square directly north of square 1, which shares a full side with it.
    const auto claim =
        call("POST", "/chats/1/squares", alice, Json{{"latitude", kLat + kCell}, {"longitude", kSquare1Lng}});
    ASSERT_EQ(claim.status, 201) << claim.body.toStdString();
    // Alice starts with 500 and the claim costs 1.
    EXPECT_EQ(claim.json["data"]["balance"], 499);
    const Json vertices = claim.json["data"]["square"]["vertices"];
    // Vertices are [latitude, longitude] pairs. The first has the southern latitude, 52.535 -
    // 0.005 = 52.53, and the third the eastern longitude, 13.415 + 0.005 = 13.42. The tolerance
    // absorbs floating-point error.
    EXPECT_NEAR(vertices[0][0].get<double>(), kLat + kCell - 0.005, 1e-9);
    EXPECT_NEAR(vertices[2][1].get<double>(), kSquare1Lng + 0.005, 1e-9);
    ASSERT_TRUE(waitUntil([&] { return bobSocket->has("chat_updated") && bobSocket->has("new_message"); }));
    const Json notice = bobSocket->first("new_message")["data"];
    EXPECT_EQ(notice["type"], "system");
    // The metadata travels as a string, not as a nested object, so it is searched as text.
    EXPECT_NE(notice["metadata"].get<std::string>().find("square_added"), std::string::npos);

    // Each row breaks one rule. The "occupied" position, 52.521 / 13.419, is no centre but lies
    // inside square 1, so the server has to map any position to its square. Bob's row names a free
    // square bordering square 1 on the south, so only his missing right can refuse it. The last
    // row shows that a number sent as text is not converted.
    struct Case {
        const char* what;
        QString token;
        Json body;
        int status;
        const char* error;
    } refusals[] = {
        {"occupied", alice, Json{{"latitude", kLat - 0.004}, {"longitude", kSquare1Lng + 0.004}}, 409,
         "This square is already occupied"},
        {"only a corner touches", alice, Json{{"latitude", kLat - kCell}, {"longitude", kSquare1Lng - kCell}}, 400,
         "The square must border your territory"},
        {"not bordering", alice, Json{{"latitude", kLat + 1}, {"longitude", kSquare1Lng}}, 400,
         "The square must border your territory"},
        {"member without the right", bob(), Json{{"latitude", kLat - kCell}, {"longitude", kSquare1Lng}}, 403,
         "Access denied"},
        {"latitude as text", alice, Json{{"latitude", "52.5"}, {"longitude", kSquare1Lng}}, 400,
         "latitude must be a number"},
    };
    for (const auto& c : refusals) {
        const auto a = call("POST", "/chats/1/squares", c.token, c.body);
        EXPECT_EQ(a.status, c.status) << c.what;
        EXPECT_EQ(a.error(), c.error) << c.what;
    }

    // An upgrade costs the square's level.
    const auto upgrade = call("PUT", "/routing/chat/1/squares/1/upgrade", alice);
    ASSERT_EQ(upgrade.status, 200) << upgrade.body.toStdString();
    // The square was at level 2, so the upgrade cost 2: 499 - 2 = 497. The refused claims before
    // it were free.
    EXPECT_EQ(upgrade.json["data"]["square"]["level"], 3);
    EXPECT_EQ(upgrade.json["data"]["balance"], 497);
    // The next upgrade starts from level 3 and costs 3, so a balance of 2 is just one short.
    server.setBalance(1, 2);
    const auto poor = call("PUT", "/routing/chat/1/squares/1/upgrade", alice);
    EXPECT_EQ(poor.status, 402);
    EXPECT_EQ(poor.error(), "Insufficient Vantles");
}

TEST_F(DevServerTerritory, AnAttackHoldsItsCostUntilTheDefenderAnswers)
{
    const QString alice = this->alice(), bob = this->bob();
    // Both sockets are open before the attack, so neither side can miss a frame it causes.
    auto bobSocket = openSocket(bob);
    auto aliceSocket = openSocket(alice);
    const QString attack = QStringLiteral("/routing/chat/oldtown/squares/3/attack");
    const auto started = call("POST", attack, alice);
    ASSERT_EQ(started.status, 200) << started.body.toStdString();
    EXPECT_EQ(started.json["data"]["result"], "under_attack");
    // 500 - 2 = 498. The cost is taken when the attack starts, not when it is decided.
    EXPECT_EQ(server.balanceOf(1), 498) << "level 1 + 1, held at once";
    const Json square = started.json["data"]["square"];
    EXPECT_EQ(square["chat_id"], 2) << "the square stays the defender's for now";
    EXPECT_EQ(square["is_under_attack"], true);
    const QDateTime ends =
        QDateTime::fromString(QString::fromStdString(square["active_attack_expires_at"]), Qt::ISODateWithMs);
    // An attack runs for 24 hours unless a test shortens it. The minute of tolerance covers the
    // time the requests take.
    EXPECT_NEAR(QDateTime::currentDateTimeUtc().secsTo(ends), 24 * 3600, 60);
    ASSERT_TRUE(waitUntil([&] { return bobSocket->has("new_notification") && bobSocket->has("chat_updated"); }));
    EXPECT_EQ(bobSocket->first("new_notification")["data"]["type"], "square_attack");

    // Both sides see the running attack; nobody can start a second one.
    auto findIn = [](const Json& list, qint64 id) {
        // Looks a square up by id instead of relying on its place in the list. The null default
        // lets entries without an id pass by unmatched, and a square that is not found comes back
        // as null, which cannot meet the expectations below.
        for (const Json& s : list)
            if (s.value("id", Json()) == Json(id))
                return s;
        return Json();
    };
    const Json seenByBob = findIn(call("GET", "/chats/2/territory", bob).json["data"]["squares"], 3);
    EXPECT_EQ(seenByBob["is_under_attack"], true);
    const Json seenByAlice = findIn(call("GET", "/chats/1/territory", alice).json["data"]["adjacentSquares"], 3);
    EXPECT_EQ(seenByAlice["is_under_attack"], true);
    EXPECT_EQ(seenByAlice["is_attackable"], false);
    // The refusal must also be free of charge; the balance check after the check-in would notice a
    // second payment.
    EXPECT_EQ(call("POST", attack, alice).status, 409);

    // Bob checks in on the square: defended, immune for five days, the held cost is not returned.
    const auto checkin =
        call("POST", "/checkins", bob,
             Json{{"chat_id", "2"}, {"latitude", kLat}, {"longitude", 13.4351}, {"notify_chat", false}});
    // Longitude 13.4351 lies within square 3, which spans 13.43 to 13.44, so this check-in counts
    // as the defence of exactly that square.
    ASSERT_EQ(checkin.status, 201) << checkin.body.toStdString();
    const Json defended = findIn(call("GET", "/chats/2/territory", bob).json["data"]["squares"], 3);
    EXPECT_EQ(defended["is_under_attack"], false);
    EXPECT_TRUE(defended["active_attack_expires_at"].is_null());
    const QDateTime immune =
        QDateTime::fromString(QString::fromStdString(defended["attack_immunity_until"]), Qt::ISODateWithMs);
    EXPECT_NEAR(QDateTime::currentDateTimeUtc().secsTo(immune), 5 * 24 * 3600, 60);
    // Still 498: the attacker gets nothing back, and neither the second attempt nor the defence
    // changed the balance.
    EXPECT_EQ(server.balanceOf(1), 498);
    // The attacker hears that the attack from its chat was repelled in the defender's chat.
    ASSERT_TRUE(waitUntil([&] { return aliceSocket->has("new_notification"); }));
    // The pushed data goes through the client's own entity and text rules, so the test fails if
    // the server's field names drift away from what the client reads.
    const AppNotification repelled = AppNotification::fromJson(aliceSocket->first("new_notification")["data"]);
    EXPECT_EQ(repelled.type(), NotificationType::squareDefended);
    // The expected text below is English, so that language has to be loaded before the body is
    // built.
    AppLocalizations::load(LocaleId(QStringLiteral("en")));
    // The names stand between the invisible characters U+2068 and U+2069, which isolate their text
    // direction. They are part of the expected string.
    EXPECT_EQ(notificationBody(AppLocalizations::current(), repelled),
              QString::fromUtf8("Attack from «\u2068Old Town\u2069» repelled in chat «\u2068Riverside\u2069»"));
    // The status is 409 as for the running attack, so only the error text tells immunity apart
    // from it.
    const auto again = call("POST", attack, alice);
    EXPECT_EQ(again.status, 409);
    EXPECT_EQ(again.error(), "The square is immune to attacks for now");
    EXPECT_EQ(findIn(call("GET", "/chats/1/territory", alice).json["data"]["adjacentSquares"], 3)["is_attackable"],
              false);

    // Own squares and squares away from the border cannot be attacked.
    EXPECT_EQ(call("POST", "/routing/chat/oldtown/squares/1/attack", alice).error(),
              "You cannot attack your own square");
    EXPECT_EQ(call("POST", "/routing/chat/oldtown/squares/5/attack", alice).error(),
              "The square must border your territory");
}

TEST_F(DevServerTerritory, AnUnansweredAttackTakesTheSquareAndPayingDefends)
{
    // With zero seconds an attack is already over when it is created, yet its answer still reports
    // it as started.
    server.setAttackSeconds(0);  // decided by the next request
    const QString alice = this->alice(), bob = this->bob();
    // Riverside's square 3 borders Old Town; its square 4 lies behind it.
    ASSERT_EQ(call("POST", "/routing/chat/oldtown/squares/3/attack", alice).status, 200);
    // Square 4 was never attacked, hence the error. This is also the request after the attack on
    // square 3 has run out.
    EXPECT_EQ(call("POST", "/routing/chat/riverside/squares/4/defend", bob).error(), "The square is not under attack");
    const Json taken = call("GET", "/chats/1/territory", alice).json["data"]["squares"];
    ASSERT_EQ(taken.size(), 3u) << "the square changed hands";
    // The captured square is listed after the two that Old Town already had; the size check above
    // guards the index.
    const Json captured = taken[2];
    EXPECT_EQ(captured["id"], 3);
    // The square keeps its level 1 when it changes hands.
    EXPECT_EQ(captured["level"], 1);
    const QDateTime immune =
        QDateTime::fromString(QString::fromStdString(captured["attack_immunity_until"]), Qt::ISODateWithMs);
    // A captured square is immune for 3 days, 259200 seconds, while a defended one gets 5.
    EXPECT_NEAR(QDateTime::currentDateTimeUtc().secsTo(immune), 3 * 24 * 3600, 60);
    EXPECT_EQ(call("GET", "/chats/2", bob).status, 200) << "Riverside keeps its other square";

    // Paying defends too: 3 Vantles from the chat's owner, once per attack.
    server.setAttackSeconds(3600);
    server.setBalance(2, 10);
    ASSERT_EQ(call("POST", "/routing/chat/oldtown/squares/4/attack", alice).status, 200);  // now on the border
    const auto defend = call("POST", "/routing/chat/riverside/squares/4/defend", bob);
    ASSERT_EQ(defend.status, 200) << defend.body.toStdString();
    // 10 - 3 = 7, charged to Bob as the owner of Riverside.
    EXPECT_EQ(server.balanceOf(2), 7);
    EXPECT_EQ(defend.json["data"]["square"]["is_under_attack"], false);
    // The first payment ended the attack, so there is nothing left to defend.
    EXPECT_EQ(call("POST", "/routing/chat/riverside/squares/4/defend", bob).status, 400);
}

TEST_F(DevServerTerritory, AChatThatLosesItsLastSquareIsAbsorbed)
{
    // Lets the attack run out at once, so that the loss follows without a real waiting time.
    server.setAttackSeconds(0);
    const QString carol = this->carol();
    // Carol's chat gets a single square, directly west of square 1. It therefore borders Old Town,
    // and losing it leaves the chat with none.
    const auto created = call("POST", "/chats", carol,
                              Json{{"name", "Short-lived"},
                                   {"description", nullptr},
                                   {"color", "#112233"},
                                   {"type", 0},
                                   {"latitude", kLat},
                                   {"longitude", kSquare1Lng - kCell},
                                   {"icon", "chat"}});
    ASSERT_EQ(created.status, 201);
    EXPECT_EQ(server.balanceOf(3), 39) << "a chat costs 1";
    // The ids come from the answer, so the test does not depend on how many chats and squares are
    // seeded.
    const qint64 lost = created.json["data"]["id"];
    const qint64 square = created.json["data"]["squares"][0]["id"];
    auto carolSocket = openSocket(carol);

    const auto attack = call("POST", QStringLiteral("/routing/chat/oldtown/squares/%1/attack").arg(square), alice());
    ASSERT_EQ(attack.status, 200) << attack.body.toStdString();
    EXPECT_EQ(attack.json["data"]["result"], "under_attack");
    // Carol can get other notifications first, such as the one about the attack itself. So this
    // filters by the inner type instead of taking the first new_notification.
    auto absorbed = [&] {
        for (const Json& f : carolSocket->frames)
            if (f["type"] == "new_notification" && f["data"]["type"] == "chat_absorbed")
                return f["data"];
        return Json();
    };
    // The server decides on its own once the time is up, without a request.
    ASSERT_TRUE(waitUntil([&] { return carolSocket->has("chat_deleted") && !absorbed().is_null(); }, 5000));
    EXPECT_EQ(carolSocket->first("chat_deleted")["data"]["chat_id"], lost);
    EXPECT_EQ(absorbed()["new_chat_name"], "Old Town");
    // The chat itself is gone, not merely without territory.
    EXPECT_EQ(call("GET", QStringLiteral("/chats/%1").arg(lost), carol).status, 404);
}

TEST_F(DevServerTerritory, PointsCostVantlesAndPayTheChatCommission)
{
    const QString bob = this->bob();
    const auto check =
        call("GET",
             QStringLiteral("/points/check-permissions?lat=%1&lng=%2&chat_id=1&tag_count=5").arg(kLat).arg(kSquare1Lng),
             bob);
    ASSERT_EQ(check.status, 200);
    EXPECT_EQ(check.json["data"]["allowed"], true);
    // The request names 5 tags, yet the base cost stays at 2: the extras are not included in it.
    EXPECT_EQ(check.json["data"]["base_cost"], 2) << "the square's level; tags, phone and website add 1 each";
    EXPECT_EQ(check.json["data"]["chat_commission"], 5);
    EXPECT_EQ(check.json["data"]["square_level"], 2);

    auto aliceSocket = openSocket(alice());
    // The body covers input the server has to tidy up: the name has spaces around it and the chat
    // id is text. One tag and neither phone nor website means a single extra to pay for.
    const Json body{{"name", " Bakery "},
                    {"description", "Bread"},
                    {"emoji", "🥐"},
                    {"color", "#FFAA00"},
                    {"phone", nullptr},
                    {"website", nullptr},
                    {"working_hours", ""},
                    {"latitude", kLat},
                    {"longitude", kSquare1Lng},
                    {"chat_id", "1"},
                    {"auto_renew", false},
                    {"contacts", Json::array()},
                    {"tags", Json::array({"bread"})}};
    const auto created = call("POST", "/points", bob, body);
    ASSERT_EQ(created.status, 201) << created.body.toStdString();
    const Json point = created.json["data"];
    EXPECT_EQ(point["name"], "Bakery");
    EXPECT_TRUE(point["working_hours"].is_null());
    EXPECT_EQ(point["chat"]["name"], "Old Town");
    // Base 2, commission 5 and one tag make 8, so Bob goes from 120 to 112.
    EXPECT_EQ(server.balanceOf(2), 120 - (2 + 5 + 1));
    EXPECT_EQ(point["monthly_cost"], 8);
    EXPECT_EQ(point["renewal_cost"], 8);
    // The commission goes to Alice, who owns the chat: 500 + 5. The rest of the price does not
    // reach her.
    EXPECT_EQ(server.balanceOf(1), 505);
    // The frames may come in any order, so the wait asks for all three together.
    ASSERT_TRUE(waitUntil([&] {
        return aliceSocket->has("point_created") && aliceSocket->has("new_notification") &&
               aliceSocket->has("balance_update");
    }));
    EXPECT_EQ(aliceSocket->first("new_notification")["data"]["type"], "commission_earned");

    Json outside = body;
    // One degree further north, at 53.525, far from every square of the chat.
    outside["latitude"] = kLat + 1;
    EXPECT_EQ(call("POST", "/points", bob, outside).error(), "The place is outside the chat's territory");
    Json riverside = body;
    // The position is unchanged and valid for chat 1, so only the pairing of chat and place is
    // wrong.
    riverside["chat_id"] = "2";
    EXPECT_EQ(call("POST", "/points", bob, riverside).status, 400);  // chat 2 has no square here

    const qint64 id = point["id"];
    const auto chatPoints = call("GET", "/chats/1/points", bob);
    ASSERT_TRUE(chatPoints.json.is_array());  // a bare list, not wrapped
    // Two seeded points and the new one.
    EXPECT_EQ(chatPoints.json.size(), 3u);

    // The same request switches the favourite on and off again: the first call makes the count 1,
    // the second takes the mark back.
    const auto fav = call("POST", QStringLiteral("/points/%1/favorite").arg(id), this->carol());
    EXPECT_EQ(fav.json["data"], Json({{"is_favorited", true}, {"favorites_count", 1}}));
    EXPECT_EQ(call("POST", QStringLiteral("/points/%1/favorite").arg(id), this->carol()).json["data"]["is_favorited"],
              false);
    EXPECT_EQ(call("PUT", QStringLiteral("/points/%1").arg(id), this->carol(), Json{{"name", "Mine"}}).status, 403);
    const auto renamed = call("PUT", QStringLiteral("/points/%1/username").arg(id), bob, Json{{"username", "bakery"}});
    EXPECT_EQ(renamed.json["data"]["username"], "bakery");
    // A different owner and a different point, so the name has to be unique across points and not
    // just per user.
    EXPECT_EQ(call("PUT", "/points/1/username", this->alice(), Json{{"username", "bakery"}}).error(),
              "Username is already taken");
    EXPECT_EQ(call("GET", "/routing/point/bakery", bob).json["data"]["id"], id);
    EXPECT_EQ(call("DELETE", QStringLiteral("/points/%1").arg(id), this->alice()).status, 200);  // chat owner may
    EXPECT_EQ(call("GET", QStringLiteral("/points/%1").arg(id), bob).status, 404);
}

TEST_F(DevServerTerritory, MapAreasAndCheckins)
{
    const QString token = bob();
    // South-west and north-east corners: latitudes 52.50 to 52.53, longitudes 13.40 to 13.43.
    const QString area = QStringLiteral("?sw_lat=52.50&sw_lng=13.40&ne_lat=52.53&ne_lng=13.43");
    const auto squares = call("GET", "/maps/squares" + area, token);
    ASSERT_EQ(squares.json["data"].size(), 4u);  // every square the area overlaps
    EXPECT_EQ(squares.json["data"][0]["chat_name"], "Old Town");
    EXPECT_EQ(call("GET", "/maps/chats" + area, token).json["data"].size(), 2u);
    EXPECT_EQ(call("GET", "/maps/points" + area, token).json["data"].size(), 2u);
    // A corner that is not a number is refused rather than answered with an empty list.
    EXPECT_EQ(call("GET", "/maps/points?sw_lat=x", token).status, 400);

    EXPECT_EQ(call("GET", "/checkins/today", token).json["data"],
              Json({{"daily_count", 0}, {"remaining_free", 5}, {"daily_free_limit", 5}}));
    const auto checkin = call("POST", "/checkins", token,
                              Json{{"chat_id", "1"},
                                   {"point_id", "1"},
                                   {"latitude", kLat},
                                   {"longitude", kSquare1Lng},
                                   {"notify_chat", true}});
    ASSERT_EQ(checkin.status, 201) << checkin.body.toStdString();
    // The id was sent as text and comes back as a number; the comparison would fail on "1".
    EXPECT_EQ(checkin.json["data"]["checkin"]["point_id"], 1);
    EXPECT_EQ(checkin.json["data"]["daily_count"], 1);
    // One of the 5 free check-ins is used: 5 - 1 = 4.
    EXPECT_EQ(checkin.json["data"]["remaining_free"], 4);
    EXPECT_EQ(call("GET", "/points/1", token).json["data"]["checkin_count"], 13);
    // The position lies a degree north of the chat's squares, so it is refused even without naming
    // a point.
    EXPECT_EQ(call("POST", "/checkins", token,
                   Json{{"chat_id", "1"}, {"latitude", kLat + 1}, {"longitude", kSquare2Lng}, {"notify_chat", false}})
                  .status,
              400);
}

}  // namespace
}  // namespace zelmo::test
