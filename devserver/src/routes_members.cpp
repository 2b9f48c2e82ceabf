// Members, roles, bans and per-member message removal.
#include "backend.h"

namespace zelmo::devserver {

namespace {

// These names are both the keys read from a request body and the keys stored in a member record. A
// name added here must also be a boolean in what rightsFor returns, since the role update reads
// each default by the same key.
const char* const kRights[] = {"can_delete_messages", "can_pin_messages", "can_manage_roles", "can_create_map_points",
                               "can_block_users",     "can_remove_users", "can_manage_banned"};

// "banned" is not in this list, so a role update cannot assign it.
const QStringList kAssignableRoles = {QStringLiteral("admin"), QStringLiteral("moderator"), QStringLiteral("member"),
                                      QStringLiteral("local"), QStringLiteral("viewer")};

}  // namespace

void Backend::registerMemberRoutes()
{
    route("GET", "/chats/:cid/members", [this](Request& r) {
        const qint64 id = r.idParam(0);
        ChatRecord& c = chat(id);
        requireVisible(id, r.userId);
        Json list = Json::array();
        for (const auto& [uid, m] : c.members)
            list.push_back(memberJson(id, uid));
        return ok(list);
    });

    route("PUT", "/chats/:cid/members/:uid", [this](Request& r) {
        const qint64 id = r.idParam(0);
        const qint64 uid = r.idParam(1);
        const Json body = r.json();
        ChatRecord& c = chat(id);
        requireRight(id, r.userId, "can_manage_roles");
        // A null role changes only the permissions: the member keeps theirs (also "banned").
        const std::optional<QString> newRole = optText(body, "role");
        // An empty optional means the request did not give that right, which the write below must
        // tell apart from an explicit false.
        std::map<std::string, std::optional<bool>> rights;
        for (const char* k : kRights)
            rights[k] = optBoolean(body, k);
        Json* m = member(id, uid);
        if (!m)
            fail(404, QStringLiteral("Member not found"));
        // Callers cannot change their own record here, not even the owner, and nobody else can
        // change the owner's.
        if (uid == r.userId || c.base["owner_id"] == Json(uid))
            fail(403, QStringLiteral("Access denied"));
        const QString role = newRole.value_or(QString::fromStdString(m->value("role", "member")));
        // Only a role named in the request is checked against the list, because a kept role may be
        // one that the list leaves out.
        if (newRole && !kAssignableRoles.contains(role))
            fail(400, QStringLiteral("Invalid role"));
        const bool byOwner = c.base["owner_id"] == Json(r.userId);
        // Looks at both the role asked for and the present one, so making an admin, demoting one
        // and editing an admin's rights all need the owner.
        if (!byOwner && (role == u"admin" || m->value("role", "") == "admin"))
            fail(403, QStringLiteral("Only the owner can change admins"));
        const Json defaults = rightsFor(role);
        (*m)["role"] = role.toStdString();
        // A right that was not given takes the default of the role, not the member's earlier
        // value. For a moderator, a body with just can_pin_messages rewrites the other six rights
        // from rightsFor("moderator").
        for (const char* k : kRights)
            (*m)[k] = rights[k].value_or(defaults[k].get<bool>());
        touchChat(id);
        pushChat(id, frame("chat_updated", Json{{"chat_id", id}}));
        return done();
    });

    route("POST", "/chats/:cid/members/:uid/ban", [this](Request& r) {
        const qint64 id = r.idParam(0);
        const qint64 uid = r.idParam(1);
        const Json body = r.json();
        ChatRecord& c = chat(id);
        account(uid);
        requireRight(id, r.userId, "can_block_users");
        const bool permanent = boolean(body, "is_permanent");
        const auto reason = optText(body, "reason");
        const auto hours = optInteger(body, "duration_hours");
        // Callers cannot ban themselves or the owner, and banning an admin takes the owner. The
        // target need not be a member: the account is looked up, not a membership.
        if (uid == r.userId || c.base["owner_id"] == Json(uid) ||
            (isAdmin(id, uid) && c.base["owner_id"] != Json(r.userId)))
            fail(403, QStringLiteral("Access denied"));
        // The upper limit is 24 * 365 = 8760 hours. The duration is ignored for a permanent ban,
        // and the dereference of hours below relies on this check.
        if (!permanent && (!hours || *hours < 1 || *hours > 24LL * 365))
            fail(400, QStringLiteral("duration_hours must be between 1 and 8760"));
        if (reason && reason->size() > 500)
            fail(400, QStringLiteral("Reason is too long"));
        const Json expires = permanent ? Json(nullptr) : Json(isoIn(*hours * 3600).toStdString());
        const Json reasonJson = reason ? Json(reason->toStdString()) : Json(nullptr);
        const Json by = userCard(r.userId);
        // Bans are keyed by user, so a second ban replaces the first with its reason and end. The
        // names are stored as they are now and do not follow a later rename.
        c.bans[uid] = Json{
            {"user_id", uid},
            {"banned_user", Json{{"name", account(uid).user["name"]}, {"username", account(uid).user["username"]}}},
            {"banned_by_user", Json{{"id", r.userId}, {"name", by["name"]}, {"username", by["username"]}}},
            {"is_permanent", permanent},
            {"reason", reasonJson},
            {"expires_at", expires},
            {"created_at", now().toStdString()}};
        pushUser(
            uid,
            frame("user_banned",
                  Json{{"chat_id", id}, {"reason", reasonJson}, {"expires_at", expires}, {"is_permanent", permanent}}));
        Json n{{"type", permanent ? "perm_banned" : "temp_banned"}, {"chat_id", id}, {"chat_name", c.base["name"]}};
        if (!permanent)
            n["ban_until"] = expires;
        notify(uid, n);
        return done();
    });

    route("DELETE", "/chats/:cid/members/:uid/ban", [this](Request& r) {
        const qint64 id = r.idParam(0);
        const qint64 uid = r.idParam(1);
        ChatRecord& c = chat(id);
        requireRight(id, r.userId, "can_manage_banned");
        // erase returns the number of entries removed, so 0 means there was no ban to lift.
        if (!c.bans.erase(uid))
            fail(404, QStringLiteral("Ban not found"));
        pushUser(uid, frame("user_unbanned", Json{{"chat_id", id}}));
        return done();
    });

    route("GET", "/chats/:cid/bans", [this](Request& r) {
        const qint64 id = r.idParam(0);
        ChatRecord& c = chat(id);
        requireRight(id, r.userId, "can_manage_banned");
        Json list = Json::array();
        std::vector<qint64> ids;  // activeBan drops expired bans, so not while iterating
        for (const auto& [uid, b] : c.bans)
            ids.push_back(uid);
        // The order matters: activeBan may drop the entry, and at() is reached only when it
        // reported a ban that still stands.
        for (qint64 uid : ids)
            if (activeBan(id, uid))
                list.push_back(c.bans.at(uid));
        return ok(list);
    });

    route("DELETE", "/chats/:cid/members/:uid/messages", [this](Request& r) {
        const qint64 id = r.idParam(0);
        const qint64 uid = r.idParam(1);
        ChatRecord& c = chat(id);
        requireRight(id, r.userId, "can_delete_messages");
        // The owner's messages can be cleared by the owner alone, whatever rights the caller
        // holds.
        if (c.base["owner_id"] == Json(uid) && uid != r.userId)
            fail(403, QStringLiteral("Access denied"));
        const QString t = now();
        std::vector<Json> kept;
        // Splits the messages in one pass and keeps the order of the rest. Each removed one is
        // recorded in deletedMessages, from which /sync tells absent clients, and announced at
        // once. The list is replaced after the loop because the loop still reads it.
        for (const Json& m : c.messages) {
            if (m["sender_id"] == Json(uid)) {
                deletedMessages.push_back({QString::fromStdString(m["id"].get<std::string>()), id, t});
                pushChat(id, frame("delete_message", Json{{"message_id", m["id"]}, {"chat_id", std::to_string(id)}}));
            } else {
                kept.push_back(m);
            }
        }
        c.messages = std::move(kept);
        return done();
    });
}

}  // namespace zelmo::devserver
