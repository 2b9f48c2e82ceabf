/*
 * Checks how a territory square is read, when a chat may claim one and how own and neighbouring
 * squares are merged, then steps the management bloc through loads and actions. The bloc gets fake
 * calls that answer from the fixture's JSON and its queue of outcomes, while a listener turns each
 * reported state into a short text. A test adds an event, drains the event loop so that the
 * coroutines can go on, and compares the texts and logged calls in their order.
 */
#include "core/async/completer.h"
#include "core/errors/app_exception.h"
#include "core/time/clock.h"
#include "presentation/bloc/territory/territory_management_bloc.h"
#include "support/await_task.h"
#include "support/event_loop.h"

#include <gtest/gtest.h>

#include <deque>

using namespace zelmo;
using zelmo::test::drainEvents;

namespace {

// Fields in extra are written last, so they may add to the coordinates or replace them.
Json square(double lat, double lng, Json extra = Json::object())
{
    Json s{{"latitude", lat}, {"longitude", lng}};
    for (auto& [k, v] : extra.items())
        s[k] = v;
    return s;
}

// The merge looks at whether a square has corners, and this is how a test gives it some.
Json vertices(double lat, double lng)
{
    return Json::array({Json::array({lat - 0.005, lng - 0.005}), Json::array({lat + 0.005, lng - 0.005}),
                        Json::array({lat + 0.005, lng + 0.005}), Json::array({lat - 0.005, lng + 0.005})});
}

const Json kChat{{"id", 1}, {"name", "Old Town"}, {"owner_id", 1}, {"color", "#2196F3"}};

}  // namespace

// Optional fields are read leniently: an unreadable time or one of the wrong kind counts as
// absent. The coordinates are strict, and a square without both is refused.
TEST(TerritorySquare, ReadsDefaultsIdsAndTimes)
{
    // Whole-number coordinates and numeric ids are accepted, the ids as text, while a numeric time
    // is not. Null for a flag reads as false.
    const TerritorySquare s = TerritorySquare::fromJson(Json{{"id", 12},
                                                             {"latitude", 40},
                                                             {"longitude", -74.005},
                                                             {"chat_id", 0},
                                                             {"last_checkin", 1700000000000},
                                                             {"attack_immunity_until", "2026-12-14T08:00:00Z"},
                                                             {"active_attack_expires_at", "not a time"},
                                                             {"active_attack_id", 5},
                                                             {"is_owned", nullptr}});
    EXPECT_EQ(s.id(), QStringLiteral("12"));
    EXPECT_DOUBLE_EQ(s.latitude(), 40.0);
    EXPECT_EQ(s.level(), 1) << "absent level";
    EXPECT_EQ(s.checkinCount(), 0) << "absent count";
    EXPECT_EQ(s.chatId(), QStringLiteral("0")) << "chat 0 is a chat";
    EXPECT_FALSE(s.lastCheckin().has_value()) << "a numeric time is no time";
    EXPECT_FALSE(s.activeAttackExpiresAt().has_value());
    ASSERT_TRUE(s.attackImmunityUntil().has_value());
    EXPECT_FALSE(s.isOwned());
    EXPECT_TRUE(s.vertices().isEmpty());

    // First a coordinate is missing, then one is text that looks like a number; it is neither
    // filled in nor converted.
    EXPECT_ANY_THROW(TerritorySquare::fromJson(Json{{"latitude", 1}}));
    EXPECT_ANY_THROW(TerritorySquare::fromJson(Json{{"latitude", "1"}, {"longitude", 2}}));
}

