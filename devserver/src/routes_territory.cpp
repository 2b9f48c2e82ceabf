// A chat's territory: reading it, claiming, upgrading, attacking and defending squares.
#include "backend.h"
#include "game_rules.h"

namespace zelmo::devserver {

namespace {

// The cell is worked out from the stored coordinates on each call, so border tests compare grid
// cells and not raw doubles.
rules::Cell cellOfSquare(const Json& sq)
{
    return rules::cellOf(sq["latitude"].get<double>(), sq["longitude"].get<double>());
}

// Anything but a string, such as a null field, gives an invalid QDateTime instead of a JSON type
// error.
QDateTime squareTimeOf(const Json& text)
{
    return text.is_string() ? QDateTime::fromString(QString::fromStdString(text.get<std::string>()), Qt::ISODateWithMs)
                            : QDateTime();
}

}  // namespace

// Finds the owners by scanning all squares for ones bordering the changed cell. The taker is left
// out because the claim route pushes to it separately.
void Backend::pushBorderChanged(const Json& square, qint64 taker)
{
    const rules::Cell cell = cellOfSquare(square);
    // A set, so a chat that touches the cell with two or three squares still gets a single frame.
    std::set<qint64> neighbours;
    for (const auto& [id, other] : squares) {
        const qint64 owner = other["chat_id"].get<qint64>();
        if (owner != taker && rules::bordering(cellOfSquare(other), cell))
            neighbours.insert(owner);
    }
    for (qint64 chatId : neighbours)
        pushChat(chatId, frame("chat_updated", Json{{"chat_id", chatId}}));
}

// Expects that the lost chat owns no squares any more: only points are moved here, and a square
// left behind would keep the id of an erased chat. settleAttacks checks this before calling.
void Backend::absorbChat(qint64 lost, qint64 winner)
{
    // A chat without land is taken over: its points move to the winner and the chat goes away.
    const QSet<qint64> members = memberIds(lost);
    // Names and members are copied up front because the record is erased before the notices that
    // use them are sent.
    const Json lostName = chat(lost).base["name"];
    const Json winnerName = chat(winner).base["name"];
    for (auto& [pid, p] : points)
        if (p["chat_id"] == Json(lost))
            p["chat_id"] = winner;
    // Sent while the chat record still exists; the erase has to stay after it.
    pushChat(lost, frame("chat_deleted", Json{{"chat_id", lost}}));
    chats.erase(lost);
    for (qint64 uid : members)
        notify(uid, Json{{"type", "chat_absorbed"},
                         {"chat_id", lost},
                         {"chat_name", lostName},
                         {"new_chat_id", winner},
                         {"new_chat_name", winnerName}});
}

namespace {

// A system message in the chat about a square, with what the map preview of the message needs.
void squareNotice(Backend& b, qint64 chatId, qint64 userId, const char* event, const char* content, const Json& sq)
{
    const double lat = sq["latitude"].get<double>(), lng = sq["longitude"].get<double>();
    // The colour is that of the chat receiving the message, so for a lost square it is the former
    // owner's. It is written into the stored text and does not follow a later colour change.
    const Json meta{{"event", event},
                    {"lat", lat},
                    {"lng", lng},
                    {"chat_color", b.chat(chatId).base["color"]},
                    {"squares", Json::array({Json{{"lat", lat}, {"lng", lng}}})}};
    b.storeMessage(chatId, userId, QString::fromUtf8(content), QStringLiteral("system"), nullptr, meta.dump());
}

}  // namespace

// Hands over squares whose attack ran out unanswered. Due ids are collected first and each is
// looked up again by id, so the scan is finished before any square or chat is changed. The result
// is true when at least one attack was due, even if all of them lapsed without a capture.
bool Backend::settleAttacks()
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    std::vector<qint64> due;
    for (const auto& [sid, sq] : squares)
        if (isUnderAttack(sq) && squareTimeOf(sq["attack"]["expires_at"]) <= now)
            due.push_back(sid);
    for (qint64 sid : due) {
        auto it = squares.find(sid);
        if (it == squares.end())
            continue;
        Json& sq = it->second;
        // A copy, because the next line clears the field while the attacker's ids are still needed
        // below. Clearing it before the checks also keeps a lapsed attack from coming up as due
        // again.
        const Json attack = sq["attack"];
        sq["attack"] = nullptr;
        const qint64 defender = sq["chat_id"].get<qint64>();
        const qint64 attacker = attack["chat_id"].get<qint64>();
        // The attacker can also have been absorbed earlier in this same loop. The square then
        // keeps its owner and level and gets no immunity.
        if (!findChat(attacker) || !findChat(defender))
            continue;  // the attacking chat is gone: the attack lapses
        // Unanswered: the square changes hands, starts again at level 1 and is immune a while.
        const qint64 attackerUser = attack.value("user_id", Json(0)).get<qint64>();
        sq["chat_id"] = attacker;
        sq["level"] = 1;
        sq["created_at"] = Backend::now().toStdString();
        sq["immunity_until"] = isoIn(rules::kCapturedImmunitySeconds).toStdString();
        squareNotice(*this, attacker, attackerUser, "attack_won", "A square was captured", sq);
        squareNotice(*this, defender, attackerUser, "square_lost", "A square was lost", sq);
        const Json defenderName = chat(defender).base["name"];
        notify(chat(defender).base["owner_id"].get<qint64>(),
               Json{{"type", "square_lost"}, {"chat_id", defender}, {"chat_name", defenderName}});
        notify(attackerUser,
               Json{{"type", "square_captured"}, {"chat_id", attacker}, {"chat_name", chat(attacker).base["name"]}});
        // Counted after the handover, so the captured square no longer belongs to the defender. If
        // a chat's last two squares fall in one pass, the first capture still finds land and only
        // the second leads to absorption, by the chat that took that second square.
        bool defenderHasLand = false;
        for (const auto& [otherId, other] : squares)
            defenderHasLand = defenderHasLand || other["chat_id"] == Json(defender);
        if (!defenderHasLand) {
            absorbChat(defender, attacker);
        } else {
            touchChat(defender);
            pushChat(defender, frame("chat_updated", Json{{"chat_id", defender}}));
        }
        // Comes after a possible absorption, so the defender's points already belong to the
        // attacker when its members are told.
        touchChat(attacker);
        pushChat(attacker, frame("chat_updated", Json{{"chat_id", attacker}}));
    }
    return !due.empty();
}

