/*
 * Sets up a Qt process that needs no display, turns raw input into Qt values, pumps the event loop
 * and ends the run on a broken property. Once set-up has installed the message handler, a Qt log
 * line can itself end the run, since the handler shares the abort path with the targets' checks.
 */
#include "support/fuzz_support.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace zelmo::fuzz {

namespace {

void quietHandler(QtMsgType, const QMessageLogContext&, const QString& message)
{
    // nlohmann's exceptions name themselves "[json.exception...]": one reaching a log line was
    // raised by a reader that should have checked the value's kind first.
    if (message.contains(QLatin1String("[json.exception")))
        fail("a JSON library exception escaped a reader", message);
}

}  // namespace

void initProcess()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    qputenv("TZ", "Australia/Lord_Howe");
    // Makes the C library take up the TZ set above.
    tzset();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "zelmo-fuzz";
    static char* argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);  // lives as long as the process
    qInstallMessageHandler(&quietHandler);
}

QByteArray bytes(const uint8_t* data, size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

QString text(const uint8_t* data, size_t size)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
}

void drainEvents(int rounds)
{
    for (int i = 0; i < rounds; ++i) {
        // processEvents alone does not deliver deferred deletes when called outside a running
        // event loop, so objects released with deleteLater() would pile up across inputs.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

void fail(const char* what, const QString& detail)
{
    std::fprintf(stderr, "\n==zelmo-fuzz== property broken: %s\n", what);
    if (!detail.isEmpty())
        std::fprintf(stderr, "==zelmo-fuzz== %s\n", detail.left(2000).toUtf8().constData());
    std::fflush(stderr);
    std::abort();
}

}  // namespace zelmo::fuzz
