/*
 * Sets the application's names, version and quit rule at construction, sends event delivery
 * through a failure guard and opens the About panel.
 */
#include "app_delegate.h"

#include "about_panel.h"
#include "core/config/app_config.h"
#include "core/errors/event_failure_guard.h"

namespace zelmo {

AppDelegate::AppDelegate(int& argc, char** argv) : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("Zelmo"));
    setOrganizationName(QStringLiteral("Zelmo"));
    setApplicationVersion(AppConfig::version());
    setDesktopFileName(QStringLiteral("zelmo"));
    setQuitOnLastWindowClosed(shouldTerminateAfterLastWindowClosed());
}

bool AppDelegate::notify(QObject* receiver, QEvent* event)
{
    return deliverLoggingFailures([&] { return QApplication::notify(receiver, event); }, receiver, event);
}

void AppDelegate::showAboutPanel()
{
    // activeWindow() is null while no window of this application has the focus; the panel then
    // gets a null parent.
    AboutPanel::open(activeWindow());
}

}  // namespace zelmo
