/*
 * Checks how the point, user and wallet entities are read from JSON, written back, compared and
 * copied. Most tests start from a minimal valid object and lay a small patch over it, so that one
 * field at a time decides the outcome. Reading strictness differs between the entities and even
 * between fields: some numbers are truncated toward zero, others are refused with a TypeError.
 * Round trips compare whole objects, and where a form loses something the test adjusts a copy of
 * the data to show that nothing else was lost.
 */
#include "core/errors/value_errors.h"
#include "core/time/clock.h"
#include "domain/entities/point.h"
#include "domain/entities/user.h"
#include "domain/entities/wallet.h"

#include <gtest/gtest.h>

using namespace zelmo;

namespace {
// Serves as "now" for the one test that reads a point without times.
const DateTime kPointNow = DateTime::utc(2024, 6, 1, 12);

// Latitude is a whole number here on purpose: it must still read as the double 55.0.
Json minimalPoint()
{
    return Json::parse(R"({"id": 1, "name": "Cafe", "description": "", "latitude": 55, "longitude": 37.5,
                           "chat_id": 7, "owner_id": 3})");
}

Json minimalUser()
{
    return Json::parse(R"({"id": 1, "email": "a@b.c", "created_at": 0, "updated_at": 1000})");
}
}  // namespace

TEST(Point, MinimalServerObjectGetsTheDefaults)
{
    // The clock has to stay fixed while fromJson runs, because a point without created_at and
    // placed_at takes both from it.
    ScopedFixedClock clock(kPointNow);
    const Point p = Point::fromJson(minimalPoint());
    EXPECT_EQ(p.category(), QStringLiteral("custom"));
    EXPECT_EQ(p.emoji(), QStringLiteral("📍"));
    EXPECT_EQ(p.color(), QStringLiteral("#FF5722"));
    EXPECT_EQ(p.status(), QStringLiteral("active"));
    EXPECT_EQ(p.latitude(), 55.0);
    EXPECT_EQ(p.rating(), 0.0);
    EXPECT_EQ(p.checkinCount(), 0);
    EXPECT_TRUE(p.contacts().isEmpty() && p.tags().isEmpty());
    EXPECT_FALSE(p.autoRenew() || p.isFavorited());
    EXPECT_EQ(p.monthlyCost(), 1);
    EXPECT_EQ(p.favoritesCount(), 0);
    // These are optionals, so each operand asks whether a value is present; an empty string would
    // count as present and fail the check.
    EXPECT_FALSE(p.chatName() || p.chatIcon() || p.chatColor() || p.chatUsername() || p.expiresAt());
    EXPECT_EQ(p.createdAt(), kPointNow.toLocal());
    EXPECT_EQ(p.placedAt(), kPointNow.toLocal());
}

TEST(Point, KindsTagsAndContacts)
{
    auto read = [](const char* patch) {
        Json j = minimalPoint();
        // Replaces whole top-level keys, so a null in the patch stays in the object as null
        // instead of removing the key.
        j.update(Json::parse(patch));
        return Point::fromJson(j);
    };
    EXPECT_THROW(read(R"({"latitude": "55"})"), TypeError);
    EXPECT_THROW(read(R"({"description": null})"), TypeError);
    EXPECT_FALSE(read(R"({"phone": null})").phone());
    EXPECT_EQ(read(R"({"rating": 4})").rating(), 4.0);
    // Tags are turned into text whatever their kind, 7 becoming "7" and null "null", while a
    // user's badges refuse anything but strings.
    EXPECT_EQ(read(R"({"tags": ["a", 7, null]})").tags(), (QStringList{"a", "7", "null"}));
    EXPECT_THROW(read(R"({"contacts": [{"type": "phone"}]})"), TypeError);
    EXPECT_THROW(read(R"({"chat": "x"})"), TypeError);
    const Point p = read(R"({"contacts": [{"type": "phone", "value": "+1"}]})");
    // A contact must carry its value, but a missing label reads as empty and is written out as "".
    EXPECT_EQ(p.contacts()[0].label(), QString());
    EXPECT_EQ(p.contacts()[0].toJson()["label"], "");
}

