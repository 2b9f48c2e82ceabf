#pragma once

#include "core/navigation/app_router.h"
#include "presentation/my_app.h"
#include "presentation/sign_in_listener.h"

namespace zelmo::test {

// The application as the tests build it: on the test's router, with no sign-in actions, update
// check or link handling of its own.
inline MyApp::Options appOptionsOver(AppRouter& router)
{
    MyApp::Options options;
    options.router = &router;
    options.signInActions = SignInActions{};
    options.checkForUpdate = [](QWidget*) {};
    options.handleDeepLink = [](const QString&) {};
    return options;
}

}  // namespace zelmo::test
