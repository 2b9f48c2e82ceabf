// Test entry: offscreen Qt, a fixed time zone with daylight saving, and a throw-away HOME so
// no test touches the user's real files.
#include "support/detached_failures.h"
#include "support/event_loop.h"
#include "texts/l10n/app_localizations.h"

#include <QApplication>
#include <QFont>
#include <QPalette>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace {

// Between cases, which share a process: work a case leaves queued (resumptions of awaiting
// coroutines, deferred deletes) runs before the next one starts, so it cannot spill into it and
// nothing is left suspended at exit; then what a case may set for the whole application goes
// back to how the program started (no texts language loaded, the start's palette, style sheet,
// font and layout direction), so that no case depends on which ran before it.
class SettleAfterEachTest : public ::testing::EmptyTestEventListener {
public:
    SettleAfterEachTest()
        : m_palette(QApplication::palette()), m_styleSheet(qApp->styleSheet()), m_font(QApplication::font()),
          m_direction(QGuiApplication::layoutDirection())
    {
    }

    void OnTestEnd(const ::testing::TestInfo&) override
    {
        zelmo::test::runUntilQuiet(1000, true);
        zelmo::test::settleCaseTasks(1000);
        zelmo::AppLocalizations::resetForTests();
        if (qApp->styleSheet() != m_styleSheet)
            qApp->setStyleSheet(m_styleSheet);
        QApplication::setPalette(m_palette);
        QApplication::setFont(m_font);
        QGuiApplication::setLayoutDirection(m_direction);
    }

private:
    const QPalette m_palette;
    const QString m_styleSheet;
    const QFont m_font;
    const Qt::LayoutDirection m_direction;
};

// Under CTest the cases of a suite share one process. One that hangs (or a hang between cases or
// at exit) ends the process after ZELMO_TEST_CASE_TIMEOUT seconds, naming where it stood, rather
// than holding the whole suite until CTest's own time-out. Unset (a program run by hand, in a
// debugger), nothing watches.
class CaseWatchdog : public ::testing::EmptyTestEventListener {
public:
    explicit CaseWatchdog(std::chrono::seconds limit) : m_state(std::make_shared<State>())
    {
        m_state->limit = limit;
        // The thread keeps the state: GoogleTest deletes its listeners at exit.
        std::thread([state = m_state] { watch(*state); }).detach();
    }

    void OnTestStart(const ::testing::TestInfo& info) override
    {
        mark(std::string(info.test_suite_name()) + '.' + info.name());
    }
    void OnTestEnd(const ::testing::TestInfo& info) override
    {
        mark(std::string("after ") + info.test_suite_name() + '.' + info.name());
    }

private:
    struct State {
        std::chrono::seconds limit{0};
        std::mutex mutex;
        std::string where = "before the first case";
        std::chrono::steady_clock::time_point since = std::chrono::steady_clock::now();
    };

    void mark(std::string where)
    {
        const std::lock_guard lock(m_state->mutex);
        m_state->where = std::move(where);
        m_state->since = std::chrono::steady_clock::now();
    }

    [[noreturn]] static void watch(State& state)
    {
        for (;;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
            const std::lock_guard lock(state.mutex);
            if (std::chrono::steady_clock::now() - state.since < state.limit)
                continue;
            std::fflush(stdout);
            std::fprintf(stderr, "\n%s: still running after %lld s; ending the test program\n", state.where.c_str(),
                         static_cast<long long>(state.limit.count()));
            std::fflush(stderr);
            std::_Exit(1);
        }
    }

    std::shared_ptr<State> m_state;
};

}  // namespace

int main(int argc, char** argv)
{
    static QTemporaryDir home(QDir::tempPath() + QStringLiteral("/zelmo-test-XXXXXX"));
    const QByteArray h = home.path().toUtf8();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("TZ", "Europe/Berlin");
    tzset();
    qputenv("HOME", h);
    qputenv("XDG_CONFIG_HOME", h + "/.config");
    qputenv("XDG_DATA_HOME", h + "/.local/share");
    qputenv("XDG_CACHE_HOME", h + "/.cache");
    qputenv("XDG_RUNTIME_DIR", h + "/.runtime");
    qunsetenv("ZELMO_SERVER_URL");
    QDir().mkpath(home.path() + QStringLiteral("/.runtime"));
    QFile::setPermissions(home.path() + QStringLiteral("/.runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zelmo-tests"));
    ::testing::InitGoogleTest(&argc, argv);
    // Ends after the settling below (GoogleTest ends listeners last first), so what settling runs counts too.
    ::testing::UnitTest::GetInstance()->listeners().Append(zelmo::test::failOnDetachedFailures());
    ::testing::UnitTest::GetInstance()->listeners().Append(new SettleAfterEachTest);
    if (const int limit = qEnvironmentVariableIntValue("ZELMO_TEST_CASE_TIMEOUT"); limit > 0)
        ::testing::UnitTest::GetInstance()->listeners().Append(new CaseWatchdog(std::chrono::seconds(limit)));
    const int result = RUN_ALL_TESTS();
    const int exitSettle = qEnvironmentVariableIsSet("ZELMO_TEST_EXIT_SETTLE_MS")
                               ? qEnvironmentVariableIntValue("ZELMO_TEST_EXIT_SETTLE_MS")
                               : 20000;
    zelmo::test::settleAllTasks(exitSettle);
    const int failedOutside = zelmo::test::detachedFailuresOutsideCases();
    const int stillRunning = zelmo::test::detachedTasksStillRunning();
    return failedOutside > 0 || stillRunning > 0 ? 1 : result;
}

// The sound server's client library and GLib's type and main-loop allocations, made by the
// camera stack, are kept for the process's life; the leak checker of sanitizer builds is told
// to ignore them. Its stacks are unwound by frame pointers, which the system's C library does
// not keep: a text those libraries format through the C library's vasprintf is seen as allocated
// there and nowhere further, so their names never match it. It is named itself (with debugging
// symbols, and without): nothing of ours calls it.
extern "C" __attribute__((used)) const char* __lsan_default_suppressions()
{
    return "leak:libpulse.so\n"
           "leak:libglib-2.0.so\n"
           "leak:libgobject-2.0.so\n"
           "leak:^__vasprintf_internal$\n"
           "leak:^vasprintf$\n";
}
