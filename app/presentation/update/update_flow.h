#pragma once

#include "services/update/app_update_service.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

namespace zelmo {

// The update check after the first frame: asks the service for this run's offer in the UI
// language and, when there is one, runs the desktop flow. `context` is a widget of the window
// whose overlay host shows the snack bar and the dialog.
QCoro::Task<> offerUpdate(QPointer<AppUpdateService> service, QPointer<QWidget> context);

// "Downloading update <version>…" while the installer downloads, then the install dialog
// (dismissible unless the update is required). A download that fails says so and offers to try
// again or to skip the version.
QCoro::Task<> runDesktopFlow(QPointer<AppUpdateService> service, QPointer<QWidget> context, UpdateOffer offer);

}  // namespace zelmo
