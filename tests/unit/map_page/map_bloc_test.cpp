/*
 * Feeds load, reload and delete cases to a MapBloc that works on a real store and a scripted
 * repository, then compares the states it emits. A test queues an answer for a rectangle, adds the
 * event and drains the event loop; the bloc shows what it has in memory or in the cached row, asks
 * the repository, merges the answer and writes the row. A listener turns each emitted state into a
 * short text in a shared list, so both the content and the number of emissions can be checked.
 * Every load needs its own queued answer, because the fake takes one per call.
 */
#include "core/async/completer.h"
#include "core/errors/app_exception.h"
#include "domain/repositories/map_repository.h"
#include "domain/usecases/get_map_data_usecase.h"
#include "presentation/bloc/map/map_bloc.h"
#include "support/await_task.h"
#include "support/event_loop.h"
#include "unit/store/store_fixture.h"

#include <gtest/gtest.h>

#include <deque>

using namespace zelmo;
using zelmo::test::drainEvents;
using zelmo::test::waitUntil;

namespace {

// Update time and member count are the two values that decide whether a held chat is replaced, so
// both can be set here. A test that wants a changed count passes something other than 3.
Chat chat(qint64 id, qint64 updatedMs, QString name = {}, qint64 members = 3)
{
    Chat::Data d = test::makeChat(id, updatedMs, std::move(name)).data();
    d.memberCount = members;
    return Chat(std::move(d));
}

Point point(qint64 id, QString name = {})
{
    Point::Data d = test::makePoint(id, 1000, false).data();
    // An empty name leaves the one that makePoint gave.
    if (!name.isEmpty())
        d.name = std::move(name);
    return Point(std::move(d));
}

// One scripted server answer for one rectangle; a gate holds it back until released.
struct Answer {
    QList<Chat> chats;
    QList<Point> points;
    // When set, the call throws with this text and the two lists are not used.
    std::optional<QString> failure;
    std::shared_ptr<Completer<bool>> gate;
};

// North-east comes first, as in the repository's calls. The key tells apart rectangles that share
// a cached row, so each can have its own script.
QString areaKey(const GeoPoint& ne, const GeoPoint& sw)
{
    return ne.toString() + sw.toString();
}

class FakeMapRepository : public MapRepository {
public:
    // Answers by rectangle (north-east, south-west as the repository receives them).
    QHash<QString, std::deque<Answer>> answers;
    QList<QPair<GeoPoint, GeoPoint>> chatCalls;  // (north-east, south-west)

    QCoro::Task<QList<Chat>> getChatsInBounds(GeoPoint northEast, GeoPoint southWest) override
    {
        chatCalls.append({northEast, southWest});
        const QString key = areaKey(northEast, southWest);
        // Copied and removed before the wait on the gate. A second load of the same rectangle can
        // then take the next answer while this one is held, and nothing refers into the queue
        // across the suspension. The queue must not be empty here.
        Answer a = answers[key].front();
        answers[key].pop_front();
        if (a.gate)
            co_await a.gate->future();
        if (a.failure)
            throw AppException(*a.failure);
        // Set aside for getPointsInBounds, which has no script of its own. The points become
        // available only once the chats of the same answer are through the gate and have not
        // failed.
        m_points[key] = a.points;
        co_return a.chats;
    }
    QCoro::Task<QList<Point>> getPointsInBounds(GeoPoint northEast, GeoPoint southWest) override
    {
        // A rectangle that has had no successful chats call gives an empty list.
        co_return m_points.value(areaKey(northEast, southWest));
    }

private:
    QHash<QString, QList<Point>> m_points;
};

// Two rectangles far apart, in the order the map sends them: south-west, north-east.
const GeoPoint kSwA{40.7128, -74.006}, kNeA{40.7228, -73.996};
const GeoPoint kSwB{52.51, 13.40}, kNeB{52.53, 13.42};

class MapBlocTest : public test::StoreTest {
protected:
    std::shared_ptr<FakeMapRepository> repo = std::make_shared<FakeMapRepository>();
    std::shared_ptr<MapBloc> bloc;
    // One entry per emission, equal ones included, so a repeated state shows up as a repeated
    // text.
    QStringList seen;
    Subscription sub;

