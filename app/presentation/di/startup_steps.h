#pragma once

#include "presentation/bootstrap.h"

#include <chrono>
#include <memory>

namespace zelmo {

class AppHostView;
class Scheduler;

// How long after the application is built the store's page check may start: by then the first
// screen and the first sync's catch-up have settled.
inline constexpr std::chrono::seconds kPageCheckDelay{20};
// The timers that start the page check: Qt's unless a test sets others; setting none goes back
// to Qt's.
void setPageCheckScheduler(std::shared_ptr<Scheduler> scheduler);

// The application's steps, ending in the root view inside the host view.
StartupSteps defaultStartupSteps(AppHostView* view);

// Starts reading the stored sign-in while the window is still being built: the keychain's
// first answer takes long, and every request waits for the token.
void readSignInAhead();

}  // namespace zelmo
