// Messages, reactions, pins, reports, clearing, and the catch-up sync.
#include "backend.h"

#include <algorithm>

namespace zelmo::devserver {

namespace {

// The report route takes a reason only if it matches one of these texts exactly, including case.
const QStringList kReportReasons = {
    QStringLiteral("spam"),     QStringLiteral("hate_speech"), QStringLiteral("pornography"), QStringLiteral("drugs"),
    QStringLiteral("violence"), QStringLiteral("scam"),        QStringLiteral("terrorism")};

// "system" is a known type, but the send handler refuses it, so such messages come from the
// server's own storeMessage calls.
const QStringList kMessageTypes = {QStringLiteral("text"),  QStringLiteral("image"), QStringLiteral("video"),
                                   QStringLiteral("audio"), QStringLiteral("file"),  QStringLiteral("location"),
                                   QStringLiteral("system")};

// Tries the form with milliseconds first and then the plain ISO form. Text that fits neither gives
// an invalid QDateTime, so a caller that takes outside input has to test isValid().
QDateTime parseIso(const QString& text)
{
    QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!t.isValid())
        t = QDateTime::fromString(text, Qt::ISODate);
    return t;
}

// Whether a stored time is later than a given one. The server writes its times in one fixed
// UTC form, whose text sorts as the times do, so those are compared as text; any other text is
// parsed as before.
class LaterThan {
public:
    // Converts the given time to UTC text once, so that each later comparison need not. If that
    // text is not in the fixed form, it is cleared, and an empty m_sinceText sends every
    // comparison down the parsing path.
    explicit LaterThan(const QDateTime& since)
        : m_since(since), m_sinceText(since.toUTC().toString(Qt::ISODateWithMs).toStdString())
    {
        if (!fixedForm(m_sinceText))
            m_sinceText.clear();
    }

    bool operator()(const std::string& stored) const
    {
        // Text order equals time order only when both sides have the same width and zone:
        // "09:59:59.999Z" sorts before "10:00:00.000Z" because '0' is less than '1'. One side in
        // another form is enough to require parsing. An equal time is not later.
        if (!m_sinceText.empty() && fixedForm(stored))
            return stored > m_sinceText;
        return parseIso(QString::fromStdString(stored)) > m_since;
    }

private:
    // yyyy-MM-ddTHH:mm:ss.zzzZ with a real date and time of day.
    static bool fixedForm(const std::string& t)
    {
        // A '0' in the shape stands for any digit, and every other character must match itself.
        // sizeof counts the closing zero byte, hence the minus one, which leaves 24 characters.
        static constexpr char kShape[] = "0000-00-00T00:00:00.000Z";
        if (t.size() != sizeof kShape - 1)
            return false;
        for (size_t i = 0; i < t.size(); ++i)
            if (kShape[i] == '0' ? t[i] < '0' || t[i] > '9' : t[i] != kShape[i])
                return false;
        // Reads len digits starting at position at. It relies on the shape check above having
        // proved that they are digits: "23" gives 2, then 2 * 10 + 3 = 23.
        const auto num = [&](size_t at, size_t len) {
            int v = 0;
            for (size_t i = at; i < at + len; ++i)
                v = v * 10 + (t[i] - '0');
            return v;
        };
        // The right shape alone is not enough: a 30th of February or an hour of 24 has it too.
        // Such text is left to the parser instead of being compared as text.
        return QDate::isValid(num(0, 4), num(5, 2), num(8, 2)) && num(11, 2) < 24 && num(14, 2) < 60 && num(17, 2) < 60;
    }

    QDateTime m_since;
    std::string m_sinceText;
};

}  // namespace

