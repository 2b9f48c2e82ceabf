/*
 * Drives sign-in, account and profile calls of the API client against a local server and checks
 * both sides of an exchange: the request that was recorded and the value, exception or stored
 * state that came of it. GoogleTest builds a new fixture object for each test, so no client is
 * carried over. Within a test the steps lean on each other: a login leaves a token and a cached
 * user behind, and later calls use, replace or drop them. Reordering calls can therefore break
 * checks far below.
 */
#include "api_fixture.h"

#include "data/datasources/auth_exceptions.h"

using namespace zelmo;
using zelmo::test::awaitTask;

using AuthAndUsers = zelmo::test::ApiAgainstDevServer;
using zelmo::test::failureOf;

TEST_F(AuthAndUsers, SignInSessionsRefreshRevocationAndSignOut)
{
    // Uses api.login directly, because the fixture's signIn() clears the recorded requests and the
    // checks that follow read the login request.
    const AuthResult signedIn =
        awaitTask(api.login(QStringLiteral("alice@zelmo.test"), QStringLiteral("alice-pass-1")));
    EXPECT_EQ(lastTarget(), QStringLiteral("POST /api/auth/login"));
    // Compared as raw bytes, so key order and spacing count. The version is the versionText from
    // SetUp; the build number set there does not appear.
    EXPECT_EQ(last().body,
              R"({"email":"alice@zelmo.test","password":"alice-pass-1","os":"Linux","app_version":"1.2.3"})");
    const QString token = signedIn.token;
    EXPECT_EQ(awaitTask(api.getToken()), token);
    EXPECT_TRUE(awaitTask(api.isAuthenticated()));
    EXPECT_EQ(awaitTask(api.getCachedUser())->id(), 1);

    const QList<DeviceSession> sessions = awaitTask(api.getSessions());
    // Comparing with the token from the login answer shows that the client stored it and adds it
    // to later requests by itself.
    EXPECT_EQ(last().header("Authorization"), "Bearer " + token.toUtf8());
    ASSERT_FALSE(sessions.isEmpty());

    const AuthResult refreshed = awaitTask(api.refresh());
    EXPECT_EQ(lastTarget(), QStringLiteral("POST /api/auth/refresh"));
    EXPECT_TRUE(last().body.isEmpty());
    const QString newToken = refreshed.token;
    // The stored token has to follow the refresh. The check compares with the refreshed token and
    // does not ask that it differ from the old one.
    EXPECT_EQ(awaitTask(api.getToken()), newToken);

    // Revoking happens on the server alone, so the client still holds its token and learns of it
    // from the next refresh. That failure clears the token and the cached user, whereas the plain
    // 401 tested further down keeps the user.
    server.revokeSessions(1);
    failureOf<TokenRevokedException>(api.refresh());
    EXPECT_FALSE(awaitTask(api.getToken()));
    EXPECT_FALSE(awaitTask(api.getCachedUser()));

    failureOf<InvalidCredentialsException>(api.login(QStringLiteral("alice@zelmo.test"), QStringLiteral("wrong")));
    // signIn() empties the request record after logging in; without that, the login itself would
    // be in the list that must be empty at the end.
    signIn();
    awaitTask(api.logout());
    EXPECT_FALSE(awaitTask(api.getToken()));
    EXPECT_TRUE(server.requests().isEmpty());  // signing out sends nothing
}

TEST_F(AuthAndUsers, RepeatedWrongPasswordsLockTheAccount)
{
    std::optional<AccountLockedException> locked;
    // Stops at the first lock, so the exact number of tries is left open up to six. A
    // wrong-password exception just leads to the next try; an unrelated exception leaves the loop
    // and fails the test.
    for (int i = 0; i < 6 && !locked; ++i) {
        try {
            awaitTask(api.login(QStringLiteral("bob@zelmo.test"), QStringLiteral("nope")));
        } catch (const InvalidCredentialsException&) {
        } catch (const AccountLockedException& e) {
            locked = e;
        }
    }
    // ASSERT ends the test here if no lock came, since the next lines dereference the optional.
    ASSERT_TRUE(locked);
    EXPECT_TRUE(locked->lockedUntil().isAfter(DateTime::now()));
    EXPECT_TRUE(locked->lockedUntil().isUtc());
}