// Ends a running attack in the defender's favour: the square keeps its owner and level and becomes
// immune for a while. The square must exist and carry an attack record, which the caller checks.
// Nothing is charged here; the defend route pays before calling.
void Backend::defendSquare(qint64 squareId, qint64 userId)
{
    Json& sq = squares.at(squareId);
    // Copied before the field is cleared, since the attacker's chat and user are read from it
    // further down.
    const Json attack = sq["attack"];
    sq["attack"] = nullptr;
    sq["immunity_until"] = isoIn(rules::kDefendedImmunitySeconds).toStdString();
    const qint64 defender = sq["chat_id"].get<qint64>();
    const qint64 attacker = attack["chat_id"].get<qint64>();
    const Json defenderName = chat(defender).base["name"];
    squareNotice(*this, defender, userId, "attack_defended", "An attack was held off", sq);
    // The notice names the attacking chat ("Attack from «…»"), not the member who answered it.
    Json repelled{{"type", "square_defended"}, {"chat_id", defender}, {"chat_name", defenderName}};
    // The attacking chat may have gone since the attack began; the notice is then sent without a
    // name.
    if (findChat(attacker))
        repelled["actor_name"] = chat(attacker).base["name"];
    // Goes to the member who started the attack, not to the owner of the attacking chat.
    notify(attack.value("user_id", Json(0)).get<qint64>(), std::move(repelled));
    touchChat(defender);
    pushChat(defender, frame("chat_updated", Json{{"chat_id", defender}}));
    if (findChat(attacker)) {
        squareNotice(*this, attacker, userId, "attack_defended", "An attack was held off", sq);
        pushChat(attacker, frame("chat_updated", Json{{"chat_id", attacker}}));
    }
}

