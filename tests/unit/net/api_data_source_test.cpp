/*
 * Runs ApiDataSource against a loopback responder and a fake platform. Tests queue replies in the
 * order in which the calls will use them, then check the value or failure, the request as the
 * server saw it, and what is left in storage. The sign-in state is the token in secure storage and
 * the cached user in preferences, so tests can seed or inspect it directly. The token expiry test
 * and the parsing of sign-in data need no server.
 */
#include "data/datasources/api_data_source.h"

#include "core/async/detached.h"
#include "core/errors/value_errors.h"
#include "core/platform/device_info.h"
#include "core/platform/package_info.h"
#include "core/platform/plugin_registry.h"
#include "core/time/clock.h"
#include "data/datasources/auth_exceptions.h"
#include "domain/entities/user.h"
#include "loopback_responder.h"
#include "support/await_task.h"
#include "support/failure_of.h"
#include "support/event_loop.h"
#include "support/fake_platform.h"

#include <gtest/gtest.h>

using namespace zelmo;
using zelmo::test::awaitTask;
using zelmo::test::failureOf;
using zelmo::test::CannedReply;
using zelmo::test::LoopbackResponder;

namespace {

// Builds a three-part token in which only the middle part is real. The first and last parts are
// filler, so a token accepted below shows that the local check does not depend on their content.
// The default is URL-safe base64 without padding; other options test the other spellings.
QString tokenWith(const QByteArray& payloadJson,
                  QByteArray::Base64Options options = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)
{
    return QStringLiteral("h.") + QString::fromLatin1(payloadJson.toBase64(options)) + QStringLiteral(".sig");
}

// Used both inside sign-in answers and as the text of the cached user, so it has to stay readable
// as a user.
const char* kUserJson =
    R"({"id":7,"email":"a@b.c","created_at":"2026-01-01T10:00:00.000","updated_at":"2026-01-02T10:00:00.000"})";

// The token is put between quotes without escaping, so it must not contain a quote or a backslash.
// The user goes in as an object, not as text.
QByteArray signInAnswer(const QString& token)
{
    return QByteArray(R"({"data":{"token":")") + token.toUtf8() + R"(","user":)" + kUserJson + "}}";
}

// Made to run detached. The data source is taken by value, so the coroutine owns its copy while
// suspended, but done and status point into the test and must outlive it. A success leaves status
// as it was, and any other exception leaves done unset.
QCoro::Task<> sessionsCall(ApiDataSource api, bool* done, int* status)
{
    try {
        co_await api.getSessions();
    } catch (const RequestFailure& f) {
        *status = f.statusCode();
    }
    *done = true;
}

class ApiSession : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The name and the version text are what the sign-in bodies below carry as "os" and
        // "app_version".
        platform.device->name = QStringLiteral("Plan9");
        platform.device->key = QStringLiteral("plan9");
        platform.device->device = QStringLiteral("box");
        platform.package->versionText = QStringLiteral("9.8.7");
        platform.package->build = QStringLiteral("42");
        // The api member already exists when SetUp runs, so the origin has to be looked up at the
        // time of a request, not when the data source is built.
        qputenv("ZELMO_SERVER_URL", server.origin().toUtf8());
    }
    void TearDown() override { qunsetenv("ZELMO_SERVER_URL"); }

    // Tells a missing token from a stored empty one, which the interceptor test treats as a token.
    std::optional<QString> token() const
    {
        return platform.secureStorage->values.contains("jwt_token")
                   ? std::optional(platform.secureStorage->values.value("jwt_token"))
                   : std::nullopt;
    }
    Json sentBody(int i) const { return Json::parse(server.seen().at(i).body.toStdString()); }

    zelmo::test::FakePlatform platform;
    LoopbackResponder server;
    // Declared after platform because its initialiser uses platform; members are built in the
    // order of declaration and destroyed in reverse.
    ApiDataSource api{HttpClient::create(), platform.api()};
};

}  // namespace

