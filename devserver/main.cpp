// The stand-in server as a program:
// `devserver [--port N] [--seed FILE] [--data DIR [--reset]] [--history N] [--busy-account USER:CHATS:MESSAGES]
//  [--attack-seconds N] [--verbose]`.
#include "dev_server.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

// Settings go into the server before start. Extra messages and chats are added after it, once
// restoredSavedState can tell whether a kept state was loaded. The program returns 2 for a bad
// option value, 1 if the server cannot start, and otherwise the event loop's own code.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("devserver"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Local stand-in server for the Zelmo client"));
    parser.addHelpOption();
    QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Port on 127.0.0.1 (0 = any free port)."),
                            QStringLiteral("port"), QStringLiteral("8765"));
    QCommandLineOption seed(QStringLiteral("seed"), QStringLiteral("Seed JSON file."), QStringLiteral("file"),
                            zelmo::DevServer::defaultSeedFile());
    QCommandLineOption downloads(QStringLiteral("downloads"), QStringLiteral("Directory served under /downloads."),
                                 QStringLiteral("dir"));
    QCommandLineOption verbose(QStringLiteral("verbose"), QStringLiteral("Log every request."));
    QCommandLineOption history(QStringLiteral("history"),
                               QStringLiteral("Adds this many messages to chat 1 (a history to page through)."),
                               QStringLiteral("count"), QStringLiteral("0"));
    QCommandLineOption busy(QStringLiteral("busy-account"),
                            QStringLiteral("Gives a user this many more chats with this many messages each "
                                           "(e.g. 1:1000:10)."),
                            QStringLiteral("user:chats:messages"));
    QCommandLineOption data(QStringLiteral("data"),
                            QStringLiteral("Keeps the whole state in this folder, so a restart keeps it."),
                            QStringLiteral("dir"));
    QCommandLineOption reset(QStringLiteral("reset"), QStringLiteral("Starts again from the seed (with --data)."));
    QCommandLineOption attackSeconds(QStringLiteral("attack-seconds"),
                                     QStringLiteral("Seconds a defender has to answer an attack (default: a day)."),
                                     QStringLiteral("seconds"));
    parser.addOptions({port, seed, downloads, data, reset, verbose, history, busy, attackSeconds});
    // Ends the program by itself for --help and for unknown options, so the code below sees only
    // options declared above.
    parser.process(app);

    bool okPort = false;
    // toUInt refuses text, an empty value and negative numbers. The upper bound has to be checked
    // before the cast to quint16 further down: 65536 would become 0 there, which asks for any free
    // port.
    const uint portValue = parser.value(port).toUInt(&okPort);
    if (!okPort || portValue > 65535) {
        std::fprintf(stderr, "devserver: invalid port\n");
        return 2;
    }
    zelmo::DevServer server;
    server.setVerbose(parser.isSet(verbose));
    // Without the option the setter is not called and the server keeps its own default. Zero and
    // negative values are refused, so 1 is the shortest time.
    if (parser.isSet(attackSeconds)) {
        bool okSeconds = false;
        const qint64 seconds = parser.value(attackSeconds).toLongLong(&okSeconds);
        if (!okSeconds || seconds < 1) {
            std::fprintf(stderr, "devserver: invalid --attack-seconds\n");
            return 2;
        }
        server.setAttackSeconds(seconds);
    }
    // --reset is read only here, so it has no effect without --data.
    if (parser.isSet(data))
        server.setDataDir(parser.value(data), parser.isSet(reset));
    if (parser.isSet(downloads))
        server.setDownloadsDir(parser.value(downloads));
    if (!server.start(static_cast<quint16>(portValue), parser.value(seed))) {
        std::fprintf(stderr, "devserver: %s\n", qPrintable(server.lastError()));
        return 1;
    }
    // A kept state has its history already.
    if (const int count = parser.value(history).toInt(); count > 0 && !server.restoredSavedState())
        server.addHistory(1, count);
    // Skipped for a restored state for the same reason as the history above: the chats added by an
    // earlier run would be added again on each restart.
    if (parser.isSet(busy) && !server.restoredSavedState()) {
        const QStringList parts = parser.value(busy).split(QLatin1Char(':'));
        // The size check also guards parts[i] below. toLongLong overwrites ok each time, so the
        // loop has to test it before every step: "1:1000:10" gives 1, 1000 and 10, while "1:x:10"
        // stops after the second part with ok false.
        bool ok = parts.size() == 3;
        qint64 numbers[3] = {0, 0, 0};
        for (int i = 0; ok && i < 3; ++i)
            numbers[i] = parts[i].toLongLong(&ok);
        if (!ok || numbers[0] < 1 || numbers[1] < 0 || numbers[2] < 0 || numbers[1] * numbers[2] > 10'000'000) {
            std::fprintf(stderr, "devserver: invalid --busy-account (user:chats:messages)\n");
            return 2;
        }
        server.addBusyAccount(numbers[0], int(numbers[1]), int(numbers[2]));
    }
    if (parser.isSet(data))
        std::printf("devserver keeps its state in %s (--reset starts again from the seed)\n",
                    qPrintable(parser.value(data)));
    std::printf("devserver listening on %s\n", qPrintable(server.origin()));
    // Output to a pipe or a file is buffered in blocks. Without the flush, a script waiting for
    // this line could wait for as long as the server runs.
    std::fflush(stdout);
    return app.exec();
}
