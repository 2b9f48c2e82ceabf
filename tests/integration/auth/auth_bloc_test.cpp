#include "data/datasources/api_data_source.h"
#include "data/datasources/socket_data_source.h"
#include "domain/usecases/auth_usecase.h"
#include "presentation/bloc/auth/auth_bloc.h"
#include "data/repositories/auth_user_repository.h"
#include "presentation/di/injection_container.h"
#include "support/event_loop.h"
#include "support/request_settle.h"
#include "support/stand_in_server.h"

#include <gtest/gtest.h>

using namespace zelmo;
using test::drainEvents;
using test::waitUntil;

namespace {

// Turns a state into a name by its position in the variant, so the table must follow the order of
// AuthState's alternatives: index 3 reads "NotAuthenticated". A new alternative needs its name at
// the same position.
QString stateName(const AuthState& s)
{
    static const char* names[] = {"Initial",       "Loading",
                                  "Authenticated", "NotAuthenticated",
                                  "Error",         "InvalidCredentials",
                                  "AccountLocked", "PasswordResetRequested"};
    return QString::fromLatin1(names[s.index()]);
}

// Builds a token in the three-part JWT form in which only the expiry varies. The payload is
// base64url without padding, as that form requires; 1000 gives {"sub":1,"exp":1000}, a moment in
// 1970 and so long past.
QString tokenExpiringAt(qint64 exp)
{
    const QByteArray payload = QByteArray("{\"sub\":1,\"exp\":") + QByteArray::number(exp) + "}";
    return QStringLiteral("eyJhbGciOiJIUzI1NiJ9.") +
           QString::fromLatin1(payload.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)) +
           QStringLiteral(".c2ln");
}

}  // namespace

// The printer stands in Qt's own namespace, if Qt was built with one, because GoogleTest finds
// PrintTo by looking in the namespace of the argument's type.
QT_BEGIN_NAMESPACE
// Readable failures.
inline void PrintTo(const QStringList& list, std::ostream* os)
{
    *os << list.join(QStringLiteral(", ")).toStdString();
}
QT_END_NAMESPACE

class AuthBlocTest : public test::StandInServerTest {
protected:
    void SetUp() override
    {
        platform.package->versionText = QStringLiteral("1.2.3");
        platform.package->build = QStringLiteral("7");
    }
    void TearDown() override
    {
        // A test that stops before makeBloc has no bloc to close.
        if (bloc)
            bloc->close();
    }

    // A bloc over the real client; the sign-out steps record their order.
    void makeBloc(SocketDataSource* socket = nullptr)
    {
        // Each call builds a new client and new repositories, so a second bloc in the same test
        // shares only the fake storage and the server with the first, as after a restart.
        auto api = std::make_shared<ApiDataSource>(HttpClient::create(), platform.api());
        auto usecase = std::make_shared<AuthUsecase>(std::make_shared<AuthUserRepository>(api),
                                                     std::make_shared<AuthUserRepository>(api));
        SignOutSteps steps;
        // The first two steps are tasks made by record and can be told to fail. The third is a
        // plain call that only writes to the log.
        steps.clearLocalStore = [this] { return record(QStringLiteral("clear store")); };
        steps.wipeSignalStore = [this] { return record(QStringLiteral("wipe keys")); };
        steps.resetAccountState = [this] { signOutLog << QStringLiteral("reset account state"); };
        bloc = std::make_shared<AuthBloc>(usecase, socket, std::move(steps));
        // Subscribed before any event is added, so no change is missed. The initial state is not
        // recorded, which is why the expected lists begin with the first change.
        sub = bloc->listen([this](const AuthState& s) {
            states << stateName(s);
            last = s;
        });
    }

    // Logs the step before it may throw, so a failing step still appears in signOutLog. The name
    // is taken by value because a coroutine may outlive its caller's argument.
    QCoro::Task<> record(QString step)
    {
        signOutLog << step;
        if (failingStep == step)
            throw AppException(step + QStringLiteral(" failed"));
        co_return;
    }

    // Puts a user into the preferences as an earlier run would have left it. The two timestamps
    // are added here so that the tests spell out only the fields they care about.
    void cacheUser(const char* json)
    {
        Json user = Json::parse(json);
        user["created_at"] = "2026-01-02T03:04:05Z";
        user["updated_at"] = "2026-01-02T03:04:05Z";
        platform.preferences->values.insert(QStringLiteral("cached_user"), QString::fromStdString(user.dump()));
    }
    bool hasToken() const { return platform.secureStorage->values.contains(QStringLiteral("jwt_token")); }
    bool hasCachedUser() const { return platform.preferences->values.contains(QStringLiteral("cached_user")); }
    // Waits for at least that many states since the last clear. It does not notice extra ones;
    // comparing the whole list afterwards does that.
    bool settle(int count)
    {
        return waitUntil([&] { return states.size() >= count; });
    }

