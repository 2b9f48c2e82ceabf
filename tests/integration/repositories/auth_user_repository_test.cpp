#include "data/repositories/auth_user_repository.h"

#include "core/platform/device_info.h"
#include "core/platform/package_info.h"
#include "core/platform/plugin_registry.h"
#include "data/datasources/request_failure.h"
#include "repository_fixture.h"
#include "support/await_task.h"

using namespace zelmo;
using zelmo::test::awaitTask;

namespace {

const QString kProfilePath = QStringLiteral("/api/users/me");

// Builds a token in the three-part JWT shape, where only the middle part carries data. It is
// base64url without padding, as the format requires; "h" and "s" merely fill the other two places.
// For 1'000'000'000 the payload is {"sub":1,"exp":1000000000}, a moment in 2001 and so long
// expired.
QString tokenExpiringAt(qint64 exp)
{
    const QByteArray payload = QByteArray("{\"sub\":1,\"exp\":") + QByteArray::number(exp) + "}";
    return QStringLiteral("h.") +
           QString::fromLatin1(payload.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)) +
           QStringLiteral(".s");
}

// Runs a task that is expected to throw and gives the text of what it threw. A task that ends
// normally is recorded as a test failure, but the test goes on with an empty string.
template <typename T>
QString failureText(QCoro::Task<T> task)
{
    try {
        awaitTask(std::move(task));
    } catch (...) {
        return currentExceptionText();
    }
    ADD_FAILURE() << "no failure";
    return {};
}

class AuthUserRepositoryTest : public zelmo::test::RepositoryTest {
protected:
    void SetUp() override
    {
        RepositoryTest::SetUp();
        platform.device->device = QStringLiteral("box");
    }

    void storeCachedUser()
    {
        platform.preferences->values.insert(QStringLiteral("cached_user"),
                                            QStringLiteral("{\"id\":1,\"email\":\"a@b.c\"}"));
    }

    AuthUserRepository repository{api};
};

}  // namespace

TEST_F(AuthUserRepositoryTest, StoredStatusWithoutAValidTokenSendsNothingAndRemovesNothing)
{
    EXPECT_EQ(failureText(repository.getStoredAuthStatus()), QStringLiteral("Exception: No valid token found"));

    // An expired token must fail with the same text as a missing one, and both the token and the
    // cached user must survive it.
    const QString expired = tokenExpiringAt(1'000'000'000);
    storeToken(expired);
    storeCachedUser();
    EXPECT_EQ(failureText(repository.getStoredAuthStatus()), QStringLiteral("Exception: No valid token found"));
    EXPECT_EQ(storedToken(), expired);
    EXPECT_TRUE(hasCachedUser());
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(AuthUserRepositoryTest, StoredStatusGivesTheStoredTokenAndTheServersUser)
{
    const QString token = server.issueToken(1);
    storeToken(token);
    const AuthResult result = awaitTask(repository.getStoredAuthStatus());
    EXPECT_EQ(result.token, token);
    EXPECT_EQ(result.user.id(), 1);
    EXPECT_EQ(requestsTo(kProfilePath).size(), 1);
    EXPECT_EQ(storedToken(), token);
}

TEST_F(AuthUserRepositoryTest, FailingProfileFetchSignsOutLocally)
{
    // The last two cases answer 200: a body without a readable user counts as a failed fetch too.
    const struct {
        const char* label;
        int status;
        QByteArray body;
    } cases[] = {
        {"server error", 500, R"({"error":"boom"})"},
        {"unauthorized", 401, R"({"error":"Unauthorized"})"},
        {"unreadable user", 200, R"({"data":[1]})"},
        {"no data", 200, R"({})"},
    };
    for (const auto& c : cases) {
        // The text form the profile fetch itself fails with, from the same answer.
        server.respondOnce(kProfilePath, c.status, c.body);
        storeToken(server.issueToken(1));
        const QString profileFailure = failureText(api->getCurrentUser());

        // The first fetch used up the prepared answer and may have touched the store, so token,
        // cached user and answer are all set up again for the repository's turn.
        const QString token = server.issueToken(1);
        storeToken(token);
        storeCachedUser();
        server.respondOnce(kProfilePath, c.status, c.body);
        EXPECT_EQ(failureText(repository.getStoredAuthStatus()),
                  QStringLiteral("Exception: Failed to fetch user profile: ") + profileFailure)
            << c.label;
        EXPECT_FALSE(storedToken()) << c.label;
        EXPECT_FALSE(hasCachedUser()) << c.label;
    }
}

TEST_F(AuthUserRepositoryTest, SignInGivesTheTokenAndUserItStored)
{
    const AuthResult result =
        awaitTask(repository.login(QStringLiteral("alice@zelmo.test"), QStringLiteral("alice-pass-1")));
    EXPECT_FALSE(result.token.isEmpty());
    EXPECT_EQ(result.user.id(), 1);
    EXPECT_EQ(storedToken(), result.token);
    // Read back through the repository, which shows that the cached form it wrote can also be
    // parsed.
    const auto cached = awaitTask(repository.getCachedUser());
    ASSERT_TRUE(cached);
    EXPECT_EQ(cached->id(), 1);
}
