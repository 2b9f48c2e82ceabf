#include "presentation/sign_in_listener.h"

#include "core/di/service_locator.h"

namespace zelmo {

SignInActions defaultSignInActions()
{
    SignInActions actions;
    // The synchronisation service, the notification and wallet containers and push messaging
    // are wired here as they join the locator.
    return actions;
}

void onSignInState(const SignInActions& actions, const AuthState& state)
{
    if (const auto* signedIn = std::get_if<Authenticated>(&state)) {
        if (actions.startSync)
            actions.startSync(signedIn->user.id());
        if (actions.refreshUnreadCount)
            actions.refreshUnreadCount();
        if (actions.loadWallet)
            actions.loadWallet();
        if (actions.initPush)
            actions.initPush();
    } else if (std::holds_alternative<AuthNotAuthenticated>(state)) {
        if (actions.resetSync)
            actions.resetSync();
    }
}

}  // namespace zelmo
