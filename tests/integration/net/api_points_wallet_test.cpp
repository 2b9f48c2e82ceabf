/*
 * Drives the API data source through the real HTTP transport against the fixture's server and
 * checks both sides of a call: the request as the server recorded it and the value or failure the
 * caller received. The tests sign in first and then await one call at a time, because last() and
 * lastTarget() describe just the latest request. Where the server's ordinary answer would not show
 * a case, respondOnce() plants an answer for a path before the call that is to receive it.
 * failureOf<T>() takes the place of awaitTask() where the call has to fail with a given type.
 */
#include "api_fixture.h"

using namespace zelmo;
using zelmo::test::awaitTask;

using PointsAndWallet = zelmo::test::ApiAgainstDevServer;
using zelmo::test::failureOf;

TEST_F(PointsAndWallet, PointLookupsFavouritesAndAnswerShapes)
{
    signIn();
    EXPECT_EQ(awaitTask(api.getPointById(QStringLiteral("1"))).id(), 1);
    EXPECT_EQ(lastTarget(), QStringLiteral("GET /api/points/1"));
    EXPECT_EQ(awaitTask(api.getPointByUsername(QStringLiteral("coffeecorner"))).id(), 1);
    // A lookup by username uses the routing path, not the one for numeric ids, though both find
    // point 1.
    EXPECT_EQ(last().rawPath, QStringLiteral("/api/routing/point/coffeecorner"));

    const FavoriteToggle toggled = awaitTask(api.togglePointFavorite(QStringLiteral("1")));
    EXPECT_EQ(lastTarget(), QStringLiteral("POST /api/points/1/favorite"));
    // The toggle sends no wanted state, so the new state is known only from the answer.
    EXPECT_TRUE(last().body.isEmpty());
    EXPECT_TRUE(toggled.favorite);
    awaitTask(api.getFavoritePoints());
    awaitTask(api.getMyPoints());
    awaitTask(api.getPointsByUserId(1));
    EXPECT_EQ(last().rawPath, QStringLiteral("/api/users/1/points"));

    // Answer shapes the rules allow and refuse, through the real transport.
    server.respondOnce(QStringLiteral("/api/points/favorites"), 200, R"({"data":null})");
    // For this list both a null data field and, below, a wholly empty body mean no points, not a
    // failure.
    EXPECT_TRUE(awaitTask(api.getFavoritePoints()).isEmpty());
    server.respondOnce(QStringLiteral("/api/points/favorites"), 200, "");
    EXPECT_TRUE(awaitTask(api.getFavoritePoints()).isEmpty());
    // The points of a chat are read as a bare array. The same empty list wrapped in data is a type
    // failure, while the plain [] planted next is accepted.
    server.respondOnce(QStringLiteral("/api/chats/1/points"), 200, R"({"data":[]})");
    failureOf<TypeFailure>(api.getPointsByChatId(QStringLiteral("1")));
    server.respondOnce(QStringLiteral("/api/chats/1/points"), 200, "[]");
    EXPECT_TRUE(awaitTask(api.getPointsByChatId(QStringLiteral("1"))).isEmpty());
    // An error text in the body wins over the status: the failure carries that text, and
    // toString() puts "Exception: " before it.
    server.respondOnce(QStringLiteral("/api/points/1/username"), 409, R"({"error":"Username is already taken"})");
    EXPECT_EQ(failureOf<PlainFailure>(api.changePointUsername(QStringLiteral("1"), QStringLiteral("x"))).toString(),
              QStringLiteral("Exception: Username is already taken"));
    // With an empty body there is no text to carry, so the same 409 arrives as a request failure
    // that keeps the status code.
    server.respondOnce(QStringLiteral("/api/points/1/username"), 409, "");
    EXPECT_EQ(failureOf<RequestFailure>(api.changePointUsername(QStringLiteral("1"), QStringLiteral("x"))).statusCode(),
              409);
}

