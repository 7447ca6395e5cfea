#pragma once

// Keeps the display awake while the author wants it ("屏幕常亮").
//
// On this platform the desktop offers that over D-Bus: the desktop portal's Inhibit
// (flag "idle"), or else the older org.freedesktop.ScreenSaver interface. The service
// asks the portal first and falls back to the screen saver; the inhibition lasts until
// it is switched off (or the process ends, which the desktop notices on its own).
// Without a session bus, or when neither interface answers, switching on does nothing
// but leave one log line: the display then follows the desktop's own idle settings.
//
// Calls never block: replies arrive on the event loop, and a switch that changes while
// a request is under way is honoured once the reply is in. UI thread only.

#include <QString>

#include <memory>

class KeepAwakeService {
public:
    enum class Backend { none, portal, screenSaver };

    // The process-wide service on the session bus, created on first use.
    static KeepAwakeService &instance();

    // A service on the bus at `busAddress` (a private bus in tests); an empty address
    // means the session bus.
    explicit KeepAwakeService(const QString &busAddress = {});
    ~KeepAwakeService();
    KeepAwakeService(const KeepAwakeService &) = delete;
    KeepAwakeService &operator=(const KeepAwakeService &) = delete;

    // What the author asked for; the inhibition follows it as soon as the desktop answers.
    void setEnabled(bool enabled);
    bool isEnabled() const;

    // Whether an inhibition is in force now, and through which interface.
    bool isHeld() const;
    Backend backend() const;
    // A request to the desktop is waiting for its reply.
    bool isPending() const;

    // The reason the desktop may show next to the inhibition.
    static QString reason();

private:
    struct Private;
    std::shared_ptr<Private> d;
};