    std::shared_ptr<AuthBloc> bloc;
    Subscription sub;
    QStringList states;
    // The newest state in full, for its user, message or time. Clearing states does not reset it.
    AuthState last;
    QStringList signOutLog;
    // The step that record makes throw; while it is unset no step fails.
    QString failingStep;
};

// The cached user and the server's copy have different names, which tells the two Authenticated
// states apart.
TEST_F(AuthBlocTest, StartWithAStoredSignInOpensAtOnceThenRefreshes)
{
    signIn(1);
    cacheUser(R"({"id":1,"email":"alice@zelmo.test","name":"Cached Alice"})");
    makeBloc();
    bloc->add(AppStarted{});
    ASSERT_TRUE(settle(3));
    EXPECT_EQ(states, (QStringList{"Loading", "Authenticated", "Authenticated"}));
    ASSERT_TRUE(std::holds_alternative<Authenticated>(last));
    EXPECT_EQ(std::get<Authenticated>(last).user.name(), "Alice");  // the server's copy
    EXPECT_EQ(requestsTo(QStringLiteral("POST"), QStringLiteral("/api/auth/refresh")), 1);
}

TEST_F(AuthBlocTest, OfflineStartKeepsTheCachedUser)
{
    signIn(1);
    cacheUser(R"({"id":1,"email":"alice@zelmo.test","name":"Cached Alice"})");
    // Done before makeBloc, so the client is created with an address where nothing answers.
    pointClientAt(unusedOrigin());
    makeBloc();
    bloc->add(AppStarted{});
    ASSERT_TRUE(settle(2));
    drainEvents();
    ASSERT_TRUE(waitUntil([&] { return !bloc->isClosed() && hasToken(); }));
    // The refresh fails without a state change.
    ASSERT_TRUE(test::settleRequests());
    // Compared only after the requests have settled, so a third state caused by the failed refresh
    // would show up here.
    EXPECT_EQ(states, (QStringList{"Loading", "Authenticated"}));
    EXPECT_EQ(std::get<Authenticated>(last).user.name(), "Cached Alice");
    EXPECT_TRUE(hasToken());
}

// Three starts in a row, each with its own bloc. The states are cleared between them, but the
// sign-out log is not.
TEST_F(AuthBlocTest, ExpiredOrMissingOrRevokedStoredSignIns)
{
    // Expired: signed out without asking the server.
    platform.secureStorage->values.insert(QStringLiteral("jwt_token"), tokenExpiringAt(1000));
    // A cached user is present, so it is the token's expiry alone that leads to the sign-out.
    cacheUser(R"({"id":1,"email":"alice@zelmo.test"})");
    makeBloc();
    bloc->add(AppStarted{});
    ASSERT_TRUE(settle(2));
    EXPECT_EQ(states, (QStringList{"Loading", "NotAuthenticated"}));
    EXPECT_TRUE(server.requests().isEmpty());
    bloc->close();

    // Valid token without a cached user: the profile is fetched.
    states.clear();
    // Removes the user cached for the first case, so that the bloc has to ask the server for the
    // profile.
    platform.preferences->values.clear();
    signIn(2);
    makeBloc();
    bloc->add(AppStarted{});
    ASSERT_TRUE(settle(2));
    EXPECT_EQ(states, (QStringList{"Loading", "Authenticated"}));
    EXPECT_EQ(std::get<Authenticated>(last).user.id(), 2);
    bloc->close();

    // Revoked: the cached user shows first, then the full sign-out runs.
    states.clear();
    signIn(1);
    cacheUser(R"({"id":1,"email":"alice@zelmo.test"})");
    // The token still looks valid on the device, so only the server's answer to the refresh can
    // reveal that it was revoked.
    server.revokeSessions(1);
    makeBloc();
    bloc->add(AppStarted{});
    ASSERT_TRUE(settle(3));
    EXPECT_EQ(states, (QStringList{"Loading", "Authenticated", "NotAuthenticated"}));
    EXPECT_FALSE(hasToken());
    EXPECT_FALSE(hasCachedUser());
    // The log has been kept since the test began, so exactly three entries also mean that the
    // expired case ran none of these steps.
    EXPECT_EQ(signOutLog, (QStringList{"clear store", "wipe keys", "reset account state"}));
}

