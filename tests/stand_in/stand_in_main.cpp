// The stand-in service: the fake service as a program, for running the real program
// against a believable world on this machine.
//
//   stand_in_service [--port N] [--storage-port N] [--secret TEXT] [--journal FILE] [--large]
//
// Its first line names the API address, its second the picture storage's.

#include "stand_in/stand_in_control.h"
#include "stand_in/stand_in_media.h"
#include "stand_in/stand_in_relay.h"
#include "stand_in/stand_in_world.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QTcpServer>
#include <QTimer>

#include <csignal>
#include <cstdio>

namespace {

// Moves a fake::Service (which listens on a free port) to a chosen one, when asked.
bool listenOn(fake::Service &service, quint16 port)
{
    if (port == 0) return true;
    for (QTcpServer *server : service.findChildren<QTcpServer *>()) {
        server->close();
        if (!server->listen(QHostAddress::LocalHost, port)) {
            std::fprintf(stderr, "stand_in_service: port %u: %s\n", port, qPrintable(server->errorString()));
            return false;
        }
        return true;
    }
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    // Pictures are drawn without a screen.
    qputenv("QT_QPA_PLATFORM", "offscreen");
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
    parser.process(app);

    std::signal(SIGTERM, [](int) { QCoreApplication::quit(); });
    std::signal(SIGINT, [](int) { QCoreApplication::quit(); });

    fake::Service front;
    fake::Service inner;
    fake::Service storageFront;
    fake::Service storageInner;
    if (!listenOn(front, quint16(parser.value(portOption).toUInt()))
        || !listenOn(storageFront, quint16(parser.value(storageOption).toUInt())))
        return 2;

    const QString secret = parser.value(secretOption);
    standin::Journal journal(parser.value(journalOption));
    standin::Relay relay(front, inner.port(), journal, secret);
    standin::Relay storageRelay(storageFront, storageInner.port(), journal, QString());
    standin::World world(inner, front, storageInner, front.baseUrl(), secret, parser.isSet(largeOption));
    relay.rewrite = [&world](const fake::Request &r, nlohmann::ordered_json &body) { world.decorate(r, body); };
    standin::serveMedia(front, relay);
    standin::routeControls(front, relay, world);
    relay.install();
    storageRelay.install();

    // The room channel's packets, journalled as "WS <command> /chat <channel>".
    QHash<int, qsizetype> seen;
    QTimer channelWatch;
    QObject::connect(&channelWatch, &QTimer::timeout, &channelWatch, [&world, &journal, &seen] {
        for (const auto &channel : world.channels.channels()) {
            qsizetype &count = seen[channel->id];
            for (; count < channel->received.size(); ++count)
                journal.write("WS", QStringLiteral("/chat"), QString::number(channel->received.at(count).command));
        }
    });
    channelWatch.start(50);

    std::printf("stand_in_service listening on %s\n", qPrintable(front.baseUrl()));
    std::printf("stand_in_service storage on %s\n", qPrintable(storageFront.baseUrl()));
    std::fflush(stdout);
    return app.exec();
}