TEST(TerritorySquare, WhichSquaresTheChatMayClaim)
{
    // With 06:00 as the time, immunity until 07:00 is still running, and one that ended at
    // 05:59:59 has been over for a second.
    ScopedFixedClock clock(DateTime::utc(2026, 12, 14, 6, 0));
    // This square may be claimed as it stands. Each case adds or changes at most one field, so a
    // failure points to the condition behind it.
    const Json free{{"latitude", 1}, {"longitude", 2}, {"is_adjacent", true}};
    struct Case {
        const char* what;
        Json extra;
        bool canAdd;
    } cases[] = {
        {"free neighbour", Json::object(), true},
        {"not adjacent", Json{{"is_adjacent", false}}, false},
        {"owned", Json{{"is_owned", true}}, false},
        {"attackable", Json{{"is_attackable", true}}, false},
        {"under attack", Json{{"is_under_attack", true}}, false},
        {"chat 0", Json{{"chat_id", 0}}, false},
        {"immune for an hour more", Json{{"attack_immunity_until", "2026-12-14T07:00:00Z"}}, false},
        {"immunity ended", Json{{"attack_immunity_until", "2026-12-14T05:59:59Z"}}, true},
    };
    for (const Case& c : cases) {
        Json j = free;
        for (auto& [k, v] : c.extra.items())
            j[k] = v;
        EXPECT_EQ(TerritorySquare::fromJson(j).canAdd(), c.canAdd) << c.what;
    }
}

TEST(TerritorySquare, OwnAndNeighbourSquaresMergeByPosition)
{
    // Whole numbers get ".0" in the key, so 40 and 40.0 name the same position and can't end up as
    // two squares.
    EXPECT_EQ(territoryPositionKey(40.715, -74.005), QStringLiteral("40.715,-74.005"));
    EXPECT_EQ(territoryPositionKey(40, -74), QStringLiteral("40.0,-74.0"));
    const auto sq = [](Json j) { return TerritorySquare::fromJson(j); };
    const TerritorySquare ownBare = sq(square(1, 2, {{"is_owned", true}, {"level", 2}}));
    const TerritorySquare ownDrawn = sq(square(1, 2, {{"is_owned", true}, {"vertices", vertices(1, 2)}}));
    const TerritorySquare neighbour = sq(square(1, 2, {{"is_adjacent", true}, {"vertices", vertices(1, 2)}}));
    const TerritorySquare other = sq(square(3, 4, {{"is_adjacent", true}}));

    // Own squares come first, and a neighbour that wins a position takes the place of the square
    // it replaces, so it is at 0 and the other one at 1.
    QList<TerritorySquare> merged = mergeTerritorySquares({ownBare}, {neighbour, other});
    ASSERT_EQ(merged.size(), 2);
    EXPECT_EQ(merged[0], neighbour) << "a neighbour with corners replaces a bare own square";
    EXPECT_EQ(merged[1], other);
    merged = mergeTerritorySquares({ownDrawn}, {neighbour});
    ASSERT_EQ(merged.size(), 1);
    EXPECT_EQ(merged[0], ownDrawn) << "with corners on both the own square stays";
    merged = mergeTerritorySquares({ownBare, ownDrawn}, {});
    ASSERT_EQ(merged.size(), 1);
    EXPECT_EQ(merged[0], ownDrawn) << "a later own square replaces an earlier one";
}

namespace {

// Gives each test a bloc of its own and records both sides of it: calls holds the requests it
// made, seen the states it reported.
class TerritoryBlocTest : public ::testing::Test {
protected:
    // The two squares have different positions, so the merge keeps both and a load ends in
    // "loaded:2".
    Json territory = Json{
        {"chat", kChat},
        {"squares",
         Json::array({square(40.715, -74.005,
                             {{"id", 1}, {"is_owned", true}, {"level", 3}, {"vertices", vertices(40.715, -74.005)}})})},
        {"adjacentSquares", Json::array({square(40.725, -74.005, {{"is_adjacent", true}})})}};
    std::deque<std::optional<QString>> actionOutcomes;  // failure text, or success
    QStringList calls;
    // Null lets a load finish without waiting. Set it before a load to hold the bloc in its
    // loading state until the test completes it.
    std::shared_ptr<Completer<bool>> loadGate;
    std::shared_ptr<TerritoryManagementBloc> bloc;
    QStringList seen;
    Subscription sub;

