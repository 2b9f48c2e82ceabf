#include "app_delegate.h"
#include "core/config/app_config.h"
#include "core/errors/log_categories.h"
#include "core/platform/app_links.h"
#include "core/platform/plugin_registry.h"
#include "link_forwarder.h"
#include "main_window.h"
#include "presentation/app_host_view.h"
#include "stall_probe.h"
#include "start_refusal.h"

#include <QTextStream>

#include <sys/stat.h>

int main(int argc, char** argv)
{
    // Everything the client writes (store, preferences, caches, saved files) is the user's alone.
    ::umask(077);
    // The first start-up line: the later ones' process times count from here.
    qCDebug(zelmo::lcStartup) << "process started";
    zelmo::AppDelegate app(argc, argv);
    if (const auto refusal = zelmo::AppConfig::serverOriginRefusal()) {
        QTextStream(stderr) << "Zelmo will not start: " << refusal->text << Qt::endl;
        zelmo::showStartRefusal(*refusal, zelmo::AppConfig::serverOrigin(),
                                app.arguments().contains(QStringLiteral("--exit-after-start")));
        return 1;
    }
    // One client per user and store: a second start hands its link (if any) to the running
    // client, which comes to the front, and ends.
    zelmo::LinkForwarder forwarder;
    const QString link = zelmo::LinkForwarder::linkInArguments(app.arguments()).value_or(QString());
    if (forwarder.forwardToRunningClient(link))
        return 0;
    zelmo::MainWindow window(app.arguments());
    zelmo::startStallProbeIfAsked(&window);
    forwarder.listen([&window](const QString& handedOver) {
        if (!handedOver.isEmpty()) {
            if (auto links = zelmo::PluginRegistry::instance().find<zelmo::AppLinks>())
                links->links().publish(handedOver);
        }
        if (window.isMinimized())
            window.showNormal();
        window.raise();
        window.activateWindow();
    });
    window.show();
    qCDebug(zelmo::lcStartup) << "window shown";
    // For the start-up smoke check: close the window once the application has started, which
    // must end the process through the last-window-closed rule.
    if (app.arguments().contains(QStringLiteral("--exit-after-start"))) {
        QObject::connect(window.hostView(), &zelmo::AppHostView::started, &window, [&window] {
            QTextStream(stdout) << "Zelmo window shown: " << window.windowTitle() << Qt::endl;
            window.close();
        });
        QObject::connect(window.hostView(), &zelmo::AppHostView::startFailure, &window, [&window] { window.close(); });
    }
    const int code = app.exec();
    // A client that could not open its store has not run: report it to whoever started it.
    return window.hostView()->startFailed() ? 1 : code;
}
