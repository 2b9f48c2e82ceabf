/*
 * Turns each auth state into calls on the optional hooks in SignInActions, with startedFor as the
 * memory between calls.
 */
#include "presentation/sign_in_listener.h"

#include "core/errors/log_categories.h"

namespace zelmo {

void onSignInState(SignInActions& actions, const AuthState& state)
{
    if (const auto* signedIn = std::get_if<Authenticated>(&state)) {
        qCDebug(lcStartup) << "signed in";
        if (actions.startSync)
            actions.startSync(signedIn->user.id());
        // Going straight from user 7 to user 8 fails this comparison, so the badges and push start
        // again for user 8 without a sign-out between.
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
