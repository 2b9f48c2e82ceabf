// A chat's territory: reading it, claiming, upgrading and attacking squares.
#include "backend.h"

#include <cmath>

namespace zelmo::devserver {

namespace {

constexpr qint64 kClaimCost = 10;
constexpr qint64 kUpgradeCostPerLevel = 20;
constexpr qint64 kAttackCost = 15;
constexpr qint64 kMaxSquareLevel = 5;

bool neighbours(const Json& a, double lat, double lng)
{
    const double dLat = std::fabs(a["latitude"].get<double>() - lat);
    const double dLng = std::fabs(a["longitude"].get<double>() - lng);
    const double cell = Backend::kCell;
    return (dLat < cell / 4 && std::fabs(dLng - cell) < cell / 4) || (dLng < cell / 4 && std::fabs(dLat - cell) < cell / 4);
}

}  // namespace

void Backend::absorbChat(qint64 lost, qint64 winner)
{
    // A chat without land is taken over: its points move to the winner and the chat goes away.
    const QSet<qint64> members = memberIds(lost);
    const Json lostName = chat(lost).base["name"];
    const Json winnerName = chat(winner).base["name"];
    for (auto& [pid, p] : points)
        if (p["chat_id"] == Json(lost))
            p["chat_id"] = winner;
    pushChat(lost, frame("chat_deleted", Json{{"chat_id", lost}}));
    chats.erase(lost);
    for (qint64 uid : members)
        notify(uid, Json{{"type", "chat_absorbed"}, {"chat_id", lost}, {"chat_name", lostName},
                         {"new_chat_id", winner}, {"new_chat_name", winnerName}});
}

void Backend::registerTerritoryRoutes()
{
    auto adjacentTo = [this](qint64 chatId, double lat, double lng) {
        for (const auto& [id, sq] : squares)
            if (sq["chat_id"] == Json(chatId) && neighbours(sq, lat, lng))
                return true;
        return false;
    };
    auto systemNotice = [this](qint64 chatId, qint64 userId, const char* event, const char* content, double lat,
                               double lng) {
        const Json meta{{"event", event},
                        {"lat", lat},
                        {"lng", lng},
                        {"chat_color", chat(chatId).base["color"]},
                        {"squares", Json::array({Json{{"lat", lat}, {"lng", lng}}})}};
        storeMessage(chatId, userId, QString::fromUtf8(content), QStringLiteral("system"), nullptr, meta.dump());
    };

    chatRoute("GET", "/chats/:id/territory", "/routing/chat/:u/territory", [this](Request& r, qint64 id) {
        requireVisible(id, r.userId);
        Json own = Json::array();
        Json adjacent = Json::array();
        std::set<std::pair<qint64, qint64>> seen;
        // A square as the territory view shows it: its chat's name, colour and icon, its check-ins.
        auto described = [this](const Json& sq) {
            Json out = squareJson(sq);
            const ChatRecord* c = findChat(sq["chat_id"].get<qint64>());
            out["chat_name"] = c ? c->base["name"] : Json(nullptr);
            out["chat_color"] = c ? c->base["color"] : Json(nullptr);
            out["chat_icon"] = c ? c->base.value("icon", Json("chat")) : Json(nullptr);
            qint64 count = 0;
            for (const Json& ci : checkins)
                count += squareAt(ci["latitude"].get<double>(), ci["longitude"].get<double>()) == sq["id"].get<qint64>();
            out["checkin_count"] = count;
            return out;
        };
        for (const auto& [sid, sq] : squares) {
            if (sq["chat_id"] != Json(id))
                continue;
            Json mine = described(sq);
            mine["is_owned"] = true;
            own.push_back(mine);
            const double lat = sq["latitude"].get<double>(), lng = sq["longitude"].get<double>();
            const double steps[4][2] = {{kCell, 0}, {-kCell, 0}, {0, kCell}, {0, -kCell}};
            for (const auto& s : steps) {
                const double nlat = cellCenter(lat + s[0]), nlng = cellCenter(lng + s[1]);
                const auto key = std::make_pair(std::llround(nlat / kCell), std::llround(nlng / kCell));
                if (!seen.insert(key).second)
                    continue;
                if (const qint64 other = squareAt(nlat, nlng)) {
                    // Another chat's square on the border can be attacked.
                    if (squares.at(other)["chat_id"] != Json(id)) {
                        Json enemy = described(squares.at(other));
                        enemy["is_adjacent"] = true;
                        enemy["is_attackable"] = true;
                        adjacent.push_back(enemy);
                    }
                    continue;
                }
                adjacent.push_back(Json{{"latitude", nlat},  {"longitude", nlng}, {"vertices", squareVertices(nlat, nlng)},
                                        {"is_adjacent", true}, {"cost", kClaimCost}});
            }
        }
        return ok(Json{{"chat", chatJson(id, r.userId)}, {"squares", own}, {"adjacentSquares", adjacent}});
    });

    chatRoute("POST", "/chats/:id/squares", "/routing/chat/:u/squares", [this, adjacentTo, systemNotice](Request& r, qint64 id) {
        const Json body = r.json();
        const double lat = cellCenter(number(body, "latitude"));
        const double lng = cellCenter(number(body, "longitude"));
        if (lat < -85 || lat > 85 || lng < -180 || lng > 180)
            fail(400, QStringLiteral("Invalid coordinates"));
        requireAdmin(id, r.userId);
        if (squareAt(lat, lng))
            fail(409, QStringLiteral("This square is already occupied"));
        bool hasAny = false;
        for (const auto& [sid, sq] : squares)
            hasAny = hasAny || sq["chat_id"] == Json(id);
        if (hasAny && !adjacentTo(id, lat, lng))
            fail(400, QStringLiteral("The square must border your territory"));
        spend(r.userId, kClaimCost, QStringLiteral("square_purchase"), QStringLiteral("Square claimed"));
        const qint64 sid = nextId("square");
        squares[sid] = Json{{"id", sid},       {"chat_id", id},       {"latitude", lat}, {"longitude", lng},
                            {"level", 1},      {"created_at", now().toStdString()}, {"last_checkin", nullptr}};
        touchChat(id);
        systemNotice(id, r.userId, "square_added", "A new square joined the territory", lat, lng);
        pushChat(id, frame("chat_updated", Json{{"chat_id", id}}));
        return ok(Json{{"square", squareJson(squares[sid])}, {"balance", balanceOf(r.userId)}}, 201);
    });

    route("PUT", "/routing/chat/:ref/squares/:sq/upgrade", [this, systemNotice](Request& r) {
        const qint64 id = resolveChatRef(r.param(0));
        const qint64 sid = r.idParam(1);
        requireAdmin(id, r.userId);
        auto it = squares.find(sid);
        if (it == squares.end() || it->second["chat_id"] != Json(id))
            fail(404, QStringLiteral("Square not found"));
        const qint64 level = it->second.value("level", 1);
        if (level >= kMaxSquareLevel)
            fail(400, QStringLiteral("The square is at its highest level"));
        spend(r.userId, kUpgradeCostPerLevel * level, QStringLiteral("square_upgrade"), QStringLiteral("Square upgraded"));
        it->second["level"] = level + 1;
        touchChat(id);
        systemNotice(id, r.userId, "square_upgraded", "A square was upgraded", it->second["latitude"].get<double>(),
                     it->second["longitude"].get<double>());
        pushChat(id, frame("chat_updated", Json{{"chat_id", id}}));
        return ok(Json{{"square", squareJson(it->second)}, {"balance", balanceOf(r.userId)}});
    });

    chatRoute("POST", "/chats/:id/squares/:sq/attack", "/routing/chat/:u/squares/:sq/attack",
              [this, adjacentTo, systemNotice](Request& r, qint64 id) {
        const qint64 sid = r.idParam(1);
        requireAdmin(id, r.userId);
        auto it = squares.find(sid);
        if (it == squares.end())
            fail(404, QStringLiteral("Square not found"));
        Json& sq = it->second;
        const qint64 defender = sq["chat_id"].get<qint64>();
        if (defender == id)
            fail(400, QStringLiteral("You cannot attack your own square"));
        const double lat = sq["latitude"].get<double>(), lng = sq["longitude"].get<double>();
        if (!adjacentTo(id, lat, lng))
            fail(400, QStringLiteral("The square must border your territory"));
        spend(r.userId, kAttackCost, QStringLiteral("square_attack"), QStringLiteral("Square attacked"));
        const qint64 level = sq.value("level", 1);
        const Json defenderName = chat(defender).base["name"];
        const Json attackerName = chat(id).base["name"];
        const qint64 defenderOwner = chat(defender).base["owner_id"].get<qint64>();
        const Json actor = account(r.userId).user["name"];
        std::string result;
        if (level <= 1) {
            sq["chat_id"] = id;
            sq["created_at"] = now().toStdString();
            result = "captured";
            systemNotice(id, r.userId, "attack_won", "A square was captured", lat, lng);
            systemNotice(defender, r.userId, "square_lost", "A square was lost", lat, lng);
            notify(defenderOwner, Json{{"type", "square_lost"}, {"chat_id", defender}, {"chat_name", defenderName}});
            notify(r.userId, Json{{"type", "square_captured"}, {"chat_id", id}, {"chat_name", attackerName}});
            bool defenderHasLand = false;
            for (const auto& [otherId, other] : squares)
                defenderHasLand = defenderHasLand || other["chat_id"] == Json(defender);
            if (!defenderHasLand) {
                absorbChat(defender, id);
                result = "absorbed";
                pushChat(id, frame("chat_updated", Json{{"chat_id", id}}));
                return ok(Json{{"result", result}, {"square", squareJson(sq)}, {"balance", balanceOf(r.userId)}});
            }
        } else {
            sq["level"] = level - 1;
            result = "damaged";
            systemNotice(defender, r.userId, "attack_defended", "An attack was held off", lat, lng);
            notify(defenderOwner, Json{{"type", "square_attack"}, {"chat_id", defender}, {"chat_name", defenderName},
                                       {"actor_name", actor}});
        }
        touchChat(id);
        touchChat(defender);
        pushChat(id, frame("chat_updated", Json{{"chat_id", id}}));
        pushChat(defender, frame("chat_updated", Json{{"chat_id", defender}}));
        return ok(Json{{"result", result}, {"square", squareJson(sq)}, {"balance", balanceOf(r.userId)}});
    });
}

}  // namespace zelmo::devserver
