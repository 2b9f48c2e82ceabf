#include "main_window.h"

#include "app_delegate.h"
#include "core/platform/plugin_registry.h"
#include "presentation/app_host_view.h"
#include "register_plugins.h"

#include <QMenuBar>

namespace zelmo {

MainWindow::MainWindow(const QStringList& arguments, QWidget* parent) : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Zelmo"));
    setObjectName(QStringLiteral("mainWindow"));
    resize(1100, 760);
    awake(arguments);
}

void MainWindow::awake(const QStringList& arguments)
{
    // The root view starts the application on the event loop, after the plug-ins below exist.
    m_hostView = new AppHostView(this);
    const QRect frame = geometry();
    setCentralWidget(m_hostView);
    setGeometry(frame);
    update();
    registerPlugins(PluginRegistry::instance(), arguments);

    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    QAction* about = help->addAction(QStringLiteral("About Zelmo"));
    about->setMenuRole(QAction::AboutRole);
    connect(about, &QAction::triggered, this, [] {
        if (auto* app = qobject_cast<AppDelegate*>(QCoreApplication::instance()))
            app->showAboutPanel();
    });
}

}  // namespace zelmo
