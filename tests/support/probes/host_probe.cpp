// Prints what the host answers for the device identifier, so tests can compare it
// across processes.
#include "vrek_platform_device_id/platform_device_id_plugin.h"

#include <cstdio>

int main(int argc, char **argv)
{
    const QString root = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/");
    std::printf("%s\n", host::PlatformDeviceIdPlugin::deviceId(root).toLatin1().constData());
    return 0;
}
