#pragma once

// `platform_device_id`: a stable identifier of this computer. It is derived from the
// machine id with an application-specific keyed hash, so the raw machine id never
// leaves the machine, and it is read from files, never through a shell.

#include "channel/method_channel.h"

#include <QString>

namespace host {

class PlatformDeviceIdPlugin {
public:
    static void registerWith(channel::ChannelRegistry &registry);
    static void handle(const channel::MethodCall &call, const channel::Reply &reply);

    // The machine id under `root` (etc/machine-id, then var/lib/dbus/machine-id);
    // empty when neither holds one.
    static QString readMachineId(const QString &root = QStringLiteral("/"));
    // HMAC-SHA256 of the machine id keyed with the application id, written as an
    // upper-case 8-4-4-4-12 text; empty for an empty machine id.
    static QString deriveDeviceId(const QString &machineId);
    // The answer of "getDeviceId": derived from the machine id under `root`, or "".
    static QString deviceId(const QString &root = QStringLiteral("/"));
};

} // namespace host
