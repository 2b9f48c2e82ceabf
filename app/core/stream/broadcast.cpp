/*
 * Non-template half of Broadcast: queues deliveries on the application object and logs listener
 * exceptions.
 */
#include "core/stream/broadcast.h"

#include <QThread>

namespace zelmo::detail {

void postToEventLoop(std::function<void()> call)
{
    QCoreApplication* app = QCoreApplication::instance();
    Q_ASSERT_X(app, "Broadcast", "needs a running application object");
    if (!app)
        return;
    // Queued, so the call cannot run inside publish() itself.
    QMetaObject::invokeMethod(app, std::move(call), Qt::QueuedConnection);
}

void logListenerFailure(const char* what)
{
    qWarning() << "Broadcast listener threw:" << what;
}

}  // namespace zelmo::detail
