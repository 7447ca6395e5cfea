/*
 * Answers whether high contrast is on from three sources in order: an override, a platform value
 * already known, and a one-time detection that reads GTK_THEME and then asks the desktop settings
 * portal over D-Bus. All of it shares one process-wide state struct. The portal replies arrive
 * later on the event loop and go through setPlatformHighContrast, which calls the listeners. A
 * view should therefore both read the value and listen, because the first read can return off
 * before a reply turns it on.
 */
#include "platform/accessibility_settings.h"

#include "core/singletons.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QString>

#include <map>
#include <vector>

namespace {

// An empty platform value means nothing has been learned yet and reads as off, while an empty
// override means the platform value decides. The map is ordered by id, so listeners run in the
// order they registered.
struct AccessibilitySettingsState {
    std::optional<bool> platform;
    std::optional<bool> override;
    bool detected = false;
    std::map<quint64, std::function<void()>> listeners;
    quint64 nextId = 0;
};

// A function-local static is built on first use, so the state exists whichever static initializer
// or caller reaches it first.
AccessibilitySettingsState &accessibilitySettingsState()
{
    static AccessibilitySettingsState state;
    return state;
}

// A reset replaces the whole state: listeners are dropped, detection may run again and ids restart
// at 1.
const bool kAccessibilitySettingsReset =
    core::registerSingletonReset([] { accessibilitySettingsState() = AccessibilitySettingsState{}; });

void notifyAccessibilityListeners()
{
    // A listener may remove itself or others: walk a copy of the ids.
    std::vector<quint64> ids;
    for (const auto &entry : accessibilitySettingsState().listeners) ids.push_back(entry.first);
    // Listeners added during the walk are not called in this round, because their ids are not in
    // the copy.
    for (quint64 id : ids) {
        const auto &listeners = accessibilitySettingsState().listeners;
        const auto it = listeners.find(id);
        if (it == listeners.end()) continue;
        // The function is copied out of the map so that a listener calling unlisten() on itself
        // does not destroy the callable it is running in.
        const std::function<void()> listener = it->second;
        if (listener) listener();
    }
}

// A portal value arrives wrapped in one or two variants.
QVariant unwrapPortalValue(QVariant value)
{
    // Each pass removes one layer, so a variant holding a variant holding 1 takes two passes. A
    // value that is not wrapped comes back unchanged.
    while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

// Asks the settings portal without waiting; the answer, when one comes, is the platform
// value. Nothing is asked on the offscreen platform (no desktop behind it).
void askPortalForHighContrast(const QString &ns, const QString &key, std::function<std::optional<bool>(const QVariant &)> read)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.portal.Desktop"),
                                                       QStringLiteral("/org/freedesktop/portal/desktop"),
                                                       QStringLiteral("org.freedesktop.portal.Settings"),
                                                       QStringLiteral("Read"));
    call << ns << key;
    // The call gives up after 2000 ms and then finishes with an error reply, which the handler
    // ignores. The application owns the watcher until the handler schedules its deletion.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 2000), qGuiApp);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [watcher, read] {
        watcher->deleteLater();
        const QDBusMessage reply = watcher->reply();
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return;
        const std::optional<bool> on = read(unwrapPortalValue(reply.arguments().constFirst()));
        // Either key saying "on" turns it on; a later "off" does not undo the other's "on".
        if (on && (*on || !accessibilitySettingsState().platform.value_or(false)))
            AccessibilitySettings::setPlatformHighContrast(on);
    });
}

// Runs its body once per state. The theme name is written straight into the state without calling
// listeners, since highContrast() reads it right after this returns.
void detectPlatformHighContrast()
{
    AccessibilitySettingsState &s = accessibilitySettingsState();
    if (s.detected) return;
    s.detected = true;
    if (AccessibilitySettings::isHighContrastThemeName(qEnvironmentVariable("GTK_THEME"))) s.platform = true;
    if (!qGuiApp || QGuiApplication::platformName() == QLatin1String("offscreen")) return;
    askPortalForHighContrast(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("contrast"),
                             [](const QVariant &v) -> std::optional<bool> {
                                 // A reply that is not a number counts as no answer and leaves the
                                 // platform value alone. 1 gives on; 0 and other numbers give off.
                                 bool ok = false;
                                 const uint value = v.toUInt(&ok);
                                 if (!ok) return std::nullopt;
                                 return value == 1; // 0: no preference, 1: higher contrast
                             });
    askPortalForHighContrast(QStringLiteral("org.gnome.desktop.a11y.interface"), QStringLiteral("high-contrast"),
                             [](const QVariant &v) -> std::optional<bool> {
                                 // Only a real boolean is accepted, so a string or number that Qt
                                 // could convert is treated as no answer.
                                 if (v.userType() != QMetaType::Bool) return std::nullopt;
                                 return v.toBool();
                             });
}

} // namespace

bool AccessibilitySettings::highContrast()
{
    Q_UNUSED(kAccessibilitySettingsReset);
    AccessibilitySettingsState &s = accessibilitySettingsState();
    // The override is tested before detection, so while it is set a read neither looks at the
    // environment nor contacts the portal.
    if (s.override) return *s.override;
    detectPlatformHighContrast();
    return s.platform.value_or(false);
}

void AccessibilitySettings::setPlatformHighContrast(std::optional<bool> value)
{
    AccessibilitySettingsState &s = accessibilitySettingsState();
    // Marks detection as done, so a later first read does not put the theme or portal result over
    // a value set here.
    s.detected = true;
    // None and false are different values here: going from none to false calls the listeners
    // although highContrast() returns false both times.
    if (s.platform == value) return;
    s.platform = value;
    notifyAccessibilityListeners();
}

void AccessibilitySettings::overrideHighContrast(std::optional<bool> value)
{
    AccessibilitySettingsState &s = accessibilitySettingsState();
    if (s.override == value) return;
    s.override = value;
    notifyAccessibilityListeners();
}

quint64 AccessibilitySettings::listen(std::function<void()> listener)
{
    AccessibilitySettingsState &s = accessibilitySettingsState();
    // Incremented before use, so the first id is 1 and a caller can keep 0 for "not listening".
    const quint64 id = ++s.nextId;
    s.listeners.emplace(id, std::move(listener));
    return id;
}

void AccessibilitySettings::unlisten(quint64 id)
{
    accessibilitySettingsState().listeners.erase(id);
}

bool AccessibilitySettings::isHighContrastThemeName(const QString &theme)
{
    // Matching ignores case and outer spaces: "Adwaita:hc" matches by its ending and
    // "HighContrastInverse" by what it contains, while "Adwaita:dark" matches nothing.
    const QString name = theme.trimmed().toLower();
    if (name.isEmpty()) return false;
    return name.contains(QLatin1String("highcontrast")) || name.contains(QLatin1String("high-contrast"))
        || name.endsWith(QLatin1String(":hc")) || name.endsWith(QLatin1String("-hc"));
}