void Backend::registerMessageRoutes()
{
    chatRoute("GET", "/messages/chat/:id", "/routing/chat/:u/messages", [this](Request& r, qint64 id) {
        requireVisible(id, r.userId);
        // These stay true when a parameter is absent, so the defaults of 50 and 0 pass the check.
        // A parameter that is present but not a number turns its flag false.
        bool okLimit = true, okOffset = true;
        const QString limitText = r.queryValue(QStringLiteral("limit"));
        const QString offsetText = r.queryValue(QStringLiteral("offset"));
        const qint64 limit = limitText.isNull() ? 50 : limitText.toLongLong(&okLimit);
        const qint64 offset = offsetText.isNull() ? 0 : offsetText.toLongLong(&okOffset);
        if (!okLimit || !okOffset || limit < 1 || limit > 500 || offset < 0)
            fail(400, QStringLiteral("Invalid limit or offset"));
        ChatRecord& c = chat(id);
        // Newest first: offset 0 is the latest page.
        Json list = Json::array();
        const qint64 n = static_cast<qint64>(c.messages.size());
        // Walks back from the newest message, which is last in the vector. With 120 messages,
        // offset 50 and limit 50, i runs from 69 down to 20. An offset of 120 or more starts below
        // zero and gives an empty list.
        for (qint64 i = n - 1 - offset; i >= 0 && i > n - 1 - offset - limit; --i)
            list.push_back(messageJson(c.messages[static_cast<size_t>(i)]));
        // Loading the latest page counts as reading the chat, while paging further back leaves the
        // counter alone. A viewer who is not a member has no counter to reset.
        if (offset == 0)
            if (Json* m = member(id, r.userId))
                (*m)["unread_count"] = 0;
        return ok(list);
    });

    route("GET", "/messages/:mid/context", [this](Request& r) {
        const auto [cid, index] = findMessage(r.param(0));
        const QString ref = r.queryValue(QStringLiteral("chat"));
        // The chat parameter is optional. When given, it must name the chat that holds the
        // message, otherwise the answer is the same 404 as for an unknown message.
        if (!ref.isEmpty() && resolveChatRef(ref) != cid)
            fail(404, QStringLiteral("Message not found"));
        requireVisible(cid, r.userId);
        const qint64 n = static_cast<qint64>(chat(cid).messages.size());
        // The result is the offset that the message list route takes: with 120 messages, index 119
        // gives 0 and index 100 gives 19. Asking for a page from there puts this message first.
        return ok(Json{{"offset", n - 1 - index}, {"message_id", r.param(0).toStdString()}});
    });

    // Shared by both sending routes, which differ in how they find the chat. The body is checked
    // before the chat and the sender's standing, and storeMessage is reached only when all checks
    // pass.
    auto send = [this](Request& r, qint64 chatId) {
        const Json body = r.json();
        const QString content = text(body, "content");
        const QString type = optText(body, "type").value_or(QStringLiteral("text"));
        if (!kMessageTypes.contains(type) || type == u"system")
            fail(400, QStringLiteral("Invalid message type"));
        // Trimming is for this test only: the content is stored with its outer spaces, and they
        // count towards the 4096 limit. That limit is in UTF-16 units, so an emoji outside the
        // basic plane counts as two.
        if (content.trimmed().isEmpty())
            fail(400, QStringLiteral("Message is empty"));
        if (content.size() > 4096)
            fail(400, QStringLiteral("Message is too long"));
        const auto expiresMs = optInteger(body, "expires_at");
        optBoolean(body, "is_pinned");
        ChatRecord& c = chat(chatId);
        const Json* m = member(chatId, r.userId);
        if (!m)
            fail(403, QStringLiteral("You are not a member of this chat"));
        // A ban is kept apart from the member's role, so it has to be asked for separately. The
        // role check below covers members who cannot write because of the role itself.
        if (const Json* ban = activeBan(chatId, r.userId))
            fail(403, ban->value("is_permanent", false) ? QStringLiteral("You are banned in this chat")
                                                        : QStringLiteral("You are temporarily banned in this chat"));
        const std::string role = m->value("role", "member");
        if (role == "viewer" || role == "banned")
            fail(403, QStringLiteral("You cannot write in this chat"));
        // With allow_messages off, admins can still write. A chat that has no such field counts as
        // open.
        if (!c.base.value("allow_messages", true) && !isAdmin(chatId, r.userId))
            fail(403, QStringLiteral("Only the owner can write in this chat"));
        // In a chat of type 4, one other member who has blocked the sender is enough to refuse the
        // message. Chats of other types do not look at blocks.
        if (c.base.value("type", 0) == 4)
            for (const auto& [uid, mm] : c.members)
                if (uid != r.userId && account(uid).blocked.count(r.userId))
                    fail(403, QStringLiteral("You cannot message this user"));
        Json expires = nullptr;
        // An explicit expires_at, in milliseconds since the epoch, wins over the chat's own
        // lifetime. Without it, a message_ttl_days of 7 gives 7 * 24 * 3600 = 604800 seconds from
        // now, and 0 or no setting leaves the message without an expiry.
        if (expiresMs) {
            expires = QDateTime::fromMSecsSinceEpoch(*expiresMs, Qt::UTC).toString(Qt::ISODateWithMs).toStdString();
        } else if (const qint64 ttl = c.base.value("message_ttl_days", 0); ttl > 0) {
            expires = isoIn(ttl * 24 * 3600).toStdString();
        }
        return ok(storeMessage(chatId, r.userId, content, type, expires), 201);
    };
    route("POST", "/messages", [this, send](Request& r) {
        const Json body = r.json();
        const auto it = body.find("chat_id");
        // The chat may be given as text or as a whole number. A number is turned into its digits,
        // 42 into "42", so that both forms take the same path through resolveChatRef.
        if (it == body.end() || !(it->is_string() || it->is_number_integer()))
            fail(400, QStringLiteral("chat_id must be a text"));
        const QString ref =
            it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString::number(it->get<qint64>());
        return send(r, resolveChatRef(ref));
    });
    chatRoute("POST", "/routing/chat/:u/messages", nullptr, send);

    route("POST", "/messages/:mid/reactions", [this](Request& r) {
        const Json body = r.json();
        const QString emoji = text(body, "emoji");
        if (emoji.isEmpty() || emoji.size() > 16)
            fail(400, QStringLiteral("Invalid emoji"));
        const auto [cid, index] = findMessage(r.param(0));
        if (!member(cid, r.userId) || activeBan(cid, r.userId))
            fail(403, QStringLiteral("Access denied"));
        Json& msg = chat(cid).messages[static_cast<size_t>(index)];
        Json& reactions = msg["reactions"];
        // Repeating the same reaction succeeds without changing the message or sending a frame, so
        // a client may retry the request.
        for (const Json& x : reactions)
            if (x["user_id"] == Json(r.userId) && x["emoji"] == emoji.toStdString())
                return done();
        // One reaction per user on a message: the new emoji takes the place of the old one.
        Json kept = Json::array();
        for (const Json& x : reactions)
            if (x["user_id"] != Json(r.userId))
                kept.push_back(x);
        kept.push_back(Json{{"message_id", msg["id"]},
                            {"user_id", r.userId},
                            {"emoji", emoji.toStdString()},
                            {"created_at", now().toStdString()}});
        reactions = std::move(kept);
        // /sync picks messages by updated_at, so without this a client that was offline would not
        // learn of the new reaction.
        msg["updated_at"] = now().toStdString();
        pushChat(cid, frame("message_reaction", Json{{"chat_id", std::to_string(cid)},
                                                     {"message_id", msg["id"]},
                                                     {"user_id", r.userId},
                                                     {"emoji", emoji.toStdString()},
                                                     {"action", "add"}}));
        // Two frames go out for one change: the one above describes the single reaction, this one
        // carries the whole message as it now stands.
        pushChat(cid, frame("update_message", messageJson(msg)));
        return done();
    });

    route("DELETE", "/messages/:mid/reactions/:emoji", [this](Request& r) {
        const QString emoji = r.param(1);
        const auto [cid, index] = findMessage(r.param(0));
        if (!member(cid, r.userId))
            fail(403, QStringLiteral("Access denied"));
        Json& msg = chat(cid).messages[static_cast<size_t>(index)];
        Json& reactions = msg["reactions"];
        const auto before = reactions.size();
        Json kept = Json::array();
        // Both the user and the emoji must match for a reaction to go, so other users' reactions
        // with the same emoji stay.
        for (const Json& x : reactions)
            if (!(x["user_id"] == Json(r.userId) && x["emoji"] == emoji.toStdString()))
                kept.push_back(x);
        reactions = kept;
        // A shorter list shows that something was removed. If nothing matched, the request still
        // succeeds, but updated_at stays as it was and no frame is sent.
        if (kept.size() != before) {
            msg["updated_at"] = now().toStdString();
            pushChat(cid, frame("message_reaction", Json{{"chat_id", std::to_string(cid)},
                                                         {"message_id", msg["id"]},
                                                         {"user_id", r.userId},
                                                         {"emoji", emoji.toStdString()},
                                                         {"action", "remove"}}));
            pushChat(cid, frame("update_message", messageJson(msg)));
        }
        return done();
    });

    route("DELETE", "/messages/encrypted/envelopes/:eid", [](Request& r) {
        r.idParam(0);
        return done();  // acknowledging twice is fine
    });

    route("DELETE", "/messages/chat/:cid", [this](Request& r) {
        const qint64 id = resolveChatRef(r.param(0));  // the info page may name the chat by username
        ChatRecord& c = chat(id);
        // In a chat of type 4 any member may clear the history for everyone, while other chats
        // require an admin.
        if (c.base.value("type", 0) == 4 ? !member(id, r.userId) : !isAdmin(id, r.userId))
            fail(403, QStringLiteral("Access denied"));
        const QString t = now();
        // Each message is recorded as deleted before the list is emptied, since its id is gone
        // afterwards. All the records share one time.
        for (const Json& m : c.messages)
            deletedMessages.push_back({QString::fromStdString(m["id"].get<std::string>()), id, t});
        c.messages.clear();
        for (auto& [uid, m] : c.members)
            m["unread_count"] = 0;
        touchChat(id);
        pushChat(id, frame("chat_cleared", Json{{"chat_id", id}}));
        return done();
    });

    route("DELETE", "/messages/:mid", [this](Request& r) {
        const auto [cid, index] = findMessage(r.param(0));
        ChatRecord& c = chat(cid);
        // This is a copy because the erase below destroys the stored message, while its id is
        // still needed for the frame.
        const Json msg = c.messages[static_cast<size_t>(index)];
        // Authors may delete their own messages without any right. Everyone else needs
        // can_delete_messages.
        if (msg["sender_id"] != Json(r.userId))
            requireRight(cid, r.userId, "can_delete_messages");
        c.messages.erase(c.messages.begin() + index);
        deletedMessages.push_back({r.param(0), cid, now()});
        pushChat(cid, frame("delete_message", Json{{"message_id", msg["id"]}, {"chat_id", std::to_string(cid)}}));
        return done();
    });

    route("POST", "/messages/:mid/pin", [this](Request& r) {
        const Json body = r.json();
        const bool pinned = boolean(body, "is_pinned");
        const auto [cid, index] = findMessage(r.param(0));
        // In a chat of type 4 membership is enough to pin, while other chats ask for the right.
        // The same route unpins, since is_pinned may be false.
        if (chat(cid).base.value("type", 0) == 4 ? !member(cid, r.userId)
                                                 : !hasRight(cid, r.userId, "can_pin_messages"))
            fail(403, QStringLiteral("Access denied"));
        Json& msg = chat(cid).messages[static_cast<size_t>(index)];
        msg["is_pinned"] = pinned;
        msg["updated_at"] = now().toStdString();
        pushChat(cid, frame("message_pinned", messageJson(msg)));
        return done();
    });

    route("POST", "/messages/:mid/report", [this](Request& r) {
        const Json body = r.json();
        const QString reason = text(body, "reason");
        if (!kReportReasons.contains(reason))
            fail(400, QStringLiteral("Invalid reason"));
        const auto [cid, index] = findMessage(r.param(0));
        requireVisible(cid, r.userId);
        ChatRecord& c = chat(cid);
        const Json& msg = c.messages[static_cast<size_t>(index)];
        const qint64 rid = nextId("report");
        reports[rid] = Json{{"id", rid},
                            {"chat_id", cid},
                            {"message_id", msg["id"]},
                            {"author_id", msg["sender_id"]},
                            {"reporter_id", r.userId},
                            {"reason", reason.toStdString()}};
        // The report goes to each member who could act on it by deleting the message, except the
        // reporter. The preview is cut to 80 UTF-16 units.
        for (const auto& [uid, m] : c.members)
            if (uid != r.userId && hasRight(cid, uid, "can_delete_messages"))
                notify(uid, Json{{"type", "message_reported"},
                                 {"chat_id", cid},
                                 {"chat_name", c.base["name"]},
                                 {"message_id", msg["id"]},
                                 {"report_id", rid},
                                 {"message_preview",
                                  QString::fromStdString(msg["content"].get<std::string>()).left(80).toStdString()}});
        return done();
    });

    route("GET", "/sync", [this](Request& r) {
        const QString sinceText = r.queryValue(QStringLiteral("since"));
        const QDateTime since = parseIso(sinceText);
        // A missing or unreadable time is refused here, because LaterThan needs a valid one to
        // compare with.
        if (!since.isValid())
            fail(400, QStringLiteral("since must be an ISO-8601 time"));
        const LaterThan later(since);
        // Taken before the chats are read, so that a change stamped after this moment belongs to
        // the next sync, when the client sends this time back as since.
        const QString syncAt = now();
        // A field that is missing or not a text counts as not changed, so a member record without
        // joined_at does not bring its chat in.
        const auto after = [&](const Json& stored, const char* key) {
            const auto v = stored.find(key);
            return v != stored.end() && v->is_string() && later(v->get_ref<const std::string&>());
        };
        const auto mine = [&](const ChatRecord& c) { return c.members.find(r.userId); };
        // What goes in is found first, so that the answer's text is reserved once rather than
        // grown (and copied) again and again while tens of megabytes are written.
        std::vector<qint64> changedChats;
        // These pointers refer to the messages stored inside the chats. Nothing may add or remove
        // messages until the loop that writes them is done.
        std::vector<const Json*> changed;
        for (auto& [id, c] : chats) {
            const auto membership = mine(c);
            if (membership == c.members.end())
                continue;
            // Only chats that changed (a message moves updated_at too) or that the user joined since.
            if (after(c.base, "updated_at") || after(membership->second, "joined_at"))
                changedChats.push_back(id);
            // Messages are looked at in every chat the user belongs to, not just in those put into
            // changedChats. A message without updated_at is judged by sent_at, and the one used
            // has to be a text, because get_ref throws on any other type.
            for (const Json& m : c.messages) {
                const auto updated = m.find("updated_at");
                if (later((updated != m.end() ? *updated : m["sent_at"]).get_ref<const std::string&>()))
                    changed.push_back(&m);
            }
        }
        constexpr size_t kChatBytes = 2048;    // a chat with one square and its owner
        constexpr size_t kMessageBytes = 700;  // a short text message with its sender's card
        QByteArray text;
        // This is an estimate, not a limit: the text still grows if it falls short. For 10 chats
        // and 1000 messages it is 20480 + 700000 + 4096 = 724576 bytes.
        text.reserve(static_cast<qsizetype>(changedChats.size() * kChatBytes + changed.size() * kMessageBytes) + 4096);
        text += answerText();
        text += "{\"chats\":";
        // The squares are grouped once for the whole answer and passed to each writeChat call,
        // instead of being searched again for every chat.
        const SquaresByChat squareIndex = squaresByChat();
        std::map<qint64, QByteArray> owners;
        ArrayText chatList(text);
        for (const qint64 id : changedChats)
            writeChat(chatList, id, r.userId, squareIndex, owners);
        // The list writes into the same text, so it has to be closed before the next key is
        // appended.
        chatList.close();
        text += ",\"messages\":";
        ArrayText messages(text);
        std::map<qint64, QByteArray> cards;
        for (const Json* m : changed)
            writeMessage(messages, *m, cards);
        messages.close();
        Json deleted = Json::array();
        // A deletion is reported only if its chat still exists and the user is still a member of
        // it.
        for (const Deleted& d : deletedMessages)
            if (chats.count(d.chatId) && chats.at(d.chatId).members.count(r.userId) && parseIso(d.at) > since)
                deleted.push_back(d.messageId.toStdString());
        const Json tail{
            {"deleted_message_ids", deleted}, {"balance", balanceOf(r.userId)}, {"sync_at", syncAt.toStdString()}};
        // The tail is dumped as an object of its own. Its opening brace is skipped and this comma
        // takes its place, while its closing brace ends the object that was opened before "chats".
        text += ',';
        const std::string tailText = tail.dump();
        // The closing fields, after the lists.
        text.append(tailText.data() + 1, static_cast<qsizetype>(tailText.size() - 1));
        return okText(std::move(text));
    });
}

}  // namespace zelmo::devserver