// A stored token counts as a sign-in while its expiry, checked locally, has not passed.
TEST(TokenValidity, LocalExpiryCheck)
{
    zelmo::test::FakePlatform platform;
    // The clock stands 999 ms into second 1700000000, and expiry is compared in whole seconds. A
    // token expiring at 1700000001 is therefore still valid with 1 ms left, while one expiring at
    // 1700000000 is not.
    ScopedFixedClock clock(DateTime::fromMillisecondsSinceEpoch(1'700'000'000'999, true));
    const QString urlSafe = tokenWith(R"({"a":">>>???"})");
    ASSERT_TRUE(urlSafe.contains(QLatin1Char('-')) && urlSafe.contains(QLatin1Char('_')));
    // A missing or null expiry counts as valid. A present one has to be a JSON integer:
    // 1700000001.0 and the text "1800000000" lie after the clock and are still refused. Bad
    // base64, bad JSON, a payload that is not an object and a wrong number of parts give false,
    // not an exception.
    const struct {
        QString token;
        bool valid;
    } cases[] = {
        {tokenWith("{}"), true},
        {tokenWith(R"({"exp":null})"), true},
        {tokenWith(R"({"exp":1700000001})"), true},
        {tokenWith(R"({"exp":1700000000})"), false},  // equal to the current second
        {tokenWith(R"({"exp":1699999999})"), false},
        {tokenWith(R"({"exp":1.7E9})"), false},
        {tokenWith(R"({"exp":1700000001.0})"), false},
        {tokenWith(R"({"exp":"1800000000"})"), false},
        {tokenWith(R"({"exp":1800000000})", QByteArray::Base64Encoding), true},  // padded, standard alphabet
        {tokenWith(R"({"e":1})"), true},                                         // 8 bytes: the encoded part needs "=="
        {urlSafe, true},
        {tokenWith(R"({"a":">>>???"})", QByteArray::Base64Encoding), true},
        {tokenWith("[1,2]"), false},
        {tokenWith("{\"exp\":"), false},
        {QStringLiteral("h.!!!!.s"), false},
        {QStringLiteral("h.e30=x.s"), false},  // data after padding
        {QStringLiteral("h.\u00e9\u00e9\u00e9\u00e9.s"), false},
        {QStringLiteral("onlytwo.parts"), false},
        {tokenWith("{}") + QStringLiteral(".four"), false},
        {QString(), false},
    };
    const ApiDataSource api(HttpClient::create(), platform.api());
    for (const auto& c : cases) {
        // Each round overwrites the same key while the data source stays the same, so the answer
        // has to come from storage on each call.
        platform.secureStorage->values.insert(QStringLiteral("jwt_token"), c.token);
        EXPECT_EQ(awaitTask(api.isAuthenticated()), c.valid) << c.token.toStdString();
    }
}

TEST_F(ApiSession, LoginStoresTokenThenUserAndSendsThePlatformIdentity)
{
    server.reply({200, signInAnswer(QStringLiteral("tok-1"))});
    const AuthResult signedIn = awaitTask(api.login(QStringLiteral("a@b.c"), QStringLiteral("pw")));
    EXPECT_EQ(signedIn.token, QStringLiteral("tok-1"));
    EXPECT_EQ(signedIn.user.id(), 7);
    EXPECT_EQ(token(), QStringLiteral("tok-1"));
    const auto cached = awaitTask(api.getCachedUser());
    ASSERT_TRUE(cached);
    EXPECT_EQ(cached->id(), 7);

    const auto& seen = server.seen().at(0);
    EXPECT_EQ(seen.target, "/api/auth/login");
    // Compared as raw text, so the order of the members counts as well. The version goes out
    // without the build number.
    EXPECT_EQ(seen.body, R"({"email":"a@b.c","password":"pw","os":"Plan9","app_version":"9.8.7"})");
    // Nothing was stored before this call, so there is no token to send.
    EXPECT_FALSE(seen.headers.contains("authorization"));
}

TEST_F(ApiSession, LoginRefusalsMapToTheirExceptions)
{
    // Fixed at 12:00 so that the default lock can be checked: when "locked_until" is null or the
    // body is empty, the lock ends three hours later, at 15:00.
    ScopedFixedClock clock(DateTime::utc(2026, 12, 13, 12));
    server.reply({401, R"({"error":"Invalid credentials"})"});
    EXPECT_EQ(failureOf<InvalidCredentialsException>(api.login("a", "b")).toString(),
              QStringLiteral("InvalidCredentialsException: invalid email or password"));

    // The status alone does not decide: a 401 with another error text stays a plain
    // RequestFailure.
    server.reply({401, R"({"error":"Email not verified"})"});
    EXPECT_EQ(failureOf<RequestFailure>(api.login("a", "b")).statusCode(), 401);

    server.reply({429, R"({"locked_until":"2026-12-13T15:30:00.000Z"})"});
    const auto locked = failureOf<AccountLockedException>(api.login("a", "b"));
    EXPECT_EQ(locked.lockedUntil(), DateTime::utc(2026, 12, 13, 15, 30));
    EXPECT_EQ(locked.toString(), QStringLiteral("AccountLockedException: locked until 2026-12-13 15:30:00.000Z"));

    server.reply({429, R"({"locked_until":null})"});
    EXPECT_TRUE(failureOf<AccountLockedException>(api.login("a", "b"))
                    .lockedUntil()
                    .isAtSameMomentAs(DateTime::utc(2026, 12, 13, 15)));
    server.reply({429, ""});
    EXPECT_TRUE(failureOf<AccountLockedException>(api.login("a", "b"))
                    .lockedUntil()
                    .isAtSameMomentAs(DateTime::utc(2026, 12, 13, 15)));

    // A lock time that is present but no date is an error and does not fall back to three hours.
    // Likewise a 401 whose body is text instead of an object fails as a type error.
    server.reply({429, R"({"locked_until":"soon"})"});
    failureOf<FormatFailure>(api.login("a", "b"));
    server.reply({401, "<html>no</html>", "text/html"});
    failureOf<TypeFailure>(api.login("a", "b"));
    // The known error text under another status is not translated; status and text must both
    // match.
    server.reply({500, R"({"error":"Invalid credentials"})"});
    EXPECT_EQ(failureOf<RequestFailure>(api.login("a", "b")).statusCode(), 500);
    EXPECT_FALSE(token());
}

