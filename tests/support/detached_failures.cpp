#include "support/detached_failures.h"

#include "core/async/detached.h"

#include <QString>

#include <cstdio>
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
std::vector<Failure> g_failures;
bool g_inCase = false;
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

void record(const QString& label, const QString& text)
{
    const std::lock_guard lock(g_mutex);
    if (g_inCase) {
        g_failures.push_back({label, text});
        return;
    }
    if (allowed("", {label, text}))
        return;
    ++g_outside;
    std::fprintf(stderr, "A background task failed outside any case: [%s] %s\n", qPrintable(label), qPrintable(text));
}

class FailOnDetachedFailures : public ::testing::EmptyTestEventListener {
public:
    FailOnDetachedFailures() { zelmo::detail::setDetachedFailureHook(&record); }

    void OnTestStart(const ::testing::TestInfo&) override
    {
        const std::lock_guard lock(g_mutex);
        g_failures.clear();
        g_inCase = true;
    }

    void OnTestEnd(const ::testing::TestInfo& info) override
    {
        std::vector<Failure> failures;
        {
            const std::lock_guard lock(g_mutex);
            failures.swap(g_failures);
            g_inCase = false;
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

int detachedFailuresOutsideCases()
{
    const std::lock_guard lock(g_mutex);
    return g_outside;
}

}  // namespace zelmo::test
