#include "presentation/di/startup_steps.h"

#include "core/analytics/analytics_service.h"
#include "core/async/detached.h"
#include "core/async/scheduler.h"
#include "core/di/service_locator.h"
#include "core/errors/log_categories.h"
#include "core/locale/locale_service.h"
#include "core/platform/analytics_backend.h"
#include "core/platform/app_links.h"
#include "core/platform/plugin_registry.h"
#include "core/platform/preferences.h"
#include "core/platform/secure_storage.h"
#include "core/utils/map_image_cache.h"
#include "data/datasources/stored_sign_in.h"
#include "data/local/local_database.h"
#include "data/sync/sync_service.h"
#include "presentation/app_host_view.h"
#include "presentation/di/injection_container.h"

#include <QDebug>
#include <QPointer>

namespace zelmo {

namespace {

std::shared_ptr<Scheduler>& pageCheckScheduler()
{
    static std::shared_ptr<Scheduler> scheduler;
    return scheduler;
}

// At most one check waits: a start after a moved-aside file replaces the first start's.
std::unique_ptr<Scheduler::Handle>& pendingPageCheck()
{
    static std::unique_ptr<Scheduler::Handle> pending;
    return pending;
}

void checkStoreIfDue()
{
    pendingPageCheck().reset();
    LocalDatabase& store = LocalDatabase::instance();
    if (store.pageCheckDue())
        detached(store.checkPages(), QStringLiteral("store page check"));
}

QCoro::Task<> noBackend()
{
    co_return;
}

QCoro::Task<> readStoredSignIn()
{
    const PluginRegistry& r = PluginRegistry::instance();
    auto read = StoredSignIn(r.get<SecureStorage>(), r.get<Preferences>()).token();
    co_await std::move(read);
    qCDebug(lcStartup) << "stored sign-in read";
}

}  // namespace

void setPageCheckScheduler(std::shared_ptr<Scheduler> scheduler)
{
    pendingPageCheck().reset();
    pageCheckScheduler() = std::move(scheduler);
}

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
    steps.initAnalytics = [] {
        return AnalyticsService::instance().init(PluginRegistry::instance().find<AnalyticsBackend>());
    };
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
    // The page check reads the whole file beside the first screen's work: it waits until that has
    // settled, and runs only when it may find something new (see pageCheckDue).
    steps.checkStore = [] {
        std::shared_ptr<Scheduler>& scheduler = pageCheckScheduler();
        if (!scheduler)
            scheduler = Scheduler::qtTimers();
        pendingPageCheck() = scheduler->singleShot(kPageCheckDelay, &checkStoreIfDue);
    };
    steps.storeFailed = [host](StoreFailure failure) {
        if (host)
            host->showStartFailure(std::move(failure));
    };
    steps.storeFile = [] { return di::storeFile(); };
    return steps;
}

}  // namespace zelmo
