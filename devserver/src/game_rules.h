#pragma once
// The game's rules as the client states them and the help texts explain them: the square grid,
// what each action costs, the limits and how long attacks and immunity last. Every route reads
// them from here, so the server charges exactly what the client shows.

#include <QtGlobal>

#include <array>
#include <cmath>
#include <utility>

namespace zelmo::devserver::rules {

// ---- grid: cells of 0.01 degree; a value that is a multiple of 0.01 belongs to the cell below
inline constexpr double kCell = 0.01;
inline constexpr double kHalfCell = 0.005;

// The cell's index along one axis: its upper edge times 100.
inline qint64 cellIndex(double value)
{
    return static_cast<qint64>(std::ceil(value * 100));
}
// The centre of the cell holding a coordinate, computed the way the client computes it.
inline double cellCenter(double value)
{
    return std::ceil(value * 100) / 100 - kHalfCell;
}
using Cell = std::pair<qint64, qint64>;  // (latitude index, longitude index)
inline Cell cellOf(double lat, double lng)
{
    return {cellIndex(lat), cellIndex(lng)};
}
// The centre of the cell `dLat`, `dLng` steps away from the cell of (lat, lng).
inline double stepCenter(double value, int steps)
{
    return static_cast<double>(cellIndex(value) + steps) / 100 - kHalfCell;
}
// The world as squares may be had on it: the map's latitudes up to 85° and the longitudes up to
// the date line. Nothing past it is offered or taken; the client's edge is the same
// (isOnTheWorld, kWorldEdgeLatitude).
inline constexpr double kWorldEdgeLatitude = 85;
inline constexpr double kWorldEdgeLongitude = 180;
inline bool onTheWorld(double lat, double lng)
{
    return std::abs(lat) <= kWorldEdgeLatitude && std::abs(lng) <= kWorldEdgeLongitude;
}
// Sharing a side, not only a corner.
inline bool bordering(const Cell& a, const Cell& b)
{
    const qint64 dLat = std::llabs(a.first - b.first), dLng = std::llabs(a.second - b.second);
    return dLat + dLng == 1;
}

// ---- costs in Vantles
inline constexpr qint64 kChatCreationCost = 1;
inline constexpr qint64 kClaimCost = 1;
inline qint64 upgradeCost(qint64 level)
{
    return level;
}
inline qint64 attackCost(qint64 level)
{
    return level + 1;
}
inline constexpr qint64 kDefendCost = 3;  // answering an attack without a check-in
inline constexpr qint64 kPaidCheckinCost = 1;
inline constexpr qint64 kUsernameChangeCost = 2;
inline constexpr qint64 kUsernameReservedDays = 30;
// A point's monthly cost: the level of its square, the chat's commission, and 1 for each of a
// phone, a website and every tag.
inline qint64 pointMonthlyCost(qint64 squareLevel, qint64 commission, bool phone, bool website, qint64 tags)
{
    return squareLevel + commission + (phone ? 1 : 0) + (website ? 1 : 0) + tags;
}

// ---- limits
inline constexpr qint64 kDailyFreeCheckins = 5;
inline constexpr qint64 kMaxSquareLevel = 5;
inline constexpr qint64 kMaxPointTags = 5;

// ---- durations in seconds
inline constexpr qint64 kAttackSeconds = 24LL * 3600;                // the defender's time to answer
inline constexpr qint64 kDefendedImmunitySeconds = 5LL * 24 * 3600;  // after a successful defence
inline constexpr qint64 kCapturedImmunitySeconds = 3LL * 24 * 3600;  // after a capture
inline constexpr qint64 kQrTokenSeconds = 60;                        // the client refreshes every minute
inline constexpr qint64 kPointPaidDays = 30;

// ---- wallet records: the type each kind of record is written with. The client knows the names
// its wallet history labels ("squarePurchase" and the rest); the others are this server's own.
enum class Transaction {
    topUp,
    referral,
    commission,
    chatCreation,
    squarePurchase,
    squareUpgrade,
    squareAttack,
    squareDefense,
    pointCreation,
    pointRenewal,
    checkin,
    eventCreation,
    eventRefund,
    eventReward,
    usernameChange
};
inline constexpr std::array kTransactions{
    Transaction::topUp,          Transaction::referral,      Transaction::commission,    Transaction::chatCreation,
    Transaction::squarePurchase, Transaction::squareUpgrade, Transaction::squareAttack,  Transaction::squareDefense,
    Transaction::pointCreation,  Transaction::pointRenewal,  Transaction::checkin,       Transaction::eventCreation,
    Transaction::eventRefund,    Transaction::eventReward,   Transaction::usernameChange};
inline const char* transactionType(Transaction kind)
{
    switch (kind) {
    case Transaction::topUp: return "robokassa";
    case Transaction::referral: return "referral";
    case Transaction::commission: return "commission";
    case Transaction::chatCreation: return "chatCreation";
    case Transaction::squarePurchase: return "squarePurchase";
    case Transaction::squareUpgrade: return "squareUpgrade";
    case Transaction::squareAttack: return "square_attack";
    case Transaction::squareDefense: return "square_defense";
    case Transaction::pointCreation: return "point_creation";
    case Transaction::pointRenewal: return "point_renewal";
    case Transaction::checkin: return "checkin";
    case Transaction::eventCreation: return "event_creation";
    case Transaction::eventRefund: return "event_refund";
    case Transaction::eventReward: return "eventReward";
    case Transaction::usernameChange: return "usernameChange";
    }
    return "";
}

}  // namespace zelmo::devserver::rules
