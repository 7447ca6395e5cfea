#pragma once

// The whole stand-in on this event loop: the public API face, the inner service with
// the builders' routes, the picture storage host (its own face and inner service), the
// journal, the world, the media and the control routes. The program holds one; the
// tests of the stand-in hold their own.

#include "stand_in/stand_in_relay.h"
#include "stand_in/stand_in_world.h"

#include <QHash>
#include <QTimer>

#include <memory>

namespace standin {

struct Options {
    quint16 port = 0;        // 0: a free one
    quint16 storagePort = 0; // 0: a free one
    QString secret;          // empty: signatures are not checked
    QString journalPath;     // empty: stdout
    bool large = false;      // the stall bench's sizes
};

class StandInService {
public:
    explicit StandInService(const Options &options);

    // False when a chosen port could not be taken (`problem` says why).
    bool listening() const { return m_problem.isEmpty(); }
    const QString &problem() const { return m_problem; }

    QString baseUrl() const { return m_front.baseUrl(); }
    QString storageUrl() const { return m_storageFront.baseUrl(); }
    World &world() { return *m_world; }
    Relay &relay() { return *m_relay; }

private:
    bool listenOn(fake::Service &service, quint16 port);
    void journalChannels();

    QString m_problem;
    fake::Service m_front;
    fake::Service m_inner;
    fake::Service m_storageFront;
    fake::Service m_storageInner;
    std::unique_ptr<Journal> m_journal;
    std::unique_ptr<Relay> m_relay;
    std::unique_ptr<Relay> m_storageRelay;
    std::unique_ptr<World> m_world;
    QHash<int, qsizetype> m_seenPackets;
    QTimer m_channelWatch;
};

} // namespace standin