TEST(Point, StoreRoundTripKeepsWhatScreensShow)
{
    Json j = minimalPoint();
    // The negative placed_at is a moment 1.5 seconds before the epoch and must be written back as
    // the same number.
    j.update(Json::parse(R"({"created_at": "2024-05-01T10:00:00Z", "placed_at": -1500, "renewal_cost": 5,
        "days_until_deletion": 3, "chat": {"name": "Park", "icon": "🌳", "color": null}, "is_favorited": true,
        "favorites_count": 4, "tags": ["x"], "expires_at": null})"));
    const Point p = Point::fromJson(j);
    EXPECT_TRUE(p.createdAt().isUtc());
    const Json stored = p.toJson();
    EXPECT_EQ(stored["placed_at"], -1500);
    EXPECT_TRUE(stored["expires_at"].is_null());
    const Point back = Point::fromJson(stored);
    EXPECT_NE(back, p);  // the UTC creation time comes back local
    EXPECT_TRUE(back.createdAt().isAtSameMomentAs(p.createdAt()));
    EXPECT_EQ(back.renewalCost(), 5);
    EXPECT_EQ(back.daysUntilDeletion(), 3);
    EXPECT_EQ(back.chatName(), QStringLiteral("Park"));
    EXPECT_FALSE(back.chatColor());
    EXPECT_TRUE(back.isFavorited());
    EXPECT_EQ(back.favoritesCount(), 4);
    // Converting just the creation time to local makes the two points equal, so the UTC flag is
    // the whole difference. Equal points must also hash alike.
    Point::Data local = p.data();
    local.createdAt = local.createdAt.toLocal();
    EXPECT_EQ(back, Point(local));
    EXPECT_EQ(qHash(back), qHash(Point(local)));
}

TEST(Point, CopyWithChangesOnlyFavourites)
{
    const Point p = Point::fromJson(minimalPoint());
    EXPECT_EQ(p.copyWith(std::nullopt), p);
    const Point f = p.copyWith(true, 5);
    EXPECT_TRUE(f.isFavorited());
    EXPECT_EQ(f.favoritesCount(), 5);
    // False and 0 are real values, not "keep the old one", so they undo the earlier change and
    // lead back to p.
    EXPECT_EQ(f.copyWith(false, 0), p);
}

TEST(User, MinimalObjectAndStrictKinds)
{
    const User u = User::fromJson(minimalUser());
    EXPECT_FALSE(u.name() || u.avatarUrl() || u.bio() || u.status() || u.username() || u.lastViolation());
    EXPECT_EQ(u.reputationScore(), 100);
    EXPECT_EQ(u.trustLevel(), 3);
    EXPECT_TRUE(u.badges().isEmpty());
    EXPECT_EQ(u.balance(), 0);
    EXPECT_EQ(u.language(), QStringLiteral("en"));
    EXPECT_FALSE(u.createdAt().isUtc());

    auto read = [](const char* patch) {
        Json j = minimalUser();
        j.update(Json::parse(patch));
        return User::fromJson(j);
    };
    EXPECT_EQ(read(R"({"language": null})").language(), QStringLiteral("en"));
    // Truncation goes toward zero: 12.9 gives 12 and -3.7 gives -3, where rounding down would give
    // -4.
    EXPECT_EQ(read(R"({"balance": 12.9})").balance(), 12);
    EXPECT_EQ(read(R"({"balance": -3.7})").balance(), -3);
    // An id must be an integer in the JSON itself; even 5.0 is refused, although a wallet accepts
    // 3.0 as its user_id.
    EXPECT_THROW(read(R"({"id": 5.0})"), TypeError);
    EXPECT_THROW(read(R"({"reputation_score": "100"})"), TypeError);
    EXPECT_THROW(read(R"({"badges": ["a", 1]})"), TypeError);
    // A null time fails with a different error type from the wrong kinds above, so a handler for
    // TypeError alone would not be checked by this line.
    EXPECT_THROW(read(R"({"created_at": null})"), UnimplementedError);
}

// Another user is seen through their public card: without their e-mail, wallet, language or times,
// which only the signed-in user's own record must carry.
TEST(User, AnotherUsersCardReadsWithoutTheirPrivateFields)
{
    const Json card = Json::parse(R"({"id": 7, "name": "Ann", "username": "ann", "avatar_emoji": "🦊",
                                      "reputation_score": 140})");
    // The same card fails as a full record, which shows that only fromCard tolerates the absent
    // fields.
    EXPECT_THROW(User::fromJson(card), TypeError);
    const User u = User::fromCard(card);
    EXPECT_EQ(u.id(), 7);
    EXPECT_EQ(u.name(), QStringLiteral("Ann"));
    EXPECT_EQ(u.username(), QStringLiteral("ann"));
    EXPECT_EQ(u.reputationScore(), 140);
    EXPECT_TRUE(u.email().isEmpty());
    EXPECT_EQ(u.balance(), 0);
    // What a card does carry is read as strictly as a whole record.
    EXPECT_EQ(User::fromCard(minimalUser()), User::fromJson(minimalUser()));
    // Each patch spoils one field. The kinds of error may differ, as unreadable text in a time is
    // not a wrong type, so any exception will do.
    for (const char* patch : {R"({"id": "7"})", R"({"email": 5})", R"({"name": 1})", R"({"created_at": "soon"})"}) {
        Json j = card;
        j.update(Json::parse(patch));
        EXPECT_ANY_THROW(User::fromCard(j)) << patch;
    }
}

