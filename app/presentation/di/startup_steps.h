#pragma once

#include "presentation/bootstrap.h"

namespace zelmo {

class AppHostView;

// The application's steps, ending in the root view inside the host view.
StartupSteps defaultStartupSteps(AppHostView* view);

// Starts reading the stored sign-in while the window is still being built: the keychain's
// first answer takes long, and every request waits for the token.
void readSignInAhead();

}  // namespace zelmo