TEST_F(AuthAndUsers, RegisterAndAccountOperations)
{
    const AuthResult registered = awaitTask(api.register_(
        QStringLiteral("erin@zelmo.test"), QStringLiteral("erin-pass-5"), QStringLiteral("Erin"), std::nullopt));
    EXPECT_EQ(lastBody()["referral_token"], nullptr);
    EXPECT_EQ(lastBody().size(), 6u);
    EXPECT_EQ(registered.user.email(), QStringLiteral("erin@zelmo.test"));

    // Must run before changeEmail, which is given the new password.
    awaitTask(api.changePassword(QStringLiteral("erin-pass-5"), QStringLiteral("erin-pass-6")));
    EXPECT_EQ(last().body, R"({"old_password":"erin-pass-5","new_password":"erin-pass-6"})");
    const User changed = awaitTask(api.changeEmail(QStringLiteral("erin2@zelmo.test"), QStringLiteral("erin-pass-6")));
    EXPECT_EQ(lastTarget(), QStringLiteral("PUT /api/auth/change-email"));
    EXPECT_EQ(changed.email(), QStringLiteral("erin2@zelmo.test"));
    // The cached user shows the new address with no fetch in between, so changeEmail has to update
    // the cache as well as return the user.
    EXPECT_EQ(awaitTask(api.getCachedUser())->email(), QStringLiteral("erin2@zelmo.test"));
    awaitTask(api.requestPasswordReset(QStringLiteral("erin2@zelmo.test")));
    EXPECT_EQ(last().body, R"({"email":"erin2@zelmo.test"})");
    awaitTask(api.resendVerificationEmail());
    EXPECT_EQ(lastTarget(), QStringLiteral("POST /api/auth/resend-verification"));
    awaitTask(api.revokeAllSessions());
    EXPECT_EQ(lastTarget(), QStringLiteral("DELETE /api/auth/sessions/all"));
}

TEST_F(AuthAndUsers, ProfileBlocksUsernamesAndResolution)
{
    signIn();
    const User me = awaitTask(api.getCurrentUser());
    EXPECT_EQ(me.id(), 1);
    EXPECT_EQ(awaitTask(api.getCurrentUserId()), 1);

    const User updated = awaitTask(api.updateUser(me));
    EXPECT_EQ(lastTarget(), QStringLiteral("PUT /api/users/me"));
    // The profile goes back without the balance. The key count on the next line makes a field
    // added to or dropped from the body show up here.
    EXPECT_FALSE(lastBody().contains("balance"));
    EXPECT_EQ(lastBody().size(), 19u);
    EXPECT_EQ(updated.id(), 1);

    awaitTask(api.blockUser(4));
    EXPECT_EQ(lastTarget(), QStringLiteral("POST /api/users/me/blocks/4"));
    const QList<User> blocked = awaitTask(api.listBlockedUsers());
    // Exactly one entry, so this relies on the account having blocked nobody beforehand.
    ASSERT_EQ(blocked.size(), 1);
    EXPECT_EQ(blocked.first().id(), 4);
    awaitTask(api.unblockUser(4));
    EXPECT_TRUE(awaitTask(api.listBlockedUsers()).isEmpty());

    // The leading "@" is removed before the name goes into the path: "@bob" asks for /user/bob.
    EXPECT_EQ(awaitTask(api.getUserIdByUsername(QStringLiteral("@bob"))), 2);
    EXPECT_EQ(last().rawPath, QStringLiteral("/api/routing/user/bob"));
    EXPECT_EQ(awaitTask(api.resolveUsername(QStringLiteral("oldtown"))), UsernameOwner::chat);

    // A raw "&" would end the value, "#" would cut off the query and "+" could be read as a space,
    // so the text must be escaped to arrive whole.
    awaitTask(api.searchUsers(QStringLiteral("bo b+&#")));
    EXPECT_EQ(last().queryValue(QStringLiteral("q")), QStringLiteral("bo b+&#"));

    const auto taken = failureOf<PlainFailure>(api.updateMyUsername(QStringLiteral("bob")));
    EXPECT_EQ(taken.toString(), QStringLiteral("Exception: Username is already taken"));
    const User renamed = awaitTask(api.updateMyUsername(QStringLiteral("alice_new")));
    EXPECT_EQ(renamed.username(), QStringLiteral("alice_new"));
    EXPECT_FALSE(awaitTask(api.getMyUsernameHistory()).isEmpty());
    EXPECT_EQ(awaitTask(api.restoreMyUsername(QStringLiteral("alice"))).username(), QStringLiteral("alice"));

    awaitTask(api.getMyReputationEvents());
    EXPECT_EQ(lastTarget(), QStringLiteral("GET /api/users/me/reputation/events"));
    awaitTask(api.getUserReputation(2));
    EXPECT_EQ(lastTarget(), QStringLiteral("GET /api/users/2/reputation"));
    EXPECT_FALSE(awaitTask(api.getUserPublicChats(2)).isEmpty());
}

