#include "main_window.h"

#include "app_delegate.h"
#include "core/platform/plugin_registry.h"
#include "texts/l10n/app_localizations.h"
#include "presentation/app_host_view.h"
#include "presentation/di/startup_steps.h"
#include "register_plugins.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMenuBar>
#include <QScreen>

#include <utility>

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
    // Alt pressed and let go alone opens the menu, as the desktop's other windows do.
    QCoreApplication::instance()->installEventFilter(this);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
        m_altAlone = static_cast<QKeyEvent*>(event)->key() == Qt::Key_Alt &&
                     (static_cast<QKeyEvent*>(event)->modifiers() & ~Qt::AltModifier) == Qt::NoModifier;
        break;
    case QEvent::KeyRelease:
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Alt && std::exchange(m_altAlone, false) &&
            isActiveWindow() && !QApplication::activePopupWidget() && !QApplication::activeModalWidget()) {
            menuBar()->setActiveAction(m_help->menuAction());
            return true;
        }
        break;
    case QEvent::MouseButtonPress:
    case QEvent::FocusOut: m_altAlone = false; break;
    default: break;
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::retranslate()
{
    // The menu follows the chosen language like every screen below it.
    const AppLocalizations l10n = AppLocalizations::current();
    // Alt and the first letter open it (an ampersand of the text itself stays a character). A
    // letter that joins the next (Arabic) is not underlined: the mark would split the word's
    // shaping; there Alt alone opens the menu.
    const QString title = QString(l10n.helpMenu()).replace(QLatin1Char('&'), QStringLiteral("&&"));
    const QChar::JoiningType joining = title.isEmpty() ? QChar::Joining_None : title.front().joiningType();
    const bool joins =
        joining == QChar::Joining_Dual || joining == QChar::Joining_Left || joining == QChar::Joining_Causing;
    m_help->setTitle(joins ? title : QLatin1Char('&') + title);
    m_about->setText(l10n.aboutApp());
}

void MainWindow::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange && m_help)
        retranslate();
    QMainWindow::changeEvent(event);
}

}  // namespace zelmo
