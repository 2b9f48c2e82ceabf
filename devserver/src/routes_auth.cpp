// Sign-in, registration, sessions.
#include "backend.h"

namespace zelmo::devserver {

namespace {

constexpr int kMaxFailedLogins = 5;
// 15 minutes, or 900 seconds, counted from the attempt that reaches the limit.
constexpr qint64 kLockSeconds = 15LL * 60;

// The caller passes the id of the session making the request, so the client can tell its own entry
// from the others.
Json sessionJson(const Backend::Session& s, qint64 current)
{
    return Json{{"id", s.id},
                {"is_current", s.id == current},
                {"os", s.os.toStdString()},
                {"app_version", s.appVersion.toStdString()},
                {"device_name", "Desktop"},
                {"last_ip", "127.0.0.1"},
                {"last_seen_at", s.lastSeenAt.toStdString()},
                {"created_at", s.createdAt.toStdString()}};
}

}  // namespace

void Backend::registerAuthRoutes()
{
    // Shared last step of login and registration: it issues a token for the user and answers with
    // the token and the user's data. The body is passed in because the client may describe itself
    // there; a missing os becomes "unknown" and a missing version an empty string.
    auto signedIn = [this](qint64 userId, const Json& body) {
        const QString os = optText(body, "os").value_or(QStringLiteral("unknown"));
        const QString version = optText(body, "app_version").value_or(QString());
        const QString token = issueToken(userId, os, version);
        return ok(Json{{"token", token.toStdString()}, {"user", userJson(userId)}});
    };

    route(
        "POST", "/auth/login",
        [this, signedIn](Request& r) {
            const Json body = r.json();
            const QString email = text(body, "email");
            const QString password = text(body, "password");
            Account* a = findAccountByEmail(email);
            // An unknown address gets the same status and text as a wrong password, so the reply
            // does not tell which of the two was wrong.
            if (!a)
                fail(401, QStringLiteral("Invalid credentials"));
            const QDateTime nowUtc = QDateTime::currentDateTimeUtc();
            // The lock is tested before the password, so even the right password gets 429 until
            // the time has passed. raw is used here because the client also needs locked_until
            // beside the error.
            if (a->lockedUntil.isValid() && a->lockedUntil > nowUtc)
                return raw(Json{{"error", "Account locked"},
                                {"locked_until", a->lockedUntil.toString(Qt::ISODateWithMs).toStdString()}},
                           429);
            if (!checkPassword(*a, password)) {
                // Misses one to four answer 401. The fifth sets the lock and answers 429 at once.
                // The counter goes back to 0 at that moment, so a full set of five attempts is
                // available once the lock has run out.
                if (++a->failedLogins >= kMaxFailedLogins) {
                    a->failedLogins = 0;
                    a->lockedUntil = nowUtc.addSecs(kLockSeconds);
                    return raw(Json{{"error", "Account locked"},
                                    {"locked_until", a->lockedUntil.toString(Qt::ISODateWithMs).toStdString()}},
                               429);
                }
                fail(401, QStringLiteral("Invalid credentials"));
            }
            // A successful login forgets earlier misses: four wrong passwords, a right one and
            // another wrong one leave the counter at 1.
            a->failedLogins = 0;
            a->lockedUntil = {};
            return signedIn(a->user["id"].get<qint64>(), body);
        },
        false);

    route(
        "POST", "/auth/register",
        [this, signedIn](Request& r) {
            const Json body = r.json();
            const QString email = text(body, "email").trimmed();
            const QString password = text(body, "password");
            const QString name = text(body, "name").trimmed();
            const auto referral = optText(body, "referral_token");
            if (!email.contains(u'@') || email.size() > 254)
                fail(400, QStringLiteral("Invalid email"));
            if (password.size() < 6)
                fail(400, QStringLiteral("Password must be at least 6 characters"));
            if (name.isEmpty() || name.size() > 64)
                fail(400, QStringLiteral("Invalid name"));
            if (findAccountByEmail(email))
                fail(409, QStringLiteral("Email already registered"));
            // Holds the chat id and the inviter's id. The token is resolved before createAccount,
            // so a bad token refuses the request while no account exists yet.
            std::optional<std::pair<qint64, qint64>> invite;
            if (referral) {
                auto it = referralTokens.find(*referral);
                if (it == referralTokens.end())
                    fail(400, QStringLiteral("Invalid referral token"));
                invite = it->second;
            }
            const qint64 id = createAccount(email, password, name);
            sendVerification(id, r.origin);
            // The chat may have gone since the token was made. Registration then still succeeds,
            // just without membership or reward.
            if (invite && findChat(invite->first)) {
                addMember(invite->first, id, QStringLiteral("member"));
                pushChat(invite->first, frame("chat_updated", Json{{"chat_id", invite->first}}));
                // The inviter is looked up separately: without that account the new user still
                // joins the chat, but no 10 points are booked and no notice is sent.
                if (findAccount(invite->second)) {
                    addTransaction(invite->second, 10, rules::Transaction::referral,
                                   QStringLiteral("Invitation accepted"), invite->first);
                    notify(invite->second, Json{{"type", "vantle_invite_reward"},
                                                {"amount", 10},
                                                {"chat_id", invite->first},
                                                {"chat_name", chat(invite->first).base["name"]}});
                }
            }
            return signedIn(id, body);
        },
        false);

    route(
        "POST", "/auth/refresh",
        [this](Request& r) {
            // Must come first, because the lines below read the session and user ids from the
            // request.
            authenticate(r);  // a revoked session answers 401 "token_revoked"
            // The new token belongs to the session the request already has, whereas signedIn goes
            // through issueToken with the client's details.
            const QString token = mintToken(r.sessionId);
            return ok(Json{{"token", token.toStdString()}, {"user", userJson(r.userId)}});
        },
        false);

    route(
        "POST", "/auth/forgot-password",
        [](Request& r) {
            const Json body = r.json();
            text(body, "email");
            return done();  // same answer whether the address exists or not
        },
        false);

    route("POST", "/auth/change-password", [this](Request& r) {
        const Json body = r.json();
        const QString oldPassword = text(body, "old_password");
        const QString newPassword = text(body, "new_password");
        Account& a = account(r.userId);
        // Being signed in is not enough to set a new password; the current one has to be given as
        // well.
        if (!checkPassword(a, oldPassword))
            fail(400, QStringLiteral("Current password is incorrect"));
        if (newPassword.size() < 6)
            fail(400, QStringLiteral("Password must be at least 6 characters"));
        setPassword(a, newPassword);
        return done();
    });

    route("PUT", "/auth/change-email", [this](Request& r) {
        const Json body = r.json();
        const QString email = text(body, "new_email").trimmed();
        const QString password = text(body, "current_password");
        Account& a = account(r.userId);
        if (!checkPassword(a, password))
            fail(400, QStringLiteral("Current password is incorrect"));
        if (!email.contains(u'@') || email.size() > 254)
            fail(400, QStringLiteral("Invalid email"));
        // Finding the caller's own account is no conflict, so sending the present address again is
        // accepted.
        if (Account* other = findAccountByEmail(email); other && other != &a)
            fail(409, QStringLiteral("Email already registered"));
        a.user["email"] = email.toStdString();
        // Verification belongs to the old address, so it is withdrawn before the message is sent
        // and before userJson builds the reply.
        a.user["email_verified"] = false;
        a.user["updated_at"] = now().toStdString();
        sendVerification(r.userId, r.origin);
        return ok(Json{{"user", userJson(r.userId)}});
    });

    route("POST", "/auth/resend-verification", [this](Request& r) {
        Account& a = account(r.userId);
        if (a.user.value("email_verified", false))
            fail(400, QStringLiteral("email_already_verified"));
        // One resend per account and UTC calendar day, not per 24 hours: requests at 23:59 and
        // 00:01 UTC both pass, while a second one on the same date gets 429.
        const QDate today = QDateTime::currentDateTimeUtc().date();
        if (a.verificationSentOn == today)
            fail(429, QStringLiteral("rate_limited"));
        a.verificationSentOn = today;
        sendVerification(r.userId, r.origin);
        return done();
    });

    route("GET", "/auth/sessions", [this](Request& r) {
        Json list = Json::array();
        // Revoked sessions can still be in the map, so they are filtered out here.
        for (const auto& [id, s] : sessions)
            if (s.userId == r.userId && !s.revoked)
                list.push_back(sessionJson(s, r.sessionId));
        return ok(list);
    });

    route("DELETE", "/auth/sessions/all", [this](Request& r) {
        revokeSessions(r.userId, r.sessionId);
        return done();
    });

    route("DELETE", "/auth/sessions/:id", [this](Request& r) {
        const qint64 id = r.idParam(0);
        auto it = sessions.find(id);
        // Another user's session answers exactly like a missing one, so ids of strangers cannot be
        // told apart from unused ids. A session that is already revoked also gives 404, so
        // repeating the request does not succeed twice.
        if (it == sessions.end() || it->second.userId != r.userId || it->second.revoked)
            fail(404, QStringLiteral("Session not found"));
        // The entry is marked and not erased; the list above and the check before this line both
        // rely on the flag.
        it->second.revoked = true;
        // The frame is built in a lambda called on the spot, because the session id has to be
        // added after frame() returns. The id goes into a one-element array under "_sessions".
        pushUser(r.userId, [&] {
            Json f = frame("force_logout", nullptr);
            f["_sessions"] = Json::array({id});
            return f;
        }());
        return done();
    });
}

}  // namespace zelmo::devserver
