/*
 * Writes a bus configuration into the test root, runs the daemon as a child process and takes the
 * address from its standard output. Every early return leaves the address empty, so check it
 * before connecting.
 */
#include "private_bus.h"

#include "test_env.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace testenv {

PrivateBus::PrivateBus()
{
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (daemon.isEmpty()) return;
    const QString config = testRoot() + QStringLiteral("/bus.conf");
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly)) return;
    // With tmpdir the daemon picks its own socket name in that folder, so buses running side by
    // side do not collide.
    file.write(QStringLiteral(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)")
                   .arg(QDir::tempPath())
                   .toUtf8());
    file.close();
    // Without --nofork the daemon could detach, and the destructor's kill() would miss it.
    m_process.start(daemon, {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                             QStringLiteral("--print-address=1")});
    // The daemon prints its address once it listens.
    if (!m_process.waitForStarted(10000)) return;
    waitUntil([this] { return m_process.canReadLine(); }, 10000);
    address = QString::fromUtf8(m_process.readLine()).trimmed();
}

PrivateBus::~PrivateBus()
{
    m_process.kill();
    // Reaps the killed child before QProcess is destroyed.
    m_process.waitForFinished(5000);
}

} // namespace testenv
