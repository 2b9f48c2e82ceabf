/*
 * Covers map areas, check-ins, events with their scanned codes, and the way wallet and
 * notification calls treat bad answers. Requests go to a local server, and the recorded query or
 * body is compared in its exact form before the result is read. Single answers are then replaced
 * to show how values are cut, when defaults step in and which exception a damaged answer gives.
 * Counters and event lists build up inside a test, so its expected numbers depend on the calls
 * before them.
 */
#include "api_fixture.h"

using namespace zelmo;
using zelmo::test::awaitTask;

using MapsCheckinsEvents = zelmo::test::ApiAgainstDevServer;
using zelmo::test::failureOf;

namespace {

// Around Old Town's squares; the east edge a whole number to show its one decimal.
const GeoPoint kNorthEast{52.53, 14};
const GeoPoint kSouthWest{52.5, 13.4};

}  // namespace

TEST_F(MapsCheckinsEvents, MapAreasSendTheCornersAndReadTheirAnswers)
{
    signIn();
    const QList<Chat> chats = awaitTask(api.getChatsInBounds(kNorthEast, kSouthWest));
    // The north-east corner is passed first but the south-west one is sent first. The raw query is
    // compared, so order counts, and the whole number 14 must go out as 14.0.
    EXPECT_EQ(last().rawQuery, QStringLiteral("sw_lat=52.5&sw_lng=13.4&ne_lat=52.53&ne_lng=14.0"));
    EXPECT_EQ(last().rawPath, QStringLiteral("/api/maps/chats"));
    // Ends the test on an empty list, since the next line reads the first element.
    ASSERT_FALSE(chats.isEmpty());
    EXPECT_EQ(chats[0].id(), 1);

    const QList<Point> points = awaitTask(api.getPointsInBounds(kNorthEast, kSouthWest));
    EXPECT_EQ(last().rawQuery, QStringLiteral("sw_lat=52.5&sw_lng=13.4&ne_lat=52.53&ne_lng=14.0"));
    EXPECT_EQ(points.size(), 2);

    const QList<PointSquareData> squares = awaitTask(api.getSquaresInBounds(kNorthEast, kSouthWest));
    EXPECT_EQ(lastTarget(), QStringLiteral("GET /api/maps/squares"));
    ASSERT_FALSE(squares.isEmpty());
    EXPECT_EQ(squares[0].chatName, QStringLiteral("Old Town"));

    // An empty answer is no hits for chats and points, a type failure for squares.
    server.respondOnce(QStringLiteral("/api/maps/chats"), 200, "");
    EXPECT_TRUE(awaitTask(api.getChatsInBounds(kNorthEast, kSouthWest)).isEmpty());
    server.respondOnce(QStringLiteral("/api/maps/points"), 200, R"({"data":null})");
    EXPECT_TRUE(awaitTask(api.getPointsInBounds(kNorthEast, kSouthWest)).isEmpty());
    server.respondOnce(QStringLiteral("/api/maps/squares"), 200, "");
    failureOf<TypeFailure>(api.getSquaresInBounds(kNorthEast, kSouthWest));
    // For squares a null "data" is an empty list, although the empty body just before is a
    // failure. The two cases must be kept apart there.
    server.respondOnce(QStringLiteral("/api/maps/squares"), 200, R"({"data":null})");
    EXPECT_TRUE(awaitTask(api.getSquaresInBounds(kNorthEast, kSouthWest)).isEmpty());
}

