// The signed-in user's profile, blocks, usernames, reputation; other users' public data.
#include "backend.h"
#include "game_rules.h"

#include <QRegularExpression>

namespace zelmo::devserver {

// Fills the route table with handlers for the signed-in user's own data, for looking up other
// users, and for turning a username into an id. Each handler reads the caller from r.userId or a
// path parameter, works on the accounts, chats and points held by Backend, and returns a Reply.
// Refusals go through fail, which does not come back, so the code after a check can rely on it.
// Handlers that change a profile or a username run their checks first and stamp updated_at last.
void Backend::registerUserRoutes()
{
    route("GET", "/users/me", [this](Request& r) { return ok(userJson(r.userId)); });

    // A partial update: a field the body leaves out keeps its stored value. Every check runs
    // before the first put, so a refused request changes nothing, even when only one of several
    // fields is bad.
    route("PUT", "/users/me", [this](Request& r) {
        const Json body = r.json();
        Account& a = account(r.userId);
        // Only the profile fields are the user's to change; identity, reputation and flags stay.
        const auto name = optText(body, "name");
        // The blank test looks at the trimmed name, but the length limit counts the name as sent,
        // and that untrimmed text is what gets stored. size() counts UTF-16 units, so an emoji
        // outside the basic plane takes two of the 64.
        if (name && (name->trimmed().isEmpty() || name->size() > 64))
            fail(400, QStringLiteral("Invalid name"));
        const auto bio = optText(body, "bio");
        if (bio && bio->size() > 500)
            fail(400, QStringLiteral("Bio is too long"));
        const auto color = optText(body, "avatar_color");
        // Static, so the pattern is compiled once and not for each request. It wants six digits
        // after the hash: "#1a2B3c" passes, "#fff" does not.
        static const QRegularExpression hex(QStringLiteral("^#[0-9A-Fa-f]{6}$"));
        if (color && !hex.match(*color).hasMatch())
            fail(400, QStringLiteral("Invalid colour"));
        const auto emoji = optText(body, "avatar_emoji");
        const auto avatarUrl = optText(body, "avatar_url");
        const auto status = optText(body, "status");
        const auto language = optText(body, "language");
        // Tells three cases apart. A value is stored; a key that is present but gave no value
        // clears a nullable field to null; otherwise the field is left alone. For a field that is
        // not nullable, the second case also leaves the old value in place.
        auto put = [&](const char* key, const std::optional<QString>& v, bool nullable) {
            if (v)
                a.user[key] = v->toStdString();
            else if (nullable && body.contains(key))
                a.user[key] = nullptr;
        };
        put("name", name, false);
        put("bio", bio, true);
        put("avatar_color", color, false);
        put("avatar_emoji", emoji, false);
        put("avatar_url", avatarUrl, true);
        put("status", status, true);
        put("language", language, false);
        a.user["updated_at"] = now().toStdString();
        return ok(userJson(r.userId));
    });

    route("GET", "/users/me/blocks", [this](Request& r) {
        Json list = Json::array();
        // Blocked ids are kept as plain numbers and may outlive their account, so ids that no
        // longer resolve are skipped instead of being handed to userCard.
        for (qint64 id : account(r.userId).blocked)
            if (findAccount(id))
                list.push_back(userCard(id));
        return ok(list);
    });

    route("POST", "/users/me/blocks/:uid", [this](Request& r) {
        const qint64 uid = r.idParam(0);
        account(uid);
        if (uid == r.userId)
            fail(400, QStringLiteral("You cannot block yourself"));
        account(r.userId).blocked.insert(uid);
        return done();
    });

    route("DELETE", "/users/me/blocks/:uid", [this](Request& r) {
        // The result of erase is not looked at, so unblocking someone who was not blocked is
        // answered like any other success.
        account(r.userId).blocked.erase(r.idParam(0));
        return done();
    });

    route("GET", "/users/me/username-history", [this](Request& r) {
        Json list = Json::array();
        for (const Json& h : account(r.userId).usernameHistory)
            list.push_back(h);
        return ok(list);
    });

    // A new username costs Vantles; taking back a reserved one of one's own is free.
    route("PUT", "/users/me/username", [this](Request& r) {
        const Json body = r.json();
        Account& a = account(r.userId);
        const Json before = a.user["username"];
        Json changed = before;
        std::vector<Json> history = a.usernameHistory;
        // Runs on copies of the username and the history. Nothing reaches the account until the
        // payment below has gone through.
        changeUsername(changed, history, text(body, "username"), false);
        // Asking for the username one already has ends here, before any Vantles are spent and
        // without touching the history or updated_at.
        if (changed == before)
            return ok(userJson(r.userId));
        // Has to stay ahead of the three writes below: if spend fails, the account still holds its
        // old username and history.
        spend(r.userId, rules::kUsernameChangeCost, rules::Transaction::usernameChange,
              QStringLiteral("Username change"));
        a.user["username"] = changed;
        a.usernameHistory = std::move(history);
        a.user["updated_at"] = now().toStdString();
        return ok(userJson(r.userId));
    });

    route("POST", "/users/me/username/restore", [this](Request& r) {
        const Json body = r.json();
        Account& a = account(r.userId);
        // Unlike the paid change, this passes the account's own fields, so changeUsername edits
        // them in place and nothing is spent. The last argument is what sets this call apart from
        // the paid one.
        changeUsername(a.user["username"], a.usernameHistory, text(body, "username"), true);
        a.user["updated_at"] = now().toStdString();
        return ok(userJson(r.userId));
    });

    route("GET", "/users/me/reputation/events", [this](Request& r) {
        Json list = Json::array();
        for (const Json& e : account(r.userId).reputationEvents)
            list.push_back(e);
        return ok(list);
    });

    route("GET", "/users/search", [this](Request& r) {
        const QString q = r.queryValue(QStringLiteral("q")).trimmed();
        Json list = Json::array();
        // An empty string is contained in every string, so without this early return a blank query
        // would match every account.
        if (q.isEmpty())
            return ok(list);
        for (const auto& [id, a] : accounts) {
            if (id == r.userId)
                continue;
            // A name that is missing or not a string becomes empty text, which can't match because
            // q is not empty here.
            const QString name = QString::fromStdString(
                a.user.value("name", Json("")).is_string() ? a.user["name"].get<std::string>() : std::string());
            const QString username = a.user["username"].is_string()
                                         ? QString::fromStdString(a.user["username"].get<std::string>())
                                         : QString();
            if (name.contains(q, Qt::CaseInsensitive) || username.contains(q, Qt::CaseInsensitive))
                list.push_back(Json{{"id", id},
                                    {"username", a.user["username"]},
                                    {"name", a.user["name"]},
                                    {"avatar_emoji", a.user["avatar_emoji"]},
                                    {"avatar_color", a.user["avatar_color"]}});
            // Stops at 20 matches, taken in the order accounts are stored; there is no ranking.
            if (list.size() >= 20)
                break;
        }
        return ok(list);
    });

    route("GET", "/users/:uid/reputation", [this](Request& r) {
        const Account& a = account(r.idParam(0));
        const qint64 score = a.user.value("reputation_score", 100);
        Json history = Json::array();
        // Holds the score as it stood right after the event being visited. With a score of 105 and
        // stored events of +10 and then -5, the walk writes 105 for the newest, steps back to 110
        // for the older one, and ends at 100, the score before both.
        qint64 running = score;
        // Newest first: walk back through the events to show the score day by day.
        for (auto it = a.reputationEvents.rbegin(); it != a.reputationEvents.rend(); ++it) {
            history.push_back(Json{{"date", (*it).value("created_at", "")}, {"score", running}});
            running -= (*it).value("points", 0);
        }
        return ok(Json{{"global_score", score}, {"history", history}});
    });

    route("GET", "/users/:uid/chats", [this](Request& r) {
        const qint64 uid = r.idParam(0);
        account(uid);
        Json list = Json::array();
        // Built once and shared by all the chatJson calls in the loop.
        const SquaresByChat squareIndex = squaresByChat();
        for (auto& [cid, c] : chats)
            if (c.base.value("type", 0) != 4 && c.members.count(uid))
                list.push_back(chatJson(cid, r.userId, &squareIndex));
        return ok(list);
    });

    route("GET", "/routing/user/:name", [this](Request& r) {
        const QString name = r.param(0);
        // Strips one leading @, so "@anna" and "anna" find the same user. A result of 0 means
        // nobody has that username.
        const qint64 id = findUserByUsername(name.startsWith(u'@') ? name.mid(1) : name);
        if (!id)
            fail(404, QStringLiteral("User not found"));
        return ok(Json{{"id", id}, {"username", account(id).user["username"]}});
    });

    route("GET", "/routing/resolve/:name", [this](Request& r) {
        QString name = r.param(0);
        if (name.startsWith(u'@'))
            name = name.mid(1);
        // Users are tried first, then chats, then points, and the first hit answers. A username
        // held by both a user and a chat therefore resolves to the user.
        if (const qint64 uid = findUserByUsername(name))
            return ok(Json{{"entity_type", "user"}, {"id", uid}, {"username", name.toStdString()}});
        // The stored usernames below are lowered the same way, which makes the comparison ignore
        // case: "CafeClub" finds "cafeclub". Entries whose username is not a string are passed
        // over.
        const std::string lower = name.toLower().toStdString();
        for (const auto& [cid, c] : chats)
            if (c.base["username"].is_string() &&
                QString::fromStdString(c.base["username"].get<std::string>()).toLower().toStdString() == lower)
                return ok(Json{{"entity_type", "chat"}, {"id", cid}, {"username", c.base["username"]}});
        for (const auto& [pid, p] : points)
            if (p["username"].is_string() &&
                QString::fromStdString(p["username"].get<std::string>()).toLower().toStdString() == lower)
                return ok(Json{{"entity_type", "point"}, {"id", pid}, {"username", p["username"]}});
        fail(404, QStringLiteral("Not found"));
    });
}

}  // namespace zelmo::devserver