    // The listener is in place before the first event, so no later state is missed. The initial
    // state isn't reported: seen stays empty until an event is acted on.
    void SetUp() override
    {
        TerritoryCalls c;
        c.getTerritoryData = [this](QString ref) { return load(ref); };
        c.addSquare = [this](QString ref, double lat, double lng) {
            return act(QStringLiteral("add %1 %2,%3").arg(ref).arg(lat).arg(lng));
        };
        c.upgradeSquare = [this](QString ref, QString id) { return act(QStringLiteral("upgrade %1 %2").arg(ref, id)); };
        c.attackSquare = [this](QString ref, QString id) { return act(QStringLiteral("attack %1 %2").arg(ref, id)); };
        bloc = std::make_shared<TerritoryManagementBloc>(std::move(c), QStringLiteral("oldtown"));
        sub = bloc->listen([this](const TerritoryManagementState& s) { seen << describe(s); });
    }
    void TearDown() override { bloc->close(); }

    QCoro::Task<TerritoryData> load(QString ref)
    {
        calls << QStringLiteral("load ") + ref;
        // The call is already logged here, so a held load shows up in calls. The JSON is read
        // after the wait, so it may still be changed while the load is held.
        if (loadGate)
            co_await loadGate->future();
        // The server's answer as the repository reads it.
        co_return TerritoryData::fromJson(territory);
    }
    QCoro::Task<> act(QString call)
    {
        calls << call;
        std::optional<QString> outcome;
        if (!actionOutcomes.empty()) {
            outcome = actionOutcomes.front();
            actionOutcomes.pop_front();
        }
        if (outcome)
            throw AppException(*outcome);
        co_return;
    }

    // Makes states comparable as text, with the parts in a fixed order: two squares, a selection
    // and a lack of funds give "loaded:2:selected:funds".
    static QString describe(const TerritoryManagementState& s)
    {
        if (std::holds_alternative<TerritoryManagementLoading>(s))
            return QStringLiteral("loading");
        if (const auto* e = std::get_if<TerritoryManagementError>(&s))
            return QStringLiteral("error:") + e->message;
        // Each placeholder needs its arg(), so a part that doesn't apply is filled with an empty
        // string.
        if (const auto* l = std::get_if<TerritoryManagementLoaded>(&s))
            return QStringLiteral("loaded:%1%2%3%4%5")
                .arg(l->squares.size())
                .arg(l->selectedSquare ? QStringLiteral(":selected") : QString())
                .arg(l->showInsufficientFundsDialog ? QStringLiteral(":funds") : QString())
                .arg(l->showEmailNotVerifiedDialog ? QStringLiteral(":email") : QString())
                .arg(l->refusal.isEmpty() ? QString() : QStringLiteral(":refused:") + l->refusal);
        return QStringLiteral("initial");
    }
    const TerritoryManagementLoaded& loaded() const { return std::get<TerritoryManagementLoaded>(bloc->state()); }
};

}  // namespace

TEST_F(TerritoryBlocTest, LoadsMergesAndSelects)
{
    bloc->add(LoadTerritoryDataEvent{});
    drainEvents();
    EXPECT_EQ(seen, (QStringList{QStringLiteral("loading"), QStringLiteral("loaded:2")}));
    EXPECT_EQ(calls, QStringList{QStringLiteral("load oldtown")});
    EXPECT_EQ(loaded().chat.name(), QStringLiteral("Old Town"));
    bloc->add(SelectSquareEvent(loaded().squares[1]));
    drainEvents();
    EXPECT_EQ(seen.last(), QStringLiteral("loaded:2:selected"));

    territory = Json{{"chat", kChat}};
    bloc->add(LoadTerritoryDataEvent{});
    drainEvents();
    EXPECT_EQ(seen.last(), QStringLiteral("loaded:0")) << "no lists: no squares; a load clears the selection";

    territory = Json{{"chat", kChat}, {"squares", Json::array({Json{{"longitude", 1}}})}};
    bloc->add(LoadTerritoryDataEvent{});
    drainEvents();
    EXPECT_TRUE(seen.last().startsWith(QStringLiteral("error:"))) << "a square without latitude fails the load";
}

