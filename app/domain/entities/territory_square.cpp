/*
 * Reads a chat's territory page and decides from a square's state whether the chat may claim it.
 * TerritoryData::fromJson reads the chat first, then passes both square lists through
 * TerritorySquare::fromJson, so an error in one square fails the page. The squares do not change
 * after reading, but their immunity is measured against the shared Clock at each call, so the same
 * square can give different answers over time.
 */
#include "domain/entities/territory_square.h"

#include "core/time/clock.h"

namespace zelmo {

namespace {

// Ids come as numbers or text; either is kept as its text.
std::optional<QString> textOf(const Json& obj, const char* key)
{
    const Json* v = json::field(obj, key);
    if (!v)
        return std::nullopt;
    // Text is taken as it is; only other kinds go through displayText, so the number 42 and the
    // text "42" are meant to compare alike as ids.
    return v->is_string() ? json::asString(*v) : json::displayText(*v);
}

std::optional<DateTime> timeOf(const Json& obj, const char* key)
{
    const Json* v = json::field(obj, key);
    // A time sent as a number is treated as absent, not converted.
    if (!v || !v->is_string())
        return std::nullopt;
    return DateTime::tryParse(json::asString(*v));
}

}  // namespace

TerritorySquare TerritorySquare::fromJson(const Json& json)
{
    Data d;
    d.id = textOf(json, "id");
    d.latitude = json::requireDouble(json, "latitude");
    d.longitude = json::requireDouble(json, "longitude");
    // A square without a level counts as level 1, the same default as in Data.
    d.level = json::intOr(json, "level", 1);
    d.chatId = textOf(json, "chat_id");
    d.chatName = json::optString(json, "chat_name");
    d.chatColor = json::optString(json, "chat_color");
    d.chatIcon = json::optString(json, "chat_icon");
    if (const Json* v = json::field(json, "vertices"))
        d.vertices = json::readPoints(*v);
    d.isOwned = json::boolOr(json, "is_owned", false);
    d.isAdjacent = json::boolOr(json, "is_adjacent", false);
    d.isAttackable = json::boolOr(json, "is_attackable", false);
    d.isUnderAttack = json::boolOr(json, "is_under_attack", false);
    d.activeAttackExpiresAt = timeOf(json, "active_attack_expires_at");
    d.attackImmunityUntil = timeOf(json, "attack_immunity_until");
    d.lastCheckin = timeOf(json, "last_checkin");
    d.checkinCount = json::intOr(json, "checkin_count", 0);
    return TerritorySquare(std::move(d));
}

bool TerritorySquare::hasActiveImmunity() const
{
    // The comparison is strict: immunity until 12:00 is already over at exactly 12:00. Without a
    // time there is no immunity.
    return d.attackImmunityUntil &&
           d.attackImmunityUntil->microsecondsSinceEpoch() > Clock::current().nowMicroseconds();
}

bool TerritorySquare::canAdd() const
{
    // Every condition must hold, and a chat id alone rules the square out even if isOwned is
    // false. A neighbour barred only by immunity becomes claimable once that time is reached,
    // without a new answer.
    return !d.isOwned && d.isAdjacent && !d.isAttackable && !d.isUnderAttack && !d.chatId && !hasActiveImmunity();
}

TerritoryData TerritoryData::fromJson(const Json& json)
{
    // The result is dropped on purpose: the call is there to raise on an answer that is no object
    // before any member is read.
    json::asObject(json);
    TerritoryData out;
    out.chat = Chat::fromJson(json::valueOrNull(json, "chat"));
    out.squares = json::listOr<TerritorySquare>(json, "squares", &TerritorySquare::fromJson);
    out.adjacentSquares = json::listOr<TerritorySquare>(json, "adjacentSquares", &TerritorySquare::fromJson);
    return out;
}

}  // namespace zelmo
