// What a click handler or page builder asks for by name must exist, and what still throws out
// of an event handler is logged instead of ending the program.
#include "core/di/service_locator.h"
#include "core/errors/event_failure_guard.h"
#include "core/navigation/app_routes.h"
#include "core/navigation/route_def.h"
#include "data/local/local_database.h"
#include "presentation/di/injection_container.h"
#include "support/await_task.h"
#include "support/fake_platform.h"

#include <QDirIterator>
#include <QEvent>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace zelmo;

namespace {

// Every match of the pattern's first group in the application's sources, with where it was.
QMap<QString, QString> usesInSources(const QRegularExpression& pattern)
{
    QMap<QString, QString> found;
    for (const char* dir : {"app", "host"}) {
        QDirIterator it(QStringLiteral(ZELMO_SOURCE_DIR "/") + QLatin1String(dir),
                        {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly))
                continue;
            const QString text = QString::fromUtf8(f.readAll());
            for (auto m = pattern.globalMatch(text); m.hasNext();) {
                const auto match = m.next();
                // The name is the key, so a name used in several files keeps just one of them, the
                // last visited. The extra 1 drops the slash after the source directory, which
                // leaves a path such as app/x.cpp for the failure text.
                found.insert(match.captured(1), path.mid(QStringLiteral(ZELMO_SOURCE_DIR).size() + 1));
            }
        }
    }
    return found;
}

// Walks the route tree depth first and adds to the caller's set. A route without a name adds
// nothing itself, but its children are still visited.
void collectNames(const std::vector<RouteDef>& routes, QSet<QString>& names)
{
    for (const RouteDef& r : routes) {
        if (!r.name.isEmpty())
            names.insert(r.name);
        collectNames(r.children, names);
    }
}

}  // namespace

TEST(NothingEscapes, EveryRouteNameTheCodeUsesExists)
{
    QSet<QString> names;
    collectNames(appRoutes(), names);
    // Captures literal names only: goNamed(QStringLiteral("chat")) and chatChild("chat") both give
    // chat, while a name held in a variable is not matched.
    const auto used = usesInSources(QRegularExpression(QStringLiteral(
        R"re((?:(?:goNamed|pushNamed|namedLocation)\(\s*QStringLiteral\(|(?:namedDestination|chatChild)\()"([^"]+)")re")));
    // Without this check, a wrong directory or a pattern that no longer fits the sources would
    // leave the loop nothing to test, and the case would pass.
    EXPECT_FALSE(used.isEmpty());
    for (auto it = used.cbegin(); it != used.cend(); ++it)
        EXPECT_TRUE(names.contains(it.key()))
            << "no route named \"" << it.key().toStdString() << "\" (used in " << it.value().toStdString() << ")";
}

TEST(NothingEscapes, EveryTypeTheCodeAsksTheLocatorForIsRegistered)
{
    test::FakePlatform platform;
    sl().reset();
    test::awaitTask(di::init());  // the store, then everything else, as at start-up
    // The names are taken before the reset below empties the locator again for other cases.
    const QStringList registered = sl().registeredTypeNames();
    sl().reset();
    LocalDatabase::instance().closeForTesting();
    // Matches sl().get<X>(), di::get<X>() and a bare get<X>(). The lookbehind keeps out get<X>()
    // called on some other object through a dot or an arrow.
    const auto used = usesInSources(
        QRegularExpression(QStringLiteral(R"re((?:\bsl\(\)\.|(?<![.>\w])(?:di::)?)get<([A-Z][A-Za-z0-9_:]*)>\(\))re")));
    EXPECT_FALSE(used.isEmpty());
    for (auto it = used.cbegin(); it != used.cend(); ++it) {
        const QString name =
            it.key().startsWith(QLatin1String("zelmo::")) ? it.key() : QStringLiteral("zelmo::") + it.key();
        // T is the parameter of a template, not a type that could be registered.
        if (it.key() == QLatin1String("T"))
            continue;
        EXPECT_TRUE(registered.contains(name))
            << name.toStdString() << " is asked for in " << it.value().toStdString() << " but never registered";
    }
}

TEST(NothingEscapes, AFailingEventHandlerIsLoggedAndTheEventCountsAsNotHandled)
{
    // Static because a lambda can become the plain function pointer Qt wants only if it captures
    // nothing. It is cleared since it outlives one run of the case.
    static QStringList logged;
    logged.clear();
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
            if (type == QtCriticalMsg)
                logged << text;
        });
    QObject receiver;
    QEvent event(QEvent::User);
    EXPECT_TRUE(deliverLoggingFailures([] { return true; }, &receiver, &event));
    EXPECT_FALSE(
        deliverLoggingFailures([]() -> bool { throw std::runtime_error("no route named x"); }, &receiver, &event));
    // Something other than a std::exception, with neither receiver nor event to describe, must be
    // caught too.
    EXPECT_FALSE(deliverLoggingFailures([]() -> bool { throw 42; }, nullptr, nullptr));
    // Put back before the first ASSERT, which could return early and leave this handler installed.
    qInstallMessageHandler(previous);
    ASSERT_EQ(logged.size(), 2);
    EXPECT_TRUE(logged[0].contains(QLatin1String("no route named x")));
    EXPECT_TRUE(logged[0].contains(QLatin1String("QObject")));
    EXPECT_TRUE(logged[1].contains(QLatin1String("unknown exception")));
}