// Tries actions in each state that has no squares to act on: before a load, during one and after a
// failed one.
TEST_F(TerritoryBlocTest, ActionsAreIgnoredOutsideTheLoadedState)
{
    bloc->add(UpgradeSquareEvent(QStringLiteral("1")));  // initial
    bloc->add(SelectSquareEvent(TerritorySquare()));
    drainEvents();
    EXPECT_TRUE(seen.isEmpty());

    loadGate = std::make_shared<Completer<bool>>();
    bloc->add(LoadTerritoryDataEvent{});
    drainEvents();
    bloc->add(AttackSquareEvent(QStringLiteral("9")));  // while loading
    drainEvents();
    loadGate->complete(true);
    drainEvents();
    loadGate.reset();
    // The attack is missing even though the load has finished: it was dropped, not kept for later.
    EXPECT_EQ(calls, QStringList{QStringLiteral("load oldtown")});

    territory = Json{{"chat", kChat}, {"squares", Json::array({Json{{"longitude", 1}}})}};
    bloc->add(LoadTerritoryDataEvent{});
    drainEvents();
    ASSERT_TRUE(seen.last().startsWith(QStringLiteral("error:")));
    bloc->add(AddSquareEvent(40.725, -74.005));  // after an error
    drainEvents();
    EXPECT_EQ(calls.size(), 2) << "only a new load leaves the error";
}

TEST_F(TerritoryBlocTest, FundsFailuresBringTheViewBackFlaggedAndSuccessReloadsUnflagged)
{
    bloc->add(LoadTerritoryDataEvent{});
    drainEvents();
    bloc->add(SelectSquareEvent(loaded().squares[0]));
    drainEvents();
    seen.clear();

    // The loop uses up the first three, the single upgrade the fourth and the add at the end the
    // nullopt. The first two differ in wording, yet both count as a lack of funds.
    actionOutcomes = {QStringLiteral("Insufficient Funds: 3 needed"), QStringLiteral("Insufficient Vantles"),
                      QStringLiteral("email_not_verified"), QStringLiteral("Square is at its highest level"),
                      std::nullopt};
    for (int i = 0; i < 3; ++i) {
        bloc->add(UpgradeSquareEvent(QStringLiteral("1")));
        drainEvents();
    }
    EXPECT_EQ(seen, (QStringList{QStringLiteral("loading"), QStringLiteral("loaded:2:selected:funds"),
                                 QStringLiteral("loading"), QStringLiteral("loaded:2:selected:funds"),
                                 QStringLiteral("loading"), QStringLiteral("loaded:2:selected:email")}))
        << "the selection is kept and the squares are not reloaded";

    seen.clear();
    calls.clear();
    bloc->add(UpgradeSquareEvent(QStringLiteral("1")));
    drainEvents();
    // The view comes back with the refusal text, then without it once the squares are loaded
    // again. That load shows no loading state and keeps the selection, unlike one started by
    // LoadTerritoryDataEvent.
    EXPECT_EQ(seen, (QStringList{QStringLiteral("loading"),
                                 QStringLiteral("loaded:2:selected:refused:Square is at its highest level"),
                                 QStringLiteral("loaded:2:selected")}))
        << "any other refusal keeps the view, says why and reloads the squares behind it";
    EXPECT_EQ(calls, (QStringList{QStringLiteral("upgrade oldtown 1"), QStringLiteral("load oldtown")}));

    // Drops the selection, so the state after the add can be compared with a plain "loaded:2".
    bloc->add(LoadTerritoryDataEvent{});
    drainEvents();
    ASSERT_EQ(seen.last(), QStringLiteral("loaded:2")) << seen.join(QLatin1Char(' ')).toStdString();
    seen.clear();
    bloc->add(AddSquareEvent(40.725, -74.005));
    drainEvents();
    // Loading appears twice, once for the action and once for the load that follows its success.
    // The listener is told of both although they read the same.
    EXPECT_EQ(seen, (QStringList{QStringLiteral("loading"), QStringLiteral("loading"), QStringLiteral("loaded:2")}))
        << "success reloads; the new state carries no flag";
    EXPECT_EQ(calls.mid(calls.size() - 2),
              (QStringList{QStringLiteral("add oldtown 40.725,-74.005"), QStringLiteral("load oldtown")}));
}
