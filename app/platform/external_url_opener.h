#pragma once

// The one way an address leaves the application for the system (browser, mail program,
// media player). Callers decide which schemes they allow before they ask; this only asks
// the desktop and reports whether it accepted. Tests put a fake in its place.

#include <QUrl>

#include <functional>

class ExternalUrlOpener {
public:
    using Opener = std::function<bool(const QUrl &)>;

    // Hands `url` to the desktop (QDesktopServices, or the fake); false when it refused.
    static bool open(const QUrl &url);
    // Replaces the desktop (an empty function restores it).
    static void setOpener(Opener opener);
};
