// Loading the seeded state from its JSON file.
#include "backend.h"

#include <QFile>

#include <algorithm>
#include <cmath>

namespace zelmo::devserver {

// ---------------------------------------------------------------- seed

bool Backend::loadSeed(const QString& file, QString* error)
{
    // Reads the file, parses it, then walks the sections in order: users, chats, messages, points,
    // events, transactions, notifications. Chats must come before messages, because each message
    // is appended through chat(), which fails for an unknown id. Records go straight into the live
    // containers while the file is being read. On failure the reason is put in `error` and false
    // is returned.
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot open seed file %1").arg(file);
        return false;
    }
    const QByteArray bytes = f.readAll();
    // The last argument turns exceptions off, so bad syntax yields a discarded value instead of a
    // throw. The parse happens outside the try block below, so the check on the next line is what
    // catches it.
    const Json seed = Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (seed.is_discarded() || !seed.is_object()) {
        *error = QStringLiteral("seed file %1 is not a JSON object").arg(file);
        return false;
    }
    // Inside this block a required field is read with at(), which throws when the key is missing,
    // and an optional one with value(), which falls back to its default only when the key is
    // missing. A present field of the wrong type throws as well where it is converted, and either
    // case ends the load with false.
    try {
        for (const Json& u : seed.value("users", Json::array())) {
            Account a;
            const qint64 id = u.at("id").get<qint64>();
            noteId("user", id);
            // The user object is built key by key rather than copied from the seed, so seed fields
            // such as the password, the balance and the history lists stay out of it. Only `id`
            // and `email` are required; a user with nothing else gets reputation 100, trust level
            // 3 and a verified email.
            a.user = Json{{"id", id},
                          {"email", u.at("email")},
                          {"name", u.value("name", Json(nullptr))},
                          {"avatar_url", u.value("avatar_url", Json(nullptr))},
                          {"avatar_emoji", u.value("avatar_emoji", Json(nullptr))},
                          {"avatar_color", u.value("avatar_color", Json(nullptr))},
                          {"bio", u.value("bio", Json(nullptr))},
                          {"status", u.value("status", Json(nullptr))},
                          {"username", u.value("username", Json(nullptr))},
                          {"reputation_score", u.value("reputation_score", 100)},
                          {"trust_level", u.value("trust_level", 3)},
                          {"badges", u.value("badges", Json::array())},
                          {"is_verified", u.value("is_verified", false)},
                          {"is_local", u.value("is_local", false)},
                          {"email_verified", u.value("email_verified", true)},
                          {"last_violation", nullptr},
                          {"created_at", u.value("created_at", "2026-01-01T00:00:00.000Z")},
                          {"updated_at", u.value("updated_at", "2026-01-01T00:00:00.000Z")},
                          {"language", u.value("language", "en")}};
            // The password is required and must be a string: without it the whole load fails, not
            // just this user.
            setPassword(a, QString::fromStdString(u.at("password").get<std::string>()));
            a.balance = u.value("balance", 0);
            // The wallet's time starts as the account's creation time, with the same default as
            // `created_at` above.
            a.walletUpdatedAt = QString::fromStdString(u.value("created_at", "2026-01-01T00:00:00.000Z"));
            for (const Json& e : u.value("reputation_events", Json::array()))
                a.reputationEvents.push_back(e);
            for (const Json& h : u.value("username_history", Json::array()))
                a.usernameHistory.push_back(h);
            // A second user with the same id replaces the first one.
            accounts[id] = std::move(a);
        }
        for (const Json& c : seed.value("chats", Json::array())) {
            const qint64 id = c.at("id").get<qint64>();
            noteId("chat", id);
            ChatRecord rec;
            // `name` and `owner_id` are required. The default for `message_ttl_days` depends on
            // the type: a chat of type 4 without the field gets 30, and a chat without a type
            // counts as 0 and gets 1. Keys such as `username` are written even when null, because
            // resolveChatRef() reads them from a const object, where the key has to exist.
            rec.base = Json{{"id", id},
                            {"name", c.at("name")},
                            {"description", c.value("description", Json(nullptr))},
                            {"icon", c.value("icon", "chat")},
                            {"color", c.value("color", "#007AFF")},
                            {"level", c.value("level", 1)},
                            {"type", c.value("type", 0)},
                            {"owner_id", c.at("owner_id")},
                            {"username", c.value("username", Json(nullptr))},
                            {"address", c.value("address", Json(nullptr))},
                            {"created_at", c.value("created_at", "2026-01-01T00:00:00.000Z")},
                            {"updated_at", c.value("updated_at", "2026-01-01T00:00:00.000Z")},
                            {"allow_points", c.value("allow_points", true)},
                            {"allow_messages", c.value("allow_messages", true)},
                            {"point_creation_fee", c.value("point_creation_fee", 0)},
                            {"background", c.value("background", 0)},
                            {"autoban_enabled", c.value("autoban_enabled", false)},
                            {"invite_only", c.value("invite_only", false)},
                            {"message_ttl_days", c.value("message_ttl_days", c.value("type", 0) == 4 ? 30 : 1)}};
            // The chat has to be stored before its members are read, since addMember() looks it up
            // by id. A repeated chat id replaces the earlier record together with the members and
            // bans it had.
            chats[id] = std::move(rec);
            for (const Json& m : c.value("members", Json::array())) {
                const QString role = QString::fromStdString(m.value("role", "member"));
                // The role also decides the member's rights: addMember() fills them in from
                // rightsFor(). A member listed without a role becomes a plain "member".
                addMember(id, m.at("user_id").get<qint64>(), role);
                // addMember() has just created this entry with the current time and zero counters.
                // The lines below overwrite those with seeded values, so they must come after the
                // call; `joined_at` becomes the chat's creation time.
                Json& stored = chats[id].members[m.at("user_id").get<qint64>()];
                stored["joined_at"] = c.value("created_at", "2026-01-01T00:00:00.000Z");
                stored["score"] = m.value("score", 0);
                stored["unread_count"] = m.value("unread_count", 0);
            }
            for (const Json& s : c.value("squares", Json::array())) {
                const qint64 sid = s.at("id").get<qint64>();
                noteId("square", sid);
                // Squares live in one shared map and point back to their chat through `chat_id`.
                // The coordinates are moved to the centre of their cell, because squareVertices()
                // takes the stored position as the centre and goes half a cell each way from it.
                squares[sid] = Json{{"id", sid},
                                    {"chat_id", id},
                                    {"latitude", cellCenter(s.at("latitude").get<double>())},
                                    {"longitude", cellCenter(s.at("longitude").get<double>())},
                                    {"level", s.value("level", 1)},
                                    {"created_at", c.value("created_at", "2026-01-01T00:00:00.000Z")},
                                    {"last_checkin", nullptr},
                                    {"immunity_until", s.value("immunity_until", Json(nullptr))}};
            }
            // A ban is kept whole, keyed by the user. It may name someone who is also in the
            // member list: the member entry stays, and memberJson() shows the role as banned while
            // the ban runs.
            for (const Json& b : c.value("bans", Json::array()))
                chats[id].bans[b.at("user_id").get<qint64>()] = b;
        }
        for (const Json& m : seed.value("messages", Json::array())) {
            const qint64 cid = m.at("chat_id").get<qint64>();
            const qint64 mid = m.at("id").get<qint64>();
            noteId("message", mid);
            // The id and the chat id are stored as text, as storeMessage() does, and findMessage()
            // compares text: message 42 is found as "42". Messages are appended in file order, so
            // the last one listed for a chat becomes its `last_message`. Unread counters are not
            // raised here; the seeded `unread_count` of the members stands.
            chat(cid).messages.push_back(Json{{"id", std::to_string(mid)},
                                              {"chat_id", std::to_string(cid)},
                                              {"sender_id", m.at("sender_id")},
                                              {"content", m.at("content")},
                                              {"type", m.value("type", "text")},
                                              {"is_pinned", m.value("is_pinned", false)},
                                              {"sent_at", m.at("sent_at")},
                                              {"expires_at", nullptr},
                                              {"reactions", m.value("reactions", Json::array())},
                                              {"metadata", m.value("metadata", Json(nullptr))},
                                              {"updated_at", m.at("sent_at")}});
        }
        for (const Json& p : seed.value("points", Json::array())) {
            const qint64 id = p.at("id").get<qint64>();
            noteId("point", id);
            // Name, coordinates, chat and owner are required, and the coordinates must be numbers.
            // `placed_at` takes the same value as `created_at`.
            Json out{{"id", id},
                     {"name", p.at("name")},
                     {"description", p.value("description", "")},
                     {"category", p.value("category", "custom")},
                     {"image_url", nullptr},
                     {"latitude", p.at("latitude").get<double>()},
                     {"longitude", p.at("longitude").get<double>()},
                     {"chat_id", p.at("chat_id")},
                     {"owner_id", p.at("owner_id")},
                     {"username", p.value("username", Json(nullptr))},
                     {"rating", p.value("rating", 0.0)},
                     {"checkin_count", p.value("checkin_count", 0)},
                     {"contacts", p.value("contacts", Json::array())},
                     {"created_at", p.value("created_at", "2026-01-01T00:00:00.000Z")},
                     {"expires_at", p.value("expires_at", Json(nullptr))},
                     {"emoji", p.value("emoji", "📍")},
                     {"color", p.value("color", "#FF5722")},
                     {"phone", p.value("phone", Json(nullptr))},
                     {"website", p.value("website", Json(nullptr))},
                     {"working_hours", p.value("working_hours", Json(nullptr))},
                     {"auto_renew", p.value("auto_renew", false)},
                     {"monthly_cost", 0},  // computed from the square and the point's fields when read
                     {"renewal_cost", 0},
                     {"days_until_deletion", nullptr},
                     {"placed_at", p.value("created_at", "2026-01-01T00:00:00.000Z")},
                     {"status", p.value("status", "active")},
                     {"tags", p.value("tags", Json::array())}};
            points[id] = out;
            // Favorites are kept apart from the point, as (user, point) pairs in a set. A user
            // listed twice counts once, and the point itself does not get a `favorited_by` field.
            for (const Json& uid : p.value("favorited_by", Json::array()))
                favorites.insert({uid.get<qint64>(), id});
        }
        for (const Json& e : seed.value("events", Json::array())) {
            const qint64 id = e.at("id").get<qint64>();
            noteId("event", id);
            // Events are stored as they stand in the file, without defaults; just the numeric `id`
            // is checked here.
            events[id] = e;
        }
        for (const Json& t : seed.value("transactions", Json::array())) {
            noteId("transaction", t.at("id").get<qint64>());
            transactions.push_back(t);
        }
        for (const Json& n : seed.value("notifications", Json::array())) {
            noteId("notification", n.at("id").get<qint64>());
            // The seed is const, so the notification is copied before it is changed. Its `user_id`
            // becomes the key of the per-user list and is then removed from the stored record.
            Json copy = n;
            const qint64 uid = copy.at("user_id").get<qint64>();
            copy.erase("user_id");
            notifications[uid].push_back(copy);
        }
    } catch (const HttpError& e) {
        *error = QStringLiteral("seed file %1: %2").arg(file, e.message);
        // HttpError has its own handler because its text is a QString in `message`, while other
        // exceptions give theirs through what().
        return false;
    } catch (const std::exception& e) {
        *error = QStringLiteral("seed file %1: %2").arg(file, QString::fromUtf8(e.what()));
        return false;
    }
    // Ids made at run time start well above the seeded ones.
    for (const char* kind : {"user", "chat", "message", "square", "point", "event", "transaction", "notification",
                             "member", "session", "report", "checkin"})
        noteId(kind, 1000);
    return true;
}

}  // namespace zelmo::devserver
