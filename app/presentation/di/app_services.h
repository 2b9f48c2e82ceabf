#pragma once

#include "presentation/app/deep_link_handler.h"
#include "presentation/bloc/auth/auth_bloc.h"
#include "presentation/sign_in_listener.h"

#include <QCoro/QCoroTask>
#include <QPointer>

// What the root view hands the deep-link handler and the sign-in listener: the process-wide
// repositories and services, taken from the service locator here and nowhere below.

class QWidget;

namespace zelmo {
class PushNotificationService;
}  // namespace zelmo

namespace zelmo::di {

// A username's owner from the routing repository; the stored sign-in from the auth repository.
DeepLinkHandler::Lookups deepLinkLookups();
// The sync service, the notifications and wallet containers and push set-up.
SignInActions signInActions();
// What a sign-out clears besides the stored sign-in: the local store, the message keys, the
// process-wide account state and the navigator's right pane.
SignOutSteps signOutSteps(std::shared_ptr<AppNavigator> navigator);

// The update check over the registered plug-ins, offered over `context`. They are looked up as the
// task runs: where one it uses is missing, the check says so in the log and offers nothing.
QCoro::Task<> checkForUpdate(QPointer<QWidget> context);
// The process-wide push handling over the registered plug-ins and the application's router.
PushNotificationService& pushNotificationService();

}  // namespace zelmo::di