// A missing referral is sent as an explicit null, not left out. The 401 reply uses the very text
// that login turns into InvalidCredentialsException, and here it comes through as a
// RequestFailure.
TEST_F(ApiSession, RegisterSendsNullReferralAndKeepsFailuresUnchanged)
{
    server.reply({200, signInAnswer(QStringLiteral("tok-r"))});
    awaitTask(api.register_("a@b.c", "pw", "Ann", std::nullopt));
    EXPECT_EQ(
        server.seen().at(0).body,
        R"({"email":"a@b.c","password":"pw","name":"Ann","referral_token":null,"os":"Plan9","app_version":"9.8.7"})");
    EXPECT_EQ(token(), QStringLiteral("tok-r"));
    server.reply({401, R"({"error":"Invalid credentials"})"});
    EXPECT_EQ(failureOf<RequestFailure>(api.register_("a", "b", "c", QStringLiteral("ref"))).statusCode(), 401);
    EXPECT_EQ(sentBody(1)["referral_token"], "ref");
}

// An ordinary 401 drops the token but keeps the cached user; only "token_revoked" removes both.
// The token is put back before each further call because the refusal before it removed it.
TEST_F(ApiSession, RefreshRevokedClearsTheSignInOtherRefusalsKeepTheUser)
{
    platform.secureStorage->values["jwt_token"] = "old";
    platform.preferences->setString("cached_user", kUserJson);
    server.reply({401, R"({"error":"session_expired"})"});
    EXPECT_EQ(failureOf<RequestFailure>(api.refresh()).statusCode(), 401);
    EXPECT_EQ(server.seen().at(0).headers.value("authorization"), "Bearer old");
    EXPECT_FALSE(token());
    EXPECT_TRUE(platform.preferences->contains("cached_user"));

    platform.secureStorage->values["jwt_token"] = "old";
    server.reply({401, R"({"error":"token_revoked"})"});
    EXPECT_EQ(failureOf<TokenRevokedException>(api.refresh()).toString(),
              QStringLiteral("TokenRevokedException: all sessions have been revoked"));
    EXPECT_FALSE(token());
    EXPECT_FALSE(platform.preferences->contains("cached_user"));

    platform.secureStorage->values["jwt_token"] = "old";
    server.reply({200, signInAnswer(QStringLiteral("new"))});
    awaitTask(api.refresh());
    EXPECT_EQ(token(), QStringLiteral("new"));
}

// A 401 may clear only the token that its own request was sent with.
TEST_F(ApiSession, ALate401DoesNotSignOutANewerSignIn)
{
    platform.secureStorage->values["jwt_token"] = "first";
    // Holding the reply opens the gap the test needs: the request leaves with "first", storage
    // changes to "second", and only then does the 401 arrive.
    server.setHolding(true);
    server.reply({401, R"({"error":"expired"})"});
    bool done = false;
    int status = 0;
    detached(sessionsCall(api, &done, &status), QStringLiteral("late 401"));
    // The request must have reached the server before the token is replaced; otherwise it could go
    // out with "second" and the 401 would rightly clear it.
    ASSERT_TRUE(zelmo::test::waitUntil([&] { return server.seen().size() == 1; }));
    platform.secureStorage->values["jwt_token"] = "second";  // signed in again meanwhile
    server.release();
    ASSERT_TRUE(zelmo::test::waitUntil([&] { return done; }));
    EXPECT_EQ(status, 401);
    EXPECT_EQ(token(), QStringLiteral("second"));
}

