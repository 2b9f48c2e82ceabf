/*
 * Connects the root view's deep-link, sign-in and sign-out handling, push and the update check to
 * the process-wide services. The structs returned here carry functions that go to the service
 * locator when they are called, so a struct can be built before the services behind it exist. Work
 * started from a plain void action runs as a detached task. The push and update services come from
 * the plug-in registry instead, and each is made once and kept for the rest of the process.
 */
#include "presentation/di/app_services.h"

#include "core/async/detached.h"
#include "core/navigation/app_navigator.h"
#include "core/navigation/app_router.h"
#include "core/platform/device_info.h"
#include "core/platform/local_notifications.h"
#include "core/platform/package_info.h"
#include "core/platform/path_provider.h"
#include "core/platform/plugin_registry.h"
#include "core/platform/preferences.h"
#include "core/platform/process_launcher.h"
#include "core/platform/push_messaging.h"
#include "core/platform/url_launcher.h"
#include "core/di/service_locator.h"
#include "core/errors/log_categories.h"
#include "data/datasources/api_data_source.h"
#include "data/datasources/signal/signal_service.h"
#include "data/local/local_database.h"
#include "data/sync/sync_service.h"
#include "domain/repositories/auth_repository.h"
#include "domain/repositories/routing_repository.h"
#include "presentation/bloc/notification/notification_bloc.h"
#include "presentation/account_state_reset.h"
#include "presentation/bloc/wallet/wallet_bloc.h"
#include "presentation/update/update_flow.h"
#include "services/push/push_notification_service.h"
#include "services/update/app_update_service.h"

namespace zelmo::di {

namespace {

// Each repository is held until its answer arrives.
QCoro::Task<UsernameOwner> resolveOverLocator(QString username)
{
    const std::shared_ptr<RoutingRepository> routing = sl().get<RoutingRepository>();
    QCoro::Task<UsernameOwner> lookup = routing->resolveUsername(std::move(username));
    const UsernameOwner owner = co_await std::move(lookup);
    co_return owner;
}

QCoro::Task<bool> signedInOverLocator()
{
    const std::shared_ptr<AuthRepository> auth = sl().get<AuthRepository>();
    QCoro::Task<bool> check = auth->isAuthenticated();
    const bool signedIn = co_await std::move(check);
    co_return signedIn;
}

QCoro::Task<> startPushOverLocator()
{
    std::shared_ptr<ApiDataSource> api = sl().get<ApiDataSource>();
    // The sender owns a copy of the shared_ptr, so it can still send a token after this coroutine
    // has finished.
    PushNotificationService::TokenSender send = [api](QString token) { return api->registerPushToken(token); };
    co_await pushNotificationService().init(send);
}

}  // namespace

DeepLinkHandler::Lookups deepLinkLookups()
{
    return {&resolveOverLocator, &signedInOverLocator};
}

SignInActions signInActions()
{
    // Each action looks up its target when it runs. Nothing is created here, and a lazy singleton
    // is first built by the action that needs it.
    SignInActions actions;
    actions.startSync = [](qint64 userId) {
        // The action returns void and cannot be awaited, so the sync start is detached and the
        // caller goes on at once.
        detached(sl().get<SyncService>()->initialize(userId), QStringLiteral("sync start"));
    };
    actions.resetSync = [] { detached(sl().get<SyncService>()->reset(), QStringLiteral("sync reset")); };
    actions.refreshUnreadCount = [] { sl().get<NotificationBloc>()->add(RefreshUnreadCountEvent{}); };
    actions.loadWallet = [] { sl().get<WalletBloc>()->add(LoadWalletEvent{}); };
    actions.initPush = [] { detached(startPushOverLocator(), QStringLiteral("push set-up")); };
    return actions;
}

QCoro::Task<> checkForUpdate(QPointer<QWidget> context)
{
    // One service for the process, made the first time every plug-in it uses is there.
    static AppUpdateService* service = nullptr;
    // Stays null until a check finds all it needs, so a check that gave up earlier is tried in
    // full again at the next call; after that the lookups are skipped.
    if (!service) {
        const PluginRegistry& r = PluginRegistry::instance();
        AppUpdateService::Dependencies deps;
        deps.preferences = r.find<Preferences>();
        deps.packageInfo = r.find<PackageInfo>();
        deps.paths = r.find<PathProvider>();
        deps.processLauncher = r.find<ProcessLauncher>();
        deps.urlLauncher = r.find<UrlLauncher>();
        // Leaving before the service is made keeps the static null, and a plug-in registered later
        // is found by the next check.
        if (!deps.preferences || !deps.packageInfo || !deps.paths || !deps.processLauncher || !deps.urlLauncher) {
            qCWarning(lcShell) << "No update check: a platform plug-in it uses is not registered";
            co_return;
        }
        AppUpdateService::Options options;
        // The device plug-in is optional: without it the platform key keeps its default and the
        // check still runs.
        if (auto device = r.find<DeviceInfo>())
            options.platformKey = device->platformKey();
        service = new AppUpdateService(std::move(deps), std::move(options));
    }
    // The QPointer turns null by itself if the widget is destroyed while the check is under way.
    co_await offerUpdate(service, context);
}

PushNotificationService& pushNotificationService()
{
    const PluginRegistry& r = PluginRegistry::instance();
    // Built at the first call, so the push and notification plug-ins must be registered by then;
    // later calls return the same object, whatever the registry holds. It is not deleted, so the
    // reference stays valid until the process ends.
    static PushNotificationService* service =
        new PushNotificationService(r.get<PushMessaging>(), r.get<LocalNotifications>(), appRouter());
    return *service;
}

SignOutSteps signOutSteps(std::shared_ptr<AppNavigator> navigator)
{
    // Only the steps are put together here; nothing is cleared until the sign-out calls them.
    SignOutSteps steps;
    steps.clearLocalStore = [] { return LocalDatabase::instance().clearAll(); };
    steps.wipeSignalStore = [] { return sl().get<SignalServiceSource>()->wipe(); };
    // The window's right pane shows the account's chats: it empties with the rest.
    steps.resetAccountState = [navigator] {
        // The containers are emptied before the navigator drops its pages. The lambda shares
        // ownership of the navigator, which therefore still exists when the sign-out runs.
        resetAccountState();
        navigator->clear();
    };
    return steps;
}

}  // namespace zelmo::di
