// Sign-in over real HTTP: tokens, refusals, lock-out, revocation, registration with an invite.
#include "devserver_fixture.h"

namespace zelmo::test {
namespace {

class DevServerAuth : public DevServerTest {};

TEST_F(DevServerAuth, LoginReturnsATokenThatOpensAuthenticatedRoutes)
{
    // No client id or token goes with a login; the os sent here is the value expected back in the
    // session list below.
    const auto a = call(
        "POST", "/auth/login", {},
        Json{{"email", "alice@zelmo.test"}, {"password", "alice-pass-1"}, {"os", "linux"}, {"app_version", "1.0.0"}});
    ASSERT_EQ(a.status, 200);
    // data refers into a.json, so the answer has to stay alive as long as it is read.
    const Json& data = a.json["data"];
    EXPECT_EQ(data["user"]["id"], 1);
    EXPECT_EQ(data["user"]["balance"], 500);
    const QString token = QString::fromStdString(data["token"].get<std::string>());
    EXPECT_EQ(token.count(u'.'), 2);  // three parts, like the tokens the client checks locally

    const auto me = call("GET", "/users/me", token);
    EXPECT_EQ(me.status, 200);
    EXPECT_EQ(me.json["data"]["email"], "alice@zelmo.test");

    const auto sessions = call("GET", "/auth/sessions", token);
    // This must stop the test on failure, because the next lines index element 0. One login gives
    // one session, so another login added above would change the count.
    ASSERT_EQ(sessions.json["data"].size(), 1u);
    EXPECT_EQ(sessions.json["data"][0]["is_current"], true);
    EXPECT_EQ(sessions.json["data"][0]["os"], "linux");
}

TEST_F(DevServerAuth, RefusalsCarryTheTextsTheClientMaps)
{
    // A wrong password and an unknown address share one status and one text, so the answer does
    // not tell which addresses have accounts. The third row signs in with the address in other
    // letter case. Its empty text matches because error() gives an empty string when the answer
    // has no "error" member.
    struct Case {
        const char* email;
        const char* password;
        int status;
        const char* error;
    } cases[] = {
        {"alice@zelmo.test", "wrong", 401, "Invalid credentials"},
        {"nobody@zelmo.test", "whatever", 401, "Invalid credentials"},
        {"ALICE@zelmo.test", "alice-pass-1", 200, ""},
    };
    for (const auto& c : cases) {
        const auto a = call("POST", "/auth/login", {}, Json{{"email", c.email}, {"password", c.password}});
        EXPECT_EQ(a.status, c.status) << c.email;
        EXPECT_EQ(a.error(), c.error) << c.email;
    }
    // With an empty token call() sends no Authorization header at all. The next line sends a token
    // that has the three-part shape but still has to be refused.
    EXPECT_EQ(call("GET", "/users/me").status, 401);
    EXPECT_EQ(call("GET", "/users/me", QStringLiteral("a.b.c")).status, 401);
}

TEST_F(DevServerAuth, RepeatedFailuresLockTheAccountEvenForTheRightPassword)
{
    HttpAnswer last;
    // Each pass overwrites the answer, so just the fifth is checked: that failure itself must
    // already be answered with 429, not a sixth one.
    for (int i = 0; i < 5; ++i)
        last = call("POST", "/auth/login", {}, Json{{"email", "bob@zelmo.test"}, {"password", "nope"}});
    ASSERT_EQ(last.status, 429);
    // The end of the lock stands at the top level of the answer, not under "data".
    ASSERT_TRUE(last.json["locked_until"].is_string());
    const QDateTime until = QDateTime::fromString(QString::fromStdString(last.json["locked_until"]), Qt::ISODateWithMs);
    EXPECT_GT(until, QDateTime::currentDateTimeUtc());

    // The correct password gets 429 too, so a lock cannot be ended early by finally guessing
    // right.
    const auto right = call("POST", "/auth/login", {}, Json{{"email", "bob@zelmo.test"}, {"password", "bob-pass-2"}});
    EXPECT_EQ(right.status, 429);
    // Another account is not affected.
    login("carol@zelmo.test", "carol-pass-3");
}

TEST_F(DevServerAuth, RevokedSessionsAnswerTokenRevoked)
{
    const QString token = login("alice@zelmo.test", "alice-pass-1");
    // The token in this answer is not read. The test goes on with the one from the login, and that
    // is the one which must be refused later.
    const auto refreshed = call("POST", "/auth/refresh", token);
    ASSERT_EQ(refreshed.status, 200);
    EXPECT_EQ(refreshed.json["data"]["user"]["id"], 1);
    // A second login must leave the first session alive, or there would be no other session for
    // the next step to revoke.
    const QString second = login("alice@zelmo.test", "alice-pass-1");

    // Revoking all other sessions from the second one leaves only it alive.
    EXPECT_EQ(call("DELETE", "/auth/sessions/all", second).status, 200);
    const auto revoked = call("POST", "/auth/refresh", token);
    // The status alone would match a missing token as well; the text is what sets a revoked
    // session apart, and it has to be the same on refresh and on an ordinary route.
    EXPECT_EQ(revoked.status, 401);
    EXPECT_EQ(revoked.error(), "token_revoked");
    EXPECT_EQ(call("GET", "/users/me", token).error(), "token_revoked");
    EXPECT_EQ(call("GET", "/users/me", second).status, 200);
}

TEST_F(DevServerAuth, RegisterWithAnInviteJoinsTheChatAndRewardsTheInviter)
{
    const QString bobToken = bob();
    const auto invite = call("POST", "/chats/1/referral-invite", bobToken);
    ASSERT_EQ(invite.status, 200);
    const std::string ref = invite.json["data"]["token"];
    // Read after the invite is made and before the registration, so the difference of 10 measures
    // the registration alone.
    const qint64 before = server.balanceOf(2);

    const auto reg = call("POST", "/auth/register", {},
                          Json{{"email", "erin@zelmo.test"},
                               {"password", "erin-pass-5"},
                               {"name", "Erin"},
                               {"referral_token", ref},
                               {"os", "linux"},
                               {"app_version", "1.0.0"}});
    ASSERT_EQ(reg.status, 200) << reg.body.toStdString();
    const QString erin = QString::fromStdString(reg.json["data"]["token"].get<std::string>());
    const auto chats = call("GET", "/chats", erin);
    // Erin made no join request, so her one chat, the one the invite was issued for, can come from
    // the registration alone.
    ASSERT_EQ(chats.json["data"].size(), 1u);
    EXPECT_EQ(chats.json["data"][0]["id"], 1);
    EXPECT_EQ(server.balanceOf(2), before + 10);

    // Repeats the address registered above, so it depends on that step. The referral token is a
    // JSON null, which leaves the taken address as the reason for the 409.
    EXPECT_EQ(call("POST", "/auth/register", {},
                   Json{{"email", "erin@zelmo.test"},
                        {"password", "erin-pass-5"},
                        {"name", "Erin"},
                        {"referral_token", nullptr}})
                  .status,
              409);
    // The address is a new one, so that the refusal comes from the referral token and not from a
    // 409 for a taken address.
    EXPECT_EQ(call("POST", "/auth/register", {},
                   Json{{"email", "fred@zelmo.test"},
                        {"password", "fred-pass"},
                        {"name", "Fred"},
                        {"referral_token", "bogus"}})
                  .error(),
              "Invalid referral token");
}

TEST_F(DevServerAuth, PasswordAndEmailChangesNeedTheCurrentPassword)
{
    // This token is used to the end of the test, so it also has to outlive the password change it
    // makes.
    const QString token = alice();
    EXPECT_EQ(
        call("POST", "/auth/change-password", token, Json{{"old_password", "wrong"}, {"new_password", "new-secret"}})
            .status,
        400);
    EXPECT_EQ(call("POST", "/auth/change-password", token,
                   Json{{"old_password", "alice-pass-1"}, {"new_password", "new-secret"}})
                  .status,
              200);
    // login() itself expects a 200, which makes this call the check that the new password works.
    login("alice@zelmo.test", "new-secret");
    const auto email = call("PUT", "/auth/change-email", token,
                            Json{{"new_email", "alice2@zelmo.test"}, {"current_password", "new-secret"}});
    ASSERT_EQ(email.status, 200);
    EXPECT_EQ(email.json["data"]["user"]["email"], "alice2@zelmo.test");
    // The password is right here; the conflict is that the address belongs to Bob.
    EXPECT_EQ(call("PUT", "/auth/change-email", token,
                   Json{{"new_email", "bob@zelmo.test"}, {"current_password", "new-secret"}})
                  .status,
              409);
}

}  // namespace
}  // namespace zelmo::test
