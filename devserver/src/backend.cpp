#include "backend.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace zelmo::devserver {

namespace {

QByteArray jsonBytes(const Json& value)
{
    return QByteArray::fromStdString(value.dump());
}

bool allDigits(const QString& s)
{
    if (s.isEmpty() || s.size() > 18)
        return false;
    return std::all_of(s.begin(), s.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

}  // namespace

// ---------------------------------------------------------------- Request

QString Request::queryValue(const QString& key) const
{
    for (const auto& item : query)
        if (item.first == key)
            return item.second;
    return {};
}

qint64 Request::idParam(int i) const
{
    const QString value = params.value(i);
    if (!allDigits(value))
        Backend::fail(404, QStringLiteral("Not found"));
    return value.toLongLong();
}

Json Request::json() const
{
    if (body.trimmed().isEmpty())
        Backend::fail(400, QStringLiteral("A JSON body is required"));
    Json parsed = Json::parse(body.constBegin(), body.constEnd(), nullptr, false);
    if (parsed.is_discarded())
        Backend::fail(400, QStringLiteral("Malformed JSON"));
    if (!parsed.is_object())
        Backend::fail(400, QStringLiteral("The body must be a JSON object"));
    return parsed;
}

// ---------------------------------------------------------------- helpers

Backend::Backend()
{
    registerAuthRoutes();
    registerUserRoutes();
    registerChatRoutes();
    registerMemberRoutes();
    registerTerritoryRoutes();
    registerMessageRoutes();
    registerPointRoutes();
    registerEventRoutes();
    registerWalletRoutes();
}

QString Backend::now()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

QString Backend::isoIn(qint64 seconds)
{
    return QDateTime::currentDateTimeUtc().addSecs(seconds).toString(Qt::ISODateWithMs);
}

Reply Backend::ok(const Json& data, int status)
{
    Json body = Json::object();
    body["data"] = data;
    return Reply{status, jsonBytes(body)};
}

Reply Backend::done()
{
    return Reply{200, jsonBytes(Json{{"success", true}})};
}

Reply Backend::raw(const Json& body, int status)
{
    return Reply{status, jsonBytes(body)};
}

void Backend::fail(int status, const QString& message)
{
    throw HttpError{status, message};
}

QString Backend::text(const Json& body, const char* key)
{
    auto it = body.find(key);
    if (it == body.end() || !it->is_string())
        fail(400, QStringLiteral("%1 must be a text").arg(QLatin1String(key)));
    return QString::fromStdString(it->get<std::string>());
}

std::optional<QString> Backend::optText(const Json& body, const char* key)
{
    auto it = body.find(key);
    if (it == body.end() || it->is_null())
        return std::nullopt;
    if (!it->is_string())
        fail(400, QStringLiteral("%1 must be a text or null").arg(QLatin1String(key)));
    return QString::fromStdString(it->get<std::string>());
}

qint64 Backend::integer(const Json& body, const char* key)
{
    auto v = optInteger(body, key);
    if (!v)
        fail(400, QStringLiteral("%1 must be an integer").arg(QLatin1String(key)));
    return *v;
}

std::optional<qint64> Backend::optInteger(const Json& body, const char* key)
{
    auto it = body.find(key);
    if (it == body.end() || it->is_null())
        return std::nullopt;
    if (it->is_number_integer())
        return it->get<qint64>();
    if (it->is_number_float()) {
        const double d = it->get<double>();
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9e15)
            return static_cast<qint64>(d);
    }
    fail(400, QStringLiteral("%1 must be an integer").arg(QLatin1String(key)));
}

double Backend::number(const Json& body, const char* key)
{
    auto it = body.find(key);
    if (it == body.end() || !it->is_number())
        fail(400, QStringLiteral("%1 must be a number").arg(QLatin1String(key)));
    const double d = it->get<double>();
    if (!std::isfinite(d))
        fail(400, QStringLiteral("%1 must be a number").arg(QLatin1String(key)));
    return d;
}

bool Backend::boolean(const Json& body, const char* key)
{
    auto v = optBoolean(body, key);
    if (!v)
        fail(400, QStringLiteral("%1 must be a boolean").arg(QLatin1String(key)));
    return *v;
}

std::optional<bool> Backend::optBoolean(const Json& body, const char* key)
{
    auto it = body.find(key);
    if (it == body.end() || it->is_null())
        return std::nullopt;
    if (!it->is_boolean())
        fail(400, QStringLiteral("%1 must be a boolean").arg(QLatin1String(key)));
    return it->get<bool>();
}

qint64 Backend::nextId(const char* kind)
{
    return ++m_counters[QString::fromLatin1(kind)];
}

void Backend::noteId(const char* kind, qint64 used)
{
    qint64& c = m_counters[QString::fromLatin1(kind)];
    c = std::max(c, used);
}

Json Backend::frame(const char* type, const Json& data)
{
    return Json{{"type", type}, {"data", data}};
}

void Backend::pushUser(qint64 userId, const Json& f)
{
    if (m_push)
        m_push(QSet<qint64>{userId}, 0, f);
}

void Backend::pushChat(qint64 chatId, const Json& f)
{
    if (!m_push)
        return;
    const ChatRecord* c = findChat(chatId);
    const bool direct = c && c->base.value("type", 0) == 4;
    m_push(memberIds(chatId), direct ? 0 : chatId, f);
}

// ---------------------------------------------------------------- routing

void Backend::route(const char* method, const char* pattern, Handler handler, bool authenticated)
{
    m_routes.push_back(Route{QString::fromLatin1(method),
                             QString::fromUtf8(pattern).split(u'/', Qt::SkipEmptyParts),
                             std::move(handler), authenticated});
}

void Backend::chatRoute(const char* method, const char* idPattern, const char* routedPattern, ChatHandler handler)
{
    auto h = [this, handler](Request& r) {
        const qint64 chatId = resolveChatRef(r.param(0));
        return handler(r, chatId);
    };
    route(method, idPattern, h);
    if (routedPattern)
        route(method, routedPattern, h);
}

void Backend::requireVisible(qint64 chatId, qint64 userId)
{
    if (!canSeeChat(userId, chatId))
        fail(403, QStringLiteral("Access denied"));
}

void Backend::requireAdmin(qint64 chatId, qint64 userId)
{
    if (activeBan(chatId, userId) || !isAdmin(chatId, userId))
        fail(403, QStringLiteral("Access denied"));
}

void Backend::requireRight(qint64 chatId, qint64 userId, const char* right)
{
    if (!hasRight(chatId, userId, right))
        fail(403, QStringLiteral("Access denied"));
}

void Backend::authenticate(Request& request)
{
    const QByteArray header = request.authorization;
    if (!header.startsWith("Bearer "))
        fail(401, QStringLiteral("Unauthorized"));
    const QString token = QString::fromUtf8(header.mid(7));
    auto it = tokens.find(token);
    if (it == tokens.end())
        fail(401, QStringLiteral("Invalid token"));
    Session& session = sessions.at(it->second);
    if (session.revoked)
        fail(401, QStringLiteral("token_revoked"));
    session.lastSeenAt = now();
    request.userId = session.userId;
    request.sessionId = session.id;
    request.token = token;
}

Reply Backend::handle(Request& request)
{
    try {
        bool pathMatched = false;
        for (const Route& r : m_routes) {
            if (r.pattern.size() != request.segments.size())
                continue;
            QStringList params;
            bool match = true;
            for (qsizetype i = 0; i < r.pattern.size() && match; ++i) {
                if (r.pattern[i].startsWith(u':'))
                    params << request.segments[i];
                else
                    match = r.pattern[i] == request.segments[i];
            }
            if (!match)
                continue;
            pathMatched = true;
            if (r.method != request.method)
                continue;
            request.params = params;
            if (r.authenticated)
                authenticate(request);
            return r.handler(request);
        }
        if (pathMatched)
            fail(405, QStringLiteral("Method not allowed"));
        fail(404, QStringLiteral("Not found"));
    } catch (const HttpError& e) {
        return raw(Json{{"error", e.message.toStdString()}}, e.status);
    } catch (const Json::exception& e) {
        return raw(Json{{"error", std::string("Invalid request: ") + e.what()}}, 400);
    } catch (const std::exception& e) {
        return raw(Json{{"error", std::string("Internal error: ") + e.what()}}, 500);
    }
}

// ---------------------------------------------------------------- tokens and sessions

QString Backend::issueToken(qint64 userId, const QString& os, const QString& appVersion)
{
    account(userId);
    Session s;
    s.id = nextId("session");
    s.userId = userId;
    s.os = os;
    s.appVersion = appVersion;
    s.createdAt = s.lastSeenAt = now();
    sessions[s.id] = s;
    return mintToken(s.id);
}

QString Backend::mintToken(qint64 sessionId)
{
    const qint64 userId = sessions.at(sessionId).userId;
    // Shaped like a JWT so the client's local expiry check reads it; the server trusts only its
    // own table, never the token's content.
    const qint64 exp = QDateTime::currentSecsSinceEpoch() + 30 * 24 * 3600;
    const Json payload{{"sub", userId}, {"sid", sessionId}, {"exp", exp}};
    QByteArray random(24, Qt::Uninitialized);
    QRandomGenerator::system()->generate(random.begin(), random.end());
    const auto b64 = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;
    const QByteArray token = QByteArray(R"({"alg":"HS256","typ":"JWT"})").toBase64(b64) + '.' +
                             jsonBytes(payload).toBase64(b64) + '.' + random.toBase64(b64);
    tokens[QString::fromLatin1(token)] = sessionId;
    return QString::fromLatin1(token);
}

void Backend::revokeSessions(qint64 userId, std::optional<qint64> exceptSession)
{
    QSet<qint64> affected;
    for (auto& [id, s] : sessions) {
        if (s.userId == userId && !s.revoked && (!exceptSession || *exceptSession != id)) {
            s.revoked = true;
            affected.insert(id);
        }
    }
    if (!affected.isEmpty() && m_push) {
        // Only sockets signed in with a revoked session are told; the sink filters by token.
        Json f = frame("force_logout", nullptr);
        f["_sessions"] = Json::array();
        for (qint64 sid : affected)
            f["_sessions"].push_back(sid);
        m_push(QSet<qint64>{userId}, 0, f);
    }
}

qint64 Backend::userForToken(const QString& token) const
{
    auto it = tokens.find(token);
    if (it == tokens.end())
        return 0;
    const Session& s = sessions.at(it->second);
    return s.revoked ? 0 : s.userId;
}

// ---------------------------------------------------------------- users

Backend::Account& Backend::account(qint64 userId)
{
    auto it = accounts.find(userId);
    if (it == accounts.end())
        fail(404, QStringLiteral("User not found"));
    return it->second;
}

const Backend::Account* Backend::findAccount(qint64 userId) const
{
    auto it = accounts.find(userId);
    return it == accounts.end() ? nullptr : &it->second;
}

Backend::Account* Backend::findAccountByEmail(const QString& email)
{
    const std::string e = email.trimmed().toLower().toStdString();
    for (auto& [id, a] : accounts)
        if (QString::fromStdString(a.user.value("email", "")).toLower().toStdString() == e)
            return &a;
    return nullptr;
}

qint64 Backend::findUserByUsername(const QString& username) const
{
    const QString wanted = username.toLower();
    for (const auto& [id, a] : accounts) {
        const Json& u = a.user["username"];
        if (u.is_string() && QString::fromStdString(u.get<std::string>()).toLower() == wanted)
            return id;
    }
    return 0;
}

Json Backend::userJson(qint64 userId) const
{
    const Account* a = findAccount(userId);
    if (!a)
        return nullptr;
    Json u = a->user;
    u["balance"] = a->balance;
    return u;
}

Json Backend::userCard(qint64 userId) const
{
    const Account* a = findAccount(userId);
    if (!a)
        return Json{{"id", userId}};
    const Json& u = a->user;
    return Json{{"id", userId},
                {"name", u["name"]},
                {"username", u["username"]},
                {"avatar_url", u["avatar_url"]},
                {"avatar_emoji", u["avatar_emoji"]},
                {"avatar_color", u["avatar_color"]},
                {"bio", u["bio"]},
                {"reputation_score", u["reputation_score"]},
                {"trust_level", u["trust_level"]},
                {"is_verified", u["is_verified"]},
                {"is_local", u["is_local"]}};
}

void Backend::setPassword(Account& a, const QString& password)
{
    a.salt = QByteArray(16, Qt::Uninitialized);
    QRandomGenerator::system()->generate(a.salt.begin(), a.salt.end());
    a.passwordHash = QCryptographicHash::hash(a.salt + password.toUtf8(), QCryptographicHash::Sha256);
}

bool Backend::checkPassword(const Account& a, const QString& password) const
{
    const QByteArray h = QCryptographicHash::hash(a.salt + password.toUtf8(), QCryptographicHash::Sha256);
    return !a.passwordHash.isEmpty() && h == a.passwordHash;
}

qint64 Backend::createAccount(const QString& email, const QString& password, const QString& name)
{
    const qint64 id = nextId("user");
    Account a;
    const QString t = now();
    a.user = Json{{"id", id},
                  {"email", email.trimmed().toStdString()},
                  {"name", name.toStdString()},
                  {"avatar_url", nullptr},
                  {"avatar_emoji", "🙂"},
                  {"avatar_color", "#2196F3"},
                  {"bio", nullptr},
                  {"status", nullptr},
                  {"username", nullptr},
                  {"reputation_score", 100},
                  {"trust_level", 3},
                  {"badges", Json::array()},
                  {"is_verified", false},
                  {"is_local", false},
                  {"email_verified", false},
                  {"last_violation", nullptr},
                  {"created_at", t.toStdString()},
                  {"updated_at", t.toStdString()},
                  {"language", "en"}};
    a.walletUpdatedAt = t;
    setPassword(a, password);
    accounts[id] = std::move(a);
    return id;
}

qint64 Backend::balanceOf(qint64 userId) const
{
    const Account* a = findAccount(userId);
    return a ? a->balance : 0;
}

void Backend::addTransaction(qint64 userId, qint64 amount, const QString& type, const QString& description,
                             std::optional<qint64> related)
{
    Account& a = account(userId);
    a.balance += amount;
    a.walletUpdatedAt = now();
    Json t{{"id", nextId("transaction")},
           {"user_id", userId},
           {"amount", amount},
           {"type", type.toStdString()},
           {"description", description.toStdString()},
           {"timestamp", a.walletUpdatedAt.toStdString()},
           {"related_entity_id", related ? Json(*related) : Json(nullptr)}};
    transactions.push_back(t);
    pushUser(userId, frame("balance_update", Json{{"balance", a.balance}, {"user_id", userId}}));
}

void Backend::spend(qint64 userId, qint64 amount, const QString& type, const QString& description)
{
    if (amount <= 0)
        return;
    if (account(userId).balance < amount)
        fail(402, QStringLiteral("Insufficient Vantles"));
    addTransaction(userId, -amount, type, description);
}

void Backend::notify(qint64 userId, Json n)
{
    if (!findAccount(userId))
        return;
    n["id"] = nextId("notification");
    if (!n.contains("is_read"))
        n["is_read"] = false;
    n["created_at"] = now().toStdString();
    // Put id, type, is_read, created_at first for readability of logs.
    Json ordered{{"id", n["id"]}, {"type", n.value("type", "")}, {"is_read", n["is_read"]},
                 {"created_at", n["created_at"]}};
    for (auto it = n.begin(); it != n.end(); ++it)
        if (!ordered.contains(it.key()))
            ordered[it.key()] = it.value();
    notifications[userId].push_back(ordered);
    pushUser(userId, frame("new_notification", ordered));
}

// ---------------------------------------------------------------- usernames

QString Backend::checkUsername(const QString& name)
{
    const QString n = name.startsWith(u'@') ? name.mid(1) : name;
    static const QRegularExpression valid(QStringLiteral("^[A-Za-z][A-Za-z0-9_]{2,31}$"));
    if (!valid.match(n).hasMatch())
        fail(400, QStringLiteral("Invalid username"));
    return n;
}

bool Backend::usernameInUse(const QString& name) const
{
    const std::string wanted = name.toLower().toStdString();
    auto same = [&](const Json& v) {
        return v.is_string() && QString::fromStdString(v.get<std::string>()).toLower().toStdString() == wanted;
    };
    auto reserved = [&](const std::vector<Json>& history) {
        for (const Json& h : history)
            if (same(h["username"]) && h["expires_at"].is_string() &&
                QDateTime::fromString(QString::fromStdString(h["expires_at"]), Qt::ISODateWithMs) >
                    QDateTime::currentDateTimeUtc())
                return true;
        return false;
    };
    for (const auto& [id, a] : accounts)
        if (same(a.user["username"]) || reserved(a.usernameHistory))
            return true;
    for (const auto& [id, c] : chats)
        if (same(c.base["username"]) || reserved(c.usernameHistory))
            return true;
    for (const auto& [id, p] : points)
        if (same(p["username"]))
            return true;
    for (const auto& [id, h] : pointUsernameHistory)
        if (reserved(h))
            return true;
    return false;
}

Json Backend::historyEntry(const Json& username)
{
    // A former username stays reserved for its owner for two weeks.
    return Json{{"username", username}, {"expires_at", isoIn(14 * 24 * 3600).toStdString()},
                {"created_at", now().toStdString()}};
}

void Backend::changeUsername(Json& current, std::vector<Json>& history, const QString& requested, bool restore)
{
    const QString wanted = checkUsername(requested);
    const std::string lower = wanted.toLower().toStdString();
    auto own = std::find_if(history.begin(), history.end(), [&](const Json& h) {
        return h["username"].is_string() &&
               QString::fromStdString(h["username"].get<std::string>()).toLower().toStdString() == lower;
    });
    if (current.is_string() && QString::fromStdString(current.get<std::string>()).toLower().toStdString() == lower)
        return;
    if (restore) {
        if (own == history.end() ||
            QDateTime::fromString(QString::fromStdString((*own)["expires_at"]), Qt::ISODateWithMs) <=
                QDateTime::currentDateTimeUtc())
            fail(400, QStringLiteral("Username cannot be restored"));
    } else if (own == history.end() && usernameInUse(wanted)) {
        fail(409, QStringLiteral("Username is already taken"));
    }
    if (own != history.end())
        history.erase(own);
    if (current.is_string())
        history.push_back(historyEntry(current));
    current = wanted.toStdString();
}

// ---------------------------------------------------------------- chats

Backend::ChatRecord* Backend::findChat(qint64 chatId)
{
    auto it = chats.find(chatId);
    return it == chats.end() ? nullptr : &it->second;
}

Backend::ChatRecord& Backend::chat(qint64 chatId)
{
    ChatRecord* c = findChat(chatId);
    if (!c)
        fail(404, QStringLiteral("Chat not found"));
    return *c;
}

qint64 Backend::resolveChatRef(const QString& ref)
{
    if (allDigits(ref)) {
        chat(ref.toLongLong());
        return ref.toLongLong();
    }
    const QString wanted = (ref.startsWith(u'@') ? ref.mid(1) : ref).toLower();
    for (const auto& [id, c] : chats) {
        const Json& u = c.base["username"];
        if (u.is_string() && QString::fromStdString(u.get<std::string>()).toLower() == wanted)
            return id;
    }
    fail(404, QStringLiteral("Chat not found"));
}

Json* Backend::member(qint64 chatId, qint64 userId)
{
    ChatRecord* c = findChat(chatId);
    if (!c)
        return nullptr;
    auto it = c->members.find(userId);
    return it == c->members.end() ? nullptr : &it->second;
}

QSet<qint64> Backend::memberIds(qint64 chatId) const
{
    QSet<qint64> ids;
    auto it = chats.find(chatId);
    if (it != chats.end())
        for (const auto& [uid, m] : it->second.members)
            ids.insert(uid);
    return ids;
}

bool Backend::canSeeChat(qint64 userId, qint64 chatId) const
{
    auto it = chats.find(chatId);
    if (it == chats.end())
        return false;
    if (it->second.base.value("type", 0) != 4)
        return true;
    return it->second.members.count(userId) > 0;
}

Json Backend::rightsFor(const QString& role)
{
    const bool top = role == u"owner" || role == u"admin";
    const bool mod = top || role == u"moderator";
    const bool member = mod || role == u"member" || role == u"local";
    return Json{{"can_delete_messages", mod},       {"can_pin_messages", mod},
                {"can_manage_roles", top},          {"can_create_map_points", member},
                {"can_block_users", mod},           {"can_remove_users", mod},
                {"can_manage_banned", mod}};
}

void Backend::addMember(qint64 chatId, qint64 userId, const QString& role)
{
    ChatRecord& c = chat(chatId);
    Json m{{"id", nextId("member")},
           {"chat_id", chatId},
           {"user_id", userId},
           {"role", role.toStdString()},
           {"joined_at", now().toStdString()}};
    m.update(rightsFor(role));
    m["notifications_enabled"] = true;
    m["unread_count"] = 0;
    m["score"] = 0;
    c.members[userId] = m;
}

const Json* Backend::activeBan(qint64 chatId, qint64 userId)
{
    ChatRecord* c = findChat(chatId);
    if (!c)
        return nullptr;
    auto it = c->bans.find(userId);
    if (it == c->bans.end())
        return nullptr;
    const Json& ban = it->second;
    if (!ban.value("is_permanent", false) && ban["expires_at"].is_string()) {
        const QDateTime end = QDateTime::fromString(QString::fromStdString(ban["expires_at"]), Qt::ISODateWithMs);
        if (end.isValid() && end <= QDateTime::currentDateTimeUtc()) {
            c->bans.erase(it);
            return nullptr;
        }
    }
    return &ban;
}

bool Backend::isAdmin(qint64 chatId, qint64 userId)
{
    const Json* m = member(chatId, userId);
    if (!m)
        return false;
    const std::string role = m->value("role", "");
    return role == "owner" || role == "admin";
}

bool Backend::hasRight(qint64 chatId, qint64 userId, const char* right)
{
    if (activeBan(chatId, userId))
        return false;
    if (isAdmin(chatId, userId))
        return true;
    const Json* m = member(chatId, userId);
    return m && m->value(right, false);
}

void Backend::touchChat(qint64 chatId)
{
    chat(chatId).base["updated_at"] = now().toStdString();
}

Json Backend::memberJson(qint64 chatId, qint64 userId)
{
    const Json& m = *member(chatId, userId);
    Json out{{"id", m["id"]},           {"chat_id", chatId}, {"user_id", userId},
             {"role", m["role"]},       {"joined_at", m["joined_at"]}, {"user", userJson(userId)}};
    for (const char* k : {"can_delete_messages", "can_pin_messages", "can_manage_roles", "can_create_map_points",
                          "can_block_users", "can_remove_users", "can_manage_banned"})
        out[k] = m.value(k, false);
    return out;
}

Json Backend::chatJson(qint64 chatId, qint64 viewer)
{
    ChatRecord& c = chat(chatId);
    const Json& b = c.base;
    const Json* m = member(chatId, viewer);
    const bool direct = b.value("type", 0) == 4;
    Json peer = nullptr;
    QString name = QString::fromStdString(b.value("name", ""));
    if (direct) {
        for (const auto& [uid, mm] : c.members) {
            if (uid != viewer) {
                peer = userCard(uid);
                if (peer["name"].is_string())
                    name = QString::fromStdString(peer["name"].get<std::string>());
                break;
            }
        }
    }
    Json squaresOut = Json::array();
    Json polygon = Json::array();
    for (const auto& [sid, sq] : squares) {
        if (sq.value("chat_id", Json(0)) != Json(chatId))
            continue;
        squaresOut.push_back(squareJson(sq));
        polygon.push_back(squareVertices(sq["latitude"].get<double>(), sq["longitude"].get<double>()));
    }
    Json pinned = Json::array();
    Json lastMessage = nullptr;
    for (const Json& msg : c.messages) {
        if (msg.value("is_pinned", false))
            pinned.push_back(messageJson(msg));
    }
    if (!c.messages.empty())
        lastMessage = c.messages.back()["content"];

    Json out{{"id", chatId},
             {"name", name.toStdString()},
             {"description", b["description"]},
             {"icon", b.value("icon", "chat")},
             {"color", b.value("color", "#007AFF")},
             {"level", b.value("level", 1)},
             {"type", b.value("type", 0)},
             {"owner_id", b["owner_id"]},
             {"username", b["username"]},
             {"address", b["address"]},
             {"unread_count", m ? m->value("unread_count", 0) : 0},
             {"last_message", lastMessage},
             {"owner", userJson(b["owner_id"].get<qint64>())},
             {"squares", squaresOut},
             {"polygon", polygon},
             {"holes", Json::array()},
             {"member_count", c.members.size()},
             {"pinned_messages", pinned},
             {"created_at", b["created_at"]},
             {"updated_at", b["updated_at"]},
             {"allow_points", b.value("allow_points", true)},
             {"allow_messages", b.value("allow_messages", true)},
             {"point_creation_fee", b.value("point_creation_fee", 0)},
             {"background", b.value("background", 0)},
             {"notifications_enabled", m ? m->value("notifications_enabled", true) : true},
             {"autoban_enabled", b.value("autoban_enabled", false)},
             {"message_ttl_days", b.value("message_ttl_days", direct ? 30 : 1)}};
    if (direct)
        out["peer"] = peer;
    return out;
}

Json Backend::chatActions(qint64 chatId, qint64 viewer)
{
    ChatRecord& c = chat(chatId);
    const Json* m = member(chatId, viewer);
    const Json* ban = activeBan(chatId, viewer);
    const QString role = ban ? (ban->value("is_permanent", false) ? QStringLiteral("banned") : QStringLiteral("viewer"))
                             : m ? QString::fromStdString(m->value("role", "member"))
                                 : QStringLiteral("guest");
    const bool admin = !ban && isAdmin(chatId, viewer);
    const bool canWrite = !ban && m && role != u"viewer" && role != u"banned" &&
                          (c.base.value("allow_messages", true) || admin);
    Json out{{"role", role.toStdString()},
             {"can_write", canWrite},
             {"can_join", !m && !ban && c.base.value("type", 0) != 4},
             {"is_banned", ban != nullptr},
             {"ban_reason", ban ? (*ban)["reason"] : Json(nullptr)},
             {"ban_expires", ban ? (*ban)["expires_at"] : Json(nullptr)},
             {"user_id", viewer}};
    for (const char* k : {"can_delete_messages", "can_pin_messages", "can_manage_roles"})
        out[k] = hasRight(chatId, viewer, k);
    out["can_manage_territory"] = admin;
    for (const char* k : {"can_create_map_points", "can_block_users", "can_remove_users", "can_manage_banned"})
        out[k] = hasRight(chatId, viewer, k);
    return out;
}

// ---------------------------------------------------------------- messages

Json Backend::messageJson(const Json& s) const
{
    Json out{{"id", s["id"]},
             {"chat_id", s["chat_id"]},
             {"sender_id", s["sender_id"]},
             {"content", s["content"]},
             {"type", s.value("type", "text")},
             {"is_pinned", s.value("is_pinned", false)},
             {"sent_at", s["sent_at"]},
             {"expires_at", s.value("expires_at", Json(nullptr))},
             {"sender", userCard(s["sender_id"].get<qint64>())},
             {"reactions", s.value("reactions", Json::array())}};
    if (s.contains("metadata") && !s["metadata"].is_null())
        out["metadata"] = s["metadata"];
    return out;
}

std::pair<qint64, qint64> Backend::findMessage(const QString& messageId)
{
    const std::string id = messageId.toStdString();
    for (auto& [cid, c] : chats)
        for (size_t i = 0; i < c.messages.size(); ++i)
            if (c.messages[i]["id"] == id)
                return {cid, static_cast<qint64>(i)};
    fail(404, QStringLiteral("Message not found"));
}

Json Backend::storeMessage(qint64 chatId, qint64 senderId, const QString& content, const QString& type,
                           const Json& expiresAt, const Json& metadata)
{
    ChatRecord& c = chat(chatId);
    const QString t = now();
    Json s{{"id", std::to_string(nextId("message"))},
           {"chat_id", std::to_string(chatId)},
           {"sender_id", senderId},
           {"content", content.toStdString()},
           {"type", type.toStdString()},
           {"is_pinned", false},
           {"sent_at", t.toStdString()},
           {"expires_at", expiresAt},
           {"reactions", Json::array()},
           {"metadata", metadata},
           {"updated_at", t.toStdString()}};
    c.messages.push_back(s);
    for (auto& [uid, m] : c.members)
        if (uid != senderId)
            m["unread_count"] = m.value("unread_count", 0) + 1;
    c.base["updated_at"] = t.toStdString();
    Json out = messageJson(s);
    pushChat(chatId, frame("new_message", out));
    return out;
}

// ---------------------------------------------------------------- territory

double Backend::cellCenter(double value)
{
    return (std::floor(value / kCell) + 0.5) * kCell;
}

Json Backend::squareVertices(double lat, double lng)
{
    const double h = kCell / 2;
    return Json::array({Json::array({lat - h, lng - h}), Json::array({lat - h, lng + h}),
                        Json::array({lat + h, lng + h}), Json::array({lat + h, lng - h})});
}

Json Backend::squareJson(const Json& sq) const
{
    const double lat = sq["latitude"].get<double>();
    const double lng = sq["longitude"].get<double>();
    return Json{{"id", sq["id"]},
                {"latitude", lat},
                {"longitude", lng},
                {"level", sq.value("level", 1)},
                {"chat_id", sq["chat_id"]},
                {"created_at", sq["created_at"]},
                {"last_checkin", sq.value("last_checkin", Json(nullptr))},
                {"vertices", squareVertices(lat, lng)}};
}

qint64 Backend::squareAt(double lat, double lng) const
{
    const double clat = cellCenter(lat), clng = cellCenter(lng);
    for (const auto& [id, sq] : squares)
        if (std::fabs(sq["latitude"].get<double>() - clat) < kCell / 4 &&
            std::fabs(sq["longitude"].get<double>() - clng) < kCell / 4)
            return id;
    return 0;
}

// ---------------------------------------------------------------- points

Json& Backend::point(qint64 pointId)
{
    auto it = points.find(pointId);
    if (it == points.end())
        fail(404, QStringLiteral("Point not found"));
    return it->second;
}

Json Backend::pointJson(qint64 pointId, qint64 viewer) const
{
    const Json& p = points.at(pointId);
    Json out = p;
    auto c = chats.find(p["chat_id"].get<qint64>());
    if (c != chats.end()) {
        const Json& b = c->second.base;
        out["chat"] = Json{{"name", b["name"]}, {"icon", b["icon"]}, {"color", b["color"]}, {"username", b["username"]}};
    } else {
        out["chat"] = nullptr;
    }
    qint64 count = 0;
    for (const auto& f : favorites)
        if (f.second == pointId)
            ++count;
    out["is_favorited"] = favorites.count({viewer, pointId}) > 0;
    out["favorites_count"] = count;
    return out;
}

// ---------------------------------------------------------------- seed

bool Backend::loadSeed(const QString& file, QString* error)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot open seed file %1").arg(file);
        return false;
    }
    const QByteArray bytes = f.readAll();
    const Json seed = Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (seed.is_discarded() || !seed.is_object()) {
        *error = QStringLiteral("seed file %1 is not a JSON object").arg(file);
        return false;
    }
    try {
        for (const Json& u : seed.value("users", Json::array())) {
            Account a;
            const qint64 id = u.at("id").get<qint64>();
            noteId("user", id);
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
            setPassword(a, QString::fromStdString(u.at("password").get<std::string>()));
            a.balance = u.value("balance", 0);
            a.walletUpdatedAt = QString::fromStdString(u.value("created_at", "2026-01-01T00:00:00.000Z"));
            for (const Json& e : u.value("reputation_events", Json::array()))
                a.reputationEvents.push_back(e);
            for (const Json& h : u.value("username_history", Json::array()))
                a.usernameHistory.push_back(h);
            accounts[id] = std::move(a);
        }
        for (const Json& c : seed.value("chats", Json::array())) {
            const qint64 id = c.at("id").get<qint64>();
            noteId("chat", id);
            ChatRecord rec;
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
                            {"message_ttl_days", c.value("message_ttl_days", c.value("type", 0) == 4 ? 30 : 1)}};
            chats[id] = std::move(rec);
            for (const Json& m : c.value("members", Json::array())) {
                const QString role = QString::fromStdString(m.value("role", "member"));
                addMember(id, m.at("user_id").get<qint64>(), role);
                Json& stored = chats[id].members[m.at("user_id").get<qint64>()];
                stored["joined_at"] = c.value("created_at", "2026-01-01T00:00:00.000Z");
                stored["score"] = m.value("score", 0);
                stored["unread_count"] = m.value("unread_count", 0);
            }
            for (const Json& s : c.value("squares", Json::array())) {
                const qint64 sid = s.at("id").get<qint64>();
                noteId("square", sid);
                squares[sid] = Json{{"id", sid},
                                    {"chat_id", id},
                                    {"latitude", cellCenter(s.at("latitude").get<double>())},
                                    {"longitude", cellCenter(s.at("longitude").get<double>())},
                                    {"level", s.value("level", 1)},
                                    {"created_at", c.value("created_at", "2026-01-01T00:00:00.000Z")},
                                    {"last_checkin", nullptr}};
            }
            for (const Json& b : c.value("bans", Json::array()))
                chats[id].bans[b.at("user_id").get<qint64>()] = b;
        }
        for (const Json& m : seed.value("messages", Json::array())) {
            const qint64 cid = m.at("chat_id").get<qint64>();
            const qint64 mid = m.at("id").get<qint64>();
            noteId("message", mid);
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
                     {"monthly_cost", p.value("monthly_cost", 50)},
                     {"renewal_cost", p.value("monthly_cost", 50)},
                     {"days_until_deletion", nullptr},
                     {"placed_at", p.value("created_at", "2026-01-01T00:00:00.000Z")},
                     {"status", p.value("status", "active")},
                     {"tags", p.value("tags", Json::array())}};
            points[id] = out;
            for (const Json& uid : p.value("favorited_by", Json::array()))
                favorites.insert({uid.get<qint64>(), id});
        }
        for (const Json& e : seed.value("events", Json::array())) {
            const qint64 id = e.at("id").get<qint64>();
            noteId("event", id);
            events[id] = e;
        }
        for (const Json& t : seed.value("transactions", Json::array())) {
            noteId("transaction", t.at("id").get<qint64>());
            transactions.push_back(t);
        }
        for (const Json& n : seed.value("notifications", Json::array())) {
            noteId("notification", n.at("id").get<qint64>());
            Json copy = n;
            const qint64 uid = copy.at("user_id").get<qint64>();
            copy.erase("user_id");
            notifications[uid].push_back(copy);
        }
    } catch (const HttpError& e) {
        *error = QStringLiteral("seed file %1: %2").arg(file, e.message);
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
