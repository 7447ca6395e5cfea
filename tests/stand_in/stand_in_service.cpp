#include "stand_in/stand_in_service.h"

#include "stand_in/stand_in_control.h"
#include "stand_in/stand_in_media.h"

#include <QTcpServer>

namespace standin {

StandInService::StandInService(const Options &options)
{
    // On a failed port nothing below exists, so world() and relay() may be called only when
    // listening() is true.
    if (!listenOn(m_front, options.port) || !listenOn(m_storageFront, options.storagePort)) return;
    m_journal = std::make_unique<Journal>(options.journalPath);
    m_relay = std::make_unique<Relay>(m_front, m_inner.port(), *m_journal, options.secret);
    // An empty secret: the storage face checks no signatures.
    m_storageRelay = std::make_unique<Relay>(m_storageFront, m_storageInner.port(), *m_journal, QString());
    m_world = std::make_unique<World>(m_inner, m_front, m_storageInner, m_front.baseUrl(), options.secret, options.large);
    m_relay->rewrite = [this](const fake::Request &r, nlohmann::ordered_json &body) { m_world->decorate(r, body); };
    serveMedia(m_front, *m_relay);
    routeControls(m_front, *m_relay, *m_world);
    // Last: the front's prefix routes answer in the order they were added.
    m_relay->install();
    m_storageRelay->install();

    // The room channel's packets, journalled as "WS /chat <command>".
    QObject::connect(&m_channelWatch, &QTimer::timeout, &m_channelWatch, [this] { journalChannels(); });
    m_channelWatch.start(50);
}

bool StandInService::listenOn(fake::Service &service, quint16 port)
{
    // A fake::Service listens on a free port; a chosen one moves it there.
    if (port == 0) return true;
    // Only the first listener is moved; the loop returns on its first pass either way.
    for (QTcpServer *server : service.findChildren<QTcpServer *>()) {
        server->close();
        if (server->listen(QHostAddress::LocalHost, port)) return true;
        m_problem = QStringLiteral("port %1: %2").arg(port).arg(server->errorString());
        return false;
    }
    m_problem = QStringLiteral("port %1: the service has no listener").arg(port);
    return false;
}

void StandInService::journalChannels()
{
    for (const auto &channel : m_world->channels.channels()) {
        // A reference into the hash, so each packet is journalled once; a new channel starts at 0.
        qsizetype &count = m_seenPackets[channel->id];
        for (; count < channel->received.size(); ++count)
            m_journal->write("WS", QStringLiteral("/chat"), QString::number(channel->received.at(count).command));
    }
}

} // namespace standin
