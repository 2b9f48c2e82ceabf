// Events at points: creation with a prepaid bank, participation by QR code.
#include "backend.h"
#include "game_rules.h"

#include <QRandomGenerator>

namespace zelmo::devserver {

namespace {

// Tries the form with milliseconds first, then plain ISO, so both 10:00:00.000 and 10:00:00 can be
// read. If neither fits, the result is invalid, which callers with user input have to test.
QDateTime parseTime(const QString& text)
{
    QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
    return t.isValid() ? t : QDateTime::fromString(text, Qt::ISODate);
}

}  // namespace

void Backend::registerEventRoutes()
{
    // Builds the client's view from a copy of the stored event. The count, the flags for the
    // viewer and the status are worked out anew on each call, so time passing alone never requires
    // a write to the record.
    auto eventJson = [this](qint64 id, qint64 viewer) {
        Json e = events.at(id);
        const Json participants = e.value("participants", Json::array());
        bool participated = false;
        // Participants are stored as decimal strings, so the numeric id has to be converted first;
        // the number 42 would not equal "42".
        for (const Json& p : participants)
            participated = participated || p == Json(std::to_string(viewer));
        const auto p = points.find(e["point_id"].get<qint64>());
        // The point may no longer exist. The chat id is then 0 and the viewer counts as no member.
        const qint64 chatId = p != points.end() ? p->second["chat_id"].get<qint64>() : 0;
        e["participants_count"] = participants.size();
        e["is_chat_member"] = chatId && member(chatId, viewer) != nullptr;
        e["has_participated"] = participated;
        const QDateTime nowUtc = QDateTime::currentDateTimeUtc();
        // The end is tested first, because an event that is over has also started. For 10:00 to
        // 11:00 the status is active at exactly 10:00 and completed at exactly 11:00.
        if (parseTime(QString::fromStdString(e.value("ends_at", ""))) <= nowUtc)
            e["status"] = "completed";
        else if (parseTime(QString::fromStdString(e.value("starts_at", ""))) <= nowUtc)
            e["status"] = "active";
        else
            e["status"] = "upcoming";
        return e;
    };
    // The written return type matters: without the reference the lambda would hand out a copy, and
    // the scan below would change that instead of the stored event.
    auto event = [this](qint64 id) -> Json& {
        auto it = events.find(id);
        if (it == events.end())
            fail(404, QStringLiteral("Event not found"));
        return it->second;
    };

    route("POST", "/events", [this, eventJson](Request& r) {
        const Json body = r.json();
        const QString title = text(body, "title").trimmed();
        const QString description = optText(body, "description").value_or(QString());
        const qint64 pointId = integer(body, "point_id");
        const qint64 reward = integer(body, "reward_per_participant");
        const qint64 max = integer(body, "max_participants");
        const QDateTime starts = parseTime(text(body, "starts_at"));
        const QDateTime ends = parseTime(text(body, "ends_at"));
        if (title.isEmpty() || title.size() > 100 || description.size() > 2000)
            fail(400, QStringLiteral("Invalid title or description"));
        // A reward of 0 is allowed. The upper limits keep the product below at 10000 × 1000 = 10
        // million or less.
        if (reward < 0 || reward > 10000 || max < 1 || max > 1000)
            fail(400, QStringLiteral("Invalid reward or participant limit"));
        if (!starts.isValid() || !ends.isValid() || ends <= starts)
            fail(400, QStringLiteral("Invalid start or end time"));
        if (point(pointId)["owner_id"] != Json(r.userId))
            fail(403, QStringLiteral("Only the point's owner can create events"));
        // The organiser pays for all places in advance: 20 participants at 50 points cost 1000, so
        // later rewards come from the bank and not from the organiser's balance.
        const qint64 bank = reward * max;
        spend(r.userId, bank, rules::Transaction::eventCreation, QStringLiteral("Event %1").arg(title));
        const qint64 id = nextId("event");
        const QDateTime nowUtc = QDateTime::currentDateTimeUtc();
        // Both times are converted to UTC before storing, whatever offset the client used. The
        // status kept here is just a starting value, which eventJson replaces in replies.
        events[id] = Json{{"id", id},
                          {"title", title.toStdString()},
                          {"description", description.toStdString()},
                          {"point_id", pointId},
                          {"creator_id", r.userId},
                          {"reward_per_participant", reward},
                          {"max_participants", max},
                          {"bank_balance", bank},
                          {"participants_count", 0},
                          {"participants", Json::array()},
                          {"created_at", now().toStdString()},
                          {"starts_at", starts.toUTC().toString(Qt::ISODateWithMs).toStdString()},
                          {"ends_at", ends.toUTC().toString(Qt::ISODateWithMs).toStdString()},
                          {"status", starts <= nowUtc ? "active" : "upcoming"}};
        pushPointChanged(pointId, r.userId);
        return ok(eventJson(id, r.userId), 201);
    });

    route("GET", "/events/point/:pid", [this, eventJson](Request& r) {
        const qint64 pid = r.idParam(0);
        point(pid);
        Json list = Json::array();
        for (const auto& [id, e] : events)
            if (e["point_id"] == Json(pid))
                list.push_back(eventJson(id, r.userId));
        return ok(list);
    });

    route("DELETE", "/events/:id", [this, event](Request& r) {
        const qint64 id = r.idParam(0);
        // A copy, because point_id is still read after the event has been erased.
        const Json e = event(id);
        if (e["creator_id"] != Json(r.userId))
            fail(403, QStringLiteral("Access denied"));
        // Only what was not paid out goes back: from a bank of 1000, three rewards of 50 leave
        // 850. An empty bank books nothing.
        const qint64 left = e.value("bank_balance", 0);
        if (left > 0)
            addTransaction(r.userId, left, rules::Transaction::eventRefund, QStringLiteral("Event refund"), id);
        events.erase(id);
        pushPointChanged(e["point_id"].get<qint64>(), r.userId);
        return done();
    });

    route("POST", "/events/scan", [this, event](Request& r) {
        const Json body = r.json();
        const QString token = text(body, "token");
        auto it = qrTokens.find(token);
        if (it == qrTokens.end() || it->second.second < QDateTime::currentDateTimeUtc())
            fail(400, QStringLiteral("Invalid or expired QR code"));
        // Copies both values out of the map entry, so eventId remains usable after the token is
        // erased below.
        const auto [eventId, expiry] = it->second;
        // Looked up again, as the event may have been deleted after the code was issued; the scan
        // then ends with 404.
        Json& e = event(eventId);
        if (e["creator_id"] != Json(r.userId))
            fail(403, QStringLiteral("Only the organiser can scan codes"));
        // The code names its participant: the user who generated it.
        const qint64 participant = std::stoll(token.section(u'.', 0, 0).toStdString());
        // The same text form in which participants are stored, needed for the comparison and for
        // the entry added below.
        const std::string pid = std::to_string(participant);
        for (const Json& p : e["participants"])
            if (p == Json(pid))
                fail(409, QStringLiteral("Already participated"));
        const qint64 reward = e.value("reward_per_participant", 0);
        // The event is full when its places are taken or the bank can no longer cover one reward.
        if (static_cast<qint64>(e["participants"].size()) >= e.value("max_participants", 0) ||
            e.value("bank_balance", 0) < reward)
            fail(400, QStringLiteral("The event is full"));
        // A code is used up only when all checks have passed; a refused scan leaves it in place.
        qrTokens.erase(it);
        e["participants"].push_back(pid);
        e["participants_count"] = e["participants"].size();
        // Place and payment change together, so the bank stays at the reward times the free
        // places: 50 × 17 = 850 after three of 20.
        e["bank_balance"] = e.value("bank_balance", 0) - reward;
        if (reward > 0)
            addTransaction(participant, reward, rules::Transaction::eventReward,
                           QStringLiteral("Event %1").arg(QString::fromStdString(e["title"].get<std::string>())),
                           eventId);
        pushUser(participant, frame("qr_activated", Json{{"event_id", eventId}, {"reward", reward}}));
        return ok(Json{{"reward", reward}, {"participant_user_id", participant}});
    });

    route("POST", "/events/:id/qr", [this, event](Request& r) {
        const qint64 id = r.idParam(0);
        const Json& e = event(id);
        // The organiser scans the codes, so a code of their own would pay the reward back to them.
        if (e["creator_id"] == Json(r.userId))
            fail(400, QStringLiteral("The organiser cannot take part"));
        for (const Json& p : e["participants"])
            if (p == Json(std::to_string(r.userId)))
                fail(409, QStringLiteral("Already participated"));
        QByteArray random(12, Qt::Uninitialized);
        QRandomGenerator::system()->generate(random.begin(), random.end());
        // The text before the first dot is the user id, which the scan reads back. The URL
        // alphabet of Base64 has no dot, so the split is unambiguous.
        const QString token =
            QString::number(r.userId) + u'.' +
            QString::fromLatin1(random.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
        const QDateTime expires = QDateTime::currentDateTimeUtc().addSecs(rules::kQrTokenSeconds);
        // Asking again adds another code and leaves earlier ones valid until they expire. Still
        // only one can count, since the scan refuses a user who is already on the list.
        qrTokens[token] = {id, expires};
        return ok(
            Json{{"token", token.toStdString()}, {"expires_at", expires.toString(Qt::ISODateWithMs).toStdString()}});
    });
}

}  // namespace zelmo::devserver