TEST_F(MapsCheckinsEvents, CheckinsWithAndWithoutAPointAndTheDailyCounters)
{
    signIn("bob@zelmo.test", "bob-pass-2");
    const auto plain = awaitTask(api.createCheckin(QStringLiteral("1"), std::nullopt, 52.5219, 13.4132, false));
    EXPECT_EQ(lastTarget(), QStringLiteral("POST /api/checkins"));
    // Without a point the key is left out, not sent as null; the next check-in shows where it goes
    // when there is one.
    EXPECT_EQ(last().body, R"({"chat_id":"1","latitude":52.5219,"longitude":13.4132,"notify_chat":false})");
    EXPECT_EQ(plain.checkin.chatId(), 1);
    EXPECT_FALSE(plain.checkin.pointId());
    // This account's first check-in of the day. A check-in made earlier would shift this count and
    // the 2 expected from the daily counters below.
    EXPECT_EQ(plain.counters.dailyCount, 1);

    const auto atPoint = awaitTask(api.createCheckin(QStringLiteral("1"), QStringLiteral("1"), 52.5221, 13.4135, true));
    EXPECT_EQ(last().body,
              R"({"chat_id":"1","point_id":"1","latitude":52.5221,"longitude":13.4135,"notify_chat":true})");
    EXPECT_EQ(atPoint.checkin.pointId(), 1);

    const auto today = awaitTask(api.getDailyCheckinCount());
    EXPECT_EQ(lastTarget(), QStringLiteral("GET /api/checkins/today"));
    // The fields are the day's count, the remaining free ones and the daily limit. After two
    // check-ins the middle one still reads 5, its default.
    EXPECT_EQ(today, (DailyCheckins{2, 5, 5}));  // the free count is not read

    // Counters the server leaves out take their defaults; numbers are cut toward zero.
    server.respondOnce(QStringLiteral("/api/checkins/today"), 200, R"({"data":null,"daily_count":3})");
    // With "data" null the counters are taken from the top level of the body, where daily_count is
    // 3; the two absent ones become 5.
    const auto defaults = awaitTask(api.getDailyCheckinCount());
    EXPECT_EQ(defaults.dailyCount, 3);
    EXPECT_EQ(defaults.remainingFree, 5);
    EXPECT_EQ(defaults.dailyFreeLimit, 5);
    // There is no inner "checkin" object here, so the check-in and its counters are read from the
    // same object: id 9, and 2.5 cut to 2.
    server.respondOnce(QStringLiteral("/api/checkins"), 201, R"({"data":{"id":9,"chat_id":1,"daily_count":2.5}})");
    const auto flat = awaitTask(api.createCheckin(QStringLiteral("1"), std::nullopt, 1, 2, false));
    EXPECT_EQ(flat.checkin.id(), 9);
    EXPECT_EQ(flat.counters.dailyCount, 2);
    EXPECT_EQ(flat.counters.remainingFree, 5);
}

TEST_F(MapsCheckinsEvents, TodaysCountersAreWholeNumbersAndAnyOtherKindKeepsItsDefault)
{
    signIn();
    const QString today = QStringLiteral("/api/checkins/today");
    server.respondOnce(today, 200, R"({"data":{"daily_count":2}})");
    EXPECT_EQ(awaitTask(api.getDailyCheckinCount()), (DailyCheckins{2, 5, 5}));
    // Gives 3, 5 and 7: 3.9 is cut rather than rounded, and the limit that was sent replaces its
    // default.
    server.respondOnce(today, 200, R"({"daily_count":3.9,"remaining_free":null,"daily_free_limit":7})");
    EXPECT_EQ(awaitTask(api.getDailyCheckinCount()), (DailyCheckins{3, 5, 7}));
    // The free count is not shown: it is not read at all.
    server.respondOnce(today, 200, R"({"daily_count":3.9,"remaining_free":2,"daily_free_limit":7})");
    EXPECT_EQ(awaitTask(api.getDailyCheckinCount()), (DailyCheckins{3, 5, 7}));
    // Text is not converted to a number: "2" counts as the wrong kind and gives 0, just as the
    // list [7] does not give a limit of 7. None of this is a failure, unlike a wrong kind in a
    // scanned reward below.
    server.respondOnce(today, 200, R"({"data":{"daily_count":"2","remaining_free":{},"daily_free_limit":[7]}})");
    EXPECT_EQ(awaitTask(api.getDailyCheckinCount()), (DailyCheckins{0, 5, 5}));
}