    void SetUp() override
    {
        // Runs first because the bloc built below is given the store.
        StoreTest::SetUp();
        bloc = std::make_shared<MapBloc>(std::make_shared<GetMapDataUsecase>(repo), store);
        // The initial state does not appear in the list: the first load of an empty map starts it
        // with "loading".
        sub = bloc->listen([this](const MapState& s) { seen << describe(s); });
    }
    void TearDown() override { bloc->close(); }

    // Chats come before points, each in the order the state holds them, so the text also shows
    // where a merge put new entries. Chats Alpha and Beta with point Cafe give "Alpha,Beta,Cafe".
    static QString describe(const MapState& s)
    {
        if (std::holds_alternative<MapLoading>(s))
            return QStringLiteral("loading");
        if (const auto* e = std::get_if<MapError>(&s))
            return QStringLiteral("error:") + e->message;
        if (const auto* l = std::get_if<MapLoaded>(&s)) {
            QStringList names;
            for (const Chat& c : l->chats)
                names << c.name();
            for (const Point& p : l->points)
                names << p.name();
            return names.join(QLatin1Char(','));
        }
        return QStringLiteral("initial");
    }

    // Takes the corners in the map's order, south-west first, and swaps them for the key. The
    // order of Answer's fields matters to callers: chats, points, failure, gate, with {} for none.
    void answer(const GeoPoint& sw, const GeoPoint& ne, Answer a)
    {
        repo->answers[areaKey(ne, sw)].push_back(std::move(a));
    }
    void load(const GeoPoint& sw, const GeoPoint& ne) { bloc->add(LoadMapDataEvent(sw, ne)); }
    // The store's key for the cached row. It rounds the corners to hundredths, so it is coarser
    // than areaKey.
    QString keyOf(const GeoPoint& sw, const GeoPoint& ne) const
    {
        return LocalDatabase::mapBoundsKey(sw.latitude, sw.longitude, ne.latitude, ne.longitude);
    }
};

}  // namespace

TEST_F(MapBlocTest, FirstLoadWithoutCacheShowsLoadingThenTheAnswerAndWritesTheRow)
{
    answer(kSwA, kNeA, {{chat(1, 2000, QStringLiteral("Alpha"))}, {point(10, QStringLiteral("Cafe"))}, {}, {}});
    load(kSwA, kNeA);
    drainEvents();
    EXPECT_EQ(seen, (QStringList{QStringLiteral("loading"), QStringLiteral("Alpha,Cafe")}));
    ASSERT_EQ(repo->chatCalls.size(), 1);
    EXPECT_EQ(repo->chatCalls.first().first, kNeA) << "the use case takes the north-east corner first";
    EXPECT_EQ(repo->chatCalls.first().second, kSwA);
    const auto& loaded = std::get<MapLoaded>(bloc->state());
    EXPECT_EQ(loaded.bounds.southwest, kSwA);
    EXPECT_EQ(loaded.bounds.northeast, kNeA);

    // Read from the store directly, to show that the answer was saved and not only displayed.
    const auto row = run(store.getMapCache(keyOf(kSwA, kNeA)));
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(row->chats.size(), 1);
    EXPECT_EQ(row->points.size(), 1);
}

TEST_F(MapBlocTest, CachedRowShowsAtOnceAndAnEqualAnswerEmitsNothingMore)
{
    // Only the store has the data at this point; the bloc has loaded nothing, so the first
    // emission has to come from the row.
    run(store.setMapCache(keyOf(kSwA, kNeA), {chat(1, 2000, QStringLiteral("Alpha"))},
                          {point(10, QStringLiteral("Cafe"))}));
    // A second rectangle rounding to the same hundredths shares the row.
    const GeoPoint sw{40.7149, -74.0053}, ne{40.7151, -73.9951};
    // To hundredths, both south-west corners give 40.71 and -74.01, and both north-east corners
    // give 40.72 and -74.00.
    ASSERT_EQ(keyOf(sw, ne), keyOf(kSwA, kNeA));
    answer(sw, ne, {{chat(1, 2000, QStringLiteral("Alpha"))}, {point(10, QStringLiteral("Cafe"))}, {}, {}});
    load(sw, ne);
    drainEvents();
    EXPECT_EQ(seen, QStringList{QStringLiteral("Alpha,Cafe")}) << "one emission: the cache, then an unchanged answer";

    // A new point in the next answer is a change: memory answers first, then the merge.
    answer(sw, ne, {{chat(1, 2000, QStringLiteral("Alpha"))}, {point(11, QStringLiteral("Deli"))}, {}, {}});
    load(sw, ne);
    drainEvents();
    // The list was not cleared, so its first entry belongs to the first load. The second load adds
    // the other two: Cafe from memory, then Cafe and Deli after the merge, since Cafe stays
    // although the new answer lacks it.
    EXPECT_EQ(seen, (QStringList{QStringLiteral("Alpha,Cafe"), QStringLiteral("Alpha,Cafe"),
                                 QStringLiteral("Alpha,Cafe,Deli")}));
    const auto row = run(store.getMapCache(keyOf(sw, ne)));
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(row->points.size(), 1) << "the row keeps the last answer, not everything held";
}

