#pragma once

// The one app-wide answer to "should motion be reduced" and "is accessible navigation
// on": views ask it before animating. Disabling animations comes from the setting
// "disableAnimations" when the author stored one, else from what the desktop was
// detected to prefer (false where it cannot be read); accessible navigation is whether
// an assistive technology is attached. Tests inject both. Changes are announced to the
// listeners in the order they subscribed.

#include <QtGlobal>

#include <functional>
#include <map>
#include <optional>

class MotionPreferences {
public:
    static constexpr const char *kDisableAnimationsKey = "disableAnimations";

    static bool disableAnimations();
    static bool accessibleNavigation();

    // What the desktop prefers, as detected at start-up (none: unknown, read as false).
    static void setPlatformDisableAnimations(std::optional<bool> value);
    // Test injection: overrides everything while set; none hands back to the sources.
    static void overrideDisableAnimations(std::optional<bool> value);
    static void overrideAccessibleNavigation(std::optional<bool> value);

    // Listeners hear every change of either value; the id removes them.
    static quint64 listen(std::function<void()> listener);
    static void unlisten(quint64 id);
    // Re-reads the sources and tells the listeners (after the setting was written).
    static void notifyChanged();
};
