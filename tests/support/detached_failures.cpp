#include "support/detached_failures.h"

#include "core/async/detached.h"
#include "support/event_loop.h"

#include <QString>

#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace zelmo::test {

namespace {

// Cases that make a background task fail on purpose: the case ("Suite.Case", `*` for any part),
// the task's label (a prefix), and why the failure is expected.
struct Allowed {
    const char* testCase;
    const char* label;
    const char* why;
};
const std::vector<Allowed> kAllowed = {
    {"Detached.RunsToCompletionAndSwallowsExceptions", "test", "its task throws to show the failure is caught"},
    // The real window starts with the host's real plug-ins; where no session bus runs (a
    // headless run), the keychain cannot be read. The start goes on to the sign-in page.
    {"MainWindow.*", "sign-in read-ahead", "the host's keychain has no session bus in a headless run"},
    {"SyncRetryTest.LiveMessagesAFullDiskRefusedAreFetchedOnceThereIsRoom", "SyncService.new_message",
     "the case fills the disk so that the live message's write fails"},
    // The application runs over a store with damaged pages while the page check looks for them;
    // the signed-out start clears the sync's messages, which may reach a damaged page first.
    {"Startup.ADamagedStoreCanBeLeftOrMovedAsideToStartAgain", "sync reset",
     "the store it starts over has damaged pages"},
};

struct Failure {
    QString label;
    QString text;
};

std::mutex g_mutex;
std::vector<Failure> g_failures;   // of the running case
std::vector<std::string> g_cases;  // "Suite.Case" of each case begun, its origin less one
quint64 g_current = 0;             // the running case's origin, 0 between cases
std::map<quint64, int> g_running;  // tasks not yet ended, by the origin they started in
int g_outside = 0;

// A glob with `*` only, over the whole name.
bool matches(const char* pattern, const char* name)
{
    if (*pattern == '\0')
        return *name == '\0';
    if (*pattern == '*')
        return matches(pattern + 1, name) || (*name != '\0' && matches(pattern, name + 1));
    return *name == *pattern && matches(pattern + 1, name + 1);
}

bool allowed(const std::string& testCase, const Failure& failure)
{
    for (const Allowed& a : kAllowed) {
        if (matches(a.testCase, testCase.c_str()) && failure.label.startsWith(QString::fromUtf8(a.label)))
            return true;
    }
    return false;
}

quint64 started()
{
    const std::lock_guard lock(g_mutex);
    ++g_running[g_current];
    return g_current;
}

void ended(quint64 origin)
{
    const std::lock_guard lock(g_mutex);
    if (--g_running[origin] <= 0)
        g_running.erase(origin);
}

// A failure is the case's that started the task. Once that case has ended (or when none had
// begun) no case can fail for it: the program does, naming where the task started.
void record(const QString& label, const QString& text, quint64 origin)
{
    const std::lock_guard lock(g_mutex);
    if (origin != 0 && origin == g_current) {
        g_failures.push_back({label, text});
        return;
    }
    const std::string startedIn = origin != 0 ? g_cases[origin - 1] : std::string();
    if (allowed(startedIn, {label, text}))
        return;
    ++g_outside;
    if (origin != 0) {
        std::fprintf(stderr, "A background task started in %s failed after that case ended: [%s] %s\n",
                     startedIn.c_str(), qPrintable(label), qPrintable(text));
    } else {
        std::fprintf(stderr, "A background task started outside any case failed: [%s] %s\n", qPrintable(label),
                     qPrintable(text));
    }
}

class FailOnDetachedFailures : public ::testing::EmptyTestEventListener {
public:
    FailOnDetachedFailures() { zelmo::detail::setDetachedHooks({&started, &ended, &record}); }

    void OnTestStart(const ::testing::TestInfo& info) override
    {
        const std::lock_guard lock(g_mutex);
        g_failures.clear();
        g_cases.push_back(std::string(info.test_suite_name()) + '.' + info.name());
        g_current = g_cases.size();
    }

    void OnTestEnd(const ::testing::TestInfo& info) override
    {
        std::vector<Failure> failures;
        {
            const std::lock_guard lock(g_mutex);
            failures.swap(g_failures);
            g_current = 0;
        }
        const std::string name = std::string(info.test_suite_name()) + '.' + info.name();
        for (const Failure& f : failures) {
            if (!allowed(name, f))
                ADD_FAILURE() << "A background task failed: [" << f.label.toStdString() << "] " << f.text.toStdString();
        }
    }
};

}  // namespace

::testing::TestEventListener* failOnDetachedFailures()
{
    return new FailOnDetachedFailures;
}

void settleCaseTasks(int timeoutMs)
{
    const auto running = [] {
        const std::lock_guard lock(g_mutex);
        return g_running.count(g_current) > 0;
    };
    waitUntil([&] { return !running(); }, timeoutMs);
}

void settleAllTasks(int timeoutMs)
{
    waitUntil(
        [] {
            const std::lock_guard lock(g_mutex);
            return g_running.empty();
        },
        timeoutMs);
}

int detachedTasksStillRunning()
{
    const std::lock_guard lock(g_mutex);
    int count = 0;
    for (const auto& [origin, running] : g_running) {
        if (running <= 0)
            continue;
        count += running;
        const std::string startedIn = origin != 0 ? "started in " + g_cases[origin - 1] : "started outside any case";
        std::fprintf(stderr, "%d background task(s) %s still running when the program ended\n", running,
                     startedIn.c_str());
    }
    return count;
}

int detachedFailuresOutsideCases()
{
    const std::lock_guard lock(g_mutex);
    return g_outside;
}

}  // namespace zelmo::test