TEST_F(PointsAndWallet, PointCreationBodyAndPermissionQuery)
{
    signIn();
    // This answer is tied to POST. Its id of 9 shows that the returned point is built from the
    // answer, not from the form that was sent.
    server.respondOnce(
        QStringLiteral("/api/points"), 201,
        R"({"data":{"id":9,"name":"N","description":"D","latitude":37.0,"longitude":13.5,"chat_id":1,"owner_id":1}})",
        "application/json", QStringLiteral("POST"));
    ApiDataSource::NewPoint p;
    p.name = QStringLiteral("N");
    p.description = QStringLiteral("D");
    p.emoji = QStringLiteral("x");
    p.color = QStringLiteral("#FFFFFF");
    p.latitude = 37;
    p.longitude = 13.5;
    p.chatId = QStringLiteral("1");
    p.tags = {QStringLiteral("cafe")};
    EXPECT_EQ(awaitTask(api.createPointOnMap(p)).id(), 9);
    // Compared as raw text, so key order and number format count. Unset phone, website and hours
    // go out as null instead of being left out, the latitude 37 is written 37.0, and chat_id stays
    // a string.
    EXPECT_EQ(
        last().body,
        R"({"name":"N","description":"D","emoji":"x","color":"#FFFFFF","phone":null,"website":null,"working_hours":null,"latitude":37.0,"longitude":13.5,"chat_id":"1","auto_renew":false,"contacts":[],"tags":["cafe"]})");

    server.respondOnce(QStringLiteral("/api/points/check-permissions"), 200, R"({"data":{"allowed":true}})");
    EXPECT_TRUE(awaitTask(api.checkPointPermissions(QStringLiteral("1"), 37, 13.25, 2)).allowed);
    // Joining the four values allows one comparison. Coordinates keep a decimal part (37 becomes
    // 37.0), while the tag count stays a plain 2; the order of the parameters in the real query is
    // not checked here.
    EXPECT_EQ(last().rawPath + QLatin1Char('?') + last().queryValue(QStringLiteral("lat")) + QLatin1Char('&') +
                  last().queryValue(QStringLiteral("lng")) + QLatin1Char('&') +
                  last().queryValue(QStringLiteral("chat_id")) + QLatin1Char('&') +
                  last().queryValue(QStringLiteral("tag_count")),
              QStringLiteral("/api/points/check-permissions?37.0&13.25&1&2"));
}

TEST_F(PointsAndWallet, WalletNotificationsAndPush)
{
    signIn();
    awaitTask(api.getUserWallet());
    EXPECT_EQ(lastTarget(), QStringLiteral("GET /api/wallet"));
    awaitTask(api.getTransactions(2, 2026));
    // The arguments are month then year, but the query puts the year first: (2, 2026) gives
    // year=2026, then month=2.
    EXPECT_EQ(last().query.value(0).first, QStringLiteral("year"));
    EXPECT_EQ(last().queryValue(QStringLiteral("year")), QStringLiteral("2026"));
    EXPECT_EQ(last().queryValue(QStringLiteral("month")), QStringLiteral("2"));
    server.respondOnce(QStringLiteral("/api/wallet/robokassa/init"), 200,
                       R"({"data":{"payment_url":"https://pay.example/1"}})");
    EXPECT_EQ(awaitTask(api.initRobokassaPayment(100)), QStringLiteral("https://pay.example/1"));
    EXPECT_EQ(last().body, R"({"coins":100})");

    const QList<AppNotification> notifications = awaitTask(api.getNotifications());
    EXPECT_EQ(lastTarget(), QStringLiteral("GET /api/notifications"));
    // Stops the test before the index below would read from an empty list.
    ASSERT_FALSE(notifications.isEmpty());
    EXPECT_EQ(notifications[0].id(), 1);
    server.respondOnce(QStringLiteral("/api/notifications"), 200, R"({"data":null})");
    EXPECT_TRUE(awaitTask(api.getNotifications()).isEmpty());

    // The count may come as a floating-point number: 4.0 is read as 4.
    server.respondOnce(QStringLiteral("/api/notifications/unread-count"), 200, R"({"data":{"count":4.0}})");
    EXPECT_EQ(awaitTask(api.getNotificationUnreadCount()), 4);
    // An object without a count means 0, but null in place of the object, planted next, is a type
    // failure. The notification list above is more lenient and takes null as empty.
    server.respondOnce(QStringLiteral("/api/notifications/unread-count"), 200, R"({"data":{}})");
    EXPECT_EQ(awaitTask(api.getNotificationUnreadCount()), 0);
    server.respondOnce(QStringLiteral("/api/notifications/unread-count"), 200, R"({"data":null})");
    failureOf<TypeFailure>(api.getNotificationUnreadCount());

    // The calls for one notification and for all of them differ only in the id within the path, so
    // the exact targets are compared.
    awaitTask(api.markNotificationRead(1));
    EXPECT_EQ(lastTarget(), QStringLiteral("PUT /api/notifications/1/read"));
    EXPECT_TRUE(last().body.isEmpty());
    awaitTask(api.markAllNotificationsRead());
    EXPECT_EQ(lastTarget(), QStringLiteral("PUT /api/notifications/read"));
    awaitTask(api.deleteNotification(2));
    EXPECT_EQ(lastTarget(), QStringLiteral("DELETE /api/notifications/2"));
    awaitTask(api.deleteAllNotifications());
    EXPECT_EQ(lastTarget(), QStringLiteral("DELETE /api/notifications"));

    // The characters +, / and = would change under URL encoding; in the JSON body they have to
    // arrive as given.
    awaitTask(api.registerPushToken(QStringLiteral("tok+/=")));
    EXPECT_EQ(last().body, R"({"token":"tok+/=","platform":"linux"})");
}
