#pragma once

#include "presentation/bloc/auth/auth_bloc.h"

#include <functional>

namespace zelmo {

// What the root view starts and stops when the sign-in state changes. None is awaited; their
// failures stay inside the services.
struct SignInActions {
    std::function<void(qint64 userId)> startSync;  // connect and sync; ignored while already running
    std::function<void()> refreshUnreadCount;      // the notifications badge
    std::function<void()> loadWallet;              // the balance badge
    std::function<void()> initPush;                // permission and token registration
    std::function<void()> resetSync;               // stop live events, disconnect, empty the store
};

// The application's actions, taken from the service locator.
SignInActions defaultSignInActions();

// Runs for every emitted state, repeated ones included: each Authenticated starts the per-user
// machinery (the services ignore what already runs), AuthNotAuthenticated stops it.
void onSignInState(const SignInActions& actions, const AuthState& state);

}  // namespace zelmo
