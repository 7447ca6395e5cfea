#pragma once

// The desktop hot key service: registers a shortcut under its identifier with a
// handler for key-down, unregisters one by identifier or all, and lists what is
// registered.
//
// "system" shortcuts on X11 are passive key grabs on the root window (one per
// NumLock/CapsLock variant), so they arrive whatever window has focus; a grab the X
// server refuses (another program holds the combination) fails the registration.
// "inapp" shortcuts, shortcuts registered for the window only (registerWindowHotKey),
// and every shortcut where no X server is reachable (Wayland, the offscreen platform),
// are recognised among the application's own key events.
//
// A grab takes the key from everything else, the input method included: it sees the
// modifiers go down and up without the key between them, which for Shift alone is its
// switch between Chinese and Latin input. So only a shortcut that must work while
// another program has the focus is grabbed; keys that act inside the window (undo,
// redo, find, save) are the window's own.
//
// Handlers run on the UI thread on a later turn of the event loop, never inside the
// key event. A grab lives as long as the X connection: a process that ends, however it
// ends, leaves none behind.

#include "platform/hot_key_record.h"

#include <QCoro/QCoroTask>
#include <QList>

#include <functional>
#include <memory>
#include <stdexcept>

class HotKeyError : public std::runtime_error {
public:
    explicit HotKeyError(const QString &message) : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

class HotKeyService {
public:
    using Handler = std::function<void(const HotKeyRecord &pressed)>;

    virtual ~HotKeyService() = default;
    // Replaces a registration with the same identifier.
    virtual QCoro::Task<> registerHotKey(HotKeyRecord record, Handler handler) = 0;
    // As registerHotKey, but recognised among the application's own key events whatever
    // the record's scope: for keys that only act inside the window. The record is kept
    // (and listed, and compared) as given.
    virtual QCoro::Task<> registerWindowHotKey(HotKeyRecord record, Handler handler)
    {
        return registerHotKey(std::move(record), std::move(handler));
    }
    // By identifier; an identifier never registered changes nothing.
    virtual QCoro::Task<> unregister(HotKeyRecord record) = 0;
    virtual QCoro::Task<> unregisterAll() = 0;
    virtual QList<HotKeyRecord> registeredHotKeyList() const = 0;

    // The process-wide service (the desktop's, created on first use).
    static HotKeyService &instance();
    static void setInstance(std::shared_ptr<HotKeyService> service);
};

// Where "system" shortcuts are grabbed for the whole desktop: the X server's root
// window, or a test's double.
class HotKeyGrabPort {
public:
    virtual ~HotKeyGrabPort() = default;
    // Takes the record's combination from every other program; throws HotKeyError
    // (holding nothing) when it cannot.
    virtual void grab(const HotKeyRecord &record) = 0;
    // Lets go of the combination grabbed for the record's identifier.
    virtual void ungrab(const HotKeyRecord &record) = 0;
    // Told the identifier of a grabbed combination that was pressed (set by the service).
    std::function<void(const QString &identifier)> onPressed;
};

// The service of this desktop: X11 grabs where the platform is xcb, key events of the
// application otherwise.
class DesktopHotKeyService final : public HotKeyService {
public:
    DesktopHotKeyService();
    // Grabs through `grabs` (none: nothing is grabbed, every shortcut is the window's).
    explicit DesktopHotKeyService(std::shared_ptr<HotKeyGrabPort> grabs);
    ~DesktopHotKeyService() override;

    QCoro::Task<> registerHotKey(HotKeyRecord record, Handler handler) override;
    QCoro::Task<> registerWindowHotKey(HotKeyRecord record, Handler handler) override;
    QCoro::Task<> unregister(HotKeyRecord record) override;
    QCoro::Task<> unregisterAll() override;
    QList<HotKeyRecord> registeredHotKeyList() const override;

    // Whether system shortcuts are grabbed on an X server (false: in-app only).
    bool grabsOnX11() const;

    struct Private;

private:
    std::unique_ptr<Private> d;
};
