// Chats: list, lookup, creation, membership, profile, usernames, leaderboard, invites, reports.
#include "backend.h"
#include "game_rules.h"

#include <QRandomGenerator>
#include <QRegularExpression>

#include <algorithm>

namespace zelmo::devserver {

namespace {

// Accepts a hash sign with six hex digits, such as #2196F3; the short form #FFF is refused. The
// expression is static, so it is built on the first call and reused afterwards.
void checkColor(const QString& color)
{
    static const QRegularExpression hex(QStringLiteral("^#[0-9A-Fa-f]{6}$"));
    if (!hex.match(color).hasMatch())
        Backend::fail(400, QStringLiteral("Invalid colour"));
}

// Blankness is judged on the trimmed text but length on the text as sent: 64 letters plus a
// trailing space count as 65 and are refused. Callers trim the name themselves before storing it.
void checkName(const QString& name)
{
    if (name.trimmed().isEmpty() || name.size() > 64)
        Backend::fail(400, QStringLiteral("Invalid name"));
}

void checkCoordinates(double lat, double lng)
{
    if (!rules::onTheWorld(lat, lng))
        Backend::fail(400, QStringLiteral("Invalid coordinates"));
}

}  // namespace

// Handlers do their checks ahead of their changes, because fail() leaves the handler on the spot
// and nothing here rolls a half-done change back. Keep that order when adding a step. Registration
// order matters too where a fixed path and one with a parameter have the same length.
void Backend::registerChatRoutes()
{
    route("GET", "/chats", [this](Request& r) {
        std::vector<std::pair<std::string, qint64>> mine;
        for (const auto& [id, c] : chats)
            if (c.members.count(r.userId))
                mine.emplace_back(c.base.value("updated_at", ""), id);
        // The pairs hold updated_at first, and it is compared as text, larger first. The stable
        // sort leaves chats with equal times in the order in which the loop met them.
        std::stable_sort(mine.begin(), mine.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        // Built once per request and handed to each writeChat call, so the squares are not
        // searched again for every chat.
        const SquaresByChat squareIndex = squaresByChat();
        constexpr size_t kChatBytes = 2048;  // a chat with one square and its owner
        QByteArray text;
        // Reserving up front avoids repeated copying as the reply grows. Ten chats reserve 10 ×
        // 2048 + 64 = 20544 bytes; a longer reply still works, as the array grows on demand.
        text.reserve(static_cast<qsizetype>(mine.size() * kChatBytes) + 64);
        text += answerText();
        // Lives for this request only and is passed to every writeChat call, keyed by an id.
        std::map<qint64, QByteArray> owners;
        ArrayText list(text);
        for (const auto& [t, id] : mine)
            writeChat(list, id, r.userId, squareIndex, owners);
        // The array has to be closed before text is moved away in the return below.
        list.close();
        return okText(std::move(text));
    });

    // Before the /chats/{id}… routes of the same length.
    route("GET", "/chats/squares/check", [this](Request& r) {
        // A missing parameter arrives as text that is no number, so it is refused by the same test
        // as a malformed one.
        bool okLat = false, okLng = false;
        const double lat = r.queryValue(QStringLiteral("lat")).toDouble(&okLat);
        const double lng = r.queryValue(QStringLiteral("lng")).toDouble(&okLng);
        if (!okLat || !okLng)
            fail(400, QStringLiteral("lat and lng are required numbers"));
        checkCoordinates(lat, lng);
        Json list = Json::array();
        // Walks the 3 × 3 block around the requested position. Cells off the world are skipped, so
        // near an edge there are fewer than nine entries, and a client should find the middle one
        // by is_central, not by its place in the list.
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const double clat = rules::stepCenter(lat, dy);
                const double clng = rules::stepCenter(lng, dx);
                if (!rules::onTheWorld(clat, clng))
                    continue;
                // 0 means that no square covers this cell; chat_id is then null.
                const qint64 sq = squareAt(clat, clng);
                list.push_back(Json{{"latitude", clat},
                                    {"longitude", clng},
                                    {"vertices", squareVertices(clat, clng)},
                                    {"occupied", sq != 0},
                                    {"is_central", dx == 0 && dy == 0},
                                    {"chat_id", sq ? squares.at(sq)["chat_id"] : Json(nullptr)}});
            }
        return ok(Json{{"squares", list}});
    });

    route("POST", "/chats/direct", [this](Request& r) {
        const Json body = r.json();
        const qint64 other = integer(body, "user_id");
        // Called for its check alone: the other user has to exist before a chat is looked for or
        // made.
        account(other);
        if (other == r.userId)
            fail(400, QStringLiteral("You cannot start a chat with yourself"));
        // A block in either direction stops the chat, whichever of the two users set it.
        if (account(other).blocked.count(r.userId) || account(r.userId).blocked.count(other))
            fail(403, QStringLiteral("You cannot message this user"));
        // An existing chat between the two is returned instead of a second one. Both must still be
        // members: if one has left, the size is 1, the chat no longer matches and a new one is
        // created.
        for (const auto& [id, c] : chats)
            if (c.base.value("type", 0) == 4 && c.members.size() == 2 && c.members.count(r.userId) &&
                c.members.count(other))
                return ok(chatJson(id, r.userId));
        const qint64 id = nextId("chat");
        const QString t = now();
        ChatRecord rec;
        // Type 4 is the value the other handlers test for a direct chat: join refuses it, leave
        // lifts the rule about owners, and the ttl route lets either member change the setting.
        // owner_id merely records who started it.
        rec.base = Json{{"id", id},
                        {"name", "Direct"},
                        {"description", nullptr},
                        {"icon", "chat"},
                        {"color", "#2196F3"},
                        {"level", 1},
                        {"type", 4},
                        {"owner_id", r.userId},
                        {"username", nullptr},
                        {"address", nullptr},
                        {"created_at", t.toStdString()},
                        {"updated_at", t.toStdString()},
                        {"allow_points", false},
                        {"allow_messages", true},
                        {"point_creation_fee", 0},
                        {"background", 0},
                        {"autoban_enabled", false},
                        {"message_ttl_days", 30}};
        // The record goes into the map first, because addMember and chatJson are given only its
        // id. rec is moved from and must not be used after this line.
        chats[id] = std::move(rec);
        addMember(id, r.userId, QStringLiteral("member"));
        addMember(id, other, QStringLiteral("member"));
        // Each side gets its own frame, since chatJson builds the chat for a particular viewer.
        pushUser(r.userId, frame("chat_created", chatJson(id, r.userId)));
        pushUser(other, frame("chat_created", chatJson(id, other)));
        // 201 tells the client that the chat is new; the early return above for an existing chat
        // does not pass this status.
        return ok(chatJson(id, r.userId), 201);
    });

    route("POST", "/chats", [this](Request& r) {
        const Json body = r.json();
        const QString name = text(body, "name");
        checkName(name);
        const auto description = optText(body, "description");
        const QString color = text(body, "color");
        checkColor(color);
        // A missing type counts as 0. Any other value is refused, so direct chats come only from
        // the route above.
        const qint64 type = optInteger(body, "type").value_or(0);
        if (type != 0)
            fail(400, QStringLiteral("Only group chats can be created here"));
        const double lat = number(body, "latitude");
        const double lng = number(body, "longitude");
        checkCoordinates(lat, lng);
        const QString icon = optText(body, "icon").value_or(QStringLiteral("chat"));
        // Tested before spend, so nobody pays for a square that is already taken.
        if (squareAt(lat, lng))
            fail(409, QStringLiteral("This square is already occupied"));
        // Stands after the checks and before the first record: a refused request costs nothing,
        // and a payment that fails leaves no chat or square behind.
        spend(r.userId, rules::kChatCreationCost, rules::Transaction::chatCreation,
              QStringLiteral("Chat %1").arg(name.trimmed()));
        const qint64 id = nextId("chat");
        const QString t = now();
        ChatRecord rec;
        rec.base = Json{{"id", id},
                        {"name", name.trimmed().toStdString()},
                        {"description", description ? Json(description->toStdString()) : Json(nullptr)},
                        {"icon", icon.toStdString()},
                        {"color", color.toStdString()},
                        {"level", 1},
                        {"type", 0},
                        {"owner_id", r.userId},
                        {"username", nullptr},
                        {"address", nullptr},
                        {"created_at", t.toStdString()},
                        {"updated_at", t.toStdString()},
                        {"allow_points", true},
                        {"allow_messages", true},
                        {"point_creation_fee", 0},
                        {"background", 0},
                        {"autoban_enabled", false},
                        {"message_ttl_days", 1}};
        chats[id] = std::move(rec);
        addMember(id, r.userId, QStringLiteral("owner"));
        const qint64 sq = nextId("square");
        // The square is stored at the centre of its grid cell and not at the submitted position,
        // so two positions in one cell give the same coordinates.
        squares[sq] = Json{{"id", sq},
                           {"chat_id", id},
                           {"latitude", cellCenter(lat)},
                           {"longitude", cellCenter(lng)},
                           {"level", 1},
                           {"created_at", t.toStdString()},
                           {"last_checkin", nullptr}};
        pushUser(r.userId, frame("chat_created", chatJson(id, r.userId)));
        // Sent last, when both the chat and its square are stored.
        pushBorderChanged(squares[sq], id);
        return ok(chatJson(id, r.userId), 201);
    });

    // One handler serves both path forms and receives the chat id as a number, so it does not
    // parse the path itself.
    chatRoute("GET", "/chats/:id", "/routing/chat/:u", [this](Request& r, qint64 id) {
        requireVisible(id, r.userId);
        return ok(Json{{"chat", chatJson(id, r.userId)}, {"actions", chatActions(id, r.userId)}});
    });

    chatRoute("POST", "/chats/:id/join", "/routing/chat/:u/join", [this](Request& r, qint64 id) {
        ChatRecord& c = chat(id);
        if (c.base.value("type", 0) == 4)
            fail(403, QStringLiteral("Access denied"));
        // The ban test comes before the membership test, so a banned user is turned away even
        // while still listed as a member.
        if (activeBan(id, r.userId))
            fail(403, QStringLiteral("You are banned in this chat"));
        // Existing members pass in an invitation-only chat, so calling join again does no harm
        // there. Newcomers get in through a referral token at registration, which adds the member
        // without this route.
        if (!c.members.count(r.userId) && c.base.value("invite_only", false))
            fail(403, QStringLiteral("This chat takes new members by invitation only"));
        // Worked out before addMember, because the reply has to say whether this call made the
        // difference. A repeated join answers false and neither touches the chat nor sends a push.
        const bool joined = !c.members.count(r.userId);
        if (joined) {
            addMember(id, r.userId, QStringLiteral("member"));
            touchChat(id);
            pushChat(id, frame("chat_updated", Json{{"chat_id", id}}));
        }
        return ok(Json{{"joined", joined}, {"chat", chatJson(id, r.userId)}, {"actions", chatActions(id, r.userId)}});
    });

    route("DELETE", "/chats/:cid/leave", [this](Request& r) {
        const qint64 id = resolveChatRef(r.param(0));  // the info page may name the chat by username
        ChatRecord& c = chat(id);
        if (!c.members.count(r.userId))
            fail(404, QStringLiteral("You are not a member of this chat"));
        // A direct chat also has an owner_id, its starter, who may leave all the same. In any
        // other chat the owner has to stay.
        if (c.base["owner_id"] == Json(r.userId) && c.base.value("type", 0) != 4)
            fail(400, QStringLiteral("The owner cannot leave the chat"));
        // Pushed while the caller is still in the member list; after the erase, a push that goes
        // by that list would miss the one who left.
        pushChat(id, frame("chat_updated", Json{{"chat_id", id}}));
        c.members.erase(r.userId);
        touchChat(id);
        return done();
    });

    route("PUT", "/chats/:cid/member-settings", [this](Request& r) {
        const qint64 id = resolveChatRef(r.param(0));  // the info page may name the chat by username
        const Json body = r.json();
        const bool enabled = boolean(body, "notifications_enabled");
        Json* m = member(id, r.userId);
        // Called for its check alone and placed before the null test, so an unknown chat is
        // reported as such and not as denied access.
        chat(id);
        if (!m)
            fail(403, QStringLiteral("Access denied"));
        (*m)["notifications_enabled"] = enabled;
        return done();
    });

    route("PATCH", "/chats/:cid/ttl", [this](Request& r) {
        const qint64 id = r.idParam(0);
        const Json body = r.json();
        chat(id);
        const qint64 days = integer(body, "days");
        if (days < 0 || days > 365)
            fail(400, QStringLiteral("days must be between 0 and 365"));
        // In a direct chat either member may change the setting; elsewhere it takes an admin. The
        // range was checked first, so an outsider sending 400 days gets the 400 answer and not the
        // 403.
        if (chat(id).base.value("type", 0) == 4 ? !member(id, r.userId) : !isAdmin(id, r.userId))
            fail(403, QStringLiteral("Access denied"));
        chat(id).base["message_ttl_days"] = days;
        touchChat(id);
        pushChat(id, frame("chat_info_updated", Json{{"chat_id", id}}));
        return done();
    });

    route("PUT", "/chats/:cid", [this](Request& r) {
        const qint64 id = r.idParam(0);
        const Json body = r.json();
        chat(id);
        requireAdmin(id, r.userId);
        const QString name = text(body, "name");
        checkName(name);
        const auto description = optText(body, "description");
        if (description && description->size() > 1000)
            fail(400, QStringLiteral("Description is too long"));
        const QString color = text(body, "color");
        checkColor(color);
        const auto icon = optText(body, "icon");
        const auto background = optInteger(body, "background");
        const auto allowPoints = optBoolean(body, "allow_points");
        const auto allowMessages = optBoolean(body, "allow_messages");
        const auto fee = optInteger(body, "point_creation_fee");
        // The limits apply only when a fee was sent; 0 and 10000 are both allowed.
        if (fee && (*fee < 0 || *fee > 10000))
            fail(400, QStringLiteral("point_creation_fee must be between 0 and 10000"));
        const auto autoban = optBoolean(body, "autoban_enabled");
        // The whole body has been read and checked by now, so a bad field further down the list
        // cannot leave the chat half updated. b refers to the stored record, and the assignments
        // take effect directly.
        Json& b = chat(id).base;
        b["name"] = name.trimmed().toStdString();
        // Unlike the optional fields below, a missing description clears the stored one. A client
        // that wants to keep it has to send it again.
        b["description"] = description ? Json(description->toStdString()) : Json(nullptr);
        b["color"] = color.toStdString();
        // From here on a missing field means "leave as it is".
        if (icon)
            b["icon"] = icon->toStdString();
        if (background)
            b["background"] = *background;
        if (allowPoints)
            b["allow_points"] = *allowPoints;
        if (allowMessages)
            b["allow_messages"] = *allowMessages;
        if (fee)
            b["point_creation_fee"] = *fee;
        if (autoban)
            b["autoban_enabled"] = *autoban;
        touchChat(id);
        pushChat(id, frame("chat_info_updated", Json{{"chat_id", id}}));
        return ok(chatJson(id, r.userId));
    });

    // Makes the handler for two routes that differ in one flag, restore. The inner lambda copies
    // the flag, so it stays valid after renameChat itself is gone.
    auto renameChat = [this](bool restore) {
        return [this, restore](Request& r) {
            const qint64 id = r.idParam(0);
            const Json body = r.json();
            ChatRecord& c = chat(id);
            requireAdmin(id, r.userId);
            // Works on the stored username and history by reference, so both can change in place
            // and the push and reply below read the result.
            changeUsername(c.base["username"], c.usernameHistory, text(body, "username"), restore);
            touchChat(id);
            pushChat(id, frame("chat_info_updated", Json{{"chat_id", id}}));
            return ok(chatJson(id, r.userId));
        };
    };
    route("PUT", "/chats/:cid/username", renameChat(false));
    route("POST", "/chats/:cid/username/restore", renameChat(true));

    route("GET", "/chats/:cid/username-history", [this](Request& r) {
        const qint64 id = r.idParam(0);
        ChatRecord& c = chat(id);
        requireAdmin(id, r.userId);
        Json list = Json::array();
        for (const Json& h : c.usernameHistory)
            list.push_back(h);
        return ok(list);
    });

    route("GET", "/chats/:cid/leaderboard", [this](Request& r) {
        const qint64 id = r.idParam(0);
        ChatRecord& c = chat(id);
        requireVisible(id, r.userId);
        std::vector<std::pair<qint64, qint64>> rows;  // (score, user)
        for (const auto& [uid, m] : c.members)
            rows.emplace_back(m.value("score", 0), uid);
        // Highest score first. Members with equal scores keep the order of the member list, so
        // ties do not change places between calls.
        std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        Json list = Json::array();
        for (const auto& [score, uid] : rows) {
            // Fields the card lacks are sent as null, so each row has the same keys.
            const Json card = userCard(uid);
            list.push_back(Json{{"user_id", uid},
                                {"score", score},
                                {"name", card.value("name", Json(nullptr))},
                                {"username", card.value("username", Json(nullptr))},
                                {"avatar_emoji", card.value("avatar_emoji", Json(nullptr))},
                                {"avatar_color", card.value("avatar_color", Json(nullptr))}});
        }
        return ok(list);
    });

    route("POST", "/chats/:cid/referral-invite", [this](Request& r) {
        const qint64 id = r.idParam(0);
        chat(id);
        if (!member(id, r.userId) || activeBan(id, r.userId))
            fail(403, QStringLiteral("Access denied"));
        // Twelve random bytes become 16 characters of Base64, as three bytes make four characters
        // and nothing is left to pad. The URL alphabet lets the token stand in a link unescaped.
        QByteArray random(12, Qt::Uninitialized);
        QRandomGenerator::system()->generate(random.begin(), random.end());
        const QString token =
            QString::fromLatin1(random.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
        // Chat first, inviter second: registration adds the new user to the first and books the
        // reward for the second.
        referralTokens[token] = {id, r.userId};
        return ok(Json{{"token", token.toStdString()}, {"chat_id", id}});
    });

    route("GET", "/chats/:cid/reputation/:uid", [this](Request& r) {
        const qint64 id = r.idParam(0);
        const qint64 uid = r.idParam(1);
        chat(id);
        account(uid);
        requireVisible(id, r.userId);
        // A null pointer means that the user is no member; the score is then given as 0 and not as
        // an error.
        const Json* m = member(id, uid);
        return ok(Json{{"user_id", uid}, {"chat_id", id}, {"score", m ? m->value("score", 0) : 0}});
    });

    route("POST", "/chats/:cid/reports/:rid/approve", [this](Request& r) {
        const qint64 id = r.idParam(0);
        const qint64 rid = r.idParam(1);
        const Json body = r.json();
        const bool ban = boolean(body, "ban");
        chat(id);
        requireRight(id, r.userId, "can_delete_messages");
        auto it = reports.find(rid);
        // The report must belong to the chat in the path. Otherwise the right to moderate one chat
        // would be enough to settle reports of another.
        if (it == reports.end() || it->second["chat_id"] != Json(id))
            fail(404, QStringLiteral("Report not found"));
        // A copy, because the next line erases the entry while its fields are needed down to the
        // last notice. With the entry gone, a second approval gets 404.
        const Json report = it->second;
        reports.erase(it);
        const QString messageId = QString::fromStdString(report["message_id"].get<std::string>());
        const qint64 author = report["author_id"].get<qint64>();
        ChatRecord& c = chat(id);
        auto msg = std::find_if(c.messages.begin(), c.messages.end(),
                                [&](const Json& m) { return m["id"] == messageId.toStdString(); });
        // The message may already have been deleted. That is no error: the ban and the notice to
        // the reporter still follow.
        if (msg != c.messages.end()) {
            c.messages.erase(msg);
            // Keeps the id, chat and time of the deletion after the message itself has left the
            // list.
            deletedMessages.push_back({messageId, id, now()});
            pushChat(id, frame("delete_message", Json{{"message_id", messageId.toStdString()}, {"chat_id", id}}));
        }
        // The chat's owner is left out even if ban is true; the message is removed all the same.
        // For anyone else the entry replaces an earlier ban, so a temporary one becomes permanent.
        if (ban && author != c.base["owner_id"].get<qint64>()) {
            c.bans[author] = Json{{"user_id", author},
                                  {"banned_user", userCard(author)},
                                  {"banned_by_user", userCard(r.userId)},
                                  {"is_permanent", true},
                                  {"reason", report["reason"]},
                                  {"expires_at", nullptr},
                                  {"created_at", now().toStdString()}};
            pushUser(author, frame("user_banned", Json{{"chat_id", id},
                                                       {"reason", report["reason"]},
                                                       {"expires_at", nullptr},
                                                       {"is_permanent", true}}));
            notify(author, Json{{"type", "perm_banned"}, {"chat_id", id}, {"chat_name", c.base["name"]}});
        }
        // The reporter is told in every case, whether or not a ban was set or the message still
        // existed.
        notify(report["reporter_id"].get<qint64>(),
               Json{{"type", "report_confirmed"}, {"chat_id", id}, {"chat_name", c.base["name"]}, {"report_id", rid}});
        return done();
    });
}

}  // namespace zelmo::devserver
