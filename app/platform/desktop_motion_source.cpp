/*
 * Asks the desktop's settings portal over the session bus whether animations are enabled and hands
 * the inverted answer to MotionPreferences. The first read and the later change signals pass
 * through the same conversion, so an unusable value means "unknown" in both.
 */
#include "platform/desktop_motion_source.h"

#include "utils/motion_preferences.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QGuiApplication>

namespace {

const QString kMotionPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kMotionPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kMotionPortalInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kMotionNamespace = QStringLiteral("org.gnome.desktop.interface");
const QString kMotionKey = QStringLiteral("enable-animations");

// A portal value arrives wrapped in one or two variants.
QVariant motionPortalValue(QVariant value)
{
    while (value.userType() == qMetaTypeId<QDBusVariant>()) value = value.value<QDBusVariant>().variant();
    return value;
}

} // namespace

std::optional<bool> DesktopMotionSource::disableAnimationsFrom(const QVariant &enableAnimations)
{
    const QVariant value = motionPortalValue(enableAnimations);
    // Only a real boolean counts: true gives false, false gives true, and a number or text gives
    // no answer.
    if (value.userType() != QMetaType::Bool) return std::nullopt;
    return !value.toBool();
}

void DesktopMotionSource::start()
{
    static bool started = false;
    // A call made before the application object exists leaves the flag unset, so a later call can
    // still start. Once the flag is set, a missing bus is not tried again.
    if (started || !qGuiApp || QGuiApplication::platformName() == QLatin1String("offscreen")) return;
    started = true;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    auto *source = new DesktopMotionSource(qGuiApp);
    // Subscribing before the read means a change made while the read is under way is still heard.
    bus.connect(kMotionPortalService, kMotionPortalPath, kMotionPortalInterface, QStringLiteral("SettingChanged"),
                source, SLOT(onSettingChanged(QString, QString, QDBusVariant)));
    QDBusMessage call =
        QDBusMessage::createMethodCall(kMotionPortalService, kMotionPortalPath, kMotionPortalInterface, QStringLiteral("Read"));
    call << kMotionNamespace << kMotionKey;
    // The call is asynchronous with a limit of 2000 ms, so start-up never waits for the portal.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 2000), source);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [watcher] {
        watcher->deleteLater();
        const QDBusMessage reply = watcher->reply();
        // No portal, or no such key: the desktop's wish stays unknown.
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return;
        MotionPreferences::setPlatformDisableAnimations(disableAnimationsFrom(reply.arguments().constFirst()));
    });
}

void DesktopMotionSource::onSettingChanged(const QString &ns, const QString &key, const QDBusVariant &value)
{
    // The signal reports other settings too; only this one may touch the motion value.
    if (ns != kMotionNamespace || key != kMotionKey) return;
    MotionPreferences::setPlatformDisableAnimations(disableAnimationsFrom(QVariant::fromValue(value)));
}
