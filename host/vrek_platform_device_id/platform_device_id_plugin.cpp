/*
 * Answers the platform version and a device identifier on one channel. The identifier goes from
 * file to checked text to keyed hash to grouped hex digits, and an empty text passes through
 * unchanged, so a computer without a readable id gets an empty answer.
 */
#include "vrek_platform_device_id/platform_device_id_plugin.h"

#include "desktop_font_list/desktop_font_list_plugin.h"

#include <QFile>
#include <QMessageAuthenticationCode>
#include <QRegularExpression>

namespace host {

namespace {
const QString kDeviceIdChannel = QStringLiteral("platform_device_id");
// Fixed application id: the key of the derivation. Changing it changes every
// device's identifier, so it never changes.
const QByteArray kApplicationId = QByteArrayLiteral("com.sorvantine.pc");

// Reads at most 256 bytes, trims the line end and accepts exactly 32 hex digits. Lowering the case
// matters because the hash is taken over the text: the same id in capitals would give another
// identifier.
QString readIdFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QString text = QString::fromLatin1(file.read(256)).trimmed();
    static const QRegularExpression valid(QStringLiteral("^[0-9a-fA-F]{32}$"));
    return valid.match(text).hasMatch() ? text.toLower() : QString();
}
} // namespace

void PlatformDeviceIdPlugin::registerWith(channel::ChannelRegistry &registry)
{
    registry.setHandler(kDeviceIdChannel, &PlatformDeviceIdPlugin::handle);
}

void PlatformDeviceIdPlugin::handle(const channel::MethodCall &call, const channel::Reply &reply)
{
    if (call.method == QLatin1String("getPlatformVersion"))
        reply.success(DesktopFontListPlugin::platformVersion());
    else if (call.method == QLatin1String("getDeviceId"))
        reply.success(deviceId());
    else
        reply.notImplemented();
}

QString PlatformDeviceIdPlugin::readMachineId(const QString &root)
{
    QString base = root;
    if (!base.endsWith(QLatin1Char('/'))) base += QLatin1Char('/');
    QString id = readIdFile(base + QStringLiteral("etc/machine-id"));
    // Also tried when the first file exists but does not hold a valid id.
    if (id.isEmpty()) id = readIdFile(base + QStringLiteral("var/lib/dbus/machine-id"));
    return id;
}

QString PlatformDeviceIdPlugin::deriveDeviceId(const QString &machineId)
{
    if (machineId.isEmpty()) return {};
    const QByteArray mac = QMessageAuthenticationCode::hash(machineId.toLatin1(), kApplicationId,
                                                            QCryptographicHash::Sha256);
    // Half of the 32-byte hash is kept: 16 bytes give 32 digits, which the groups of 8, 4, 4, 4
    // and 12 use up exactly.
    const QString hex = QString::fromLatin1(mac.left(16).toHex()).toUpper();
    return hex.mid(0, 8) + QLatin1Char('-') + hex.mid(8, 4) + QLatin1Char('-') + hex.mid(12, 4)
           + QLatin1Char('-') + hex.mid(16, 4) + QLatin1Char('-') + hex.mid(20, 12);
}

QString PlatformDeviceIdPlugin::deviceId(const QString &root)
{
    return deriveDeviceId(readMachineId(root));
}

} // namespace host