// Holds a refresh answer back at the server, changes the sign-in meanwhile, then lets the answer
// through. It must change neither the state nor what is stored.
TEST_F(AuthBlocTest, ARefreshThatAnswersAfterTheSignOutIsDropped)
{
    const QString refresh = QStringLiteral("/api/auth/refresh");
    // The name in the stored user, or an empty string if none is stored.
    const auto cachedName = [this] {
        const QString text = platform.preferences->values.value(QStringLiteral("cached_user")).toString();
        return text.isEmpty() ? QString()
                              : QString::fromStdString(Json::parse(text.toStdString())["name"].get<std::string>());
    };

    // The start-up refresh, slow; the user signs out meanwhile and stays out.
    signIn(1);
    cacheUser(R"({"id":1,"email":"alice@zelmo.test","name":"Cached Alice"})");
    // Set before the start event, or the answer could get through before the sign-out.
    server.holdAnswers(refresh);
    makeBloc();
    bloc->add(AppStarted{});
    ASSERT_TRUE(settle(2));
    // Makes sure the request is really under way; signing out earlier would not test a late
    // answer.
    ASSERT_TRUE(waitUntil([&] { return server.heldAnswers(refresh) == 1; }));
    bloc->add(LogoutRequested{});
    ASSERT_TRUE(settle(3));
    server.releaseAnswers(refresh);
    ASSERT_TRUE(test::settleRequests());
    // No fourth state, and below neither the token nor the cached user has come back.
    EXPECT_EQ(states, (QStringList{"Loading", "Authenticated", "NotAuthenticated"}));
    EXPECT_FALSE(hasToken());
    EXPECT_FALSE(hasCachedUser());
    bloc->close();

    // The account page's check, slow; bob signs in meanwhile and keeps his sign-in.
    states.clear();
    signIn(1);
    server.holdAnswers(refresh);
    makeBloc();
    bloc->add(RefreshUserEvent{});
    ASSERT_TRUE(waitUntil([&] { return server.heldAnswers(refresh) == 1; }));
    bloc->add(LogoutRequested{});
    // The sign-out has to be finished before bob's login is added. Alice's refresh is still held
    // at this point.
    ASSERT_TRUE(settle(1));
    bloc->add(LoginRequested(QStringLiteral("bob@zelmo.test"), QStringLiteral("bob-pass-2")));
    ASSERT_TRUE(settle(3));
    ASSERT_EQ(states.last(), "Authenticated");
    // Taken before the release, to be compared with what is stored once alice's late answer has
    // arrived.
    const QString bobsToken = platform.secureStorage->values.value(QStringLiteral("jwt_token"));
    server.releaseAnswers(refresh);
    ASSERT_TRUE(test::settleRequests());
    EXPECT_EQ(states, (QStringList{"NotAuthenticated", "Loading", "Authenticated"}));
    EXPECT_EQ(std::get<Authenticated>(last).user.id(), 2);
    EXPECT_EQ(platform.secureStorage->values.value(QStringLiteral("jwt_token")), bobsToken);
    EXPECT_EQ(cachedName(), QStringLiteral("Bob"));
}

