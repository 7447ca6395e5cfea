#pragma once

// Whether the desktop asks for high contrast, the one place the app reads it. Qt 6.4
// has no call for it, so it comes from what the desktop tells: a GTK_THEME naming a
// high-contrast theme, or the settings portal's "contrast" preference (GNOME's
// "high-contrast" key where that is what the portal offers); off where neither answers.
// Views that pick decorative colours (the member colour of a name) drop them while it
// is on. Tests set the value. UI thread only.

#include <QtGlobal>

#include <functional>
#include <optional>

class AccessibilitySettings {
public:
    static bool highContrast();

    // What the desktop said (none: unknown, read as off); listeners hear a change.
    static void setPlatformHighContrast(std::optional<bool> value);
    // Overrides the desktop while set (tests); none hands back to it.
    static void overrideHighContrast(std::optional<bool> value);

    // Listeners hear every change; the id removes them.
    static quint64 listen(std::function<void()> listener);
    static void unlisten(quint64 id);

    // Whether a GTK_THEME value names a high-contrast theme ("HighContrast",
    // "HighContrastInverse", "Adwaita:hc", ...).
    static bool isHighContrastThemeName(const QString &theme);
};