TEST(User, CachedFormRoundTripsExceptBalance)
{
    Json j = minimalUser();
    j.update(Json::parse(R"({"name": "Ann", "badges": ["b", "a"], "last_violation": "2024-05-01T10:00:00.123456Z",
                             "balance": 50})"));
    const User u = User::fromJson(j);
    const Json cached = u.toJson();
    EXPECT_FALSE(cached.contains("balance"));
    // The expected texts hold only in a time zone that is two hours ahead of UTC in May 2024 and
    // one hour ahead in January 1970. Microseconds survive, and a time without them gets three
    // digits.
    EXPECT_EQ(cached["last_violation"], "2024-05-01T12:00:00.123456");
    EXPECT_EQ(cached["created_at"], "1970-01-01T01:00:00.000");
    const User back = User::fromJson(cached);
    EXPECT_NE(back, u);
    // Balance is left out of the cached form and reads back as 0; with it zeroed here, the rest
    // must match exactly.
    User::Data noBalance = u.data();
    noBalance.balance = 0;
    EXPECT_EQ(back, User(noBalance));

    EXPECT_EQ(u.copyWith({}), u);
    // The bio was absent before, so this tells an empty text that was set from a field left
    // unchanged.
    EXPECT_EQ(u.copyWith({.bio = QString()}).bio(), QString());
    // The same badges in another order make a different user.
    User::Data swapped = u.data();
    swapped.badges = {QStringLiteral("a"), QStringLiteral("b")};
    EXPECT_NE(User(swapped), u);
}

TEST(Wallet, ReadsTruncatesAndKeepsZone)
{
    // Numbers with a fraction are accepted throughout a wallet: 3.0 reads as 3 and 150.9 as 150.
    const Wallet w =
        Wallet::fromJson(Json::parse(R"({"user_id": 3.0, "balance": 150.9, "updated_at": "2024-05-01T10:00:00Z"})"));
    EXPECT_EQ(w.userId(), 3);
    EXPECT_EQ(w.balance(), 150);
    EXPECT_TRUE(w.updatedAt().isUtc());
    EXPECT_EQ(Wallet::fromJson(Json::parse(R"({"user_id": 3, "balance": -2.5, "updated_at": "2024-05-01T10:00:00"})"))
                  .balance(),
              -2);
    // A time without a zone mark reads as local, one ending in Z stays UTC. The missing balance
    // does not stop the reading.
    EXPECT_FALSE(
        Wallet::fromJson(Json::parse(R"({"user_id": 3, "updated_at": "2024-05-01T10:00:00"})")).updatedAt().isUtc());
    EXPECT_THROW(Wallet::fromJson(Json::parse(R"({"user_id": 3, "updated_at": null})")), TypeError);
    EXPECT_THROW(Wallet::fromJson(Json::parse(R"({"user_id": 3, "updated_at": 1000})")), TypeError);
    // The time is read as text but written as milliseconds since the epoch, and the balance is
    // written already truncated.
    EXPECT_EQ(w.toJson(), Json::parse(R"({"user_id": 3, "balance": 150, "updated_at": 1714557600000})"));
    const Wallet richer = w.copyWith(500);
    EXPECT_EQ(richer.updatedAt(), w.updatedAt());
    EXPECT_NE(richer, w);
    EXPECT_EQ(w.copyWith(std::nullopt), w);
}

TEST(WalletTransaction, DefaultsAndKinds)
{
    // Type and description are left out and must read as empty texts, while the amount is held to
    // being a number.
    const WalletTransaction t = WalletTransaction::fromJson(Json::parse(
        R"({"id": 1, "user_id": 2, "amount": -30, "timestamp": "2024-05-01T10:00:00Z", "related_entity_id": 17.0})"));
    EXPECT_EQ(t.type(), QString());
    EXPECT_EQ(t.description(), QString());
    EXPECT_EQ(t.relatedEntityId(), 17);
    EXPECT_THROW(WalletTransaction::fromJson(
                     Json::parse(R"({"id": 1, "user_id": 2, "amount": "5", "timestamp": "2024-05-01T10:00:00Z"})")),
                 TypeError);
}
