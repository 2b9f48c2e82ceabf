#include "app_delegate.h"
#include "main_window.h"
#include "presentation/app_host_view.h"

#include <QTextStream>

int main(int argc, char** argv)
{
    zelmo::AppDelegate app(argc, argv);
    zelmo::MainWindow window(app.arguments());
    window.show();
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
