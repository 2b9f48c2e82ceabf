#include "data/repositories/checkin_repository_impl.h"

#include "repository_fixture.h"
#include "support/await_task.h"

using namespace zelmo;
using zelmo::test::awaitTask;

using CheckinRepositoryImplTest = zelmo::test::RepositoryTest;

TEST_F(CheckinRepositoryImplTest, ChecksInWithoutAPointAndHandsBackTheCheckinWithItsCounters)
{
    storeToken(server.issueToken(2));
    CheckinRepositoryImpl repository(api);
    const Json result = awaitTask(repository.createCheckin(QStringLiteral("1"), 52.5219, 13.4132, true));

    const auto sent = requestsTo(QStringLiteral("/api/checkins"));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].body, R"({"chat_id":"1","latitude":52.5219,"longitude":13.4132,"notify_chat":true})");

    ASSERT_TRUE(result.is_object());
    const Checkin checkin = Checkin::fromJson(result.at("checkin"));
    EXPECT_EQ(checkin.userId(), 2);
    EXPECT_EQ(checkin.chatId(), 1);
    EXPECT_FALSE(checkin.pointId());
    EXPECT_EQ(result.at("daily_count"), 1);
    EXPECT_EQ(result.at("remaining_free"), 4);
    EXPECT_EQ(result.at("daily_free_limit"), 5);

}

TEST_F(CheckinRepositoryImplTest, TodaysCountersAreWholeNumbersAndAnyOtherKindKeepsItsDefault)
{
    storeToken(server.issueToken(2));
    CheckinRepositoryImpl repository(api);
    const QString today = QStringLiteral("/api/checkins/today");
    server.respondOnce(today, 200, R"({"data":{"daily_count":2}})");
    EXPECT_EQ(awaitTask(repository.getDailyCheckinCount()), (DailyCheckins{2, 5, 5}));
    server.respondOnce(today, 200, R"({"daily_count":3.9,"remaining_free":null,"daily_free_limit":7})");
    EXPECT_EQ(awaitTask(repository.getDailyCheckinCount()), (DailyCheckins{3, 5, 7}));
    // The free count is not shown: it is not read at all.
    server.respondOnce(today, 200, R"({"daily_count":3.9,"remaining_free":2,"daily_free_limit":7})");
    EXPECT_EQ(awaitTask(repository.getDailyCheckinCount()), (DailyCheckins{3, 5, 7}));
    server.respondOnce(today, 200, R"({"data":{"daily_count":"2","remaining_free":{},"daily_free_limit":[7]}})");
    EXPECT_EQ(awaitTask(repository.getDailyCheckinCount()), (DailyCheckins{0, 5, 5}));
}
