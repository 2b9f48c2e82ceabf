#include "core/async/detached.h"
#include "core/async/guard.h"
#include "core/errors/app_exception.h"
#include "core/platform/plugin_registry.h"
#include "support/event_loop.h"
#include "support/fake_scheduler.h"

#include <QCoreApplication>
#include <QCoro/QCoroTimer>
#include <QProcess>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <coroutine>
#include <memory>
#include <utility>

using namespace zelmo;

namespace {
QCoro::Task<int> failLater(bool* reached)
{
    QTimer t;
    t.setSingleShot(true);
    t.start(5);
    co_await t;
    *reached = true;
    throw AppException(QStringLiteral("boom"));
}

class Widgetish : public QObject {
public:
    QCoro::Task<> work(bool* touched)
    {
        auto alive = guard(this);
        QTimer t;
        t.setSingleShot(true);
        t.start(5);
        co_await t;
        if (!alive)
            co_return;
        *touched = true;
    }
};
}  // namespace

TEST(Detached, RunsToCompletionAndSwallowsExceptions)
{
    bool reached = false;
    detached(failLater(&reached), QStringLiteral("test"));
    EXPECT_TRUE(zelmo::test::waitUntil([&] { return reached; }));
    zelmo::test::drainEvents();
}

TEST(Guard, StopsCoroutineOfDestroyedObject)
{
    bool touched = false;
    auto* obj = new Widgetish;
    detached(obj->work(&touched), QStringLiteral("guard"));
    delete obj;
    QTimer t;
    t.start(30);
    zelmo::test::waitUntil([&] { return !t.isActive() || false; }, 40);
    EXPECT_FALSE(touched);
}

TEST(AppException, TextForms)
{
    AppException e(QStringLiteral("Нет денег"));
    EXPECT_EQ(e.toString(), QStringLiteral("Exception: Нет денег"));
    EXPECT_STREQ(e.what(), "Нет денег");
    EXPECT_EQ(exceptionText(std::runtime_error("plain")), QStringLiteral("plain"));
}

namespace {
struct Iface {
    virtual ~Iface() = default;
    virtual int n() const = 0;
};
struct Impl : Iface {
    int n() const override { return 42; }
};
}  // namespace

TEST(PluginRegistry, LooksUpByInterfaceAndKeepsOrder)
{
    PluginRegistry r;
    EXPECT_EQ(r.find<Iface>(), nullptr);
    EXPECT_THROW(r.get<Iface>(), AppException);
    r.add<Iface>(std::make_shared<Impl>(), QStringLiteral("first"));
    r.addNameOnly(QStringLiteral("second"));
    EXPECT_EQ(r.get<Iface>()->n(), 42);
    EXPECT_EQ(r.registrationOrder(), (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
}

// A background task's failure is put down to the case that started it, however late it comes.
// The cases below are run by the one after them, each in a program of its own (GTEST_TEST: CTest
// runs them only there), so that what the harness says of them can be read.
namespace {

// Resumed by the case after the one whose task waits here.
std::coroutine_handle<> g_waiting;

struct UntilTheNextCase {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) const { g_waiting = h; }
    void await_resume() const noexcept {}
};

QCoro::Task<> failWhenTold()
{
    co_await UntilTheNextCase{};
    throw AppException(QStringLiteral("told"));
}

QCoro::Task<> failAfter(int ms)
{
    QTimer t;
    t.setSingleShot(true);
    t.start(ms);
    co_await t;
    throw AppException(QStringLiteral("late"));
}

// Resumes the awaiting coroutine once the fake time has moved `delay` on.
struct AfterOn {
    test::FakeScheduler& scheduler;
    std::chrono::milliseconds delay;
    std::unique_ptr<Scheduler::Handle> timer;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h)
    {
        timer = scheduler.singleShot(delay, [h] { h.resume(); });
    }
    void await_resume() const noexcept {}
};

QCoro::Task<> failAfterOn(test::FakeScheduler* scheduler, std::chrono::milliseconds delay)
{
    co_await AfterOn{*scheduler, delay, nullptr};
    throw AppException(QStringLiteral("late"));
}

struct ProgramRun {
    int exitCode = -1;
    QString output;
};

ProgramRun runCases(const QString& filter)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    // A task on the fake clock never ends: no need to wait the end's usual while for it.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ZELMO_TEST_EXIT_SETTLE_MS"), QStringLiteral("200"));
    p.setProcessEnvironment(env);
    p.start(QCoreApplication::applicationFilePath(),
            {QStringLiteral("--gtest_also_run_disabled_tests"), QStringLiteral("--gtest_filter=") + filter});
    p.waitForFinished(60000);
    return {p.exitCode(), QString::fromUtf8(p.readAll())};
}

}  // namespace

GTEST_TEST(DISABLED_LateBackground, StartsATaskThatFailsWhenTheNextCaseRuns)
{
    detached(failWhenTold(), QStringLiteral("late"));
}

GTEST_TEST(DISABLED_LateBackground, TellsTheTaskOfTheCaseBefore)
{
    std::exchange(g_waiting, {}).resume();
    zelmo::test::drainEvents();
}

GTEST_TEST(DISABLED_LateBackground, StartsATaskThatFailsAfterItsEnd)
{
    detached(failAfter(300), QStringLiteral("late"));
}

// The program's last case: its task would fail 3 s on, long after the settling gave up on it.
GTEST_TEST(DISABLED_LateBackground, StartsATaskThatFailsLongAfterTheProgramsLastCase)
{
    static test::FakeScheduler clock;  // never moved on: the task is still waiting when the program ends
    detached(failAfterOn(&clock, std::chrono::seconds(3)), QStringLiteral("late"));
}

TEST(Detached, ALateFailureFailsTheCaseThatStartedItOrTheProgramNeverAnother)
{
    const ProgramRun next = runCases(QStringLiteral("DISABLED_LateBackground.StartsATaskThatFailsWhenTheNextCaseRuns:"
                                                    "DISABLED_LateBackground.TellsTheTaskOfTheCaseBefore"));
    EXPECT_NE(next.exitCode, 0) << next.output.toStdString();
    EXPECT_TRUE(
        next.output.contains(QStringLiteral("[       OK ] DISABLED_LateBackground.TellsTheTaskOfTheCaseBefore")))
        << next.output.toStdString();
    EXPECT_TRUE(next.output.contains(
        QStringLiteral("started in DISABLED_LateBackground.StartsATaskThatFailsWhenTheNextCaseRuns")))
        << next.output.toStdString();

    const ProgramRun alone = runCases(QStringLiteral("DISABLED_LateBackground.StartsATaskThatFailsAfterItsEnd"));
    EXPECT_NE(alone.exitCode, 0) << alone.output.toStdString();
    EXPECT_TRUE(
        alone.output.contains(QStringLiteral("[  FAILED  ] DISABLED_LateBackground.StartsATaskThatFailsAfterItsEnd")))
        << alone.output.toStdString();

    const ProgramRun unfinished =
        runCases(QStringLiteral("DISABLED_LateBackground.StartsATaskThatFailsLongAfterTheProgramsLastCase"));
    EXPECT_NE(unfinished.exitCode, 0) << unfinished.output.toStdString();
    EXPECT_TRUE(unfinished.output.contains(
        QStringLiteral("started in DISABLED_LateBackground.StartsATaskThatFailsLongAfterTheProgramsLastCase still "
                       "running when the program ended")))
        << unfinished.output.toStdString();
}
