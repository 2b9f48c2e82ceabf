// Business points, map areas and check-ins.
#include "backend.h"
#include "game_rules.h"

#include <QRegularExpression>

#include <cmath>

namespace zelmo::devserver {

namespace {

using rules::kDailyFreeCheckins;

// Declared ahead because tagList, which comes first, calls it.
Json textList(const Json& body, const char* key);

Json tagList(const Json& body)
{
    // textList has already refused more than 20 entries and any that are not texts, so what is
    // left to check is the limit for points. Absent tags arrive here as an empty list and pass.
    Json tags = textList(body, "tags");
    if (static_cast<qint64>(tags.size()) > rules::kMaxPointTags)
        Backend::fail(400, QStringLiteral("A point has at most %1 tags").arg(rules::kMaxPointTags));
    return tags;
}

Json textList(const Json& body, const char* key)
{
    auto it = body.find(key);
    // An absent key and an explicit null both mean an empty list, so callers need not tell them
    // apart.
    if (it == body.end() || it->is_null())
        return Json::array();
    if (!it->is_array() || it->size() > 20)
        Backend::fail(400, QStringLiteral("%1 must be a list of texts").arg(QLatin1String(key)));
    // The length is counted in UTF-8 bytes, not letters: 64 Latin letters fit, but only 32
    // Cyrillic ones at two bytes each.
    for (const Json& t : *it)
        if (!t.is_string() || t.get<std::string>().size() > 64)
            Backend::fail(400, QStringLiteral("%1 must be a list of texts").arg(QLatin1String(key)));
    return *it;
}

Json contactList(const Json& body)
{
    auto it = body.find("contacts");
    if (it == body.end() || it->is_null())
        return Json::array();
    if (!it->is_array())
        Backend::fail(400, QStringLiteral("contacts must be a list"));
    Json out = Json::array();
    for (const Json& c : *it) {
        if (!c.is_object())
            Backend::fail(400, QStringLiteral("contacts must be a list of objects"));
        // Builds each contact anew from three known keys, so any other field a client sends is not
        // stored. A missing label becomes an empty text, not null.
        out.push_back(Json{{"type", Backend::text(c, "type").toStdString()},
                           {"value", Backend::text(c, "value").toStdString()},
                           {"label", Backend::optText(c, "label").value_or(QString()).toStdString()}});
    }
    return out;
}

// A rectangle on the map given by its south-west and north-east corners, in degrees. Points are
// tested with contains, where the edges count as inside, and squares with overlapsSquare.
struct Bounds {
    double swLat, swLng, neLat, neLng;
    bool contains(double lat, double lng) const { return lat >= swLat && lat <= neLat && lng >= swLng && lng <= neLng; }
    // Whether any part of the square centred there lies inside: a square half in view is asked for.
    bool overlapsSquare(double lat, double lng) const
    {
        // The coordinates are the square's centre, so half a cell is added on each side. The
        // comparisons are strict: a square that merely touches the edge of the view from outside
        // is not included.
        const double h = rules::kHalfCell;
        return lat + h > swLat && lat - h < neLat && lng + h > swLng && lng - h < neLng;
    }
};

}  // namespace

void Backend::registerPointRoutes()
{
    auto squareOfChatAt = [this](qint64 chatId, double lat, double lng) -> const Json* {
        // squareAt gives 0 where there is no square. A square held by another chat is treated the
        // same way, so a null result means that the place is not this chat's territory.
        const qint64 sq = squareAt(lat, lng);
        if (!sq || squares.at(sq)["chat_id"] != Json(chatId))
            return nullptr;
        return &squares.at(sq);
    };
    // The one place where point lists are built: the routes below differ only in the test they
    // pass. The viewer goes to pointJson for each point, because the answer is made for the user
    // who asks.
    auto pointList = [this](qint64 viewer, const std::function<bool(const Json&)>& pick) {
        Json list = Json::array();
        for (const auto& [id, p] : points)
            if (pick(p))
                list.push_back(pointJson(id, viewer));
        return list;
    };
    auto bounds = [](const Request& r) {
        Bounds b{};
        double* out[] = {&b.swLat, &b.swLng, &b.neLat, &b.neLng};
        // The order must match that of the pointers in out, since the two arrays are read side by
        // side: "sw_lng" fills swLng because both are at index 1.
        const char* keys[] = {"sw_lat", "sw_lng", "ne_lat", "ne_lng"};
        for (int i = 0; i < 4; ++i) {
            bool okValue = false;
            *out[i] = r.queryValue(QString::fromLatin1(keys[i])).toDouble(&okValue);
            if (!okValue || !std::isfinite(*out[i]))
                fail(400, QStringLiteral("sw_lat, sw_lng, ne_lat and ne_lng are required numbers"));
        }
        return b;
    };
    // Strict ownership: the chat's admins do not pass. Deleting a point is the exception and has
    // its own check.
    auto requireOwner = [](const Json& p, qint64 userId) {
        if (p["owner_id"] != Json(userId))
            fail(403, QStringLiteral("Access denied"));
    };

    route("GET", "/points/favorites", [this, pointList](Request& r) {
        return ok(pointList(r.userId, [&](const Json& p) {
            // Favorites are pairs of user and point, so the lookup needs both ids.
            return favorites.count({r.userId, p["id"].get<qint64>()}) > 0;
        }));
    });

    route("GET", "/points/my", [pointList](Request& r) {
        return ok(pointList(r.userId, [&](const Json& p) { return p["owner_id"] == Json(r.userId); }));
    });

    route("GET", "/points/check-permissions", [this, squareOfChatAt](Request& r) {
        // okTags starts as true because tag_count may be left out and then counts as 0, whereas
        // lat and lng are required.
        bool okLat = false, okLng = false, okTags = true;
        const double lat = r.queryValue(QStringLiteral("lat")).toDouble(&okLat);
        const double lng = r.queryValue(QStringLiteral("lng")).toDouble(&okLng);
        const QString tagText = r.queryValue(QStringLiteral("tag_count"));
        const qint64 tags = tagText.isNull() ? 0 : tagText.toLongLong(&okTags);
        const QString chatText = r.queryValue(QStringLiteral("chat_id"));
        if (!okLat || !okLng || !okTags || tags < 0)
            fail(400, QStringLiteral("lat, lng and tag_count must be numbers"));
        const qint64 chatId = resolveChatRef(chatText);
        const ChatRecord& c = chat(chatId);
        // A null here is not an error. It becomes the reason in the answer, and the level below
        // falls back to 1 so that a cost can still be reported.
        const Json* sq = squareOfChatAt(chatId, lat, lng);
        // The client adds 1 for each tag, phone and website to the base (the square's level).
        const qint64 level = sq ? (*sq).value("level", 1) : 1;
        const qint64 commission = pointCommission(chatId, r.userId);
        Json reason = nullptr;
        // Only the first reason that applies is reported. The order follows the checks made when a
        // point is created, with the balance last, because a cost means little while the place or
        // the rights are wrong.
        if (!hasRight(chatId, r.userId, "can_create_map_points"))
            reason = "You cannot create points in this chat";
        else if (!c.base.value("allow_points", true) && !isAdmin(chatId, r.userId))
            reason = "Points are disabled in this chat";
        else if (!sq)
            reason = "The place is outside the chat's territory";
        else if (balanceOf(r.userId) < rules::pointMonthlyCost(level, commission, false, false, tags))
            reason = "Insufficient Vantles";
        // A refusal is a normal answer here, with allowed false and the reason as text. Outside
        // the territory square_level is null while base_cost is 1.
        return ok(Json{{"allowed", reason.is_null()},
                       {"reason", reason},
                       {"square_level", sq ? (*sq)["level"] : Json(nullptr)},
                       {"base_cost", level},
                       {"chat_commission", commission}});
    });

    route("POST", "/points", [this, squareOfChatAt](Request& r) {
        const Json body = r.json();
        const QString name = text(body, "name").trimmed();
        const QString description = text(body, "description");
        const QString emoji = text(body, "emoji");
        const QString color = text(body, "color");
        const auto phone = optText(body, "phone");
        const auto website = optText(body, "website");
        auto hours = optText(body, "working_hours");
        const double lat = number(body, "latitude");
        const double lng = number(body, "longitude");
        const QString chatText = text(body, "chat_id");
        const bool autoRenew = optBoolean(body, "auto_renew").value_or(false);
        const Json contacts = contactList(body);
        const Json tags = tagList(body);
        if (name.isEmpty() || name.size() > 100 || description.size() > 2000)
            fail(400, QStringLiteral("Invalid name or description"));
        static const QRegularExpression hex(QStringLiteral("^#[0-9A-Fa-f]{6}$"));
        // Exactly six hex digits are expected after the sign: "#1A2b3C" is accepted, while the
        // short "#FFF" and a named colour are not.
        if (!hex.match(color).hasMatch())
            fail(400, QStringLiteral("Invalid colour"));
        // Blank working hours are stored as null, like hours that were not given.
        if (hours && hours->trimmed().isEmpty())
            hours.reset();
        // Up to here the request was checked on its own terms. From here it is checked against the
        // chat: the right, the chat's setting and the territory, all before any money moves.
        const qint64 chatId = resolveChatRef(chatText);
        ChatRecord& c = chat(chatId);
        if (!hasRight(chatId, r.userId, "can_create_map_points"))
            fail(403, QStringLiteral("You cannot create points in this chat"));
        if (!c.base.value("allow_points", true) && !isAdmin(chatId, r.userId))
            fail(403, QStringLiteral("Points are disabled in this chat"));
        if (!squareOfChatAt(chatId, lat, lng))
            fail(400, QStringLiteral("The place is outside the chat's territory"));
        const qint64 owner = c.base["owner_id"].get<qint64>();
        const qint64 commission = pointCommission(chatId, r.userId);
        const QString t = now();
        // Turns an absent optional into an explicit null, so the stored point has the key either
        // way.
        auto opt = [](const std::optional<QString>& v) { return v ? Json(v->toStdString()) : Json(nullptr); };
        // The record is first built in full without an id, because its cost is worked out from the
        // record itself. The id and both costs are filled in or replaced afterwards.
        Json created{{"id", nullptr},
                     {"name", name.toStdString()},
                     {"description", description.toStdString()},
                     {"category", "custom"},
                     {"image_url", nullptr},
                     {"latitude", lat},
                     {"longitude", lng},
                     {"chat_id", chatId},
                     {"owner_id", r.userId},
                     {"username", nullptr},
                     {"rating", 0.0},
                     {"checkin_count", 0},
                     {"contacts", contacts},
                     {"created_at", t.toStdString()},
                     {"expires_at", isoIn(rules::kPointPaidDays * 24 * 3600).toStdString()},
                     {"emoji", emoji.toStdString()},
                     {"color", color.toStdString()},
                     {"phone", opt(phone)},
                     {"website", opt(website)},
                     {"working_hours", opt(hours)},
                     {"auto_renew", autoRenew},
                     {"monthly_cost", 0},
                     {"renewal_cost", 0},
                     {"days_until_deletion", nullptr},
                     {"placed_at", t.toStdString()},
                     {"status", "active"},
                     {"tags", tags}};
        // This has to come before the cost is read, since monthly_cost is still the 0 set above.
        refreshPointCost(created);
        const qint64 cost = created["monthly_cost"].get<qint64>();
        // The charge comes before the id is taken and the point is stored, so a charge that ends
        // in an error leaves no unpaid point behind.
        spend(r.userId, cost, rules::Transaction::pointCreation, QStringLiteral("Point %1").arg(name));
        const qint64 id = nextId("point");
        created["id"] = id;
        points[id] = created;
        // With no commission the chat's owner gets neither a transaction nor a notification.
        if (commission > 0) {
            addTransaction(owner, commission, rules::Transaction::commission, QStringLiteral("Point %1").arg(name), id);
            notify(owner, Json{{"type", "commission_earned"},
                               {"amount", commission},
                               {"point_id", id},
                               {"point_name", name.toStdString()}});
        }
        // The details travel with the system message as JSON text. The exact place is given along
        // with the centre of the cell it falls in, so the square can be drawn as well as the
        // point.
        const Json meta{{"event", "point_created"},
                        {"lat", lat},
                        {"lng", lng},
                        {"chat_color", c.base["color"]},
                        {"squares", Json::array({Json{{"lat", cellCenter(lat)}, {"lng", cellCenter(lng)}}})},
                        {"point_id", id}};
        storeMessage(chatId, r.userId, QStringLiteral("New point: %1").arg(name), QStringLiteral("system"), nullptr,
                     meta.dump());
        pushChat(chatId, frame("point_created", pointJson(id, r.userId)));
        return ok(pointJson(id, r.userId), 201);
    });

    route("GET", "/routing/point/:u", [this](Request& r) {
        // Both names are put in lower case before they are compared, so the case in the link does
        // not matter. Points without a username are skipped.
        const std::string wanted = r.param(0).toLower().toStdString();
        for (const auto& [id, p] : points)
            if (p["username"].is_string() &&
                QString::fromStdString(p["username"].get<std::string>()).toLower().toStdString() == wanted)
                return ok(pointJson(id, r.userId));
        fail(404, QStringLiteral("Point not found"));
    });

    route("GET", "/points/:id", [this](Request& r) {
        const qint64 id = r.idParam(0);
        // Called for the lookup alone: the record is not used, and the answer is built by
        // pointJson.
        point(id);
        return ok(pointJson(id, r.userId));
    });

    route("PUT", "/points/:id", [this, requireOwner](Request& r) {
        const qint64 id = r.idParam(0);
        const Json body = r.json();
        Json& p = point(id);
        requireOwner(p, r.userId);
        // All edits are made on a copy and stored at the end, so a request that fails halfway
        // leaves the point as it was.
        Json changed = p;
        // These four cannot be cleared to null: when optText gives no value, the old one stays.
        for (const char* k : {"name", "description", "emoji", "color"})
            if (auto v = optText(body, k))
                changed[k] = v->toStdString();
        // For these three the presence of the key matters. Leaving it out keeps the old value,
        // while a null or blank text clears it, so {"phone": ""} removes the phone.
        for (const char* k : {"phone", "website", "working_hours"})
            if (body.contains(k)) {
                auto v = optText(body, k);
                changed[k] = v && !v->trimmed().isEmpty() ? Json(v->toStdString()) : Json(nullptr);
            }
        if (auto v = optBoolean(body, "auto_renew"))
            changed["auto_renew"] = *v;
        // A given list replaces the old tags as a whole, and a null stands for an empty list. The
        // key has to be tested first, because tagList also returns an empty list when it is
        // absent.
        if (body.contains("tags"))
            changed["tags"] = tagList(body);
        if (changed["name"].get<std::string>().empty())
            fail(400, QStringLiteral("Invalid name"));
        p = changed;
        pushPointChanged(id, r.userId);
        return ok(pointJson(id, r.userId));
    });

    route("DELETE", "/points/:id", [this](Request& r) {
        const qint64 id = r.idParam(0);
        // This is a copy, since the point is erased below and its chat id is used before and after
        // that.
        const Json p = point(id);
        const qint64 chatId = p["chat_id"].get<qint64>();
        // The owner can delete the point even if its chat no longer exists. findChat is asked
        // first so that the admin check runs only for a chat that is there.
        if (p["owner_id"] != Json(r.userId) && !(findChat(chatId) && isAdmin(chatId, r.userId)))
            fail(403, QStringLiteral("Access denied"));
        // The point's events go with it; what is left of each bank goes back to its creator,
        // as deleting the event itself does.
        for (auto it = events.begin(); it != events.end();) {
            if (it->second["point_id"] != Json(id)) {
                ++it;
                continue;
            }
            // An event whose bank is already empty is removed without a transaction.
            const qint64 left = it->second.value("bank_balance", 0);
            if (left > 0)
                addTransaction(it->second["creator_id"].get<qint64>(), left, rules::Transaction::eventRefund,
                               QStringLiteral("Event refund"), it->first);
            // erase returns the next entry, so the loop moves on either here or by the ++it above,
            // never by both.
            it = events.erase(it);
        }
        points.erase(id);
        // The second half of each pair is the point id, so this removes the point from every
        // user's favorites.
        for (auto it = favorites.begin(); it != favorites.end();)
            it = it->second == id ? favorites.erase(it) : std::next(it);
        pushChat(chatId, frame("point_deleted", Json{{"point_id", id}, {"chat_id", chatId}}));
        return done();
    });

    route("POST", "/points/:id/renew", [this, requireOwner](Request& r) {
        const qint64 id = r.idParam(0);
        Json& p = point(id);
        requireOwner(p, r.userId);
        // The price is read from the JSON built for the answer, so the owner is charged the same
        // renewal_cost that the client is shown.
        const qint64 cost = pointJson(id, r.userId)["renewal_cost"].get<qint64>();
        const QString what = QStringLiteral("Point %1").arg(QString::fromStdString(p["name"].get<std::string>()));
        spend(r.userId, cost, rules::Transaction::pointRenewal, what);
        const qint64 chatId = p["chat_id"].get<qint64>();
        // The chat's owner earns the commission again with every renewal, not just when the point
        // is created.
        if (const qint64 commission = pointCommission(chatId, r.userId); commission > 0)
            addTransaction(chat(chatId).base["owner_id"].get<qint64>(), commission, rules::Transaction::commission,
                           what, id);
        QDateTime from = p["expires_at"].is_string()
                             ? QDateTime::fromString(QString::fromStdString(p["expires_at"]), Qt::ISODateWithMs)
                             : QDateTime();
        // The new period starts at the old expiry if that is still ahead, so renewing early loses
        // no days: with 3 days left the point then has 3 + kPointPaidDays. If it has expired or
        // has no readable expiry, the period starts now.
        if (!from.isValid() || from < QDateTime::currentDateTimeUtc())
            from = QDateTime::currentDateTimeUtc();
        p["expires_at"] = from.addDays(rules::kPointPaidDays).toString(Qt::ISODateWithMs).toStdString();
        p["status"] = "active";
        pushPointChanged(id, r.userId);
        return ok(pointJson(id, r.userId));
    });

    route("POST", "/points/:id/report", [this](Request& r) {
        const qint64 id = r.idParam(0);
        const Json body = r.json();
        const QString reason = text(body, "reason");
        if (reason.trimmed().isEmpty() || reason.size() > 500)
            fail(400, QStringLiteral("Invalid reason"));
        point(id);
        return done();
    });

    route("POST", "/points/:id/favorite", [this](Request& r) {
        const qint64 id = r.idParam(0);
        point(id);
        // This is the state after the request: the route toggles, so a point that was not a
        // favorite becomes one. Inside this handler the name hides the method now(), which gives
        // the time.
        const bool now = !favorites.count({r.userId, id});
        if (now)
            favorites.insert({r.userId, id});
        else
            favorites.erase({r.userId, id});
        // Counted after the change, so the frame and the answer both include it.
        const qint64 count = pointJson(id, r.userId)["favorites_count"].get<qint64>();
        pushUser(r.userId, frame(now ? "point_favorite_added" : "point_favorite_removed",
                                 Json{{"point_id", id}, {"favorites_count", count}}));
        return ok(Json{{"is_favorited", now}, {"favorites_count", count}});
    });

    route("GET", "/points/:id/base-cost", [this](Request& r) {
        const qint64 id = r.idParam(0);
        const Json& p = point(id);
        // The commission is worked out for the point's owner, not for the user who asks, so every
        // caller gets the same figures.
        return ok(Json{{"base_cost", squareLevelAt(p["latitude"].get<double>(), p["longitude"].get<double>())},
                       {"chat_commission", pointCommission(p["chat_id"].get<qint64>(), p["owner_id"].get<qint64>())}});
    });

    route("GET", "/points/:id/username-history", [this, requireOwner](Request& r) {
        const qint64 id = r.idParam(0);
        // Past usernames are shown to the point's owner only. The check comes before the history
        // is read.
        requireOwner(point(id), r.userId);
        Json list = Json::array();
        for (const Json& h : pointUsernameHistory[id])
            list.push_back(h);
        return ok(list);
    });

    // Builds the handler for both username routes, which differ just in the flag handed on to
    // changeUsername. The flag is captured by value because the handler runs long after this call
    // has returned.
    auto renamePoint = [this, requireOwner](bool restore) {
        return [this, requireOwner, restore](Request& r) {
            const qint64 id = r.idParam(0);
            const Json body = r.json();
            Json& p = point(id);
            requireOwner(p, r.userId);
            changeUsername(p["username"], pointUsernameHistory[id], text(body, "username"), restore);
            pushPointChanged(id, r.userId);
            return ok(pointJson(id, r.userId));
        };
    };
    route("PUT", "/points/:id/username", renamePoint(false));
    route("POST", "/points/:id/username/restore", renamePoint(true));

    route("GET", "/users/:uid/points", [this, pointList](Request& r) {
        const qint64 uid = r.idParam(0);
        // The account is looked up first, so that an unknown user is handled there rather than
        // being answered like a user without points.
        account(uid);
        return ok(pointList(r.userId, [&](const Json& p) { return p["owner_id"] == Json(uid); }));
    });

    route("GET", "/chats/:cid/points", [this, pointList](Request& r) {
        const qint64 id = r.idParam(0);
        chat(id);
        requireVisible(id, r.userId);
        return raw(pointList(r.userId, [&](const Json& p) { return p["chat_id"] == Json(id); }));  // a bare list
    });

    // ---- map areas
    route("GET", "/maps/chats", [this, bounds](Request& r) {
        const Bounds b = bounds(r);
        // A set, because a chat may hold several squares in view and must be listed once. It also
        // puts the chats in order of id.
        std::set<qint64> inside;
        for (const auto& [sid, sq] : squares)
            if (b.overlapsSquare(sq["latitude"].get<double>(), sq["longitude"].get<double>()))
                inside.insert(sq["chat_id"].get<qint64>());
        Json list = Json::array();
        for (qint64 id : inside)
            if (findChat(id) && chat(id).base.value("type", 0) != 4)
                list.push_back(chatJson(id, r.userId));
        return ok(list);
    });

    route("GET", "/maps/points", [bounds, pointList](Request& r) {
        const Bounds b = bounds(r);
        // Points use the plain test with the edges included, since they have no extent of their
        // own.
        return ok(pointList(r.userId, [&](const Json& p) {
            return b.contains(p["latitude"].get<double>(), p["longitude"].get<double>());
        }));
    });

    route("GET", "/maps/squares", [this, bounds](Request& r) {
        const Bounds b = bounds(r);
        Json list = Json::array();
        for (const auto& [sid, sq] : squares) {
            if (!b.overlapsSquare(sq["latitude"].get<double>(), sq["longitude"].get<double>()))
                continue;
            Json out = squareJson(sq);
            const ChatRecord* c = findChat(sq["chat_id"].get<qint64>());
            // A square without a chat is still listed, with null for the colour and the name, so
            // both keys are present either way.
            out["chat_color"] = c ? c->base["color"] : Json(nullptr);
            out["chat_name"] = c ? c->base["name"] : Json(nullptr);
            list.push_back(out);
        }
        return ok(list);
    });

    // ---- check-ins
    auto todayCount = [this](qint64 userId) {
        // The day is the UTC day, for the check-ins as well as for today, so the free allowance
        // starts afresh at midnight UTC and not at the user's own midnight.
        const QDate today = QDateTime::currentDateTimeUtc().date();
        qint64 n = 0;
        for (const Json& c : checkins)
            if (c["user_id"] == Json(userId) &&
                QDateTime::fromString(QString::fromStdString(c["timestamp"]), Qt::ISODateWithMs).date() == today)
                ++n;
        return n;
    };
    auto counters = [](qint64 count) {
        // Paid check-ins are counted too, so the count can go past the limit. Two over it would
        // give -2 remaining, which is held at 0.
        return Json{{"daily_count", count},
                    {"remaining_free", std::max<qint64>(0, kDailyFreeCheckins - count)},
                    {"daily_free_limit", kDailyFreeCheckins}};
    };

    route("GET", "/checkins/today", [todayCount, counters](Request& r) { return ok(counters(todayCount(r.userId))); });

    route("POST", "/checkins", [this, todayCount, counters, squareOfChatAt](Request& r) {
        const Json body = r.json();
        const QString chatText = text(body, "chat_id");
        const auto pointText = optText(body, "point_id");
        const double lat = number(body, "latitude");
        const double lng = number(body, "longitude");
        const bool notifyChat = optBoolean(body, "notify_chat").value_or(false);
        const qint64 chatId = resolveChatRef(chatText);
        ChatRecord& c = chat(chatId);
        // Membership is not required for a check-in: any other user may check in unless banned,
        // but not in a chat of type 4.
        if (c.base.value("type", 0) == 4 || activeBan(chatId, r.userId))
            fail(403, QStringLiteral("Access denied"));
        std::optional<qint64> pointId;
        if (pointText) {
            bool okId = false;
            pointId = pointText->toLongLong(&okId);
            if (!okId)
                fail(400, QStringLiteral("point_id must hold digits"));
            // The point has to belong to the chat named in the request, or a check-in for one chat
            // would count at another chat's point.
            if (point(*pointId)["chat_id"] != Json(chatId))
                fail(400, QStringLiteral("The point belongs to another chat"));
        }
        const qint64 square = squareAt(lat, lng);
        // Without a point the place itself has to lie on the chat's territory. With a point, the
        // match of point and chat above is used instead.
        if (!pointId && !squareOfChatAt(chatId, lat, lng))
            fail(400, QStringLiteral("The place is outside the chat's territory"));
        // Counted before the new check-in is stored. As many as kDailyFreeCheckins a day cost
        // nothing, and the next one is the first to be paid. The charge comes before the record,
        // so a charge that ends in an error stores no check-in.
        const qint64 before = todayCount(r.userId);
        if (before >= kDailyFreeCheckins)
            spend(r.userId, rules::kPaidCheckinCost, rules::Transaction::checkin, QStringLiteral("Check-in"));
        const QString t = now();
        Json checkin{{"id", nextId("checkin")}, {"user_id", r.userId},
                     {"chat_id", chatId},       {"point_id", pointId ? Json(*pointId) : Json(nullptr)},
                     {"latitude", lat},         {"longitude", lng},
                     {"rating", nullptr},       {"timestamp", t.toStdString()}};
        checkins.push_back(checkin);
        // The test for 0 matters, because indexing with an id that does not exist would add an
        // empty square.
        if (square)
            squares[square]["last_checkin"] = t.toStdString();
        // Only members have a score. A visitor's check-in is recorded all the same but earns
        // nothing.
        if (Json* m = member(chatId, r.userId))
            (*m)["score"] = m->value("score", 0) + 1;
        if (pointId) {
            Json& p = point(*pointId);
            p["checkin_count"] = p.value("checkin_count", 0) + 1;
            const qint64 owner = p["owner_id"].get<qint64>();
            // Owners are not notified of check-ins at their own points, though these do raise
            // checkin_count.
            if (owner != r.userId)
                notify(owner, Json{{"type", "checkin_at_point"},
                                   {"point_id", *pointId},
                                   {"point_name", p["name"]},
                                   {"actor_name", account(r.userId).user["name"]}});
        }
        // Only a member can have the check-in announced in the chat. For others the wish is passed
        // over without an error.
        if (notifyChat && member(chatId, r.userId)) {
            const Json meta{{"event", "checkin"},
                            {"lat", lat},
                            {"lng", lng},
                            {"chat_color", c.base["color"]},
                            {"squares", Json::array({Json{{"lat", cellCenter(lat)}, {"lng", cellCenter(lng)}}})},
                            {"point_id", pointId ? Json(*pointId) : Json(nullptr)}};
            storeMessage(chatId, r.userId, QStringLiteral("Checked in"), QStringLiteral("system"), nullptr,
                         meta.dump());
        }
        // A member checking in on the chat's square under attack answers the attack.
        if (square && squares[square]["chat_id"] == Json(chatId) && isUnderAttack(squares[square]) &&
            member(chatId, r.userId))
            defendSquare(square, r.userId);
        Json out{{"checkin", checkin}};
        // Merges the counters into the answer next to the check-in. The 1 is for the check-in just
        // made, which the earlier count did not include.
        out.update(counters(before + 1));
        return ok(out, 201);
    });
}

}  // namespace zelmo::devserver