TEST_F(MapBlocTest, ChatsAreReplacedOnlyForANewUpdateTimeOrMemberCountAndNothingIsRemoved)
{
    // The answered chat is called Renamed in all three cases, so the name alone shows whether it
    // replaced Alpha. The first case proves that a new name by itself is not enough.
    struct Case {
        const char* what;
        Chat answered;
        QString expected;
    } cases[] = {
        {"renamed, same time and members: kept", chat(1, 2000, QStringLiteral("Renamed")),
         QStringLiteral("Alpha,Cafe")},
        {"new update time: replaced", chat(1, 3000, QStringLiteral("Renamed")), QStringLiteral("Renamed,Cafe")},
        {"new member count: replaced", chat(1, 2000, QStringLiteral("Renamed"), 4), QStringLiteral("Renamed,Cafe")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        run(store.clearAll());  // no cache row from the case before
        // A bloc of its own for each case, because one that had already loaded would still hold
        // the chat of the case before. The fixture's listener does not hear it, so the final state
        // is read directly below.
        auto b = std::make_shared<MapBloc>(std::make_shared<GetMapDataUsecase>(repo), store);
        // Both answers are queued before the first load; the two loads take them in this order.
        answer(kSwA, kNeA, {{chat(1, 2000, QStringLiteral("Alpha"))}, {point(10, QStringLiteral("Cafe"))}, {}, {}});
        // The second answer also changes the point and drops nothing: points are never replaced.
        answer(kSwA, kNeA, {{c.answered}, {point(10, QStringLiteral("Cafe v2"))}, {}, {}});
        b->add(LoadMapDataEvent(kSwA, kNeA));
        drainEvents();
        b->add(LoadMapDataEvent(kSwA, kNeA));
        drainEvents();
        EXPECT_EQ(describe(b->state()), c.expected);
        b->close();
    }
}

TEST_F(MapBlocTest, FailuresShowAnErrorOnlyWhileNothingIsShown)
{
    answer(kSwA, kNeA, {{}, {}, QStringLiteral("offline"), {}});
    load(kSwA, kNeA);
    drainEvents();
    EXPECT_EQ(seen, (QStringList{QStringLiteral("loading"), QStringLiteral("error:offline")}));

    seen.clear();
    answer(kSwA, kNeA, {{chat(1, 2000, QStringLiteral("Alpha"))}, {}, {}, {}});
    // The error left nothing on the map, so this load goes through "loading" again instead of
    // answering from memory.
    load(kSwA, kNeA);
    drainEvents();
    EXPECT_EQ(seen, (QStringList{QStringLiteral("loading"), QStringLiteral("Alpha")}));

    seen.clear();
    // The far rectangle has no cached row and its request fails, so Alpha can only come from the
    // bloc's memory.
    answer(kSwB, kNeB, {{}, {}, QStringLiteral("offline"), {}});
    load(kSwB, kNeB);
    drainEvents();
    EXPECT_EQ(seen, QStringList{QStringLiteral("Alpha")}) << "memory answers; the failure after it is silent";
    EXPECT_TRUE(std::holds_alternative<MapLoaded>(bloc->state()));
}

TEST_F(MapBlocTest, MemoryAnswersFarAreasAndOverlappingLoadsMergeInArrivalOrder)
{
    // A row for the far area that must not be read once memory holds something.
    run(store.setMapCache(keyOf(kSwB, kNeB), {chat(9, 1000, QStringLiteral("Stale"))}, {}));
    auto gateA = std::make_shared<Completer<bool>>();
    auto gateB = std::make_shared<Completer<bool>>();
    // Has no gate, so memory holds Alpha before the two overlapping loads begin.
    answer(kSwA, kNeA, {{chat(1, 2000, QStringLiteral("Alpha"))}, {}, {}, {}});
    load(kSwA, kNeA);
    drainEvents();
    seen.clear();

    // Each answer has its own gate, so the test can start the loads in the order A, B and finish
    // them in the order B, A.
    answer(kSwA, kNeA, {{chat(2, 2000, QStringLiteral("Beta"))}, {}, {}, gateA});
    answer(kSwB, kNeB, {{chat(3, 2000, QStringLiteral("Gamma"))}, {point(30, QStringLiteral("Kiosk"))}, {}, gateB});
    load(kSwA, kNeA);
    load(kSwB, kNeB);
    drainEvents();
    EXPECT_EQ(seen, (QStringList{QStringLiteral("Alpha"), QStringLiteral("Alpha")}))
        << "both answered from memory at once";

    gateB->complete(true);  // the later load answers first
    drainEvents();
    gateA->complete(true);
    drainEvents();
    // Skips the two emissions from memory. Gamma stands before Beta because its answer arrived
    // first, and Kiosk comes last only because points are listed after chats.
    EXPECT_EQ(seen.mid(2),
              (QStringList{QStringLiteral("Alpha,Gamma,Kiosk"), QStringLiteral("Alpha,Gamma,Beta,Kiosk")}));
    // The load of the first rectangle finished last, so the final state has its corners although
    // the other load was started later.
    const auto& loaded = std::get<MapLoaded>(bloc->state());
    EXPECT_EQ(loaded.bounds.southwest, kSwA) << "each emission carries its own load's rectangle";
    const auto row = run(store.getMapCache(keyOf(kSwB, kNeB)));
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(row->chats.at(0).name(), QStringLiteral("Gamma")) << "the far row now holds its own answer";
}

TEST_F(MapBlocTest, ADeletedPointLeavesTheOpenMapAndTheCachedAreas)
{
    answer(kSwA, kNeA,
           {{chat(1, 2000, QStringLiteral("Alpha"))},
            {point(10, QStringLiteral("Cafe")), point(11, QStringLiteral("Deli"))},
            {},
            {}});
    load(kSwA, kNeA);
    drainEvents();
    ASSERT_EQ(seen.last(), QStringLiteral("Alpha,Cafe,Deli"));
    // The deletion goes to the store and no event is added to the bloc, so the new state shows
    // that the bloc follows the store's deletions.
    run(store.deletePointById(10));
    drainEvents();
    EXPECT_EQ(seen.last(), QStringLiteral("Alpha,Deli")) << "the pin goes at once";
    const auto row = run(store.getMapCache(keyOf(kSwA, kNeA)));
    ASSERT_TRUE(row.has_value());
    ASSERT_EQ(row->points.size(), 1) << "a new map does not show it from the cache either";
    EXPECT_EQ(row->points.at(0).id(), 11);

    // A point the map never held changes nothing.
    const int before = int(seen.size());
    run(store.deletePointById(99));
    drainEvents();
    EXPECT_EQ(seen.size(), before);
}

// A territory reload answered after sign-out leaves the next account's store without the area.
TEST_F(MapBlocTest, ATerritoryReloadAnsweredAfterSignOutIsNotCached)
{
    // Holds the answer back until the store has been cleared, so that the reload begins before the
    // sign-out and ends after it.
    auto gate = std::make_shared<Completer<bool>>();
    answer(kSwA, kNeA, {{chat(1, 2000, QStringLiteral("Alpha"))}, {point(10, QStringLiteral("Cafe"))}, {}, gate});
    bloc->add(ReloadMapTerritoryEvent(kSwA, kNeA, {1}));
    drainEvents();
    run(store.clearAll());
    gate->complete(true);
    drainEvents();
    // An answer written without regard to the clearing would leave a row here.
    EXPECT_FALSE(run(store.getMapCache(keyOf(kSwA, kNeA))).has_value());
}
