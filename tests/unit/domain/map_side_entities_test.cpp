/*
 * Checks how notifications, check-ins, events and map points are read from JSON, compared and
 * written. The entities differ in strictness: a notification refuses a date given in milliseconds,
 * which a check-in accepts, and a check-in can be read from an empty object, while an event needs
 * its participant limit. There is no shared fixture, so tests that rely on default dates fix the
 * clock at kMapNow themselves before the first read.
 */
#include "core/errors/value_errors.h"
#include "core/time/clock.h"
#include "domain/entities/app_notification.h"
#include "domain/entities/checkin.h"
#include "domain/entities/event.h"
#include "domain/entities/geo_point.h"

#include <QSet>

#include <gtest/gtest.h>

#include <cmath>

using namespace zelmo;

namespace {
const DateTime kMapNow = DateTime::utc(2024, 6, 1, 12, 0, 0, 0, 250);

// The participant limit has no default, so it has to be in the base object; the event test erases
// it to show the refusal.
Json eventJson()
{
    return Json::parse(R"({"id": 1, "point_id": 2, "creator_id": 3, "max_participants": 10})");
}
}  // namespace

TEST(Notification, TypesAreExactAndUnknownIsTheFallback)
{
    // Names match by exact case. Unlisted, empty or missing names give unknown, so a new kind of
    // notification can still be read, but a type that is not text throws.
    EXPECT_EQ(notificationTypeFromString(QStringLiteral("square_attack")), NotificationType::squareAttack);
    EXPECT_EQ(notificationTypeFromString(QStringLiteral("chat_absorbed")), NotificationType::chatAbsorbed);
    EXPECT_EQ(notificationTypeFromString(QStringLiteral("SQUARE_ATTACK")), NotificationType::unknown);
    EXPECT_EQ(notificationTypeFromString(QString()), NotificationType::unknown);
    const Json base = Json::parse(R"({"id": 4, "created_at": "2024-05-01T10:00:00Z"})");
    EXPECT_EQ(AppNotification::fromJson(base).type(), NotificationType::unknown);
    Json numeric = base;
    numeric["type"] = 3;
    EXPECT_THROW(AppNotification::fromJson(numeric), TypeError);
}

TEST(Notification, LongFractionsAreCutAndZonesKept)
{
    // Digits past the sixth are cut, not rounded: .1234567 would round to 123457 but must give
    // 123456.
    const AppNotification n = AppNotification::fromJson(Json::parse(
        R"({"id": 4.0, "created_at": "2024-05-01T10:00:00.123456789Z", "ban_until": "2024-05-01T10:00:00.1234567Z",
            "chat_id": 12.0, "message_id": "m1"})"));
    EXPECT_TRUE(n.createdAt().isUtc());
    // The remainder by one million leaves the microseconds within the second.
    EXPECT_EQ(n.createdAt().microsecondsSinceEpoch() % 1000000, 123456);
    EXPECT_EQ(n.banUntil()->microsecondsSinceEpoch() % 1000000, 123456);
    EXPECT_EQ(n.chatId(), 12);
    EXPECT_FALSE(n.isRead());
    const AppNotification local =
        AppNotification::fromJson(Json::parse(R"({"id": 1, "created_at": "2024-05-01T10:00:00.123"})"));
    EXPECT_FALSE(local.createdAt().isUtc());
    // Both the date and message_id are bad here, and the exception type tells which is read first:
    // the date fails with FormatException. With a valid date, the next check reaches message_id
    // and gets TypeError.
    EXPECT_THROW(AppNotification::fromJson(Json::parse(R"({"id": 1, "created_at": "x", "message_id": 5})")),
                 FormatException);
    EXPECT_THROW(AppNotification::fromJson(Json::parse(R"({"id": 1, "created_at": "2024-05-01", "message_id": 5})")),
                 TypeError);
    EXPECT_THROW(AppNotification::fromJson(Json::parse(R"({"id": 1, "created_at": 1000})")), TypeError);
    EXPECT_THROW(AppNotification::fromJson(Json::parse(R"({"created_at": "2024-05-01"})")), TypeError);

    // copyWith returns a new notification and leaves the source unread.
    const AppNotification read = n.copyWith(true);
    EXPECT_TRUE(read.isRead());
    EXPECT_FALSE(n.isRead());
    EXPECT_EQ(read.createdAt(), n.createdAt());
    EXPECT_EQ(read.messageId(), n.messageId());
}

