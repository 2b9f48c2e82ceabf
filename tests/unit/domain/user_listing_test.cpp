// People lists read their answers leniently: a field of another kind counts as missing.
#include "domain/entities/user_listing.h"

#include <gtest/gtest.h>

using namespace zelmo;

TEST(UserListing, FieldsOfAnotherKindCountAsMissing)
{
    const Json good = Json::parse(R"({"id": 7.9, "user_id": 3, "score": 12.5, "username": "bob", "name": "Bob",
                                      "avatar_emoji": "🙂", "avatar_color": "#112233"})");
    const FoundUser u = FoundUser::fromJson(good);
    EXPECT_EQ(u.id, 7);
    EXPECT_EQ(u.username, QStringLiteral("bob"));
    EXPECT_EQ(u.name, QStringLiteral("Bob"));
    EXPECT_EQ(u.avatarEmoji, QStringLiteral("🙂"));
    EXPECT_EQ(u.avatarColor, QStringLiteral("#112233"));
    const LeaderboardEntry e = LeaderboardEntry::fromJson(good);
    EXPECT_EQ(e.userId, 3);
    EXPECT_EQ(e.score, 12);
    EXPECT_EQ(e.username, QStringLiteral("bob"));

    // The first text gives every field a wrong kind; the rest are an empty object and values that
    // are no object at all, which must not throw either.
    for (const char* text : {R"({"id": "7", "user_id": "3", "score": "9", "username": 5, "name": null,
                                 "avatar_emoji": [], "avatar_color": {}})",
                             R"({})", R"([1, 2])", R"("bob")", R"(null)"}) {
        const Json bad = Json::parse(text);
        const FoundUser missing = FoundUser::fromJson(bad);
        // Here absence is an empty optional, the id included.
        EXPECT_FALSE(missing.id || missing.username || missing.name || missing.avatarEmoji || missing.avatarColor)
            << text;
        const LeaderboardEntry none = LeaderboardEntry::fromJson(bad);
        EXPECT_FALSE(none.userId || none.username || none.name || none.avatarEmoji || none.avatarColor) << text;
        // A score has no absent state and falls back to 0, as the points of an event do.
        EXPECT_EQ(none.score, 0) << text;
        const ReputationEvent r = ReputationEvent::fromJson(bad);
        EXPECT_EQ(r.points, 0) << text;
        EXPECT_TRUE(r.eventType.isEmpty() && r.chatName.isEmpty() && !r.createdAt) << text;
    }
}

TEST(UserListing, ReputationEventsTruncateThePointsAndKeepTheTimeAsSent)
{
    const ReputationEvent r = ReputationEvent::fromJson(Json::parse(
        R"({"points": -3.7, "event_type": "checkin", "chat_name": "Old Town", "created_at": "2024-06-01T12:00:00Z"})"));
    EXPECT_EQ(r.points, -3);
    EXPECT_EQ(r.eventType, QStringLiteral("checkin"));
    EXPECT_EQ(r.chatName, QStringLiteral("Old Town"));
    EXPECT_EQ(r.createdAt, QStringLiteral("2024-06-01T12:00:00Z"));
    // An unreadable entry still yields an event with default values, so the list keeps its length
    // of two.
    EXPECT_EQ(readEach<ReputationEvent>({Json::parse(R"({"points": 5})"), Json()}).size(), 2);
}

TEST(UserListing, ReputationSummaryDefaultsToNeutralAndFailsOnAnUnreadableEntry)
{
    // Scores are truncated here as well: 140.9 reads as 140 and 99.5 as 99.
    const ReputationSummary s = ReputationSummary::fromJson(Json::parse(
        R"({"global_score": 140.9, "history": [{"date": "2026-01-01T00:00:00Z", "score": 120}, {"date": "2026-02-01T00:00:00Z", "score": 99.5}]})"));
    EXPECT_EQ(s.globalScore, 140);
    ASSERT_EQ(s.history.size(), 2);
    EXPECT_EQ(s.history[0].date, DateTime::utc(2026, 1, 1));
    EXPECT_EQ(s.history[1].score, 99);

    // An explicit null counts as missing for both fields, giving the score 100 and an empty
    // history.
    const ReputationSummary empty =
        ReputationSummary::fromJson(Json::parse(R"({"global_score": null, "history": null})"));
    EXPECT_EQ(empty.globalScore, 100);
    EXPECT_TRUE(empty.history.isEmpty());

    // Unlike the lists above, a summary is strict: a history entry without a date, a numeric date
    // or a score given as text fails the whole reading.
    for (const char* text :
         {R"({"history": [{"score": 1}]})", R"({"history": [{"date": 5, "score": 1}]})", R"({"global_score": "high"})"})
        EXPECT_ANY_THROW(ReputationSummary::fromJson(Json::parse(text))) << text;
}
