#include "main_window.h"

#include "app_delegate.h"
#include "core/platform/plugin_registry.h"
#include "texts/l10n/app_localizations.h"
#include "presentation/app_host_view.h"
#include "presentation/di/startup_steps.h"
#include "register_plugins.h"

#include <QEvent>
#include <QMenuBar>
#include <QScreen>

namespace zelmo {

MainWindow::MainWindow(const QStringList& arguments, QWidget* parent) : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Zelmo"));
    setObjectName(QStringLiteral("mainWindow"));
    // The usual size, or less on a small screen so the whole window, frame included, is reachable.
    const QSize preferred(1100, 760);
    const QRect available = screen() ? screen()->availableGeometry() : QRect();
    resize(available.isEmpty() ? preferred : preferred.boundedTo(available.size() * 0.95));
    awake(arguments);
}

void MainWindow::awake(const QStringList& arguments)
{
    // The stored sign-in is asked for first: the keychain answers from another process while
    // the window is built. The root view starts the application on the event loop.
    registerPlugins(PluginRegistry::instance(), arguments);
    readSignInAhead();
    m_hostView = new AppHostView(this);
    const QRect frame = geometry();
    setCentralWidget(m_hostView);
    setGeometry(frame);
    update();

    m_help = menuBar()->addMenu(QString());
    m_about = m_help->addAction(QString());
    m_about->setMenuRole(QAction::AboutRole);
    connect(m_about, &QAction::triggered, this, [] {
        if (auto* app = qobject_cast<AppDelegate*>(QCoreApplication::instance()))
            app->showAboutPanel();
    });
    retranslate();
}

void MainWindow::retranslate()
{
    // The menu follows the chosen language like every screen below it.
    const AppLocalizations l10n = AppLocalizations::current();
    m_help->setTitle(l10n.helpMenu());
    m_about->setText(l10n.aboutApp());
}

void MainWindow::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange && m_help)
        retranslate();
    QMainWindow::changeEvent(event);
}

}  // namespace zelmo
