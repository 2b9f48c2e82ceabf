/*
 * Runs start-up as a chain of awaited steps that the caller supplies. The back-end and analytics
 * part may fail with no more than a log line, then control passes to the part that opens the
 * store, which can also be entered directly. A store failure ends in storeFailed and false;
 * otherwise the texts are loaded, the initial link is read, runApp gets it and the result is true.
 * Steps called without a test must be set, since calling an empty std::function throws.
 */
#include "presentation/bootstrap.h"

#include "core/errors/app_exception.h"
#include "core/errors/log_categories.h"
#include "data/local/local_database.h"
#include "presentation/failure_text.h"

#include <QDebug>

namespace zelmo {

namespace {

// The store's file, or nothing when not even its folder is known.
QString storePathOrNothing(const StartupSteps& steps)
{
    try {
        return steps.storeFile ? steps.storeFile() : QString();
    } catch (...) {
        return QString();
    }
}

}  // namespace

QCoro::Task<bool> bootstrap(StartupSteps steps)
{
    // A failing back-end or analytics start is ignored; analytics then does nothing.
    try {
        // One try covers both steps: when initBackend throws, initAnalytics is not run.
        co_await steps.initBackend();
        co_await steps.initAnalytics();
    } catch (...) {
        qCWarning(lcShell).noquote() << "Start-up: analytics back-end unavailable:" << currentExceptionText();
    }
    const bool started = co_await startFromStore(std::move(steps));
    co_return started;
}

QCoro::Task<bool> startFromStore(StartupSteps steps)
{
    // The failure is noted here and acted on after the handlers, because C++ does not allow
    // co_await inside a catch block and initLocale has to be awaited.
    std::optional<StoreFailure> failure;
    try {
        co_await steps.initLocator();
    } catch (const DamagedStoreError& e) {
        qCCritical(lcShell).noquote() << "Start-up:" << e.message();
        // The reason stays empty for a damaged file; the set asidePath tells this case from the
        // other.
        failure = StoreFailure{QString(), e.path(), LocalDatabase::asidePathFor(e.path())};
    } catch (...) {
        qCCritical(lcShell).noquote() << "Start-up: the local data store could not be opened:"
                                      << currentExceptionText();
        failure = StoreFailure{currentFailureText(), storePathOrNothing(steps), std::nullopt};
    }
    if (failure) {
        // The chosen language is kept with the preferences, not in the store: the failure reads in it.
        try {
            co_await steps.initLocale();
        } catch (...) {
            qCWarning(lcShell).noquote() << "Start-up: the chosen language could not be restored:"
                                         << currentExceptionText();
        }
        steps.storeFailed(std::move(*failure));
        co_return false;
    }
    qCDebug(lcStartup) << "store open";
    if (steps.fetchChatListAhead)
        steps.fetchChatListAhead();
    co_await steps.initLocale();
    qCDebug(lcStartup) << "texts loaded";
    steps.startMapCacheCleanup();
    std::optional<QString> link = steps.initialLink();
    steps.runApp(std::move(link));
    qCDebug(lcStartup) << "application built";
    if (steps.checkStore)
        steps.checkStore();
    co_return true;
}

}  // namespace zelmo
