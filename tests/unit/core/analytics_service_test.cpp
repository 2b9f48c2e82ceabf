/*
 * Checks that the analytics service passes events and user ids to its backend, and that a failing
 * or absent backend does not disturb the caller. A recording backend is handed over through init,
 * the calls are awaited one by one, and its lists are then compared. The service is a single
 * shared instance, so each case sets the backend it needs.
 */
#include "core/analytics/analytics_service.h"
#include "core/errors/app_exception.h"
#include "support/await_task.h"

#include <gtest/gtest.h>

using namespace zelmo;

namespace {

// Stores what it is given, in call order. With fail set, the event and user id calls throw before
// storing, so a failed call leaves no entry.
class RecordingBackend : public AnalyticsBackend {
public:
    QCoro::Task<> logEvent(QString name, QVariantMap parameters) override
    {
        if (fail)
            throw AppException(QStringLiteral("backend down"));
        events.push_back({name, parameters});
        co_return;
    }
    QCoro::Task<> setUserId(std::optional<QString> id) override
    {
        if (fail)
            throw AppException(QStringLiteral("backend down"));
        userIds.push_back(id);
        co_return;
    }
    QCoro::Task<> setCurrentScreen(QString) override { co_return; }

    bool fail = false;
    std::vector<std::pair<QString, QVariantMap>> events;
    // Optional so that a cleared user id is recorded as nullopt, distinct from any text.
    std::vector<std::optional<QString>> userIds;
};

}  // namespace

TEST(AnalyticsService, RecordsEventsAndUserIdsThroughTheBackend)
{
    // The case keeps its own reference, so it can read the lists and switch on failure after the
    // service has received the backend.
    auto backend = std::make_shared<RecordingBackend>();
    AnalyticsService& analytics = AnalyticsService::instance();
    test::awaitTask(analytics.init(backend));
    ASSERT_TRUE(analytics.isAvailable());

    test::awaitTask(analytics.logLogin());
    test::awaitTask(analytics.logSignUp());
    QVariantMap chat;
    chat.insert(QStringLiteral("chat_id"), QStringLiteral("5"));
    test::awaitTask(analytics.logEvent(QStringLiteral("chat_opened"), chat));
    test::awaitTask(analytics.setUserId(QStringLiteral("42")));
    test::awaitTask(analytics.setUserId(std::nullopt));

    // Login, sign-up and the custom event make three. A wrong count has to stop the case here, as
    // the lines below index into the list.
    ASSERT_EQ(backend->events.size(), 3u);
    EXPECT_EQ(backend->events[0].first, QStringLiteral("login"));
    EXPECT_EQ(backend->events[0].second.value("method"), QStringLiteral("email"));
    EXPECT_EQ(backend->events[1].first, QStringLiteral("sign_up"));
    EXPECT_EQ(backend->events[2].second.value("chat_id"), QStringLiteral("5"));
    EXPECT_EQ(backend->userIds, (std::vector<std::optional<QString>>{QStringLiteral("42"), std::nullopt}));

    // Back-end failures never reach the caller.
    backend->fail = true;
    EXPECT_NO_THROW(test::awaitTask(analytics.logLogin()));
    EXPECT_NO_THROW(test::awaitTask(analytics.setUserId(QStringLiteral("1"))));
    // Detaches the recorder from the shared instance, which outlives this case, so its failing
    // state does not carry over.
    analytics.setBackend(nullptr);
}

TEST(AnalyticsService, WithoutBackendEveryCallDoesNothing)
{
    AnalyticsService& analytics = AnalyticsService::instance();
    // Passing null explicitly makes the case independent of whatever backend was set before it.
    test::awaitTask(analytics.init(nullptr));
    EXPECT_FALSE(analytics.isAvailable());
    EXPECT_NO_THROW(test::awaitTask(analytics.logSignUp()));
    EXPECT_NO_THROW(test::awaitTask(analytics.setUserId(std::nullopt)));
}
