/*
 * Runs the use cases for the map, territory and check-ins against repositories kept in memory.
 * Each double writes its calls down as text, so a test can compare order and arguments in one
 * list. Several of them suspend for a turn of the event loop before they answer, which exposes
 * overlapping requests and failures that arrive late. The tests drive each returned task to its
 * end with awaitTask, where an exception from the repository surfaces.
 */
#include "core/errors/app_exception.h"
#include "support/await_task.h"
#include "domain/usecases/checkin_usecase.h"
#include "domain/usecases/get_map_data_usecase.h"
#include "domain/usecases/manage_territory_usecase.h"

#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>
#include <QTimer>

#include <gtest/gtest.h>

using namespace zelmo;

namespace {
// Completes after a turn of the event loop, like a real request.
QCoro::Task<> laterTurn()
{
    // The timer lives in the coroutine's frame, so it lasts until the wait is over. Starting it
    // before the await is fine, because its timeout is delivered only once the event loop runs.
    QTimer t;
    t.setSingleShot(true);
    t.start(0);
    co_await t;
}

// Logs queries and tracks how many run at once. The count goes up before a query suspends and down
// after it resumes, so a second query started in between would raise maxInFlight to 2.
class RecordingMapRepository : public MapRepository {
public:
    QStringList calls;
    int inFlight = 0;
    int maxInFlight = 0;
    bool failChats = false;

    QCoro::Task<QList<Chat>> getChatsInBounds(GeoPoint ne, GeoPoint sw) override
    {
        calls << QStringLiteral("chats %1,%2 %3,%4")
                     .arg(ne.latitude)
                     .arg(ne.longitude)
                     .arg(sw.latitude)
                     .arg(sw.longitude);
        enter();
        co_await laterTurn();
        // Lowered before the possible throw, so a failed query does not stay counted as running.
        --inFlight;
        if (failChats)
            throw AppException(QStringLiteral("chats down"));
        co_return QList<Chat>{Chat(Chat::Data{.id = 1})};
    }
    QCoro::Task<QList<Point>> getPointsInBounds(GeoPoint, GeoPoint) override
    {
        calls << QStringLiteral("points");
        enter();
        co_await laterTurn();
        --inFlight;
        co_return QList<Point>{};
    }

private:
    void enter() { maxInFlight = std::max(maxInFlight, ++inFlight); }
};

// Answers the territory calls; the other methods return empty results just to complete the
// interface.
class RecordingChatRepository : public ChatRepository {
public:
    QStringList calls;
    bool fail = false;

    QCoro::Task<QList<Chat>> getUserChats() override { co_return {}; }
    QCoro::Task<ChatWithActions> getChatById(QString) override { co_return {}; }
    QCoro::Task<ChatWithActions> getChatByUsername(QString) override { co_return {}; }
    QCoro::Task<Chat> createChat(QString, QString, QString, double, double) override { co_return {}; }
    QCoro::Task<> joinChatAsMember(QString) override { co_return; }
    QCoro::Task<TerritoryData> getTerritoryData(QString ref) override
    {
        // Echoes the requested reference as the square's id, which lets a test see that the
        // reference arrived without a log entry.
        co_return TerritoryData{Chat(), {TerritorySquare(TerritorySquare::Data{.id = ref})}, {}};
    }
    QCoro::Task<> addSquare(QString ref, double lat, double lng) override
    {
        // Not a coroutine itself: it builds the log text at once and hands on the task made by
        // answer.
        return answer(QStringLiteral("add %1 %2 %3").arg(ref).arg(lat).arg(lng));
    }
    QCoro::Task<> attackSquare(QString ref, QString square) override
    {
        return answer(QStringLiteral("attack %1 %2").arg(ref, square));
    }
    QCoro::Task<> upgradeSquare(QString ref, QString square) override
    {
        return answer(QStringLiteral("upgrade %1 %2").arg(ref, square));
    }

private:
    // The text is taken by value because a coroutine keeps its own copy of such a parameter across
    // suspension.
    QCoro::Task<> answer(QString call)
    {
        calls << call;
        co_await laterTurn();
        // Fails only after the suspension, so the error travels through the awaited task and not
        // out of the call itself.
        if (fail)
            throw AppException(QStringLiteral("Not enough Vantles"));
    }
};

class RecordingCheckinRepository : public CheckinRepository {
public:
    QStringList calls;
    QCoro::Task<CheckinResult> createCheckin(QString chatId, double lat, double lng, bool notify) override
    {
        // The notify flag is logged as a number, so true ends the line with 1.
        calls << QStringLiteral("%1 %2 %3 %4").arg(chatId).arg(lat).arg(lng).arg(notify);
        co_return CheckinResult{Checkin(), DailyCheckins{1, 4, 5}};
    }
    QCoro::Task<DailyCheckins> getDailyCheckinCount() override { co_return DailyCheckins{}; }
};
}  // namespace

