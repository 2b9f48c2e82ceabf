#include "presentation/sign_in_listener.h"

#include "core/async/detached.h"
#include "core/errors/log_categories.h"
#include "core/di/service_locator.h"
#include "data/datasources/api_data_source.h"
#include "data/sync/sync_service.h"
#include "presentation/bloc/notification/notification_bloc.h"
#include "presentation/bloc/wallet/wallet_bloc.h"
#include "services/push/push_notification_service.h"

namespace zelmo {

namespace {

QCoro::Task<> startPush()
{
    std::shared_ptr<ApiDataSource> api = sl().get<ApiDataSource>();
    PushNotificationService::TokenSender send = [api](QString token) { return api->registerPushToken(token); };
    co_await PushNotificationService::instance().init(send);
}

}  // namespace

SignInActions defaultSignInActions()
{
    SignInActions actions;
    actions.startSync = [](qint64 userId) {
        detached(sl().get<SyncService>()->initialize(userId), QStringLiteral("sync start"));
    };
    actions.resetSync = [] { detached(sl().get<SyncService>()->reset(), QStringLiteral("sync reset")); };
    actions.refreshUnreadCount = [] { sl().get<NotificationBloc>()->add(RefreshUnreadCountEvent{}); };
    actions.loadWallet = [] { sl().get<WalletBloc>()->add(LoadWalletEvent{}); };
    actions.initPush = [] { detached(startPush(), QStringLiteral("push set-up")); };
    return actions;
}

void onSignInState(SignInActions& actions, const AuthState& state)
{
    if (const auto* signedIn = std::get_if<Authenticated>(&state)) {
        qCDebug(lcStartup) << "signed in";
        if (actions.startSync)
            actions.startSync(signedIn->user.id());
        if (actions.startedFor == signedIn->user.id())
            return;
        actions.startedFor = signedIn->user.id();
        if (actions.refreshUnreadCount)
            actions.refreshUnreadCount();
        if (actions.loadWallet)
            actions.loadWallet();
        if (actions.initPush)
            actions.initPush();
    } else if (std::holds_alternative<AuthNotAuthenticated>(state)) {
        actions.startedFor.reset();
        if (actions.resetSync)
            actions.resetSync();
    }
}

}  // namespace zelmo
