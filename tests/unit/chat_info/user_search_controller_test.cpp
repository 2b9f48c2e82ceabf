// The direct-chat search: one request per pause, short texts clear without asking, a slower
// older answer never overwrites a newer one, and an entry without an id cannot start a chat.
#include "core/async/completer.h"
#include "presentation/pages/chat_info/start_direct_chat_page.h"
#include "support/await_task.h"
#include "support/event_loop.h"
#include "support/fake_scheduler.h"

#include <QTest>

#include <gtest/gtest.h>

#include <map>

using namespace zelmo;
using zelmo::test::drainEvents;
using zelmo::test::waitUntil;

namespace {

struct ScriptedSearch {
    std::vector<QString> queries;
    std::map<QString, std::shared_ptr<Completer<bool>>> gates;
    int starts = 0;

    QCoro::Task<QList<FoundUser>> search(QString query)
    {
        queries.push_back(query);
        auto gate = std::make_shared<Completer<bool>>();
        gates[query] = gate;
        co_await gate->future();
        FoundUser u;
        u.id = 1;
        u.name = query;
        co_return QList<FoundUser>{u};
    }
    QCoro::Task<Chat> start(qint64)
    {
        ++starts;
        co_return Chat();
    }
};

QStringList names(const UserSearchController& c)
{
    QStringList out;
    for (const FoundUser& u : c.results())
        out << u.name.value_or(QString());
    return out;
}

}  // namespace

TEST(UserSearchController, TypingQuicklySendsOneRequestAfterThePause)
{
    ScriptedSearch s;
    auto timers = std::make_shared<test::FakeScheduler>();
    UserSearchController c([&](QString q) { return s.search(std::move(q)); }, [&](qint64 id) { return s.start(id); },
                           timers);
    for (const char* text : {"b", "bo", "bob"}) {
        c.onChanged(QString::fromLatin1(text));
        EXPECT_TRUE(c.debouncing());
    }
    drainEvents();
    EXPECT_TRUE(s.queries.empty());
    // Each change restarted the 300 ms pause: only the last one is still waiting.
    EXPECT_EQ(timers->pendingCount(), 1);
    EXPECT_EQ(timers->entries.back()->delay, std::chrono::milliseconds(300));
    ASSERT_TRUE(timers->fire());
    EXPECT_FALSE(c.debouncing());
    ASSERT_TRUE(waitUntil([&] { return s.queries.size() == 1; }, 1000));
    EXPECT_EQ(s.queries[0], QStringLiteral("bob"));
    EXPECT_TRUE(c.isLoading());
    s.gates[QStringLiteral("bob")]->complete(true);
    ASSERT_TRUE(waitUntil([&] { return !c.isLoading(); }));
    EXPECT_EQ(names(c), QStringList{QStringLiteral("bob")});

    // Under two characters after trimming: cleared without a request.
    c.searchNow(QStringLiteral(" a "));
    drainEvents();
    EXPECT_TRUE(c.results().isEmpty());
    EXPECT_EQ(s.queries.size(), 1u);
}

TEST(UserSearchController, ASlowerOlderSearchNeverOverwritesANewerOne)
{
    ScriptedSearch s;
    UserSearchController c([&](QString q) { return s.search(std::move(q)); }, [&](qint64 id) { return s.start(id); });
    c.searchNow(QStringLiteral("al"));
    drainEvents();
    c.searchNow(QStringLiteral("alice"));
    drainEvents();
    s.gates[QStringLiteral("alice")]->complete(true);
    ASSERT_TRUE(waitUntil([&] { return !c.results().isEmpty(); }));
    s.gates[QStringLiteral("al")]->complete(true);
    drainEvents();
    EXPECT_EQ(names(c), QStringList{QStringLiteral("alice")});
    EXPECT_FALSE(c.isLoading());

    // A short text clears, and an answer still on its way for an older text is dropped.
    c.searchNow(QStringLiteral("bobby"));
    drainEvents();
    c.searchNow(QStringLiteral("b"));
    drainEvents();
    s.gates[QStringLiteral("bobby")]->complete(true);
    drainEvents();
    EXPECT_TRUE(c.results().isEmpty());
}

TEST(UserSearchController, AnEntryWithoutAnIdIsAFailureNotACrash)
{
    ScriptedSearch s;
    UserSearchController c([&](QString q) { return s.search(std::move(q)); }, [&](qint64 id) { return s.start(id); });
    const std::optional<Chat> outcome = test::awaitTask(c.start(FoundUser{}));
    EXPECT_FALSE(outcome.has_value());
    EXPECT_FALSE(c.failureText().isEmpty());
    EXPECT_EQ(s.starts, 0);
    EXPECT_FALSE(c.isLoading());
}
