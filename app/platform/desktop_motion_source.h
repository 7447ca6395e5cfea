#pragma once

// Where the desktop's wish for less motion comes from: GNOME's "enable-animations"
// preference read through the settings portal once at start-up, and followed while the
// app runs. Its answer becomes MotionPreferences' platform value: false (animations off)
// asks for reduced motion, true does not, and no portal (or no answer) leaves it unknown.
// The stored setting still overrides it. Nothing is asked on the offscreen platform.

#include <QDBusVariant>
#include <QObject>
#include <QVariant>

#include <optional>

class DesktopMotionSource : public QObject {
    Q_OBJECT

public:
    // Asks the portal and subscribes to its changes (once per process).
    static void start();
    // What an "enable-animations" value means for disabling animations.
    static std::optional<bool> disableAnimationsFrom(const QVariant &enableAnimations);

private Q_SLOTS:
    void onSettingChanged(const QString &ns, const QString &key, const QDBusVariant &value);

private:
    using QObject::QObject;
};
