// The whole state as one JSON document, so a restart of the program keeps what clients did.
#include "backend.h"

namespace zelmo::devserver {

namespace {

// Written by saveState() and compared exactly by loadState(). A document with another number is
// refused, not converted, so a change of layout that the reader cannot handle needs a new number
// here.
constexpr int kStateVersion = 1;

std::string stateText(const QString& s)
{
    return s.toStdString();
}

// Anything but a string gives a null QString instead of an exception. loadState() relies on this
// for optional times: a saved null becomes empty text, which then parses to an invalid date, the
// same "not set" value that saveState() started from.
QString stateQText(const Json& v)
{
    return v.is_string() ? QString::fromStdString(v.get<std::string>()) : QString();
}

// Salts and password hashes are raw bytes, while JSON strings have to be valid UTF-8, so they
// travel as base64.
std::string stateB64(const QByteArray& bytes)
{
    return bytes.toBase64().toStdString();
}

// The reverse of stateB64(). A value that is not a string ends up as an empty byte array.
QByteArray stateUnB64(const Json& v)
{
    return QByteArray::fromBase64(stateQText(v).toLatin1());
}

// JSON object keys are strings, so a numeric id is written in decimal: the entry for 42 is stored
// under "42". stateFromIds() turns it back.
template <typename Map>
Json stateById(const Map& map)
{
    Json out = Json::object();
    for (const auto& [id, value] : map)
        out[std::to_string(id)] = value;
    return out;
}

// Keys go through std::stoll, which throws for text that does not start with a number or is out of
// range; values are converted by get(), which throws on a mismatch. loadState() catches both.
template <typename Value>
std::map<qint64, Value> stateFromIds(const Json& object)
{
    std::map<qint64, Value> out;
    for (auto it = object.begin(); it != object.end(); ++it)
        out[std::stoll(it.key())] = it.value().template get<Value>();
    return out;
}

// Starting from an explicit array makes an empty list come out as [] and not as null.
Json stateList(const std::vector<Json>& items)
{
    Json out = Json::array();
    for (const Json& j : items)
        out.push_back(j);
    return out;
}

// The order of the items is kept. It carries meaning for messages, where the last element is taken
// as the chat's latest one.
std::vector<Json> stateItems(const Json& array)
{
    return std::vector<Json>(array.begin(), array.end());
}

}  // namespace

// Builds one JSON value per container and joins them at the end; nothing is written to disk here
// and the state is not changed. Maps become objects with their keys as text, pairs become
// two-element arrays, and times become ISO text. loadState() reads the sections by the same names
// and positions, so the two methods have to be changed together.
Json Backend::saveState() const
{
    Json accountsOut = Json::object();
    for (const auto& [id, a] : accounts) {
        Json blocked = Json::array();
        for (qint64 b : a.blocked)
            blocked.push_back(b);
        // An unset lock time or verification date is written as null. The lock keeps its
        // milliseconds, while `verification_sent_on` is a date without a time, so each needs the
        // matching format when it is read back.
        accountsOut[std::to_string(id)] = Json{
            {"user", a.user},
            {"salt", stateB64(a.salt)},
            {"password_hash", stateB64(a.passwordHash)},
            {"failed_logins", a.failedLogins},
            {"locked_until",
             a.lockedUntil.isValid() ? Json(stateText(a.lockedUntil.toString(Qt::ISODateWithMs))) : Json()},
            {"username_history", stateList(a.usernameHistory)},
            {"reputation_events", stateList(a.reputationEvents)},
            {"blocked", blocked},
            {"balance", a.balance},
            {"wallet_updated_at", stateText(a.walletUpdatedAt)},
            {"verification_sent_on",
             a.verificationSentOn.isValid() ? Json(stateText(a.verificationSentOn.toString(Qt::ISODate))) : Json()}};
    }
    Json chatsOut = Json::object();
    // A chat's squares are not part of its record: they are saved from their own map and refer to
    // the chat by id.
    for (const auto& [id, c] : chats)
        chatsOut[std::to_string(id)] = Json{{"base", c.base},
                                            {"members", stateById(c.members)},
                                            {"bans", stateById(c.bans)},
                                            {"username_history", stateList(c.usernameHistory)},
                                            {"messages", stateList(c.messages)}};
    Json pointHistory = Json::object();
    for (const auto& [id, h] : pointUsernameHistory)
        pointHistory[std::to_string(id)] = stateList(h);
    // The pair itself is the whole entry, so this is a flat list: user 7 with point 12 becomes [7,
    // 12].
    Json favoritesOut = Json::array();
    for (const auto& [user, pointId] : favorites)
        favoritesOut.push_back(Json::array({user, pointId}));
    // The number comes first and the time second; loadState() picks them by index.
    Json qr = Json::object();
    for (const auto& [token, v] : qrTokens)
        qr[stateText(token)] = Json::array({v.first, stateText(v.second.toString(Qt::ISODateWithMs))});
    Json notificationsOut = Json::object();
    for (const auto& [user, n] : notifications)
        notificationsOut[std::to_string(user)] = stateList(n);
    // Both numbers of the pair are stored by position, as for the payments below, so their order
    // must not change.
    Json referrals = Json::object();
    for (const auto& [token, v] : referralTokens)
        referrals[stateText(token)] = Json::array({v.first, v.second});
    Json paymentsOut = Json::object();
    for (const auto& [invoice, v] : payments)
        paymentsOut[std::to_string(invoice)] = Json::array({v.first, v.second});
    Json deleted = Json::array();
    for (const Deleted& d : deletedMessages)
        deleted.push_back(Json{{"message_id", stateText(d.messageId)}, {"chat_id", d.chatId}, {"at", stateText(d.at)}});
    Json push = Json::object();
    for (const auto& [user, token] : pushTokens)
        push[std::to_string(user)] = stateText(token);
    // The session's own id is not among the fields. It is just the key, and loadState() restores
    // `Session::id` from there.
    Json sessionsOut = Json::object();
    for (const auto& [id, s] : sessions)
        sessionsOut[std::to_string(id)] = Json{{"user_id", s.userId},
                                               {"os", stateText(s.os)},
                                               {"app_version", stateText(s.appVersion)},
                                               {"created_at", stateText(s.createdAt)},
                                               {"last_seen_at", stateText(s.lastSeenAt)},
                                               {"revoked", s.revoked}};
    // A token leads to a session id, not to a user; the user is found in the session record.
    Json tokensOut = Json::object();
    for (const auto& [token, session] : tokens)
        tokensOut[stateText(token)] = session;
    // The id counters are saved along with the records, so that after a reload the numbering goes
    // on from where it stood instead of starting over.
    Json counters = Json::object();
    for (const auto& [kind, value] : m_counters)
        counters[stateText(kind)] = value;
    // Tokens map to users here, while the links below are keyed the other way round, by user.
    Json verification = Json::object();
    for (const auto& [token, user] : verificationTokens)
        verification[stateText(token)] = user;
    Json links = Json::object();
    for (const auto& [user, link] : verificationLinks)
        links[std::to_string(user)] = stateText(link);

    // Apart from `version`, the reader takes these sections with at(), so a document that lacks
    // one of them does not load, even when the list would have been empty.
    return Json{{"version", kStateVersion},
                {"accounts", accountsOut},
                {"chats", chatsOut},
                {"squares", stateById(squares)},
                {"points", stateById(points)},
                {"point_username_history", pointHistory},
                {"events", stateById(events)},
                {"qr_tokens", qr},
                {"checkins", stateList(checkins)},
                {"transactions", stateList(transactions)},
                {"notifications", notificationsOut},
                {"reports", stateById(reports)},
                {"referral_tokens", referrals},
                {"payments", paymentsOut},
                {"deleted_messages", deleted},
                {"push_tokens", push},
                {"favorites", favoritesOut},
                {"sessions", sessionsOut},
                {"tokens", tokensOut},
                {"counters", counters},
                {"verification_tokens", verification},
                {"verification_links", links}};
}

// Checks the version, then converts the saved sections back into the containers that saveState()
// took them from. Returns false with a reason in `error` when the document cannot be used.
bool Backend::loadState(const Json& state, QString* error)
{
    // The type test has to come first: value() throws on anything but an object, and this line is
    // outside the try block. A document without a version reads as 0 and is refused.
    if (!state.is_object() || state.value("version", 0) != kStateVersion) {
        *error = QStringLiteral("the saved state has an unknown version");
        return false;
    }
    // The containers that need work for each entry are first built in local variables, so an error
    // in one of them leaves the current state as it was. Missing keys, wrong types and ids that
    // are not numbers all arrive as std::exception at the end of the block.
    try {
        std::map<qint64, Account> accountsIn;
        // at() returns a reference into `state`, so both calls give iterators of the same object.
        // With a copy, begin and end would not belong together.
        for (auto it = state.at("accounts").begin(); it != state.at("accounts").end(); ++it) {
            const Json& j = it.value();
            Account a;
            a.user = j.at("user");
            a.salt = stateUnB64(j.at("salt"));
            a.passwordHash = stateUnB64(j.at("password_hash"));
            // The failed logins, the lock time and the verification date may be absent and then
            // mean zero or unset; the other account fields are required.
            a.failedLogins = j.value("failed_logins", 0);
            // A null gives empty text and so an invalid QDateTime, which saveState() writes as
            // null again.
            a.lockedUntil = QDateTime::fromString(stateQText(j.value("locked_until", Json())), Qt::ISODateWithMs);
            a.usernameHistory = stateItems(j.at("username_history"));
            a.reputationEvents = stateItems(j.at("reputation_events"));
            for (const Json& b : j.at("blocked"))
                a.blocked.insert(b.get<qint64>());
            a.balance = j.at("balance").get<qint64>();
            a.walletUpdatedAt = stateQText(j.at("wallet_updated_at"));
            a.verificationSentOn = QDate::fromString(stateQText(j.value("verification_sent_on", Json())), Qt::ISODate);
            accountsIn[std::stoll(it.key())] = std::move(a);
        }
        std::map<qint64, ChatRecord> chatsIn;
        for (auto it = state.at("chats").begin(); it != state.at("chats").end(); ++it) {
            const Json& j = it.value();
            ChatRecord c;
            c.base = j.at("base");
            c.members = stateFromIds<Json>(j.at("members"));
            c.bans = stateFromIds<Json>(j.at("bans"));
            c.usernameHistory = stateItems(j.at("username_history"));
            c.messages = stateItems(j.at("messages"));
            chatsIn[std::stoll(it.key())] = std::move(c);
        }
        std::map<qint64, std::vector<Json>> pointHistory;
        for (auto it = state.at("point_username_history").begin(); it != state.at("point_username_history").end(); ++it)
            pointHistory[std::stoll(it.key())] = stateItems(it.value());
        std::set<std::pair<qint64, qint64>> favoritesIn;
        for (const Json& f : state.at("favorites"))
            favoritesIn.insert({f.at(0).get<qint64>(), f.at(1).get<qint64>()});
        // Position 0 holds the number and position 1 the time, as saveState() wrote them.
        std::map<QString, std::pair<qint64, QDateTime>> qr;
        for (auto it = state.at("qr_tokens").begin(); it != state.at("qr_tokens").end(); ++it)
            qr[QString::fromStdString(it.key())] = {
                it.value().at(0).get<qint64>(), QDateTime::fromString(stateQText(it.value().at(1)), Qt::ISODateWithMs)};
        std::map<qint64, std::vector<Json>> notificationsIn;
        for (auto it = state.at("notifications").begin(); it != state.at("notifications").end(); ++it)
            notificationsIn[std::stoll(it.key())] = stateItems(it.value());
        std::map<QString, std::pair<qint64, qint64>> referrals;
        for (auto it = state.at("referral_tokens").begin(); it != state.at("referral_tokens").end(); ++it)
            referrals[QString::fromStdString(it.key())] = {it.value().at(0).get<qint64>(),
                                                           it.value().at(1).get<qint64>()};
        std::map<qint64, std::pair<qint64, qint64>> paymentsIn;
        for (auto it = state.at("payments").begin(); it != state.at("payments").end(); ++it)
            paymentsIn[std::stoll(it.key())] = {it.value().at(0).get<qint64>(), it.value().at(1).get<qint64>()};
        std::vector<Deleted> deleted;
        for (const Json& d : state.at("deleted_messages"))
            deleted.push_back(
                Deleted{stateQText(d.at("message_id")), d.at("chat_id").get<qint64>(), stateQText(d.at("at"))});
        std::map<qint64, QString> push;
        for (auto it = state.at("push_tokens").begin(); it != state.at("push_tokens").end(); ++it)
            push[std::stoll(it.key())] = stateQText(it.value());
        std::map<qint64, Session> sessionsIn;
        for (auto it = state.at("sessions").begin(); it != state.at("sessions").end(); ++it) {
            const Json& j = it.value();
            Session s;
            // The id comes from the object's key, since the saved session does not repeat it. It
            // is then used as the key of the map, so the two cannot differ.
            s.id = std::stoll(it.key());
            s.userId = j.at("user_id").get<qint64>();
            s.os = stateQText(j.at("os"));
            s.appVersion = stateQText(j.at("app_version"));
            s.createdAt = stateQText(j.at("created_at"));
            s.lastSeenAt = stateQText(j.at("last_seen_at"));
            s.revoked = j.at("revoked").get<bool>();
            sessionsIn[s.id] = s;
        }
        std::map<QString, qint64> tokensIn;
        for (auto it = state.at("tokens").begin(); it != state.at("tokens").end(); ++it)
            tokensIn[QString::fromStdString(it.key())] = it.value().get<qint64>();
        // Keyed by kind. The counters are replaced as a whole below, so they match the records
        // loaded with them and not those that were in memory before.
        std::map<QString, qint64> countersIn;
        for (auto it = state.at("counters").begin(); it != state.at("counters").end(); ++it)
            countersIn[QString::fromStdString(it.key())] = it.value().get<qint64>();
        std::map<QString, qint64> verification;
        for (auto it = state.at("verification_tokens").begin(); it != state.at("verification_tokens").end(); ++it)
            verification[QString::fromStdString(it.key())] = it.value().get<qint64>();
        std::map<qint64, QString> links;
        for (auto it = state.at("verification_links").begin(); it != state.at("verification_links").end(); ++it)
            links[std::stoll(it.key())] = stateQText(it.value());

        // Everything read: only now replace the current state.
        accounts = std::move(accountsIn);
        chats = std::move(chatsIn);
        squares = stateFromIds<Json>(state.at("squares"));
        points = stateFromIds<Json>(state.at("points"));
        pointUsernameHistory = std::move(pointHistory);
        events = stateFromIds<Json>(state.at("events"));
        qrTokens = std::move(qr);
        checkins = stateItems(state.at("checkins"));
        transactions = stateItems(state.at("transactions"));
        notifications = std::move(notificationsIn);
        reports = stateFromIds<Json>(state.at("reports"));
        referralTokens = std::move(referrals);
        payments = std::move(paymentsIn);
        deletedMessages = std::move(deleted);
        pushTokens = std::move(push);
        favorites = std::move(favoritesIn);
        sessions = std::move(sessionsIn);
        tokens = std::move(tokensIn);
        m_counters = std::move(countersIn);
        verificationTokens = std::move(verification);
        verificationLinks = std::move(links);
    } catch (const std::exception& e) {
        *error = QStringLiteral("the saved state is unreadable: %1").arg(QString::fromUtf8(e.what()));
        return false;
    }
    return true;
}

}  // namespace zelmo::devserver