TEST_F(ApiSession, InstancesShareOneInterceptorAndTheStoredSignIn)
{
    // Two data sources on one client must install a single interceptor, or headers and 401
    // handling would be applied twice. The third has its own client and shares only the storage.
    auto client = HttpClient::create();
    ApiDataSource a(client, platform.api()), b(client, platform.api());
    ApiDataSource other(HttpClient::create(), platform.api());
    EXPECT_EQ(client->interceptorCount(), 1);
    // An empty stored token still counts as one: it is sent, and the 401 removes it. After that
    // the instance on the other client sends no header either, since both read the same storage.
    platform.secureStorage->values["jwt_token"] = "";
    server.reply({200, R"({"data":[]})"});
    server.reply({401, "{}"});
    server.reply({200, R"({"data":[]})"});
    awaitTask(b.getSessions());
    // Exactly one header: "Bearer " and the (empty) token, trimmed by the peer's parser.
    EXPECT_EQ(server.seen().at(0).headers.value("authorization"), "Bearer");
    EXPECT_EQ(failureOf<RequestFailure>(a.getSessions()).statusCode(), 401);
    EXPECT_FALSE(token());
    awaitTask(other.getSessions());
    EXPECT_FALSE(server.seen().at(2).headers.contains("authorization"));
}

// The three texts fail at different stages: not JSON, JSON but no object, and an object whose id
// has the wrong type. Reading gives no user and leaves the text in place; logout is what removes
// it here.
TEST_F(ApiSession, CachedUserThatCannotBeReadGivesNoneAndStays)
{
    for (const char* text : {"not json", "[1]", R"({"id":"x"})"}) {
        platform.preferences->setString("cached_user", QString::fromUtf8(text));
        EXPECT_FALSE(awaitTask(api.getCachedUser())) << text;
        EXPECT_EQ(platform.preferences->getString("cached_user"), QString::fromUtf8(text));
    }
    awaitTask(api.logout());
    EXPECT_FALSE(platform.preferences->contains("cached_user"));
}

// Only an "error" that is text replaces the failure with a PlainFailure. An empty body, a null
// error or a list body keeps the RequestFailure with its status, while a number there is a type
// error.
TEST_F(ApiSession, ErrorTextTranslation)
{
    server.reply({409, R"({"error":"Username is taken"})"});
    const auto plain = failureOf<PlainFailure>(api.updateMyUsername("bob"));
    EXPECT_EQ(plain.toString(), QStringLiteral("Exception: Username is taken"));
    server.reply({409, ""});
    EXPECT_EQ(failureOf<RequestFailure>(api.updateMyUsername("bob")).statusCode(), 409);
    server.reply({409, R"({"error":null})"});
    EXPECT_EQ(failureOf<RequestFailure>(api.updateMyUsername("bob")).statusCode(), 409);
    server.reply({409, R"({"error":5})"});
    failureOf<TypeFailure>(api.updateMyUsername("bob"));
    server.reply({409, R"(["error"])"});
    EXPECT_EQ(failureOf<RequestFailure>(api.updateMyUsername("bob")).statusCode(), 409);
}

TEST_F(ApiSession, PathTextsAreOneEncodedSegment)
{
    // One reply for each of the six calls. They are awaited one after the other, so the requests
    // arrive in the order of the expected list.
    for (int i = 0; i < 6; ++i)
        server.reply({200, R"({"data":{"id":3}})"});
    awaitTask(api.getUserIdByUsername("@alice_01"));
    // Only one leading "@" is dropped, the second is encoded as %40. The slashes become %2F, so
    // ".." stays inside the one segment and cannot change the path.
    awaitTask(api.getUserIdByUsername("@@x/../y"));
    awaitTask(api.removeReaction("m-1", QString::fromUtf8("\xF0\x9F\x91\x8D")));
    awaitTask(api.deleteMessage("a b?c#d"));
    awaitTask(api.resolveUsername("name with space"));
    awaitTask(api.upgradeSquare("42", "sq/1"));
    const QList<QByteArray> expected = {
        "/api/routing/user/alice_01",
        "/api/routing/user/%40x%2F..%2Fy",
        "/api/messages/m-1/reactions/%F0%9F%91%8D",
        "/api/messages/a%20b%3Fc%23d",
        "/api/routing/resolve/name%20with%20space",
        "/api/routing/chat/42/squares/sq%2F1/upgrade",
    };
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_EQ(server.seen().at(i).target, expected[i]);
}

TEST(AuthResultFromData, TokenMustBeTextAndUserAnObject)
{
    // Takes the content of "data", not the whole body, and ignores members it does not know.
    const AuthResult ok = authResultFromData(Json::parse(
        R"({"token":"t","user":{"id":4,"email":"d@e.f","created_at":"2026-01-02T03:04:05Z","updated_at":"2026-01-02T03:04:05Z"},"extra":1})"));
    EXPECT_EQ(ok.token, QStringLiteral("t"));
    EXPECT_EQ(ok.user.id(), 4);
    for (const char* text : {R"({"user":{"id":4}})", R"({"token":5,"user":{"id":4}})", R"({"token":"t"})",
                             R"({"token":"t","user":[]})", R"({"token":"t","user":null})", R"([])", R"(null)"})
        EXPECT_THROW(authResultFromData(Json::parse(text)), TypeError) << text;
}
