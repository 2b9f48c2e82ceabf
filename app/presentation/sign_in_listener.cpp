#include "presentation/sign_in_listener.h"

namespace zelmo {

void onSignInState(SignInActions& actions, const AuthState& state)
{
    if (const auto* signedIn = std::get_if<Authenticated>(&state)) {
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
