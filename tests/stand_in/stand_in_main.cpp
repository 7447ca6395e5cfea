// The stand-in service: the fake service as a program, for running the real program
// against a believable world on this machine.
//
//   stand_in_service [--port N] [--storage-port N] [--secret TEXT] [--journal FILE] [--large]
//
// Its first line names the API address, its second the picture storage's.

#include "stand_in/stand_in_service.h"

#include <QCommandLineParser>
#include <QGuiApplication>

#include <csignal>
#include <cstdio>

// Turns the command line into Options, starts the service and runs the event loop until quit. It
// returns 2 when the service could not listen, otherwise the exit code of the loop.
int main(int argc, char **argv)
{
    // Pictures are drawn without a screen.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The platform plugin is chosen in this constructor, so the variable has to be set before it.
    // The application must also exist before the service, which draws its pictures with Qt.
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("stand_in_service"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The stand-in service on 127.0.0.1"));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("API port (0: a free one)"), QStringLiteral("port"), QStringLiteral("0"));
    const QCommandLineOption storageOption(QStringLiteral("storage-port"), QStringLiteral("picture storage port (0: a free one)"),
                                           QStringLiteral("port"), QStringLiteral("0"));
    const QCommandLineOption secretOption(QStringLiteral("secret"), QStringLiteral("request-signing secret (empty: not checked)"),
                                          QStringLiteral("text"));
    const QCommandLineOption journalOption(QStringLiteral("journal"), QStringLiteral("request journal file (default: stdout)"),
                                           QStringLiteral("file"));
    const QCommandLineOption largeOption(QStringLiteral("large"),
                                         QStringLiteral("a larger world for the stall bench: 200 posts, one with 500 comments, a room chat of 1,000 lines"));
    parser.addOptions({portOption, storageOption, secretOption, journalOption, largeOption});
    // Ends the program itself for --help or an unknown option, so the code below sees only
    // arguments that parsed.
    parser.process(app);

    std::signal(SIGTERM, [](int) { QCoreApplication::quit(); });
    std::signal(SIGINT, [](int) { QCoreApplication::quit(); });

    standin::Options options;
    // Text that is not a number becomes 0, which asks for a free port. The cast keeps the low 16
    // bits, so 65536 also becomes 0.
    options.port = quint16(parser.value(portOption).toUInt());
    options.storagePort = quint16(parser.value(storageOption).toUInt());
    options.secret = parser.value(secretOption);
    options.journalPath = parser.value(journalOption);
    options.large = parser.isSet(largeOption);
    standin::StandInService service(options);
    // Tested before the addresses are printed, so a reader of stdout gets no address from a
    // service that failed to start.
    if (!service.listening()) {
        std::fprintf(stderr, "stand_in_service: %s\n", qPrintable(service.problem()));
        return 2;
    }

    std::printf("stand_in_service listening on %s\n", qPrintable(service.baseUrl()));
    std::printf("stand_in_service storage on %s\n", qPrintable(service.storageUrl()));
    // When stdout is a pipe it is buffered in full. Without the flush a waiting reader might not
    // see the addresses while exec() runs.
    std::fflush(stdout);
    return app.exec();
}