// One bloc goes through each outcome in turn, with states cleared before each attempt so that
// settle(2) waits for Loading and the result of that attempt.
TEST_F(AuthBlocTest, SignInOutcomesAreToldApart)
{
    makeBloc();
    bloc->add(LoginRequested(QStringLiteral("alice@zelmo.test"), QStringLiteral("wrong-pass")));
    ASSERT_TRUE(settle(2));
    EXPECT_EQ(states, (QStringList{"Loading", "InvalidCredentials"}));

    // Another 401 text is a plain error with the exception's text.
    states.clear();
    // The password sent is the right one, so the Error state can come only from the prepared
    // answer's text.
    server.respondOnce(QStringLiteral("/api/auth/login"), 401, R"({"error":"account disabled"})");
    bloc->add(LoginRequested(QStringLiteral("alice@zelmo.test"), QStringLiteral("alice-pass-1")));
    ASSERT_TRUE(settle(2));
    EXPECT_EQ(states, (QStringList{"Loading", "Error"}));
    EXPECT_FALSE(std::get<AuthError>(last).message.isEmpty());

    // Locked without a time: three hours from the answer.
    states.clear();
    server.respondOnce(QStringLiteral("/api/auth/login"), 429, R"({"error":"too many attempts"})");
    // Taken before the request so that the lock time can be enclosed: 3 * 3600 is 10800 seconds,
    // so it must be no earlier than before + 10800 and earlier than the present + 10801.
    const DateTime before = DateTime::now();
    bloc->add(LoginRequested(QStringLiteral("alice@zelmo.test"), QStringLiteral("alice-pass-1")));
    ASSERT_TRUE(settle(2));
    ASSERT_EQ(states, (QStringList{"Loading", "AccountLocked"}));
    const DateTime until = std::get<AuthAccountLocked>(last).lockedUntil;
    EXPECT_FALSE(until.isBefore(before.addSeconds(3 * 3600)));
    EXPECT_TRUE(until.isBefore(DateTime::now().addSeconds(3 * 3600 + 1)));

    // Locked by the server after five wrong passwords: its own end time.
    for (int i = 0; i < 5; ++i) {
        states.clear();
        bloc->add(LoginRequested(QStringLiteral("bob@zelmo.test"), QStringLiteral("nope-nope")));
        ASSERT_TRUE(settle(2));
    }
    states.clear();
    // The right password this time, so the refusal comes from the lock and not from the
    // credentials.
    bloc->add(LoginRequested(QStringLiteral("bob@zelmo.test"), QStringLiteral("bob-pass-2")));
    ASSERT_TRUE(settle(2));
    EXPECT_EQ(states.last(), "AccountLocked");
    EXPECT_TRUE(std::get<AuthAccountLocked>(last).lockedUntil.isAfter(DateTime::now()));

    states.clear();
    // Bob's lock does not reach alice, and her own single wrong password at the start was too few
    // to lock her.
    bloc->add(LoginRequested(QStringLiteral("alice@zelmo.test"), QStringLiteral("alice-pass-1")));
    ASSERT_TRUE(settle(2));
    EXPECT_EQ(states, (QStringList{"Loading", "Authenticated"}));
    EXPECT_EQ(std::get<Authenticated>(last).user.id(), 1);
    EXPECT_TRUE(hasToken());
}

// Looks at the recorded request as well as the states, since what was sent is the point of the
// first part.
TEST_F(AuthBlocTest, RegistrationCarriesTheReferralTokenAndResetRequests)
{
    makeBloc();
    // The token goes to the server as typed; one the server does not know is refused.
    bloc->add(RegisterRequested(QStringLiteral("erin@zelmo.test"), QStringLiteral("erin-pass-5"), QStringLiteral(" E"),
                                QStringLiteral("ref-token-1")));
    ASSERT_TRUE(settle(2));
    EXPECT_EQ(states, (QStringList{"Loading", "Error"}));
    QList<RecordedRequest> registrations;
    for (const RecordedRequest& r : server.requests())
        if (r.path == QLatin1String("/api/auth/register"))
            registrations << r;
    // Exactly one request: a refused registration is not sent again.
    ASSERT_EQ(registrations.size(), 1);
    const Json body = Json::parse(registrations[0].body.toStdString());
    EXPECT_EQ(body["referral_token"], "ref-token-1");
    EXPECT_EQ(body["name"], " E");  // nothing trimmed

    states.clear();
    // The same address is accepted now, so the refused attempt above left no account behind.
    bloc->add(RegisterRequested(QStringLiteral("erin@zelmo.test"), QStringLiteral("erin-pass-5"), QStringLiteral(" E"),
                                std::nullopt));
    ASSERT_TRUE(settle(2));
    ASSERT_EQ(states, (QStringList{"Loading", "Authenticated"}));
    EXPECT_EQ(std::get<Authenticated>(last).user.email(), "erin@zelmo.test");
    EXPECT_TRUE(hasToken());

    // A taken e-mail is an error with the exception's text.
    states.clear();
    bloc->add(RegisterRequested(QStringLiteral("alice@zelmo.test"), QStringLiteral("whatever1"), QStringLiteral("A2"),
                                std::nullopt));
    ASSERT_TRUE(settle(2));
    EXPECT_EQ(states, (QStringList{"Loading", "Error"}));

    states.clear();
    bloc->add(PasswordResetRequestedEvent(QStringLiteral("alice@zelmo.test")));
    ASSERT_TRUE(settle(2));
    EXPECT_EQ(states, (QStringList{"Loading", "PasswordResetRequested"}));
}