TEST(Checkin, CamelCaseFallbackAndDefaults)
{
    ScopedFixedClock clock(kMapNow);
    // Both spellings of the keys must give equal check-ins. When both are present, as in the check
    // with 5 and 1, the snake_case key wins.
    const Checkin camel =
        Checkin::fromJson(Json::parse(R"({"userId": 1, "chatId": 2, "pointId": 3, "timestamp": 1000})"));
    const Checkin snake =
        Checkin::fromJson(Json::parse(R"({"user_id": 1, "chat_id": 2, "point_id": 3, "timestamp": 1000})"));
    EXPECT_EQ(camel, snake);
    EXPECT_EQ(Checkin::fromJson(Json::parse(R"({"user_id": 5, "userId": 1})")).userId(), 5);
    const Checkin empty = Checkin::fromJson(Json::object());
    EXPECT_EQ(empty.timestamp(), kMapNow.toLocal());
    EXPECT_EQ(empty.id(), 0);
    EXPECT_EQ(empty.latitude(), 0.0);
    EXPECT_FALSE(empty.pointId() || empty.rating());
    // A decimal is not taken as milliseconds; it falls back to the current time, as a missing
    // timestamp does.
    EXPECT_EQ(Checkin::fromJson(Json::parse(R"({"timestamp": 1.5})")).timestamp(), kMapNow.toLocal());
    EXPECT_TRUE(Checkin::fromJson(Json::parse(R"({"timestamp": "2024-05-01T10:00:00Z"})")).timestamp().isUtc());
    EXPECT_THROW(Checkin::fromJson(Json::parse(R"({"chat_id": "2"})")), TypeError);
    // No stand-in rule for the year 1 here: it is read as written.
    EXPECT_EQ(Checkin::fromJson(Json::parse(R"({"timestamp": "0001-01-01"})")).timestamp().year(), 1);
    EXPECT_THROW(Checkin::fromJson(Json::parse(R"({"timestamp": "soon"})")), FormatException);
}

TEST(Checkin, WrittenFormReadsBack)
{
    const Checkin c(Checkin::Data{.id = 9,
                                  .userId = 1,
                                  .chatId = 2,
                                  .pointId = std::nullopt,
                                  .latitude = 55.5,
                                  .longitude = 37,
                                  .rating = 4,
                                  .timestamp = DateTime::fromMillisecondsSinceEpoch(1234)});
    const Json j = c.toJson();
    // The written form uses the camelCase keys, in this order. The unset pointId appears as null,
    // and the longitude given as 37 is written as 37.0 because it is stored as a double.
    EXPECT_EQ(json::dump(j), QByteArray(R"({"id":9,"userId":1,"chatId":2,"pointId":null,"latitude":55.5,)"
                                        R"("longitude":37.0,"timestamp":1234,"rating":4})"));
    EXPECT_EQ(Checkin::fromJson(j), c);
    // Equal values must hash alike, or hashed containers would fail to find them.
    EXPECT_EQ(qHash(Checkin::fromJson(j)), qHash(c));
}

TEST(Event, DefaultsAndStrictParticipants)
{
    ScopedFixedClock clock(kMapNow);
    const Event e = Event::fromJson(eventJson());
    EXPECT_EQ(e.status(), QStringLiteral("upcoming"));
    EXPECT_EQ(e.title(), QString());
    EXPECT_EQ(e.bankBalance(), 0);
    EXPECT_EQ(e.createdAt(), kMapNow.toLocal());
    Json j = eventJson();
    j.erase("max_participants");
    EXPECT_THROW(Event::fromJson(j), TypeError);
    j = eventJson();
    // Participants are text ids, and one number in the list refuses the event.
    j["participants"] = Json::parse("[1, 2]");
    EXPECT_THROW(Event::fromJson(j), TypeError);
    j["participants"] = Json::parse(R"(["b", "a"])");
    // Zero is a real time, the start of 1970, and must not be mistaken for a missing date.
    j["starts_at"] = 0;
    const Event withList = Event::fromJson(j);
    EXPECT_EQ(withList.participants(), (QStringList{"b", "a"}));
    EXPECT_EQ(withList.startsAt(), DateTime::utc(1970).toLocal());
    EXPECT_EQ(Event::fromJson(j), withList);
}

TEST(GeoPoint, EqualityHashAndText)
{
    EXPECT_EQ((GeoPoint{55, 37.5}), (GeoPoint{55.0, 37.5}));
    EXPECT_EQ((GeoPoint{0.0, 1}), (GeoPoint{-0.0, 1}));
    // 0.0 and -0.0 are equal but differ in their bits, so a hash taken from the raw bits would
    // break the rule that equal points hash alike.
    EXPECT_EQ(qHash(GeoPoint{0.0, 1}), qHash(GeoPoint{-0.0, 1}));
    EXPECT_NE((GeoPoint{NAN, 1}), (GeoPoint{NAN, 1}));
    // The repeated point collapses into one entry, while {2, 1} stays separate because latitude
    // and longitude are not interchangeable.
    QSet<GeoPoint> set{GeoPoint{1, 2}, GeoPoint{1, 2}, GeoPoint{2, 1}};
    EXPECT_EQ(set.size(), 2);
    EXPECT_EQ((GeoPoint{55, 37.5}).toString(), QStringLiteral("GeoPoint(latitude: 55.0, longitude: 37.5)"));
    EXPECT_EQ(json::dump((GeoPoint{55, 37.5}).toJson()), QByteArray(R"({"latitude":55.0,"longitude":37.5})"));
}
