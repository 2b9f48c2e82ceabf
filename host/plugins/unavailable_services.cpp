/*
 * Holds the bodies of the services that do a little work: errors become log warnings, shared text
 * goes to the clipboard, and the command line is searched for a link.
 */
#include "unavailable_services.h"

#include "core/errors/app_exception.h"

#include <QClipboard>
#include <QDebug>
#include <QGuiApplication>

namespace zelmo {

void LogCrashReporting::recordError(const QString& description)
{
    qWarning().noquote() << "Unhandled error:" << description;
}

QCoro::Task<> ClipboardShareSheet::share(QString text, QString subject)
{
    Q_UNUSED(subject);
    if (auto* clipboard = QGuiApplication::clipboard())
        clipboard->setText(text);
    co_return;
}

CommandLineAppLinks::CommandLineAppLinks(const QStringList& arguments)
{
    // Index 0 is by convention the program itself. The first link wins; without one m_initial
    // stays empty.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (isLinkText(arguments.at(i))) {
            m_initial = arguments.at(i);
            break;
        }
    }
}

}  // namespace zelmo
