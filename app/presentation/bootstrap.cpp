#include "presentation/bootstrap.h"

#include "core/analytics/analytics_service.h"
#include "core/di/service_locator.h"
#include "core/async/detached.h"
#include "core/errors/app_exception.h"
#include "core/errors/log_categories.h"
#include "core/locale/locale_service.h"
#include "core/platform/app_links.h"
#include "core/platform/plugin_registry.h"
#include "core/utils/map_image_cache.h"
#include "data/datasources/api_data_source.h"
#include "data/local/local_database.h"
#include "data/sync/sync_service.h"
#include "presentation/app_host_view.h"
#include "presentation/di/injection_container.h"
#include "presentation/failure_text.h"

#include <QDebug>
#include <QPointer>

namespace zelmo {

namespace {
QCoro::Task<> noBackend()
{
    co_return;
}

// The store's file, or nothing when not even its folder is known.
QString storePathOrNothing()
{
    try {
        return LocalDatabase::filePath();
    } catch (...) {
        return QString();
    }
}
}  // namespace

namespace {
QCoro::Task<> readStoredSignIn()
{
    auto read = ApiDataSource::getToken();
    co_await std::move(read);
    qCDebug(lcStartup) << "stored sign-in read";
}
}  // namespace

void readSignInAhead()
{
    qCDebug(lcStartup) << "stored sign-in asked";
    detached(readStoredSignIn(), QStringLiteral("sign-in read-ahead"));
}

StartupSteps defaultStartupSteps(AppHostView* view)
{
    QPointer<AppHostView> host(view);
    StartupSteps steps;
    // This platform has no push or analytics back-end service to initialise: analytics takes
    // its back-end from the plug-ins (a no-op one here).
    steps.initBackend = [] { return noBackend(); };
    steps.initAnalytics = [] { return AnalyticsService::instance().init(); };
    steps.initLocator = [] { return di::init(); };
    steps.fetchChatListAhead = [] {
        if (sl().isRegistered<SyncService>())
            sl().get<SyncService>()->fetchChatListAhead();
    };
    steps.initLocale = [] { return LocaleService::instance().init(); };
    // Map previews older than two days are deleted in the background; start-up does not wait.
    steps.startMapCacheCleanup = [] { detached(MapImageCache::cleanup(), QStringLiteral("map cache cleanup")); };
    steps.initialLink = []() -> std::optional<QString> {
        if (auto links = PluginRegistry::instance().find<AppLinks>())
            return links->initialLink();
        return std::nullopt;
    };
    steps.runApp = [host](std::optional<QString> link) {
        if (host)
            host->runApp(std::move(link));
    };
    steps.storeFailed = [host](StoreFailure failure) {
        if (host)
            host->showStartFailure(std::move(failure));
    };
    return steps;
}

QCoro::Task<bool> bootstrap(StartupSteps steps)
{
    // A failing back-end or analytics start is ignored; analytics then does nothing.
    try {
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
    std::optional<StoreFailure> failure;
    try {
        co_await steps.initLocator();
    } catch (const DamagedStoreError& e) {
        qCCritical(lcShell).noquote() << "Start-up:" << e.message();
        failure = StoreFailure{QString(), e.path(), LocalDatabase::asidePathFor(e.path())};
    } catch (...) {
        qCCritical(lcShell).noquote() << "Start-up: the local data store could not be opened:" << currentExceptionText();
        failure = StoreFailure{currentFailureText(), storePathOrNothing(), std::nullopt};
    }
    if (failure) {
        // The chosen language is kept with the preferences, not in the store: the failure reads in it.
        try {
            co_await steps.initLocale();
        } catch (...) {
            qCWarning(lcShell).noquote() << "Start-up: the chosen language could not be restored:" << currentExceptionText();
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
    co_return true;
}

}  // namespace zelmo
