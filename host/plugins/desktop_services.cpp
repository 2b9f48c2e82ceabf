/*
 * Hands URLs, local files and file picking to Qt's desktop facilities; each coroutine does its
 * work without suspending.
 */
#include "desktop_services.h"

#include <QDesktopServices>
#include <QFileDialog>

namespace zelmo {

QCoro::Task<bool> DesktopUrlLauncher::launch(QUrl url)
{
    co_return QDesktopServices::openUrl(url);
}

QCoro::Task<bool> DesktopProcessLauncher::openFile(QString path)
{
    co_return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

QCoro::Task<std::optional<QString>> DialogFileSelector::openFile(QStringList filters)
{
    // Filters such as "Images (*.png)" and "All (*)" become "Images (*.png);;All (*)", the form
    // QFileDialog splits again.
    const QString path =
        QFileDialog::getOpenFileName(nullptr, QString(), QString(), filters.join(QStringLiteral(";;")));
    // Cancelling the dialog gives an empty path.
    if (path.isEmpty())
        co_return std::nullopt;
    co_return path;
}

}  // namespace zelmo
