// Test entry: offscreen Qt, a fixed time zone with daylight saving, and a throw-away HOME so
// no test touches the user's real files.
#include "support/event_loop.h"

#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace {

// Work a test leaves queued (resumptions of awaiting coroutines, deferred deletes) runs before the
// next test starts, so it cannot spill into it and nothing is left suspended at exit.
class SettleAfterEachTest : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo&) override { zelmo::test::runUntilQuiet(1000, true); }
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
    ::testing::UnitTest::GetInstance()->listeners().Append(new SettleAfterEachTest);
    return RUN_ALL_TESTS();
}

// The sound server's client library and GLib's type and main-loop allocations, made by the
// camera stack, are kept for the process's life; the leak checker of sanitizer builds is told
// to ignore them.
extern "C" __attribute__((used)) const char* __lsan_default_suppressions()
{
    return "leak:libpulse.so\n"
           "leak:libglib-2.0.so\n"
           "leak:libgobject-2.0.so\n";
}