// First a plain sign-out, which emits no Loading state, then one sign-out for each of the two
// steps that can fail.
TEST_F(AuthBlocTest, SignOutRunsEveryStepInOrderAndAlwaysEndsSignedOut)
{
    signIn(1);
    cacheUser(R"({"id":1,"email":"alice@zelmo.test"})");
    makeBloc();
    bloc->add(LogoutRequested{});
    ASSERT_TRUE(settle(1));
    EXPECT_EQ(states, (QStringList{"NotAuthenticated"}));
    EXPECT_EQ(signOutLog, (QStringList{"clear store", "wipe keys", "reset account state"}));
    EXPECT_FALSE(hasToken());
    EXPECT_FALSE(hasCachedUser());

    // A failing step neither stops the later ones nor leaves the user signed in.
    for (const char* failing : {"clear store", "wipe keys"}) {
        states.clear();
        signOutLog.clear();
        // The sign-out before this one removed the token, so a new one is needed for its removal
        // to be tested again.
        signIn(1);
        failingStep = QString::fromLatin1(failing);
        bloc->add(LogoutRequested{});
        ASSERT_TRUE(settle(1));
        EXPECT_EQ(states, (QStringList{"NotAuthenticated"})) << failing;
        // The failing step is in the log too, because record writes before it throws; the full
        // list shows that the later steps still ran.
        EXPECT_EQ(signOutLog, (QStringList{"clear store", "wipe keys", "reset account state"})) << failing;
        EXPECT_FALSE(hasToken()) << failing;
    }
}

TEST_F(AuthBlocTest, ForceLogoutFromTheServerSignsOutEvenWhenAlreadySignedOut)
{
    signIn(1);
    SocketDataSource::Options options;
    options.apiBaseUrl = server.origin() + QStringLiteral("/api");
    options.log = [](const QString&) {};
    // Reads its token from the same fake storage as the client, so it connects as the user signed
    // in above.
    SocketDataSource socket(SocketDataSource::tokenFromSecureStorage(platform.secureStorage), options);
    makeBloc(&socket);
    socket.registerUser(1);
    socket.connect();
    // The frame below needs an open connection to travel on.
    ASSERT_TRUE(waitUntil([&] { return socket.isConnected(); }));

    server.pushFrame(1, Json::parse(R"({"type":"force_logout","data":null})"));
    ASSERT_TRUE(settle(1));
    EXPECT_EQ(states, (QStringList{"NotAuthenticated"}));
    EXPECT_EQ(signOutLog, (QStringList{"clear store", "wipe keys", "reset account state"}));
    EXPECT_FALSE(hasToken());

    // Other events are ignored; a second force_logout runs the whole sequence again.
    states.clear();
    signOutLog.clear();
    // Sent ahead of the second force_logout on the same connection, so a reaction to it would add
    // to the states or the log compared below.
    server.pushFrame(1, Json::parse(R"({"type":"new_notification","data":{}})"));
    server.pushFrame(1, Json::parse(R"({"type":"force_logout","data":null})"));
    ASSERT_TRUE(settle(1));
    EXPECT_EQ(states, (QStringList{"NotAuthenticated"}));
    // The log was cleared, so three entries are one complete run although the user was already
    // signed out.
    EXPECT_EQ(signOutLog.size(), 3);
    socket.disconnect();
    // Waits until the server has seen the connection close, so none is left open when the test
    // ends.
    EXPECT_TRUE(waitUntil([&] { return server.socketCount() == 0; }));
}

// Two refreshes that succeed, then one with a revoked token.
TEST_F(AuthBlocTest, RefreshUserEmitsEachTimeAndIgnoresFailures)
{
    signIn(1);
    makeBloc();
    bloc->add(RefreshUserEvent{});
    bloc->add(RefreshUserEvent{});
    ASSERT_TRUE(settle(2));
    // Two equal results still give two states: they are not merged, and no Loading comes between
    // them.
    EXPECT_EQ(states, (QStringList{"Authenticated", "Authenticated"}));

    // The refresh itself emits nothing on a revoked token; the refused token then ends the
    // session through the sign-out steps, as "force_logout" does.
    states.clear();
    server.revokeSessions(1);
    bloc->add(RefreshUserEvent{});
    // The count covers the whole test: two refreshes from above and this one.
    ASSERT_TRUE(
        waitUntil([&] { return requestsTo(QStringLiteral("POST"), QStringLiteral("/api/auth/refresh")) == 3; }));
    // The sign-out may come after the refused request has been recorded, so it is awaited
    // separately.
    ASSERT_TRUE(waitUntil([&] { return !states.isEmpty(); }));
    drainEvents();
    EXPECT_EQ(states, (QStringList{"NotAuthenticated"}));
    EXPECT_TRUE(signOutLog.contains(QStringLiteral("clear store")));
}
