/*
 * Sends one check-in without a point through the repository and checks both directions: the exact
 * request body, then the check-in and daily counters read from the server's answer.
 */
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
    const CheckinResult result = awaitTask(repository.createCheckin(QStringLiteral("1"), 52.5219, 13.4132, true));

    const auto sent = requestsTo(QStringLiteral("/api/checkins"));
    ASSERT_EQ(sent.size(), 1);
    // Compared byte for byte, so key order counts and no key for the missing point may appear. The
    // chat id leaves as the text "1" and comes back as the number 1.
    EXPECT_EQ(sent[0].body, R"({"chat_id":"1","latitude":52.5219,"longitude":13.4132,"notify_chat":true})");

    EXPECT_EQ(result.checkin.userId(), 2);
    EXPECT_EQ(result.checkin.chatId(), 1);
    EXPECT_FALSE(result.checkin.pointId());
    EXPECT_EQ(result.counters, (DailyCheckins{1, 4, 5}));
}