TEST_F(MapsCheckinsEvents, EventLifecycleFromCreationToScannedCode)
{
    signIn();
    // Local times leave as UTC: Berlin is one hour ahead in January.
    const Event created =
        awaitTask(api.createEvent(QStringLiteral("Tasting"), QStringLiteral("Beans"), 1, 3, 2,
                                  DateTime::local(2029, 1, 5, 10, 0), DateTime::local(2031, 1, 5, 12, 30)));
    EXPECT_EQ(lastTarget(), QStringLiteral("POST /api/events"));
    // The start at 10:00 local time is expected as 09:00Z and the end at 12:30 as 11:30Z, so the
    // test needs the local zone to be Berlin's.
    EXPECT_EQ(
        last().body,
        R"({"title":"Tasting","description":"Beans","point_id":1,"reward_per_participant":3,"max_participants":2,"starts_at":"2029-01-05T09:00:00.000Z","ends_at":"2031-01-05T11:30:00.000Z"})");
    EXPECT_EQ(created.title(), QStringLiteral("Tasting"));
    const QString eventId = QString::number(created.id());

    // One event was there already and the other was just created; after the deletion below the
    // count must be back at 1.
    EXPECT_EQ(awaitTask(api.getEventsForPoint(QStringLiteral("1"))).size(), 2);
    EXPECT_EQ(lastTarget(), QStringLiteral("GET /api/events/point/1"));

    // Two accounts take part: this one fetches the code for event 1, then the first one signs in
    // again and scans it.
    signIn("bob@zelmo.test", "bob-pass-2");
    const ApiDataSource::QrToken code = awaitTask(api.generateQRToken(QStringLiteral("1")));
    EXPECT_EQ(lastTarget(), QStringLiteral("POST /api/events/1/qr"));
    EXPECT_TRUE(last().body.isEmpty());
    EXPECT_FALSE(code.token.isEmpty());
    EXPECT_TRUE(code.expiresAt.isAfter(DateTime::now()));

    signIn();
    const ApiDataSource::QrScan scan = awaitTask(api.scanEventQR(code.token));
    // The server makes up the code, so the expected body is put together from the value received.
    EXPECT_EQ(last().body, QByteArray(R"({"token":")") + code.token.toUtf8() + R"("})");
    EXPECT_EQ(scan.reward, 5);
    // User 2 fetched the code, while user 1 is signed in now: the result names the holder of the
    // code, not the one scanning. The reward of 5 belongs to event 1, not to the new event with
    // its 3.
    EXPECT_EQ(scan.participantUserId, 2);

    awaitTask(api.deleteEvent(eventId));
    EXPECT_EQ(lastTarget(), QStringLiteral("DELETE /api/events/") + eventId);
    EXPECT_EQ(awaitTask(api.getEventsForPoint(QStringLiteral("1"))).size(), 1);

    // A reward of 12.7 is cut to 12, and a missing participant reads as 0. The text "12" in the
    // answer after it is not converted and fails.
    server.respondOnce(QStringLiteral("/api/events/scan"), 200, R"({"reward":12.7})");
    const ApiDataSource::QrScan cut = awaitTask(api.scanEventQR(QStringLiteral("t")));
    EXPECT_EQ(cut.reward, 12);
    EXPECT_EQ(cut.participantUserId, 0);
    server.respondOnce(QStringLiteral("/api/events/scan"), 200, R"({"data":{"reward":"12"}})");
    failureOf<TypeFailure>(api.scanEventQR(QStringLiteral("t")));
    // A date that is text but cannot be parsed is a FormatFailure; a missing token, in the next
    // answer, is a TypeFailure.
    server.respondOnce(QStringLiteral("/api/events/1/qr"), 200, R"({"token":"t","expires_at":"tomorrow"})");
    failureOf<FormatFailure>(api.generateQRToken(QStringLiteral("1")));
    server.respondOnce(QStringLiteral("/api/events/1/qr"), 200, R"({"data":{"expires_at":"2030-01-01T00:00:00Z"}})");
    failureOf<TypeFailure>(api.generateQRToken(QStringLiteral("1")));
    server.respondOnce(QStringLiteral("/api/events/point/1"), 200, R"({"data":null})");
    EXPECT_TRUE(awaitTask(api.getEventsForPoint(QStringLiteral("1"))).isEmpty());
}

TEST_F(MapsCheckinsEvents, BadAnswersGiveTheirFailuresNeverACrash)
{
    signIn();
    // An error status decides the failure whatever the body holds, and the page is kept as a JSON
    // string for the caller. The same kind of page with status 200 is a TypeFailure instead.
    server.respondOnce(QStringLiteral("/api/maps/points"), 502, "<html><body>Bad gateway</body></html>", "text/html");
    const auto html = failureOf<RequestFailure>(api.getPointsInBounds(kNorthEast, kSouthWest));
    EXPECT_EQ(html.statusCode(), 502);
    EXPECT_EQ(html.response()->data, Json("<html><body>Bad gateway</body></html>"));

    server.respondOnce(QStringLiteral("/api/maps/chats"), 200, "<html></html>", "text/html");
    failureOf<TypeFailure>(api.getChatsInBounds(kNorthEast, kSouthWest));
    // The body stops in the middle of a value. Counters forgive wrong kinds, but not JSON that
    // cannot be parsed.
    server.respondOnce(QStringLiteral("/api/checkins/today"), 200, R"({"data":{"daily_count":)");
    EXPECT_EQ(failureOf<RequestFailure>(api.getDailyCheckinCount()).kind(), RequestFailure::Kind::other);
    server.respondOnce(QStringLiteral("/api/checkins"), 500, R"({"error":"boom"})");
    EXPECT_EQ(failureOf<RequestFailure>(api.createCheckin(QStringLiteral("1"), std::nullopt, 1, 2, false)).statusCode(),
              500);
    // A "checkin" that is present but a list fails. It is not treated like the missing one above,
    // where the outer object is read.
    server.respondOnce(QStringLiteral("/api/checkins"), 201, R"({"data":{"checkin":[1]}})");
    failureOf<TypeFailure>(api.createCheckin(QStringLiteral("1"), std::nullopt, 1, 2, false));
    server.respondOnce(QStringLiteral("/api/events"), 201, R"({"data":[{"id":1}]})");
    // The arguments do not matter, since the prepared answer is sent whatever the request holds; a
    // list in place of the event is what fails.
    failureOf<TypeFailure>(api.createEvent(QStringLiteral("t"), QString(), 1, 1, 1, DateTime::now(), DateTime::now()));
    server.respondOnce(QStringLiteral("/api/wallet"), 200, R"([1,2])");
    failureOf<TypeFailure>(api.getUserWallet());
    // Here the shapes are swapped: one object where a list of transactions belongs.
    server.respondOnce(QStringLiteral("/api/wallet/transactions"), 200, R"({"data":{"id":1}})");
    failureOf<TypeFailure>(api.getTransactions(1, 2026));
    server.respondOnce(QStringLiteral("/api/wallet/robokassa/init"), 200, R"({"data":{"payment_url":7}})");
    failureOf<TypeFailure>(api.initRobokassaPayment(10));
    // Broken off inside a date, so the JSON itself is unreadable and a RequestFailure results. The
    // next answer is complete JSON with a text id and an unreadable date, and the wrong kind of
    // the id is the failure that must come out.
    server.respondOnce(QStringLiteral("/api/notifications"), 200, R"({"data":[{"id":1,"created_at":"2026-03)");
    failureOf<RequestFailure>(api.getNotifications());
    server.respondOnce(QStringLiteral("/api/notifications"), 200, R"({"data":[{"id":"one","created_at":"x"}]})");
    failureOf<TypeFailure>(api.getNotifications());
}