TEST(GetMapDataUsecase, AsksForChatsThenPointsOneAtATime)
{
    auto repo = std::make_shared<RecordingMapRepository>();
    GetMapDataUsecase usecase(repo);
    const MapData data = zelmo::test::awaitTask(usecase.execute(GeoPoint{2, 3}, GeoPoint{1, 2}));
    // The north-east corner comes first, then the south-west one; swapped corners would read
    // "chats 1,2 2,3".
    EXPECT_EQ(repo->calls, (QStringList{"chats 2,3 1,2", "points"}));
    EXPECT_EQ(repo->maxInFlight, 1);
    EXPECT_EQ(data.chats.size(), 1);
    EXPECT_TRUE(data.points.isEmpty());
}

TEST(GetMapDataUsecase, FailedChatQueryStopsBeforePoints)
{
    auto repo = std::make_shared<RecordingMapRepository>();
    repo->failChats = true;
    GetMapDataUsecase usecase(repo);
    // Written as try and catch because the message must arrive unchanged too; reaching the line
    // after the await counts as a failure.
    try {
        zelmo::test::awaitTask(usecase.execute(GeoPoint{2, 3}, GeoPoint{1, 2}));
        ADD_FAILURE() << "no failure";
    } catch (const AppException& e) {
        EXPECT_EQ(e.message(), QStringLiteral("chats down"));
    }
    EXPECT_EQ(repo->calls.size(), 1);
}

TEST(GetMapDataUsecase, SurvivesTheUsecaseGoingAway)
{
    auto repo = std::make_shared<RecordingMapRepository>();
    auto usecase = std::make_unique<GetMapDataUsecase>(repo);
    // A QCoro task starts running when it is called, so the chat query is already waiting here.
    // The use case and the test's own handle to the repository then go away, and the points query
    // still has to be made. The running task must therefore own a share of the repository and not
    // reach it through the use case.
    auto task = usecase->execute(GeoPoint{}, GeoPoint{});
    usecase.reset();
    repo.reset();
    const MapData data = zelmo::test::awaitTask(std::move(task));
    EXPECT_EQ(data.chats.size(), 1);
}

TEST(ManageTerritoryUsecase, ForwardsChangesAndPassesFailuresThrough)
{
    auto repo = std::make_shared<RecordingChatRepository>();
    ManageTerritoryUsecase usecase(repo);
    zelmo::test::awaitTask(usecase.attackSquare(QStringLiteral("7"), QStringLiteral("5")));
    zelmo::test::awaitTask(usecase.upgradeSquare(QStringLiteral("park"), QStringLiteral("6")));
    // The coordinates are printed in their shortest form, and both have exact binary values, so
    // the log text is predictable.
    zelmo::test::awaitTask(usecase.addSquare(QStringLiteral("7"), 55.5, 37.25));
    EXPECT_EQ(repo->calls, (QStringList{"attack 7 5", "upgrade park 6", "add 7 55.5 37.25"}));
    EXPECT_EQ(zelmo::test::awaitTask(usecase.getTerritoryData(QStringLiteral("7"))).squares.at(0).id(),
              QStringLiteral("7"));

    // Set only after the successful calls, so the same attack that passed above now has to throw.
    repo->fail = true;
    EXPECT_THROW(zelmo::test::awaitTask(usecase.attackSquare(QStringLiteral("7"), QStringLiteral("5"))), AppException);
}

TEST(CheckinUsecase, ForwardsWithoutAPoint)
{
    auto repo = std::make_shared<RecordingCheckinRepository>();
    CheckinUsecase usecase(repo);
    EXPECT_EQ(
        zelmo::test::awaitTask(usecase.performCheckin(QStringLiteral("12"), 55.5, 37.5, true)).counters.dailyCount, 1);
    // The log shows that the chat id, the position and the notify flag are passed on in that
    // order, nothing else.
    EXPECT_EQ(repo->calls, QStringList{"12 55.5 37.5 1"});
}
