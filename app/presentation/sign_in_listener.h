#pragma once

#include "presentation/bloc/auth/auth_bloc.h"

#include <functional>
#include <optional>

namespace zelmo {

// What the root view starts and stops when the sign-in state changes. None is awaited; their
// failures stay inside the services.
struct SignInActions {
    std::function<void(qint64 userId)> startSync;  // connect and sync; ignored while already running
    std::function<void()> refreshUnreadCount;      // the notifications badge
    std::function<void()> loadWallet;              // the balance badge
    std::function<void()> initPush;                // permission and token registration
    std::function<void()> resetSync;               // stop live events, disconnect, empty the store

    // The user whose badges and push set-up were already started in this signed-in period; a
    // stored sign-in reports the cached user, then the refreshed one, and one request is enough.
    std::optional<qint64> startedFor;
};

// Runs for every emitted state, repeated ones included: each Authenticated starts the sync (which
// ignores a second start), the first one of a signed-in period also the badges and push;
// AuthNotAuthenticated stops it all.
void onSignInState(SignInActions& actions, const AuthState& state);

}  // namespace zelmo
