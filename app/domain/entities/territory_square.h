#pragma once

#include "core/json/json.h"
#include "core/time/date_time.h"
#include "domain/entities/chat.h"

#include <QList>
#include <QString>

#include <optional>

namespace zelmo {

// One grid square of a chat's territory view as the server describes it: owned, neighbouring,
// another chat's or free, with its attack and immunity state and its corners for drawing.
class TerritorySquare {
public:
    struct Data {
        std::optional<QString> id{};
        double latitude = 0;
        double longitude = 0;
        qint64 level = 1;
        std::optional<QString> chatId{};
        std::optional<QString> chatName{};
        std::optional<QString> chatColor{};
        std::optional<QString> chatIcon{};
        QList<QList<double>> vertices{};
        bool isOwned = false;
        bool isAdjacent = false;
        bool isAttackable = false;
        bool isUnderAttack = false;
        std::optional<DateTime> activeAttackExpiresAt{};
        std::optional<DateTime> attackImmunityUntil{};
        std::optional<DateTime> lastCheckin{};
        qint64 checkinCount = 0;
        bool operator==(const Data&) const = default;
    };

    TerritorySquare() = default;
    explicit TerritorySquare(Data data) : d(std::move(data)) {}

    // Raises on a missing or non-numeric latitude or longitude; times that are not readable
    // text are absent.
    static TerritorySquare fromJson(const Json& json);

    const std::optional<QString>& id() const { return d.id; }
    double latitude() const { return d.latitude; }
    double longitude() const { return d.longitude; }
    qint64 level() const { return d.level; }
    const std::optional<QString>& chatId() const { return d.chatId; }
    const std::optional<QString>& chatName() const { return d.chatName; }
    const std::optional<QString>& chatColor() const { return d.chatColor; }
    const std::optional<QString>& chatIcon() const { return d.chatIcon; }
    const QList<QList<double>>& vertices() const { return d.vertices; }
    bool isOwned() const { return d.isOwned; }
    bool isAdjacent() const { return d.isAdjacent; }
    bool isAttackable() const { return d.isAttackable; }
    bool isUnderAttack() const { return d.isUnderAttack; }
    const std::optional<DateTime>& activeAttackExpiresAt() const { return d.activeAttackExpiresAt; }
    const std::optional<DateTime>& attackImmunityUntil() const { return d.attackImmunityUntil; }
    const std::optional<DateTime>& lastCheckin() const { return d.lastCheckin; }
    qint64 checkinCount() const { return d.checkinCount; }
    const Data& data() const { return d; }

    // The immunity time lies after the clock's now.
    bool hasActiveImmunity() const;
    // The chat may claim it: a free, unprotected neighbour nobody attacks.
    bool canAdd() const;

    bool operator==(const TerritorySquare& o) const { return d == o.d; }

private:
    Data d;
};

// A chat's territory page: the chat, its own squares and their neighbours.
struct TerritoryData {
    Chat chat;
    QList<TerritorySquare> squares;
    QList<TerritorySquare> adjacentSquares;

    // Raises on an answer that is no object, an unreadable chat or square; a missing list is empty.
    static TerritoryData fromJson(const Json& json);
};

}  // namespace zelmo