TEST_F(AuthAndUsers, A401RemovesTheTokenButKeepsTheCachedUser)
{
    signIn();
    // Overwrites the stored token behind the client's back, so the next request carries one the
    // server refuses.
    platform.secureStorage->values["jwt_token"] = QStringLiteral("forged");
    EXPECT_EQ(failureOf<RequestFailure>(api.getCurrentUser()).statusCode(), 401);
    EXPECT_FALSE(awaitTask(api.getToken()));
    EXPECT_TRUE(awaitTask(api.getCachedUser()));
    // The cached user is still there, yet no user id is given: the cache alone does not count as
    // being signed in.
    EXPECT_FALSE(awaitTask(api.getCurrentUserId()));
}

TEST_F(AuthAndUsers, CredentialsNeverFollowARedirectToAnotherOrigin)
{
    // A second server, whose request list is the evidence at the end: it must stay empty whatever
    // exceptions the client threw.
    DevServer elsewhere;
    ASSERT_TRUE(elsewhere.start());
    const auto away = [&](const char* path) -> QString { return elsewhere.origin() + QString::fromLatin1(path); };

    // The sign-in body carries the password; the others carry the bearer token.
    server.redirectOnce(QStringLiteral("/api/auth/login"), 307, away("/api/auth/login"));
    EXPECT_ANY_THROW(awaitTask(api.login(QStringLiteral("alice@zelmo.test"), QStringLiteral("alice-pass-1"))));
    signIn();
    // Under 307 and 308 a client repeats the method and body, while the older codes may turn a
    // POST into a GET; none of the five may take the token along.
    for (const int status : {301, 302, 303, 307, 308}) {
        server.redirectOnce(QStringLiteral("/api/wallet"), status, away("/api/wallet"));
        EXPECT_ANY_THROW(awaitTask(api.getUserWallet())) << status;
    }
    server.redirectOnce(QStringLiteral("/api/auth/refresh"), 307, away("/api/auth/refresh"));
    EXPECT_ANY_THROW(awaitTask(api.refresh()));
    EXPECT_TRUE(elsewhere.requests().isEmpty());

    // Another name of the same machine is another origin too; the same origin is still followed.
    const QString otherName = server.origin().replace(QStringLiteral("127.0.0.1"), QStringLiteral("localhost"));
    // This target leads back to the same server, so the second server's list would show nothing
    // and the exception is the sign that the redirect was refused.
    server.redirectOnce(QStringLiteral("/api/wallet"), 307, otherName + QStringLiteral("/api/wallet"));
    EXPECT_ANY_THROW(awaitTask(api.getUserWallet()));
    // Earlier steps already asked for the wallet, so the difference from this count is what
    // matters.
    const int before = requestsTo(QStringLiteral("GET"), QStringLiteral("/api/wallet"));
    server.redirectOnce(QStringLiteral("/api/wallet"), 307, server.origin() + QStringLiteral("/api/wallet"));
    EXPECT_NO_THROW(awaitTask(api.getUserWallet()));
    // The redirect and the request that followed it (the network layer may retry a GET once
    // when a kept-alive connection was closed under it).
    EXPECT_GE(requestsTo(QStringLiteral("GET"), QStringLiteral("/api/wallet")) - before, 2);
    // A target without scheme and host is on the same origin.
    server.redirectOnce(QStringLiteral("/api/wallet"), 308, QStringLiteral("/api/wallet"));
    // The balance can come only from a wallet answer, so reading 500 shows that the redirect was
    // followed.
    EXPECT_EQ(awaitTask(api.getUserWallet()).balance(), 500);
}