void Backend::registerTerritoryRoutes()
{
    // This helper and the next are captured by copy in the handlers below, because these locals
    // end when registration returns. They read the squares anew on each request.
    auto ownsAny = [this](qint64 chatId) {
        for (const auto& [id, sq] : squares)
            if (sq["chat_id"] == Json(chatId))
                return true;
        return false;
    };
    // False for a chat without land, which is why claiming asks ownsAny first while attacking does
    // not.
    auto borders = [this](qint64 chatId, const rules::Cell& cell) {
        for (const auto& [id, sq] : squares)
            if (sq["chat_id"] == Json(chatId) && rules::bordering(cellOfSquare(sq), cell))
                return true;
        return false;
    };

    // Reading needs only visibility, not admin rights. One pass over the chat's squares fills both
    // lists: its own squares, and the cells next to them, either free or held by another chat.
    chatRoute("GET", "/chats/:id/territory", "/routing/chat/:u/territory", [this](Request& r, qint64 id) {
        requireVisible(id, r.userId);
        Json own = Json::array();
        Json adjacent = Json::array();
        // Neighbour cells already handled. Own squares at (0,0) and (1,1) both touch (1,0) and
        // (0,1); without this those two cells would be listed twice.
        std::set<rules::Cell> seen;
        // A square as the territory view shows it: its chat's name, colour and icon, its check-ins.
        auto described = [this](const Json& sq) {
            Json out = squareJson(sq);
            const ChatRecord* c = findChat(sq["chat_id"].get<qint64>());
            out["chat_name"] = c ? c->base["name"] : Json(nullptr);
            out["chat_color"] = c ? c->base["color"] : Json(nullptr);
            out["chat_icon"] = c ? c->base.value("icon", Json("chat")) : Json(nullptr);
            // The count is not stored: each check-in adds 1 if its position falls in this square
            // and 0 otherwise, so every listed square costs a full pass over the check-ins.
            qint64 count = 0;
            for (const Json& ci : checkins)
                count +=
                    squareAt(ci["latitude"].get<double>(), ci["longitude"].get<double>()) == sq["id"].get<qint64>();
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
            // Steps in latitude and longitude: the four sides only, so cells touching at a corner
            // are not offered.
            const int steps[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
            for (const auto& s : steps) {
                const double nlat = rules::stepCenter(lat, s[0]), nlng = rules::stepCenter(lng, s[1]);
                // The world test runs first, so cells off the map never enter the set.
                if (!rules::onTheWorld(nlat, nlng) || !seen.insert(rules::cellOf(nlat, nlng)).second)
                    continue;
                // An id of 0 means the cell is free.
                if (const qint64 other = squareAt(nlat, nlng)) {
                    // Another chat's square on the border can be attacked unless it is immune or
                    // an attack on it is already running.
                    const Json& enemySquare = squares.at(other);
                    // The chat's own squares are skipped here, as they are already in the first
                    // list.
                    if (enemySquare["chat_id"] != Json(id)) {
                        Json enemy = described(enemySquare);
                        enemy["is_adjacent"] = true;
                        enemy["is_attackable"] = !isImmune(enemySquare) && !isUnderAttack(enemySquare);
                        adjacent.push_back(enemy);
                    }
                    continue;
                }
                // A free cell has no id. It carries the coordinates the claim route takes, and the
                // same cost constant that route charges.
                adjacent.push_back(Json{{"latitude", nlat},
                                        {"longitude", nlng},
                                        {"vertices", squareVertices(nlat, nlng)},
                                        {"is_adjacent", true},
                                        {"cost", rules::kClaimCost}});
            }
        }
        return ok(Json{{"chat", chatJson(id, r.userId)}, {"squares", own}, {"adjacentSquares", adjacent}});
    });

    chatRoute(
        "POST", "/chats/:id/squares", "/routing/chat/:u/squares", [this, ownsAny, borders](Request& r, qint64 id) {
            const Json body = r.json();
            // Coordinates are converted before any check, so the occupancy test, the border test
            // and the stored square all use the same values.
            const double lat = cellCenter(number(body, "latitude"));
            const double lng = cellCenter(number(body, "longitude"));
            if (!rules::onTheWorld(lat, lng))
                fail(400, QStringLiteral("Invalid coordinates"));
            requireAdmin(id, r.userId);
            if (squareAt(lat, lng))
                fail(409, QStringLiteral("This square is already occupied"));
            // A chat's first square may lie anywhere; each later claim must border land it already
            // has.
            if (ownsAny(id) && !borders(id, rules::cellOf(lat, lng)))
                fail(400, QStringLiteral("The square must border your territory"));
            // Paid only after all checks have passed, so a refused claim costs nothing.
            spend(r.userId, rules::kClaimCost, rules::Transaction::squarePurchase, QStringLiteral("Square claimed"));
            const qint64 sid = nextId("square");
            // The attack and immunity_until keys are missing until an attack or its outcome sets
            // them, so code reading a square must cope with their absence.
            squares[sid] = Json{{"id", sid},
                                {"chat_id", id},
                                {"latitude", lat},
                                {"longitude", lng},
                                {"level", 1},
                                {"created_at", now().toStdString()},
                                {"last_checkin", nullptr}};
            touchChat(id);
            squareNotice(*this, id, r.userId, "square_added", "A new square joined the territory", squares[sid]);
            pushChat(id, frame("chat_updated", Json{{"chat_id", id}}));
            // The square has to be stored by now. The claiming chat got its own frame just above
            // and is excluded here.
            pushBorderChanged(squares[sid], id);
            return ok(Json{{"square", squareJson(squares[sid])}, {"balance", balanceOf(r.userId)}}, 201);
        });

    route("PUT", "/routing/chat/:ref/squares/:sq/upgrade", [this](Request& r) {
        const qint64 id = resolveChatRef(r.param(0));
        const qint64 sid = r.idParam(1);
        requireAdmin(id, r.userId);
        auto it = squares.find(sid);
        // Another chat's square gets the same 404 as a missing one. The lines below use the
        // iterator, so they depend on fail leaving the handler.
        if (it == squares.end() || it->second["chat_id"] != Json(id))
            fail(404, QStringLiteral("Square not found"));
        const qint64 level = it->second.value("level", 1);
        if (level >= rules::kMaxSquareLevel)
            fail(400, QStringLiteral("The square is at its highest level"));
        // Priced by the level being left: going from 2 to 3 costs upgradeCost(2). A square without
        // a stored level counts as level 1.
        spend(r.userId, rules::upgradeCost(level), rules::Transaction::squareUpgrade,
              QStringLiteral("Square upgraded"));
        it->second["level"] = level + 1;
        touchChat(id);
        squareNotice(*this, id, r.userId, "square_upgraded", "A square was upgraded", it->second);
        pushChat(id, frame("chat_updated", Json{{"chat_id", id}}));
        return ok(Json{{"square", squareJson(it->second)}, {"balance", balanceOf(r.userId)}});
    });

    // The cost is held at once; the defender then has `attackSeconds` to answer (a check-in on the
    // square or a payment) before the square changes hands.
    chatRoute(
        "POST", "/chats/:id/squares/:sq/attack", "/routing/chat/:u/squares/:sq/attack",
        [this, borders](Request& r, qint64 id) {
            // The second path parameter; the chat reference has already been resolved into id.
            const qint64 sid = r.idParam(1);
            requireAdmin(id, r.userId);
            auto it = squares.find(sid);
            if (it == squares.end())
                fail(404, QStringLiteral("Square not found"));
            Json& sq = it->second;
            const qint64 defender = sq["chat_id"].get<qint64>();
            if (defender == id)
                fail(400, QStringLiteral("You cannot attack your own square"));
            // This also stops a chat without any land from attacking.
            if (!borders(id, cellOfSquare(sq)))
                fail(400, QStringLiteral("The square must border your territory"));
            // A square holds a single attack record; a second attack would overwrite the first
            // one, which has already been paid for.
            if (isUnderAttack(sq))
                fail(409, QStringLiteral("The square is already under attack"));
            if (isImmune(sq))
                fail(409, QStringLiteral("The square is immune to attacks for now"));
            // Priced by the target's level at this moment; a later upgrade does not change what
            // was paid.
            spend(r.userId, rules::attackCost(sq.value("level", 1)), rules::Transaction::squareAttack,
                  QStringLiteral("Attack on a square (held)"));
            // settleAttacks works from this record: chat_id takes the square, user_id gets the
            // capture notice, expires_at decides when it is due. With attackSeconds at 60, an
            // attack at 12:00:00 is due from 12:01:00 and is settled by the first settleAttacks
            // call after that.
            sq["attack"] = Json{{"chat_id", id},
                                {"user_id", r.userId},
                                {"started_at", now().toStdString()},
                                {"expires_at", isoIn(attackSeconds).toStdString()}};
            const Json defenderName = chat(defender).base["name"];
            squareNotice(*this, defender, r.userId, "square_attacked", "A square is under attack", sq);
            // Only the defending chat's owner is notified personally; the system message above is
            // for the chat as a whole.
            notify(chat(defender).base["owner_id"].get<qint64>(), Json{{"type", "square_attack"},
                                                                       {"chat_id", defender},
                                                                       {"chat_name", defenderName},
                                                                       {"actor_name", account(r.userId).user["name"]}});
            touchChat(id);
            touchChat(defender);
            pushChat(id, frame("chat_updated", Json{{"chat_id", id}}));
            pushChat(defender, frame("chat_updated", Json{{"chat_id", defender}}));
            return ok(Json{{"result", "under_attack"}, {"square", squareJson(sq)}, {"balance", balanceOf(r.userId)}});
        });

    chatRoute(
        "POST", "/chats/:id/squares/:sq/defend", "/routing/chat/:u/squares/:sq/defend", [this](Request& r, qint64 id) {
            const qint64 sid = r.idParam(1);
            requireAdmin(id, r.userId);
            auto it = squares.find(sid);
            if (it == squares.end() || it->second["chat_id"] != Json(id))
                fail(404, QStringLiteral("Square not found"));
            // defendSquare reads the attack record without checking it, so this test must come
            // before the call.
            if (!isUnderAttack(it->second))
                fail(400, QStringLiteral("The square is not under attack"));
            // Payment comes before the attack is cleared, so if spend throws, the attack keeps
            // running.
            spend(r.userId, rules::kDefendCost, rules::Transaction::squareDefense, QStringLiteral("Square defended"));
            // Changes the square in place without erasing it, so the iterator stays valid and the
            // reply shows the square after the defence.
            defendSquare(sid, r.userId);
            return ok(
                Json{{"result", "defended"}, {"square", squareJson(it->second)}, {"balance", balanceOf(r.userId)}});
        });
}

}  // namespace zelmo::devserver
