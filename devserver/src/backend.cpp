/*
 * Answers the dev server's requests from its own tables, with results under "data" and failures
 * under "error". The constructor calls the register functions, route stores each pattern with its
 * handler, and handle finds the route for a request, authenticates it where the route asks for
 * that and runs the handler. Handlers and helpers refuse a request by throwing through fail, and
 * handle turns the throw into a reply; nothing is rolled back, so checks belong before changes. A
 * token leads to a session and the session to a user. Changes go out as frames through m_push,
 * which may be unset.
 */
#include "backend.h"
#include "game_rules.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace zelmo::devserver {

namespace {

// dump throws a Json::exception if a string is not valid UTF-8. When that happens in a handler,
// handle answers with 400.
QByteArray jsonBytes(const Json& value)
{
    return QByteArray::fromStdString(value.dump());
}

// Eighteen digits always fit in a qint64, whose largest value has nineteen, so the conversion that
// follows cannot overflow. Signs and spaces are refused, and so are digits of other scripts, which
// QChar::isDigit would accept.
bool allDigits(const QString& s)
{
    if (s.isEmpty() || s.size() > 18)
        return false;
    return std::all_of(s.begin(), s.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

}  // namespace

// Tells whether text can stand between JSON quotes exactly as it is: no control character, quote
// or backslash, and valid UTF-8 throughout. Empty text passes.
bool isPlainJsonText(std::string_view text)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = p + text.size();
    // The test against end comes first, so a sequence cut off by the end of the text is refused
    // without reading past it. Callers chain the checks with &&, so a later byte is looked at only
    // if the one before it was there.
    const auto continuation = [&](const unsigned char* at, unsigned char low = 0x80, unsigned char high = 0xBF) {
        return at < end && *at >= low && *at <= high;
    };
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            if (c < 0x20 || c == '"' || c == '\\')
                return false;
            ++p;
            continue;
        }
        // The well-formed sequences only: no overlong forms, surrogates or values past U+10FFFF.
        if (c >= 0xC2 && c <= 0xDF) {
            if (!continuation(p + 1))
                return false;
            p += 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            // After E0 the second byte starts at A0, because E0 9F BF would be U+07FF, which fits
            // in two bytes. After ED it stops at 9F, because ED A0 80 would be U+D800, the first
            // surrogate.
            const unsigned char low = c == 0xE0 ? 0xA0 : 0x80, high = c == 0xED ? 0x9F : 0xBF;
            if (!continuation(p + 1, low, high) || !continuation(p + 2))
                return false;
            p += 3;
        } else if (c >= 0xF0 && c <= 0xF4) {
            // F0 90 80 80 is U+10000, the first value that needs four bytes, and F4 8F BF BF is
            // U+10FFFF, the last one allowed.
            const unsigned char low = c == 0xF0 ? 0x90 : 0x80, high = c == 0xF4 ? 0x8F : 0xBF;
            if (!continuation(p + 1, low, high) || !continuation(p + 2) || !continuation(p + 3))
                return false;
            p += 4;
        } else {
            // Reached by continuation bytes without a lead byte, by C0 and C1, which could only
            // start overlong forms, and by F5 and above.
            return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------- Request

QString Request::queryValue(const QString& key) const
{
    // If a key is given twice, the first value counts. An absent key gives a null string, which
    // isEmpty does not tell apart from a key with an empty value.
    for (const auto& item : query)
        if (item.first == key)
            return item.second;
    return {};
}

// A missing parameter reads as an empty string and gets the same 404 as one that is not a number,
// as if no such thing existed. fail throws, so the conversion sees 1 to 18 digits only.
qint64 Request::idParam(int i) const
{
    const QString value = params.value(i);
    if (!allDigits(value))
        Backend::fail(404, QStringLiteral("Not found"));
    return value.toLongLong();
}

// Parses with exceptions off, so malformed text gives a discarded value and a message of our own.
// Arrays and plain values are refused here because the field readers below look keys up with find
// and expect an object.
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

Backend::Backend() : attackSeconds(rules::kAttackSeconds)
{
    // The order of registration is part of the routing: handle takes the first route that fits, so
    // a fixed segment must be registered before a ":" pattern of the same length and method that
    // would also match it.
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

// A non-empty stoppedClock freezes the times written through here. isoIn, the token expiry and the
// username reservations go on using the real clock.
QString Backend::now() const
{
    if (!stoppedClock.isEmpty())
        return stoppedClock;
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

QString Backend::isoIn(qint64 seconds)
{
    return QDateTime::currentDateTimeUtc().addSecs(seconds).toString(Qt::ISODateWithMs);
}

Reply Backend::ok(Json data, int status)
{
    Json body = Json::object();
    body["data"] = std::move(data);
    return Reply{status, jsonBytes(body)};
}

// Takes text that is complete except for its last brace, such as {"data":[1,2], and closes it. A
// handler can thus send JSON it has already put together as text, without building a Json value
// and dumping it.
Reply Backend::okText(QByteArray text)
{
    text += '}';
    return Reply{200, std::move(text)};
}

Reply Backend::done()
{
    return Reply{200, jsonBytes(Json{{"success", true}})};
}

Reply Backend::raw(const Json& body, int status)
{
    return Reply{status, jsonBytes(body)};
}

// Never returns, which is why callers go on without an else or a return after it. Only handle
// catches the HttpError here, so code that runs outside a request must expect the throw or avoid
// it.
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

// An absent key and an explicit null both give nullopt. A handler that treats "clear this" and
// "leave this" differently has to look at the body itself.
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

// Absent and null give nullopt, while any other value that is not a whole number is a 400. Clients
// may send whole numbers as floats, so 5.0 is read as 5 and 5.5 is refused. The limit of 9e15 lies
// below 2^53, up to which a double holds each integer exactly, so the cast loses nothing.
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

// Takes true and false only; 0, 1 and "true" get a 400.
std::optional<bool> Backend::optBoolean(const Json& body, const char* key)
{
    auto it = body.find(key);
    if (it == body.end() || it->is_null())
        return std::nullopt;
    if (!it->is_boolean())
        fail(400, QStringLiteral("%1 must be a boolean").arg(QLatin1String(key)));
    return it->get<bool>();
}

// Each kind counts for itself, and its first id is 1. That leaves 0 free to mean "no user" in
// userForToken and findUserByUsername.
qint64 Backend::nextId(const char* kind)
{
    return ++m_counters[QString::fromLatin1(kind)];
}

// Raises the counter to an id that is already in use, so nextId cannot hand it out again. With the
// counter at 5, noting 40 makes the next id 41, and noting 3 changes nothing.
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

// The members receive the frame in either case. The sink's second argument is the chat id, or 0
// for a chat of type 4, as it is for the frames of pushUser.
void Backend::pushChat(qint64 chatId, const Json& f)
{
    if (!m_push)
        return;
    const ChatRecord* c = findChat(chatId);
    const bool direct = c && c->base.value("type", 0) == 4;
    m_push(memberIds(chatId), direct ? 0 : chatId, f);
}

// The point is rendered once, as viewer sees it, and that one frame goes to all members of the
// chat. A point that no longer exists sends nothing.
void Backend::pushPointChanged(qint64 pointId, qint64 viewer)
{
    const auto p = points.find(pointId);
    if (p != points.end())
        pushChat(p->second["chat_id"].get<qint64>(), frame("point_updated", pointJson(pointId, viewer)));
}

// ---------------------------------------------------------------- routing

void Backend::route(const char* method, const char* pattern, Handler handler, bool authenticated)
{
    // Splitting drops empty parts, so "/chats/:id" becomes "chats" and ":id", and handle can
    // compare segment by segment.
    m_routes.push_back(Route{QString::fromLatin1(method), QString::fromUtf8(pattern).split(u'/', Qt::SkipEmptyParts),
                             std::move(handler), authenticated});
}

// Registers one handler under one or two patterns; a null routedPattern means just the first. The
// first ":" segment of either pattern must be the chat, because the wrapper resolves parameter 0
// before it calls the handler. The handler is captured by copy, as the route outlives this call.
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

// The ban is checked on its own, so an admin who is banned from the chat is refused too.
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

// Fills in userId, sessionId and token, which are not set from the header anywhere else here. An
// unknown token and a revoked one get different messages, so a client can tell them apart.
// sessions.at throws for a missing session, so a session must not be removed while a token still
// points to it.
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

// Takes the first route whose segments and method both fit. A path that exists only under other
// methods gives 405 and an unknown path 404. The token is checked after the match, so an unknown
// path is a 404 even without one.
Reply Backend::handle(Request& request)
{
    try {
        settleAttacks();  // every answer sees attacks whose time is up as decided
        bool pathMatched = false;
        for (const Route& r : m_routes) {
            if (r.pattern.size() != request.segments.size())
                continue;
            QStringList params;
            bool match = true;
            for (qsizetype i = 0; i < r.pattern.size() && match; ++i) {
                // A ":" segment accepts any text and is collected in order, so the first one
                // becomes parameter 0 for idParam. The list reaches the request only when the
                // whole pattern and the method fit.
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
        // Json::exception derives from std::exception, so it has to be caught first; otherwise a
        // wrong field type in a request would be answered as a 500.
        return raw(Json{{"error", std::string("Invalid request: ") + e.what()}}, 400);
    } catch (const std::exception& e) {
        return raw(Json{{"error", std::string("Internal error: ") + e.what()}}, 500);
    }
}

// ---------------------------------------------------------------- tokens and sessions

QString Backend::issueToken(qint64 userId, const QString& os, const QString& appVersion)
{
    // Called for its check only: an unknown user ends here with a 404, before a session id is used
    // up.
    account(userId);
    Session s;
    s.id = nextId("session");
    s.userId = userId;
    s.os = os;
    s.appVersion = appVersion;
    s.createdAt = s.lastSeenAt = now();
    // Has to be stored before mintToken, which looks the session up by its id.
    sessions[s.id] = s;
    return mintToken(s.id);
}

QString Backend::mintToken(qint64 sessionId)
{
    const qint64 userId = sessions.at(sessionId).userId;
    // Shaped like a JWT so the client's local expiry check reads it; the server trusts only its
    // own table, never the token's content.
    const qint64 exp = QDateTime::currentSecsSinceEpoch() + 30LL * 24 * 3600;
    const Json payload{{"sub", userId}, {"sid", sessionId}, {"exp", exp}};
    // The random part stands where a JWT has its signature. It makes two tokens differ even if
    // they are minted for one session within the same second.
    QByteArray random(24, Qt::Uninitialized);
    QRandomGenerator::system()->generate(random.begin(), random.end());
    const auto b64 = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;
    const QByteArray token = QByteArray(R"({"alg":"HS256","typ":"JWT"})").toBase64(b64) + '.' +
                             jsonBytes(payload).toBase64(b64) + '.' + random.toBase64(b64);
    tokens[QString::fromLatin1(token)] = sessionId;
    return QString::fromLatin1(token);
}

// Marks sessions as revoked and keeps them, so their tokens still lead to a session and
// authenticate can answer token_revoked. Without exceptSession all of the user's sessions end.
// Those revoked earlier are left out of the frame.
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

// Gives 0 for an unknown or revoked token where authenticate would throw, and does not update
// lastSeenAt.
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
    // The throwing lookup, for callers that need the account to exist; findAccount returns null
    // for the others.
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

// The balance is kept beside the user's Json, not in it, so it is added to a copy here. An unknown
// user gives a JSON null.
Json Backend::userJson(qint64 userId) const
{
    const Account* a = findAccount(userId);
    if (!a)
        return nullptr;
    Json u = a->user;
    u["balance"] = a->balance;
    return u;
}

// The part of a user that others may see, without email or balance. An unknown user still gets a
// card with the id alone, so a list that mentions one can be built.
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

// A new salt each time means that one password gives a different hash for each account.
// checkPassword has to join salt and password in this same order.
void Backend::setPassword(Account& a, const QString& password)
{
    a.salt = QByteArray(16, Qt::Uninitialized);
    QRandomGenerator::system()->generate(a.salt.begin(), a.salt.end());
    a.passwordHash = QCryptographicHash::hash(QByteArray(a.salt + password.toUtf8()), QCryptographicHash::Sha256);
}

// An account without a stored hash accepts no password, not even an empty one.
bool Backend::checkPassword(const Account& a, const QString& password) const
{
    const QByteArray h = QCryptographicHash::hash(QByteArray(a.salt + password.toUtf8()), QCryptographicHash::Sha256);
    return !a.passwordHash.isEmpty() && h == a.passwordHash;
}

// Does not look for another account with the same email, so that check is up to the caller. Values
// not yet known are stored as null and not left out: userCard reads these keys through a const
// Json, where operator[] requires the key to exist.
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

// The one place here that changes a balance, so that the balance and the list of transactions stay
// in step. amount is signed: -30 on a balance of 100 leaves 70, and the frame carries that new
// total. There is no check against going below zero; spend does that first.
void Backend::addTransaction(qint64 userId, qint64 amount, rules::Transaction kind, const QString& description,
                             std::optional<qint64> related)
{
    Account& a = account(userId);
    a.balance += amount;
    a.walletUpdatedAt = now();
    Json t{{"id", nextId("transaction")},
           {"user_id", userId},
           {"amount", amount},
           {"type", rules::transactionType(kind)},
           {"description", description.toStdString()},
           {"timestamp", a.walletUpdatedAt.toStdString()},
           {"related_entity_id", related ? Json(*related) : Json(nullptr)}};
    transactions.push_back(t);
    pushUser(userId, frame("balance_update", Json{{"balance", a.balance}, {"user_id", userId}}));
}

// An amount of zero or less does nothing, so a free action leaves no transaction. The 402 is
// thrown before anything changes here, so a handler should spend before it makes changes of its
// own.
void Backend::spend(qint64 userId, qint64 amount, rules::Transaction kind, const QString& description)
{
    if (amount <= 0)
        return;
    if (account(userId).balance < amount)
        fail(402, QStringLiteral("Insufficient Vantles"));
    addTransaction(userId, -amount, kind, description);
}

// Ignores an unknown user silently, where account would throw. A given id or created_at is
// overwritten, while a given is_read is kept.
void Backend::notify(qint64 userId, Json n)
{
    if (!findAccount(userId))
        return;
    n["id"] = nextId("notification");
    if (!n.contains("is_read"))
        n["is_read"] = false;
    n["created_at"] = now().toStdString();
    // Put id, type, is_read, created_at first for readability of logs.
    Json ordered{
        {"id", n["id"]}, {"type", n.value("type", "")}, {"is_read", n["is_read"]}, {"created_at", n["created_at"]}};
    for (auto it = n.begin(); it != n.end(); ++it)
        if (!ordered.contains(it.key()))
            ordered[it.key()] = it.value();
    notifications[userId].push_back(ordered);
    pushUser(userId, frame("new_notification", ordered));
}

// ---------------------------------------------------------------- e-mail confirmation

QString Backend::sendVerification(qint64 userId, const QString& origin)
{
    // 18 bytes make exactly 24 characters of URL-safe base64, so the token can go into the link
    // without escaping.
    QByteArray random(18, Qt::Uninitialized);
    QRandomGenerator::system()->generate(random.begin(), random.end());
    const QString token =
        QString::fromLatin1(random.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    // One live link per user: a new one replaces the old.
    for (auto it = verificationTokens.begin(); it != verificationTokens.end();)
        it = it->second == userId ? verificationTokens.erase(it) : std::next(it);
    verificationTokens[token] = userId;
    QString link = origin + QStringLiteral("/verify-email?token=") + token;
    verificationLinks[userId] = link;
    if (onVerificationSent)
        onVerificationSent(QString::fromStdString(account(userId).user.value("email", "")), link);
    return link;
}

bool Backend::confirmEmail(const QString& token)
{
    auto it = verificationTokens.find(token);
    if (it == verificationTokens.end() || !findAccount(it->second))
        return false;
    // The user id is copied out first, because erasing the entry makes the iterator invalid. The
    // erase also means that a link works only once.
    const qint64 userId = it->second;
    verificationTokens.erase(it);
    Account& a = account(userId);
    a.user["email_verified"] = true;
    a.user["updated_at"] = now().toStdString();
    return true;
}

// ---------------------------------------------------------------- usernames

QString Backend::checkUsername(const QString& name)
{
    // Drops one leading "@" and then wants a letter followed by 2 to 31 letters, digits or
    // underscores. "@anna" gives "anna", while "ab" and "1abc" are refused. The case is kept, so
    // comparisons have to lower it themselves.
    QString n = name.startsWith(u'@') ? name.mid(1) : name;
    static const QRegularExpression valid(QStringLiteral("^[A-Za-z][A-Za-z0-9_]{2,31}$"));
    if (!valid.match(n).hasMatch())
        fail(400, QStringLiteral("Invalid username"));
    return n;
}

// Users, chats and points share one set of names, compared without regard to case. A former name
// counts as used until its expires_at has passed, even for the owner who gave it up;
// changeUsername makes the exception for that owner.
bool Backend::usernameInUse(const QString& name) const
{
    const std::string wanted = name.toLower().toStdString();
    auto same = [&](const Json& v) {
        return v.is_string() && QString::fromStdString(v.get<std::string>()).toLower().toStdString() == wanted;
    };
    auto reserved = [&](const std::vector<Json>& history) {
        for (const Json& h : history) {
            const Json expires = h.value("expires_at", Json(nullptr));
            if (same(h.value("username", Json(nullptr))) && expires.is_string() &&
                QDateTime::fromString(QString::fromStdString(expires.get<std::string>()), Qt::ISODateWithMs) >
                    QDateTime::currentDateTimeUtc())
                return true;
        }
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
    // A former username stays reserved for its owner as long as the clients say (30 days).
    return Json{{"username", username},
                {"expires_at", isoIn(rules::kUsernameReservedDays * 24 * 3600).toStdString()},
                {"created_at", isoIn(0).toStdString()}};
}

// Works in place on the name and history of a user, chat or point. Going from "anna" to "anna2"
// puts "anna" into the history; going back takes it out and puts "anna2" in. The owner's former
// name skips usernameInUse, which would find its reservation and call it taken. A name that
// differs only in case counts as the same and changes nothing.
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
        // Restoring needs a former name whose reservation is still running; any other name is
        // refused, even a free one.
        if (own == history.end() || QDateTime::fromString(QString::fromStdString((*own)["expires_at"]),
                                                          Qt::ISODateWithMs) <= QDateTime::currentDateTimeUtc())
            fail(400, QStringLiteral("Username cannot be restored"));
    } else if (own == history.end() && usernameInUse(wanted)) {
        fail(409, QStringLiteral("Username is already taken"));
    }
    // The erase must come before the push_back below, which may move the vector's contents and
    // make own invalid.
    if (own != history.end())
        history.erase(own);
    // A first username replaces a null, which leaves nothing to reserve.
    if (current.is_string())
        history.push_back(historyEntry(current));
    current = wanted.toStdString();
}

}  // namespace zelmo::devserver
